// The zoom's row primitives eight doubles (or sixteen exact floats) a vector at the AVX-512
// level, all but the 8-bit blends: the 32F blends and records, the 16U cubic records and blend,
// the row passes from records, and the linear row passes straight from 8U and 32F samples. Each
// lane does the double operations of the plain per-value code in its order (conversions float
// -> double exact, each rounding to float a vcvtpd2ps in the default round-to-nearest, each
// truncation a vcvttpd2dq, sums left to right, no fused multiply-add except where shown exact
// below); only the number of values per instruction differs. The rest of a row goes through
// the AVX2 table, or for the 32F passes straight from samples through the same arithmetic one
// value at a time.
//
// No helper here returns a vector inside a struct: GCC 12, where AVX is enabled by a target
// pragma only, may put a vzeroupper between such a return value in ymm0 and the return when the
// helper stays out of line (as the sanitizers make it), which clears its upper lanes. Helpers
// take and return plain vector types, and the sanitizer build runs the tests of these lanes.
#include "zoom/zoom_simd.h"

#if KRO_SIMD_X86

#if defined(__GNUC__) && !defined(__clang__)
// GCC's AVX-512 intrinsics start some results from an undefined vector, which its flow analysis
// then reports as possibly used uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "simd/target.h"

// Everything defined from here on is compiled for AVX-512; nothing from a shared header is
// defined below this line, so no inline function of another unit is compiled for it.
KRO_TARGET_AVX512_BEGIN

namespace {

const ZoomSimdOps& tail() {
    return *kroZoomAvx2Ops();
}

// Eight floats from p as doubles, and eight doubles rounded to float.
inline __m512d widen8(const float* p) {
    return _mm512_cvtps_pd(_mm256_loadu_ps(p));
}
inline __m512d roundToFloat(__m512d v) {
    return _mm512_cvtps_pd(_mm512_cvtpd_ps(v));
}

// The forward differences of p0..p3 as the plain code forms them: d1 = p1 - p0,
// d2 = (p2 - p1) - d1, d3 = ((p3 - 2 p2) + p1) - d2, in double, d1 and d2 entering unrounded.
inline void differences(__m512d p0, __m512d p1, __m512d p2, __m512d p3, __m512d* e1,
                        __m512d* e2, __m512d* e3) {
    *e1 = _mm512_sub_pd(p1, p0);
    *e2 = _mm512_sub_pd(_mm512_sub_pd(p2, p1), *e1);
    const __m512d twice = _mm512_mul_pd(_mm512_set1_pd(2.0), p2);
    *e3 = _mm512_sub_pd(_mm512_add_pd(_mm512_sub_pd(p3, twice), p1), *e2);
}

// p0 + u d1 + w d2 + z d3, left to right.
inline __m512d cubicSum(__m512d p0, __m512d u, __m512d w, __m512d z, __m512d d1, __m512d d2,
                        __m512d d3) {
    __m512d v = _mm512_add_pd(p0, _mm512_mul_pd(u, d1));
    v = _mm512_add_pd(v, _mm512_mul_pd(w, d2));
    return _mm512_add_pd(v, _mm512_mul_pd(z, d3));
}

// The cubic blend of value n..n + 7 of four buffered rows: the differences rounded to float,
// then the sum with the row coefficients.
inline __m512d cubicBlendAt(const float* const B[4], int32_t n, __m512d u, __m512d w,
                            __m512d z) {
    const __m512d p0 = widen8(B[0] + n);
    __m512d e1, e2, e3;
    differences(p0, widen8(B[1] + n), widen8(B[2] + n), widen8(B[3] + n), &e1, &e2, &e3);
    return cubicSum(p0, u, w, z, roundToFloat(e1), roundToFloat(e2), roundToFloat(e3));
}

void cubicBlend32f(float* out, int32_t count, const float coeffs[3], const float* const B[4]) {
    const __m512d u = _mm512_set1_pd(coeffs[0]), w = _mm512_set1_pd(coeffs[1]),
                  z = _mm512_set1_pd(coeffs[2]);
    int32_t n = 0;
    for (; n + 8 <= count; n += 8)
        _mm256_storeu_ps(out + n, _mm512_cvtpd_ps(cubicBlendAt(B, n, u, w, z)));
    const float* const rest[4] = {B[0] + n, B[1] + n, B[2] + n, B[3] + n};
    tail().f32.cubicBlend(out + n, count - n, coeffs, rest);
}

// 16U results: plus 0.0000001, clamped to [0, 65535] and truncated. The plain code truncates
// first and clamps after; for x = v + 0.0000001 the two agree: trunc(x) >= 65535 exactly when
// x >= 65535, and x < 0 gives trunc(x) <= 0, so 0, either way. max and min return their second
// operand where the first is NaN, as the narrower levels' clamp does.
void cubicBlend16u(uint16_t* out, int32_t count, const float coeffs[3], const float* const B[4]) {
    const __m512d u = _mm512_set1_pd(coeffs[0]), w = _mm512_set1_pd(coeffs[1]),
                  z = _mm512_set1_pd(coeffs[2]);
    const __m512d nudge = _mm512_set1_pd(0.0000001), low = _mm512_setzero_pd(),
                  high = _mm512_set1_pd(65535.0);
    int32_t n = 0;
    for (; n + 8 <= count; n += 8) {
        const __m512d x = _mm512_add_pd(cubicBlendAt(B, n, u, w, z), nudge);
        const __m512d clamped = _mm512_min_pd(_mm512_max_pd(x, low), high);
        // Whole numbers from 0 to 65535: the narrowing to 16 bits keeps them as they are.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n),
                         _mm256_cvtepi32_epi16(_mm512_cvttpd_epi32(clamped)));
    }
    const float* const rest[4] = {B[0] + n, B[1] + n, B[2] + n, B[3] + n};
    tail().u16.cubicBlend(out + n, count - n, coeffs, rest);
}

