// The AVX2 code of decimation: the two-axis linear and cubic passes in four double lanes (no
// fused multiply-add: only the AVX2 target is enabled, and the build keeps contraction off) and
// the 2 by 2 means of super-sampling, run where the level in force includes AVX2.
#include "decim/kernels/simd.h"

#if KRO_SIMD_X86

#include <immintrin.h>
#include <stddef.h>
#include <string.h>

#include "image/image.h"
#include "simd/target.h"

// Everything defined from here on is compiled for AVX2; the headers above define nothing that
// is instantiated below, so no function shared with another unit is compiled for it.
KRO_TARGET_AVX2_BEGIN

#include "simd/x86/quad_loads.h"
#include "simd/avx2/lanes.h"
#include "simd/byte_spans.h"
#include "simd/x86/pair_spans.h"
#include "simd/x86/mean2x2_u8c3_ssse3.h"

namespace {

// The lanes of the two-axis passes: Avx2 with the 8U taps picked from 16-byte spans.
struct Avx2Taps : Avx2 {
    static constexpr bool kSpans = true;
    static constexpr bool kPairSteps = true;
    // The taps of four 8U entries picked from one 16-byte span by byte shuffles, and of a
    // pair of such groups from their two spans in one vector.
    struct Shifts {
        ByteSpans quad;
        PairSpans pair;
    };
    static Shifts shifts(int32_t pixelStep) {
        Shifts s;
        s.quad = ByteSpans::forStep(pixelStep);
        s.pair = PairSpans::forStep(s.quad);
        return s;
    }
    static void spanTaps(const uint8_t* base, const uint8_t* at, const Shifts& sh,
                         int32_t taps, D* v) {
        __m128i q[4];
        sh.quad.pick(base, at, taps, q);
        for (int32_t r = 0; r < taps; ++r) v[r] = _mm256_cvtepi32_pd(q[r]);
    }
    // 8U, the taps of the two groups of entries j .. j + 7 (v[0] for j .. j + 3, v[1] for
    // j + 4 .. j + 7) where both are runs or both have a span, exactly the doubles of one
    // group at a time. Two runs take one widening load per tap and group (fewer operations
    // than the shuffles, and no shuffles read); two groups with spans take tap r of all eight
    // entries from one byte shuffle (PairSpans), its low half converted for the first group
    // and its high half for the second. False, with nothing loaded, otherwise.
    template <int32_t kTaps>
    static bool pairTaps(const uint8_t* row, const DecimateAcrossPlan& p, const Shifts& sh,
                         int32_t j, D (*v)[kTaps]) {
        if (p.kinds[j / 4] & p.kinds[j / 4 + 1] & kDecimateRun) {
            for (int32_t h = 0; h < 2; ++h)
                for (int32_t r = 0; r < kTaps; ++r)
                    v[h][r] = loadRun(row + p.off[j + 4 * h] + r * p.pixelStep);
            return true;
        }
        if (!PairSpans::both(p, j)) return false;
        const __m256i bytes = PairSpans::bytes(row, p, j), at = PairSpans::shuffles(p, j);
        for (int32_t r = 0; r < kTaps; ++r) {
            const __m256i t = sh.pair.pick(bytes, at, r);
            v[0][r] = _mm256_cvtepi32_pd(_mm256_castsi256_si128(t));
            v[1][r] = _mm256_cvtepi32_pd(_mm256_extracti128_si256(t, 1));
        }
        return true;
    }
};

}  // namespace

#include "simd/mean2x2.h"
#include "decim/kernels/xy_rows.h"

namespace {

// Elements 3 to 5 of a line as doubles in lanes 0 to 2 (lane 3 repeats element 5).
__m256d rightPixel(const float* p) {
    __m128 r = _mm_loadu_ps(p + 2);
    return _mm256_cvtps_pd(_mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 2, 1)));
}

// 32F pixels of three channels, one destination pixel at a time with its channels in lanes 0
// to 2 (lane 3 repeats a value and is not stored), summed as Mean2x2::sum2x2. The loads read the
// six elements of the box's line only.
int32_t mean2x2f32c3(float* to, const float* a, const float* b, int32_t count, double norm) {
    const __m256d scale = _mm256_set1_pd(norm);
    for (int32_t k = 0; k < count; ++k) {
        const float* u = a + 6 * k;
        const float* v = b + 6 * k;
        __m256d s00 = _mm256_cvtps_pd(_mm_loadu_ps(u)), s10 = rightPixel(u);
        __m256d s01 = _mm256_cvtps_pd(_mm_loadu_ps(v)), s11 = rightPixel(v);
        __m256d sum = Mean2x2<Avx2>::sum2x2(s00, s10, s01, s11);
        __m128 mean = _mm256_cvtpd_ps(_mm256_mul_pd(sum, scale));
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 3 * k), mean);
        const float last = _mm_cvtss_f32(_mm_movehl_ps(mean, mean));
        memcpy(to + 3 * k + 2, &last, 4);
    }
    return count;
}
}  // namespace

KRO_TARGET_END

const DecimateSuperOps* kroDecimateSuperOpsAvx2() {
    using M = Mean2x2<Avx2>;
    static const DecimateSuperOps ops{M::oneChannel<uint8_t>, M::oneChannel<uint16_t>,
                                      M::u8c4,  Mean2x2U8c3Shuffled::run,
                                      M::f32c1, mean2x2f32c3,
                                      kroDecimateSuperOpsSse2()};
    return &ops;
}

// The table is filled by code built for AVX2, so only once the processor is known to have it.
void kroDecimateFillAvx2(SimdLevelTable* table) {
    if (!kroSimdIncludes(kroSimdProcessorLevel(), kSimdAvx2)) return;
    static const DecimateXYOps ops = XYPasses<Avx2Taps>::ops();
    table->decimateXY = &ops;
    table->decimateSuper = kroDecimateSuperOpsAvx2();
}

#else

const DecimateSuperOps* kroDecimateSuperOpsAvx2() {
    return nullptr;
}
void kroDecimateFillAvx2(SimdLevelTable*) {}

#endif
