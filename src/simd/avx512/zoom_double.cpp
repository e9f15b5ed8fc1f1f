// The zoom's row primitives eight doubles (or sixteen exact floats) a vector at the AVX-512
// level, all but the 8-bit blends. The 32F blends and records, the 16U cubic blend and records
// and the row passes from records and from 32F samples are the passes shared with AVX2
// (zoom/kernels/double_rows.h) over one vector of eight doubles and sixteen int32 lanes
// (simd/avx512/lanes.h); the 32F linear records and the passes over whole numbers (from
// records and from 8U samples) are sixteen floats a vector here. Each lane does the double
// operations of the plain per-value code in its order (no fused multiply-add except where shown
// exact below); only the number of values per instruction differs. The rest of a row goes
// through the AVX2 table. Helpers here take and return plain vector types (see
// zoom/kernels/double_rows.h for why those that return a struct are always inlined), and the
// sanitizer build runs the tests of these lanes.
#include "zoom/kernels/simd.h"

#if KRO_SIMD_X86

// Opens the AVX-512 region.
#include "simd/avx512/unit.h"

#include "simd/avx512/lanes.h"
#include "zoom/kernels/double_rows.h"

namespace {

const ZoomSimdOps& tail() {
    return *kroZoomAvx2Ops();
}

typedef Avx512Lanes8 L;
typedef DoubleLanes<L, tail> Avx512Double;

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
        const __m512 low = L::pairs8(records, index + n, 2);
        const __m512 high = L::pairs8(records, index + n + 8, 2);
        if (exact != 0xFFFF) {
            L::F a, b;
            L::splitPairs(low, &a, &b);
            L::storeF(out + n, Avx512Double::linearOf(a, b, weights + n));
            L::splitPairs(high, &a, &b);
            L::storeF(out + n + 8, Avx512Double::linearOf(a, b, weights + n + 8));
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
                                 a0, _mm512_mul_pd(L::load(w), _mm512_sub_pd(b0, a0)))));
        _mm256_storeu_ps(to + 8, _mm512_cvtpd_ps(_mm512_add_pd(
                                     a1, _mm512_mul_pd(L::load(w + 8), _mm512_sub_pd(b1, a1)))));
    }
    if (g < groupCount)
        tail().linearPairs8u(row, groups + g, groupCount - g, weights + 8 * static_cast<ptrdiff_t>(g),
                             out + 8 * static_cast<ptrdiff_t>(g));
}

}  // namespace

KRO_TARGET_END

void kroZoomAvx512CubicBlend16u(uint16_t* out, int32_t count, const float coeffs[3],
                                const float* const B[4]) {
    Avx512Double::cubicBlend16u(out, count, coeffs, B);
}

void kroZoomAvx512DoubleLanes(ZoomSimdOps* ops) {
    ops->f32.cubicRecords = &Avx512Double::cubicRecords32f;
    ops->f32.linearRecords = &linearRecords32f;
    ops->f32.cubicBlend = &Avx512Double::cubicBlend32f;
    ops->f32.linearBlend = &Avx512Double::linearBlend32f;
    ops->u16.cubicRecords = &Avx512Double::cubicRecords16u;
    ops->u16.cubicBlend = &Avx512Double::cubicBlend16u;
    ops->cubicGather = &Avx512Double::cubicGather;
    ops->linearGather = &Avx512Double::linearGather;
    ops->linearGatherWhole = &linearGatherWhole;
    ops->linearPairs32f = &Avx512Double::linearPairs32f;
    ops->linearGroups32f = &Avx512Double::linearGroups32f;
    // Every processor with AVX-512 has fused multiply-add, so the AVX2 table has the pass that
    // takes an odd last group.
    if (tail().linearPairs8u) ops->linearPairs8u = &linearPairs8u;
}

#endif