// U (1 - t) + L t, the upper weight formed in double from the float t.
void linearBlend32f(float* out, int32_t count, float t, const float* U, const float* L) {
    const __m512d lower = _mm512_set1_pd(t), upper = _mm512_set1_pd(1.0 - static_cast<double>(t));
    int32_t n = 0;
    for (; n + 8 <= count; n += 8) {
        const __m512d v = _mm512_add_pd(_mm512_mul_pd(widen8(U + n), upper),
                                        _mm512_mul_pd(widen8(L + n), lower));
        _mm256_storeu_ps(out + n, _mm512_cvtpd_ps(v));
    }
    tail().f32.linearBlend(out + n, count - n, t, U + n, L + n);
}

// Records of 32F rows. Linear: (s[x], s[x + e]) of sixteen x by two interleaving permutes.
void linearRecords32f(const float* s, int32_t e, int32_t count, float* records) {
    const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i second =
        _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512 a = _mm512_loadu_ps(s + x), b = _mm512_loadu_ps(s + x + e);
        float* r = records + 2 * static_cast<ptrdiff_t>(x);
        _mm512_storeu_ps(r, _mm512_permutex2var_ps(a, first, b));
        _mm512_storeu_ps(r + 16, _mm512_permutex2var_ps(a, second, b));
    }
    tail().f32.linearRecords(s + x, e, count - x, records + 2 * static_cast<ptrdiff_t>(x));
}

// Eight cubic records (p0, d1, d2, d3) from the four runs of eight, put record by record by two
// permutes.
inline void storeRecords8(float* r, __m256 p0, __m256 d1, __m256 d2, __m256 d3) {
    const __m512i first =
        _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    const __m512i second =
        _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
    const __m512 p0d1 = _mm512_insertf32x8(_mm512_castps256_ps512(p0), d1, 1);
    const __m512 d2d3 = _mm512_insertf32x8(_mm512_castps256_ps512(d2), d3, 1);
    _mm512_storeu_ps(r, _mm512_permutex2var_ps(p0d1, first, d2d3));
    _mm512_storeu_ps(r + 16, _mm512_permutex2var_ps(p0d1, second, d2d3));
}

// Cubic: (p0, d1, d2, d3) of eight x, the differences in double rounded to float.
void cubicRecords32f(const float* s, int32_t e, int32_t count, float* records) {
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const float* p = s + x;
        const __m256 f0 = _mm256_loadu_ps(p - e);
        __m512d e1, e2, e3;
        differences(_mm512_cvtps_pd(f0), widen8(p), widen8(p + e), widen8(p + 2 * e), &e1, &e2,
                    &e3);
        storeRecords8(records + 4 * static_cast<ptrdiff_t>(x), f0, _mm512_cvtpd_ps(e1),
                      _mm512_cvtpd_ps(e2), _mm512_cvtpd_ps(e3));
    }
    tail().f32.cubicRecords(s + x, e, count - x, records + 4 * static_cast<ptrdiff_t>(x));
}

