// The SSSE3 and SSE4.1 code of decimation, run by the SSE2 level where the processor has both
// (see simd/level_table.cpp): the two-axis linear and cubic passes in four double lanes, as two
// vectors of two, so that a group of four entries and its 16-byte span of 8U taps is done at once (the
// taps picked by byte shuffles, runs widened by SSE4.1's loads), and the 2 by 2 means of
// super-sampling's 8U pixels of three channels by byte shuffles and of one-channel lines with
// pair sums of bytes (8U) and unsigned 32-bit packs (16U). Everything else is left to the
// SSE2 loops, which the tables take over.
#include "decim/kernels/simd.h"

#if KRO_SIMD_X86

#include <smmintrin.h>
#include <string.h>

#include "image/image.h"
#include "simd/target.h"

// Everything defined from here on is compiled for SSE4.1; the headers above define nothing that
// is instantiated below, so no function shared with another unit is compiled for it.
KRO_TARGET_SSE41_BEGIN

#include "simd/mean2x2.h"
#include "simd/x86/mean2x2_u8c3_ssse3.h"
#include "simd/sse2/lanes.h"
#include "simd/byte_spans.h"
#include "simd/x86/quad_loads.h"

namespace {

// Four double lanes as two vectors of two. (Quad<Sse2> of simd/x86/quad_lanes.h, the same
// lanes, measured half as fast in the cubic 8U passes.)
struct Sse41Quad {
    __m128d lo, hi;
};

// The SSE2 lanes for the integer vectors, four double lanes for the passes.
struct Sse41 : Sse2, QuadLoads<Sse41> {
    typedef Sse41Quad D;
    static constexpr int32_t kLanes = 4;
    static constexpr bool kSpans = true;
    typedef ByteSpans Shifts;
    static Shifts shifts(int32_t pixelStep) { return ByteSpans::forStep(pixelStep); }
    // Four 32-bit integers or floats, converted exactly.
    static D widen(__m128i q) {
        return {_mm_cvtepi32_pd(q), _mm_cvtepi32_pd(_mm_unpackhi_epi64(q, q))};
    }
    static D widen(__m128 f) { return {_mm_cvtps_pd(f), _mm_cvtps_pd(_mm_movehl_ps(f, f))}; }
    static void spanTaps(const uint8_t* base, const uint8_t* at, const Shifts& sh,
                         int32_t taps, D* v) {
        __m128i q[4];
        sh.pick(base, at, taps, q);
        for (int32_t r = 0; r < taps; ++r) v[r] = widen(q[r]);
    }
    using Sse2::add;  // the integer lanes' adds
    static D set1(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
    static D load(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
    static void store(double* p, D v) {
        _mm_storeu_pd(p, v.lo);
        _mm_storeu_pd(p + 2, v.hi);
    }
    static D add(D a, D b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
    static D sub(D a, D b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
    static D mul(D a, D b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
    static D neg(D a) { return {Sse2::neg(a.lo), Sse2::neg(a.hi)}; }
    // The elements at row + off[0..3] + at, and four consecutive elements, converted exactly.
    using QuadLoads<Sse41>::gather;
    using QuadLoads<Sse41>::loadRun;
    static void storeTrunc(int32_t* p, D v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_unpacklo_epi64(_mm_cvttpd_epi32(v.lo), _mm_cvttpd_epi32(v.hi)));
    }
    static void storeFloat(float* p, D v) {
        _mm_storeu_ps(p, _mm_movelh_ps(_mm_cvtpd_ps(v.lo), _mm_cvtpd_ps(v.hi)));
    }

    // The sums of the byte pairs of each 16-bit lane: unsigned bytes times 1, added in pairs
    // (at most 510, so the saturating add never saturates).
    static I pairSums8(I u) { return _mm_maddubs_epi16(u, _mm_set1_epi8(1)); }
    // Lanes of kBits bits to their low halves, for values below 2^(kBits / 2): SSE4.1 packs
    // 32-bit lanes unsigned.
    template <int kBits>
    static I pack(I a, I b) {
        if constexpr (kBits == 16)
            return _mm_packus_epi16(a, b);
        else
            return _mm_packus_epi32(a, b);
    }
};

}  // namespace

#include "decim/kernels/xy_rows.h"

KRO_TARGET_END

namespace {

// 32F cubic along x: in four lanes where the taps are neighbours (one 16-byte load per entry),
// else in the SSE2 unit's two lanes, which measured as fast as four when the taps are
// gathered one by one.
void acrossCubicF32(const unsigned char* row, const DecimateAcrossPlan& plan, double* out) {
    static DecimateAcross* const sse2 = kroDecimateXYOpsSse2()->across[1][2];
    if (plan.pixelStep == 1)
        XYPasses<Sse41>::acrossCubicWith<float, true>(row, plan, out);
    else
        sse2(row, plan, out);
}

const DecimateXYOps* xyOps() {
    static const DecimateXYOps ops = [] {
        DecimateXYOps o = XYPasses<Sse41>::ops();
        // 32F cubic down: the SSE2 unit's two lanes, measured no slower.
        const DecimateXYOps* sse2 = kroDecimateXYOpsSse2();
        o.across[1][2] = acrossCubicF32;
        o.down[1][1] = sse2->down[1][1];
        return o;
    }();
    return &ops;
}

const DecimateSuperOps* superOps() {
    // The SSE2 loops for the other layouts (and for u8c3 with other destination steps, in
    // the tail), so that one table serves a row.
    static const DecimateSuperOps ops = [] {
        DecimateSuperOps o = *kroDecimateSuperOpsSse2();
        o.u8c1 = Mean2x2<Sse41>::oneChannel<uint8_t>;
        o.u16c1 = Mean2x2<Sse41>::oneChannel<uint16_t>;
        o.u8c3 = Mean2x2U8c3Shuffled::run;
        o.tail = kroDecimateSuperOpsSse2();
        return o;
    }();
    return &ops;
}

}  // namespace

// The tables are filled by code built for SSE4.1, so only once the processor is known to have
// it (and SSSE3).
void kroDecimateFillSse41(SimdLevelTable* table) {
    if (!kroSimdProcessorHasSse41()) return;
    table->decimateXY = xyOps();
    table->decimateSuper = superOps();
}

#else

void kroDecimateFillSse41(SimdLevelTable*) {}

#endif
