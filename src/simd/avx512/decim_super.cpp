// The AVX-512 loops of super-sampling's 2 by 2 whole-pixel boxes: the loops of
// simd/mean2x2.h over 64-byte vectors (eight double lanes for 32F) and 32F pixels of three
// channels eight pixels a round. The same operations in the same order as the lower levels and
// the plain kernel; what these loops leave goes to the AVX2 loops (8U pixels of three channels
// entirely). Run where the level in force includes AVX-512.
#include "decim/kernels/simd.h"

#if KRO_SIMD_X86

// Opens the AVX-512 region.
#include "simd/avx512/unit.h"

#include "simd/avx512/lanes.h"

#include "simd/mean2x2.h"

namespace {

using M = Mean2x2<Avx512>;

// 32F pixels of three channels, eight destination pixels (24 floats) a round from the 48
// floats of each line, in three groups of eight destination floats. Float o of the round
// (pixel o / 3, channel o % 3) takes s00 at element 6 (o / 3) + o % 3 of the line and s10
// three on; for the group from o = 8g these lie in the 32 elements from 8g (at most 8g + 31,
// and 8g + 31 <= 47), so one two-source permute of those picks s00 into the low eight lanes
// and s10 into the high eight. The loads read the 48 elements of the round's boxes only; the
// sums are sum2x2's.
int32_t mean2x2f32c3(float* to, const float* a, const float* b, int32_t count, double norm) {
    __m512i pick[3];
    for (int32_t g = 0; g < 3; ++g) {
        alignas(64) int32_t at[16];
        for (int32_t i = 0; i < 8; ++i) {
            const int32_t o = 8 * g + i;
            at[i] = 6 * (o / 3) + o % 3 - 8 * g;
            at[i + 8] = at[i] + 3;
        }
        pick[g] = _mm512_load_si512(at);
    }
    const __m512d scale = _mm512_set1_pd(norm);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        for (int32_t g = 0; g < 3; ++g) {
            const float* u = a + 6 * k + 8 * g;
            const float* v = b + 6 * k + 8 * g;
            const __m512 top = _mm512_permutex2var_ps(_mm512_loadu_ps(u), pick[g], _mm512_loadu_ps(u + 16));
            const __m512 bottom = _mm512_permutex2var_ps(_mm512_loadu_ps(v), pick[g], _mm512_loadu_ps(v + 16));
            const __m512d sum = M::sum2x2(Avx512::low(top), Avx512::high(top), Avx512::low(bottom),
                                          Avx512::high(bottom));
            Avx512::storeFloat(to + 3 * k + 8 * g, _mm512_mul_pd(sum, scale));
        }
    }
    return k;
}

}  // namespace

KRO_TARGET_END

// The table is filled by code built for AVX-512, so only once the processor is known to have it.
void kroDecimateFillSuperAvx512(SimdLevelTable* table) {
    if (!kroSimdIncludes(kroSimdProcessorLevel(), kSimdAvx512)) return;
    static const DecimateSuperOps ops{M::oneChannel<uint8_t>, M::oneChannel<uint16_t>,
                                      M::u8c4,  nullptr,
                                      M::f32c1, mean2x2f32c3,
                                      kroDecimateSuperOpsAvx2()};
    table->decimateSuper = &ops;
}

#else

void kroDecimateFillSuperAvx512(SimdLevelTable*) {}

#endif