// 16U: the same records from int32 arithmetic, sixteen x a step. The differences of 16-bit
// samples are whole numbers that the double arithmetic forms exactly (no intermediate reaches
// 2^20) and that floats hold exactly (|d3| <= 8 * 65535 < 2^24), and never -0 (a whole number
// less itself is +0), so int32 arithmetic gives the same floats.
void cubicRecords16u(const uint16_t* s, int32_t e, int32_t count, float* records) {
    auto load = [&](const uint16_t* p) {
        return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    };
    int32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const uint16_t* p = s + x;
        const __m512i p0 = load(p - e), p1 = load(p), p2 = load(p + e), p3 = load(p + 2 * e);
        const __m512i e1 = _mm512_sub_epi32(p1, p0);
        const __m512i e2 = _mm512_sub_epi32(_mm512_sub_epi32(p2, p1), e1);
        const __m512i e3 = _mm512_sub_epi32(
            _mm512_add_epi32(_mm512_sub_epi32(p3, _mm512_add_epi32(p2, p2)), p1), e2);
        const __m512 f[4] = {_mm512_cvtepi32_ps(p0), _mm512_cvtepi32_ps(e1),
                             _mm512_cvtepi32_ps(e2), _mm512_cvtepi32_ps(e3)};
        float* r = records + 4 * static_cast<ptrdiff_t>(x);
        storeRecords8(r, _mm512_castps512_ps256(f[0]), _mm512_castps512_ps256(f[1]),
                      _mm512_castps512_ps256(f[2]), _mm512_castps512_ps256(f[3]));
        storeRecords8(r + 32, _mm512_extractf32x8_ps(f[0], 1), _mm512_extractf32x8_ps(f[1], 1),
                      _mm512_extractf32x8_ps(f[2], 1), _mm512_extractf32x8_ps(f[3], 1));
    }
    tail().u16.cubicRecords(s + x, e, count - x, records + 4 * static_cast<ptrdiff_t>(x));
}

// Four records of four floats (at index i0..i3) side by side in one vector.
inline __m512 loadQuads(const float* records, const int32_t* index) {
    auto at = [&](int32_t q) {
        return _mm_loadu_ps(records + 4 * static_cast<ptrdiff_t>(index[q]));
    };
    const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(at(0)), at(1), 1);
    const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(at(2)), at(3), 1);
    return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}

void cubicGather(const float* records, const int32_t* index, const float* cu, const float* cw,
                 const float* cz, int32_t count, float* out) {
    // From records 0..3 in a and 4..7 in b: p0 of all eight, then d1; d2, then d3.
    const __m512i first =
        _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i second =
        _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    int32_t n = 0;
    for (; n + 8 <= count; n += 8) {
        const __m512 a = loadQuads(records, index + n), b = loadQuads(records, index + n + 4);
        const __m512 p0d1 = _mm512_permutex2var_ps(a, first, b);
        const __m512 d2d3 = _mm512_permutex2var_ps(a, second, b);
        const __m512d v = cubicSum(
            _mm512_cvtps_pd(_mm512_castps512_ps256(p0d1)), widen8(cu + n), widen8(cw + n),
            widen8(cz + n), _mm512_cvtps_pd(_mm512_extractf32x8_ps(p0d1, 1)),
            _mm512_cvtps_pd(_mm512_castps512_ps256(d2d3)),
            _mm512_cvtps_pd(_mm512_extractf32x8_ps(d2d3, 1)));
        _mm256_storeu_ps(out + n, _mm512_cvtpd_ps(v));
    }
    tail().cubicGather(records, index + n, cu + n, cw + n, cz + n, count - n, out + n);
}

// Eight pairs of neighbouring floats side by side, a0 b0 a1 b1 .. a7 b7: those at
// base + scale * index[q] (records: scale 2; a source row: scale 1, at any address).
inline __m512 loadPairs8(const float* base, const int32_t* index, int32_t scale) {
    auto pairs = [&](int32_t q) {
        const float* low = base + scale * static_cast<ptrdiff_t>(index[q]);
        const float* high = base + scale * static_cast<ptrdiff_t>(index[q + 1]);
        return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low))),
                            reinterpret_cast<const __m64*>(high));
    };
    const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(0)), pairs(2), 1);
    const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(4)), pairs(6), 1);
    return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}

// a + t (b - a) in double of eight values from a0..a7 b0..b7, rounded to float.
inline __m256 linearOfRuns(__m512 ab, const float* t) {
    const __m512d a = _mm512_cvtps_pd(_mm512_castps512_ps256(ab));
    const __m512d b = _mm512_cvtps_pd(_mm512_extractf32x8_ps(ab, 1));
    return _mm512_cvtpd_ps(_mm512_add_pd(a, _mm512_mul_pd(widen8(t), _mm512_sub_pd(b, a))));
}
// The same from the pairs a0 b0 a1 b1 .. a7 b7.
inline __m256 linearOf(__m512 pairs, const float* t) {
    const __m512i split = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    return linearOfRuns(_mm512_permutexvar_ps(split, pairs), t);
}

