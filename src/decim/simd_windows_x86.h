// The taps of four 8U entries picked from one 16-byte window of a source row by byte shuffles
// (SSSE3 and up): tap r of entry l is byte window[4l] + r * pixelStep of the window, as four
// 32-bit integers (a pair of such groups at once: decim/simd_pair_windows_x86.h). Included by
// the SSE4.1, AVX2 and AVX-512 units inside their target regions, after <smmintrin.h> or
// <immintrin.h>; everything here lives in an unnamed namespace, so that each unit keeps its own
// copy, compiled for its own level.
#pragma once

#include <stdint.h>

#include "decim/simd.h"

namespace {

struct ByteWindows {
    // Adding r * pixelStep (at most 15) to every byte of the shuffle keeps the high bit of the
    // 0x80 bytes, which stay zero.
    __m128i tap[4];
    static ByteWindows forStep(int32_t pixelStep) {
        ByteWindows s;
        for (int32_t r = 0; r < 4; ++r)
            s.tap[r] = _mm_set1_epi8(static_cast<char>((r * pixelStep) & 0x7F));
        return s;
    }
    // Taps 0 .. taps - 1 of the four entries whose window starts at base.
    void pick(const uint8_t* base, const uint8_t* window, int32_t taps, __m128i* q) const {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base));
        __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
        for (int32_t r = 0; r < taps; ++r) q[r] = _mm_shuffle_epi8(bytes, _mm_add_epi8(at, tap[r]));
    }
};

}  // namespace
