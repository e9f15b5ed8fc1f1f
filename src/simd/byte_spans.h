// Four groups of 32-bit taps picked from one 16-byte span of bytes, by byte shuffles (x86,
// SSSE3 and up) or a table lookup (NEON): tap r of entry l is byte at[4l] + r * step of the
// span, widened to 32 bits by the 0x80 bytes at at[4l + 1 .. 4l + 3], which pick 0 (a pair of
// such groups at once on x86: simd/x86/pair_spans.h). Adding r * step (at most 15) to
// every byte of the shuffle keeps those bytes at 0x80 or more. Included by the SSE4.1, AVX2,
// AVX-512 and NEON units (inside their target regions on x86), after simd/simd.h and the
// intrinsics header; everything here lives in an unnamed namespace, so that each unit keeps its
// own copy, compiled for its own level.
#pragma once

#include <stdint.h>

namespace {

#if KRO_SIMD_X86

struct ByteSpans {
    __m128i tap[4];
    static ByteSpans forStep(int32_t step) {
        ByteSpans s;
        for (int32_t r = 0; r < 4; ++r)
            s.tap[r] = _mm_set1_epi8(static_cast<char>((r * step) & 0x7F));
        return s;
    }
    // Taps 0 .. taps - 1 of the four entries of the span from base, by the shuffle `at`.
    void pick(const uint8_t* base, const uint8_t* at, int32_t taps, __m128i* q) const {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base));
        const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        for (int32_t r = 0; r < taps; ++r)
            q[r] = _mm_shuffle_epi8(bytes, _mm_add_epi8(shuffle, tap[r]));
    }
};

#elif KRO_SIMD_ARM64

struct ByteSpans {
    uint8x16_t tap[4];
    static ByteSpans forStep(int32_t step) {
        ByteSpans s;
        for (int32_t r = 0; r < 4; ++r)
            s.tap[r] = vdupq_n_u8(static_cast<uint8_t>((r * step) & 0x7F));
        return s;
    }
    void pick(const uint8_t* base, const uint8_t* at, int32_t taps, uint32x4_t* q) const {
        const uint8x16_t bytes = vld1q_u8(base), shuffle = vld1q_u8(at);
        for (int32_t r = 0; r < taps; ++r)
            q[r] = vreinterpretq_u32_u8(vqtbl1q_u8(bytes, vaddq_u8(shuffle, tap[r])));
    }
};

#endif

}  // namespace