void linearGather(const float* records, const int32_t* index, const float* weights,
                  int32_t count, float* out) {
    int32_t n = 0;
    for (; n + 8 <= count; n += 8)
        _mm256_storeu_ps(out + n, linearOf(loadPairs8(records, index + n, 2), weights + n));
    tail().linearGather(records, index + n, weights + n, count - n, out + n);
}

// a + t (b - a) of a = row[index[n]], b = row[index[n] + e] for e = 1 or 3, the values the
// records of the row give, with no records: for e = 1 the pairs load as they stand; for e = 3
// the four floats from a end with b, and one shuffle of two such pairs them up. Either way only
// the floats from a to b are read.
void linearPairs32f(const float* row, int32_t e, const int32_t* index, const float* weights,
                    int32_t count, float* out) {
    int32_t n = 0;
    if (e == 1) {
        for (; n + 8 <= count; n += 8)
            _mm256_storeu_ps(out + n, linearOf(loadPairs8(row, index + n, 1), weights + n));
    } else {
        auto pairs = [&](const int32_t* i) {
            return _mm_shuffle_ps(_mm_loadu_ps(row + i[0]), _mm_loadu_ps(row + i[1]),
                                  _MM_SHUFFLE(3, 0, 3, 0));
        };
        for (; n + 8 <= count; n += 8) {
            const int32_t* i = index + n;
            const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(i)), pairs(i + 2), 1);
            const __m256 high =
                _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(i + 4)), pairs(i + 6), 1);
            const __m512 both = _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
            _mm256_storeu_ps(out + n, linearOf(both, weights + n));
        }
    }
    for (; n < count; ++n) {
        float a, b;
        memcpy(&a, row + index[n], 4);
        memcpy(&b, row + index[n] + e, 4);
        const double t = weights[n];
        out[n] = static_cast<float>(a + t * (static_cast<double>(b) - a));
    }
}

// The linear row pass of 32F samples by groups of eight values (see ZoomPairGroup): the sixteen
// floats from a group's base (within the span the row pass reads) by one load, its a and b by
// one permute, then the double arithmetic.
void linearGroups32f(const float* row, const ZoomPairGroup* groups, int32_t groupCount,
                     const float* weights, float* out) {
    for (int32_t g = 0; g < groupCount; ++g) {
        const ZoomPairGroup& k = groups[g];
        const __m512i at =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k.control)));
        const __m512 ab = _mm512_permutexvar_ps(at, _mm512_loadu_ps(row + k.base));
        _mm256_storeu_ps(out + 8 * static_cast<ptrdiff_t>(g),
                         linearOfRuns(ab, weights + 8 * static_cast<ptrdiff_t>(g)));
    }
}

// The linear row pass over records of whole numbers a, b from 0 to 65535, sixteen values by one
// single precision fused multiply-add where that is exact. With d = b - a (a whole number below
// 2^16 in magnitude, exact in float and double) and a weight t that is 0 or lies in [2^-13, 1]:
// t = m 2^k with m < 2^24 and k >= -36, so t d = (m d) 2^k with |m d| < 2^40 is exact in double;
// a + t d is a multiple of 2^k between a and b, below 2^16, so it has at most 16 + 36 = 52
// significant bits and is exact in double too. The double arithmetic thus rounds the exact
// value once, to float, and so does fma(t, d, a). A group of sixteen with a weight outside those
// bounds (a rounding residue near 0, say) takes the double arithmetic.
void linearGatherWhole(const float* records, const int32_t* index, const float* weights,
                       int32_t count, float* out) {
    const __m512 one = _mm512_set1_ps(1.0f), smallest = _mm512_set1_ps(1.0f / 8192.0f);
    const __m512 zero = _mm512_setzero_ps();
    const __m512i even =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    int32_t n = 0;
    for (; n + 16 <= count; n += 16) {
        const __m512 t = _mm512_loadu_ps(weights + n);
        const __mmask16 exact =
            (_mm512_cmp_ps_mask(t, smallest, _CMP_GE_OQ) & _mm512_cmp_ps_mask(t, one, _CMP_LE_OQ)) |
            _mm512_cmp_ps_mask(t, zero, _CMP_EQ_OQ);
        const __m512 low = loadPairs8(records, index + n, 2);
        const __m512 high = loadPairs8(records, index + n + 8, 2);
        if (exact != 0xFFFF) {
            _mm256_storeu_ps(out + n, linearOf(low, weights + n));
            _mm256_storeu_ps(out + n + 8, linearOf(high, weights + n + 8));
            continue;
        }
        const __m512 a = _mm512_permutex2var_ps(low, even, high);
        const __m512 b = _mm512_permutex2var_ps(low, odd, high);
        _mm512_storeu_ps(out + n, _mm512_fmadd_ps(t, _mm512_sub_ps(b, a), a));
    }
    tail().linearGatherWhole(records, index + n, weights + n, count - n, out + n);
}

