// The taps of a pair of groups of four 8U entries at once, in 256-bit vectors (AVX2 and up).
// Included by the AVX2 and AVX-512 units inside their target regions, after <immintrin.h> and
// simd/byte_spans.h; everything here lives in an unnamed namespace, so that each unit
// keeps its own copy, compiled for its own level.
#pragma once

#include <stdint.h>

#include "decim/kernels/simd.h"
#include "simd/byte_spans.h"

namespace {

// A pair of groups of four entries, j .. j + 3 (group A) and j + 4 .. j + 7 (group B, j a
// multiple of eight), both with a span: the two 16-byte spans in one 256-bit vector, A's in
// the low 128 bits and B's in the high, and the groups' shuffles beside them in one load
// (the shuffles spans[g] and spans[g + 1] lie next to each other in the plan). A byte shuffle works
// within each 128-bit half, so with tap r's offset added to both halves of the shuffles it
// gives tap r of all eight entries as 32-bit integers, A's entries low and B's high: in each
// half exactly ByteSpans::pick of that group (every offset stays below 16, since the plan sets
// a span only when all taps of its group lie in its 16 bytes, and every 0x80 byte keeps its
// high bit and gives a zero), so the same integers as the loads of one group at a time.
struct PairSpans {
    __m256i tap[4];  // ByteSpans::tap[r] in both halves
    static PairSpans forStep(const ByteSpans& quad) {
        PairSpans s;
        for (int32_t r = 0; r < 4; ++r) s.tap[r] = _mm256_broadcastsi128_si256(quad.tap[r]);
        return s;
    }
    static bool both(const DecimateAcrossPlan& p, int32_t j) {
        return (p.kinds[j / 4] & p.kinds[j / 4 + 1] & kDecimateSpan) != 0;
    }
    // The spans of A and B, from row + off[j] and row + off[j + 4].
    static __m256i bytes(const uint8_t* row, const DecimateAcrossPlan& p, int32_t j) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + p.off[j]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + p.off[j + 4])), 1);
    }
    static __m256i shuffles(const DecimateAcrossPlan& p, int32_t j) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.spans[j / 4]));
    }
    // Tap r of the eight entries.
    __m256i pick(__m256i bytes, __m256i at, int32_t r) const {
        return _mm256_shuffle_epi8(bytes, _mm256_add_epi8(at, tap[r]));
    }
};

}  // namespace