// The linear row pass of bytes by two groups of eight values (see ZoomPairGroup) at a time: the
// sixteen samples of each group by one byte shuffle of the sixteen source bytes from its base,
// the a and b of both groups widened to sixteen floats, then the fused multiply-add of
// linearGatherWhole, exact under the same bounds of the weights (bytes are whole numbers from
// 0 to 255); two groups with a weight outside them take the double arithmetic. An odd last
// group goes to the AVX2 table's pass.
void linearPairs8u(const uint8_t* row, const ZoomPairGroup* groups, int32_t groupCount,
                   const float* weights, float* out) {
    const __m512 one = _mm512_set1_ps(1.0f), smallest = _mm512_set1_ps(1.0f / 8192.0f);
    const __m512 zero = _mm512_setzero_ps();
    auto pairs = [&](const ZoomPairGroup& k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k.base));
        return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.control)));
    };
    int32_t g = 0;
    for (; g + 2 <= groupCount; g += 2) {
        const __m128i first = pairs(groups[g]), second = pairs(groups[g + 1]);
        const __m512 a = _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_unpacklo_epi64(first, second)));
        const __m512 b = _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_unpackhi_epi64(first, second)));
        const float* w = weights + 8 * static_cast<ptrdiff_t>(g);
        float* to = out + 8 * static_cast<ptrdiff_t>(g);
        const __m512 t = _mm512_loadu_ps(w);
        const __mmask16 exact =
            (_mm512_cmp_ps_mask(t, smallest, _CMP_GE_OQ) & _mm512_cmp_ps_mask(t, one, _CMP_LE_OQ)) |
            _mm512_cmp_ps_mask(t, zero, _CMP_EQ_OQ);
        if (exact == 0xFFFF) {
            _mm512_storeu_ps(to, _mm512_fmadd_ps(t, _mm512_sub_ps(b, a), a));
            continue;
        }
        const __m512d a0 = _mm512_cvtps_pd(_mm512_castps512_ps256(a)),
                      a1 = _mm512_cvtps_pd(_mm512_extractf32x8_ps(a, 1));
        const __m512d b0 = _mm512_cvtps_pd(_mm512_castps512_ps256(b)),
                      b1 = _mm512_cvtps_pd(_mm512_extractf32x8_ps(b, 1));
        _mm256_storeu_ps(to, _mm512_cvtpd_ps(_mm512_add_pd(
                                 a0, _mm512_mul_pd(widen8(w), _mm512_sub_pd(b0, a0)))));
        _mm256_storeu_ps(to + 8, _mm512_cvtpd_ps(_mm512_add_pd(
                                     a1, _mm512_mul_pd(widen8(w + 8), _mm512_sub_pd(b1, a1)))));
    }
    if (g < groupCount)
        tail().linearPairs8u(row, groups + g, groupCount - g, weights + 8 * static_cast<ptrdiff_t>(g),
                             out + 8 * static_cast<ptrdiff_t>(g));
}

}  // namespace

KRO_TARGET_END

void kroZoomAvx512CubicBlend16u(uint16_t* out, int32_t count, const float coeffs[3],
                                const float* const B[4]) {
    cubicBlend16u(out, count, coeffs, B);
}

void kroZoomAvx512DoubleLanes(ZoomSimdOps* ops) {
    ops->f32.cubicRecords = &cubicRecords32f;
    ops->f32.linearRecords = &linearRecords32f;
    ops->f32.cubicBlend = &cubicBlend32f;
    ops->f32.linearBlend = &linearBlend32f;
    ops->u16.cubicRecords = &cubicRecords16u;
    ops->u16.cubicBlend = &cubicBlend16u;
    ops->cubicGather = &cubicGather;
    ops->linearGather = &linearGather;
    ops->linearGatherWhole = &linearGatherWhole;
    ops->linearPairs32f = &linearPairs32f;
    ops->linearGroups32f = &linearGroups32f;
    // Every processor with AVX-512 has fused multiply-add, so the AVX2 table has the pass that
    // takes an odd last group.
    if (tail().linearPairs8u) ops->linearPairs8u = &linearPairs8u;
}

#endif
