// The AVX-512 path: the AVX2 table with the single precision 8-bit and 16-bit blends sixteen
// floats a vector, summed by fused multiply-adds, their fallbacks the AVX2 table's blends; and
// the double lanes eight wide (zoom/zoom_simd_avx512_double.cpp). Run where the level in force
// includes AVX-512.
#include "zoom/zoom_simd.h"

#include "simd/level_table.h"

#if KRO_SIMD_X86

// Opens the AVX-512 region.
#include "simd/avx512_unit.h"

namespace {

// The fallback: the AVX2 table's blends, whole rows at a time.
struct Avx2TableBlends {
    template <typename T>
    static int32_t linear(T* out, int32_t count, float t, const float* U, const float* L) {
        kroZoomAvx2Ops()->rows<T>().linearBlend(out, count, t, U, L);
        return count;
    }
    template <typename T>
    static int32_t cubic(T* out, int32_t count, const float coeffs[3], const float* const B[4]) {
        kroZoomAvx2Ops()->rows<T>().cubicBlend(out, count, coeffs, B);
        return count;
    }
};

const ZoomSimdOps& avx2Tail() {
    return *kroZoomAvx2Ops();
}

// Vectors of sixteen floats, for the single precision blends in groups of thirty-two. The
// comparisons give bit masks, which is what the blends combine.
struct Avx512Float {
    typedef __m512 P;
    typedef __m512i I;
    static constexpr int32_t kGroup = 32;
    static P load(const float* p) { return _mm512_loadu_ps(p); }
    static P set1(float x) { return _mm512_set1_ps(x); }
    static I set1i(int32_t x) { return _mm512_set1_epi32(x); }
    static P add(P a, P b) { return _mm512_add_ps(a, b); }
    static P sub(P a, P b) { return _mm512_sub_ps(a, b); }
    static P mul(P a, P b) { return _mm512_mul_ps(a, b); }
    static P madd(P t, P d, P u) { return _mm512_fmadd_ps(t, d, u); }
    // -1 in the lanes where a = b (never where either is NaN), else 0.
    static I equalLanes(P a, P b) {
        return _mm512_movm_epi32(_mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ));
    }
    static I subi(I a, I b) { return _mm512_sub_epi32(a, b); }
    static I andi(I a, I b) { return _mm512_and_si512(a, b); }
    static int32_t greaterBits(I a, I b) { return _mm512_cmpgt_epi32_mask(a, b); }
    static int32_t equalBits(I a, I b) { return _mm512_cmpeq_epi32_mask(a, b); }
    template <int kBits>
    static I shiftRight(I a) {
        return _mm512_srai_epi32(a, kBits);
    }
    static I truncate(P a) { return _mm512_cvttps_epi32(a); }
    // For the 16-bit blend: the lesser value, rounding down to a whole number, |a|, and bit
    // masks of comparisons that hold for NaN (a < b or unordered, a > b or unordered).
    static P min(P a, P b) { return _mm512_min_ps(a, b); }
    static P floor(P a) {
        return _mm512_roundscale_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
    static P truncateWhole(P a) {
        return _mm512_roundscale_ps(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }
    static P abs(P a) { return _mm512_abs_ps(a); }
    static int32_t lessBits(P a, P b) { return _mm512_cmp_ps_mask(a, b, _CMP_NGE_UQ); }
    static int32_t greaterBits(P a, P b) { return _mm512_cmp_ps_mask(a, b, _CMP_NLE_UQ); }
    static int32_t equalBits(P a, P b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    // Thirty-two results as bytes: below 0 they become 0, above 255 255 (the clamp of the
    // cubic; the linear results lie between).
    static void storeGroup(uint8_t* out, const I* whole) {
        const __m512i zero = _mm512_setzero_si512();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm512_cvtusepi32_epi8(_mm512_max_epi32(whole[0], zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                         _mm512_cvtusepi32_epi8(_mm512_max_epi32(whole[1], zero)));
    }
    // Thirty-two results as words: below 0 they become 0, above 65535 65535 (the clamp of the
    // cubic; the linear results lie between).
    static void storeGroup(uint16_t* out, const I* whole) {
        const __m512i zero = _mm512_setzero_si512();
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm512_cvtusepi32_epi16(_mm512_max_epi32(whole[0], zero)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                            _mm512_cvtusepi32_epi16(_mm512_max_epi32(whole[1], zero)));
    }
    // Whether every value seen lies in [0, top]: as unsigned words, the bit patterns of +0 up
    // to a positive float top are exactly those from 0 to top's (negative values have the top
    // bit, NaN's are above infinity's).
    struct Range {
        __m512i high;
        Range() : high(_mm512_setzero_si512()) {}
        void add(P u, P l) {
            high = _mm512_max_epu32(
                high, _mm512_max_epu32(_mm512_castps_si512(u), _mm512_castps_si512(l)));
        }
        bool ok(float limit) const {
            const __m512i top = _mm512_castps_si512(_mm512_set1_ps(limit));
            return _mm512_cmple_epu32_mask(high, top) == 0xFFFF;
        }
    };
    // Whether every value seen lies in [-512, 512]: the bit patterns without the sign, as
    // unsigned words, are at most 512.0f's exactly then (NaN's are above infinity's).
    struct AbsRange {
        __m512i high;
        AbsRange() : high(_mm512_setzero_si512()) {}
        void add(P a, P b, P c, P d) {
            const __m512i magnitude = _mm512_set1_epi32(0x7FFFFFFF);
            const __m512i ab =
                _mm512_max_epu32(_mm512_and_si512(_mm512_castps_si512(a), magnitude),
                                 _mm512_and_si512(_mm512_castps_si512(b), magnitude));
            const __m512i cd =
                _mm512_max_epu32(_mm512_and_si512(_mm512_castps_si512(c), magnitude),
                                 _mm512_and_si512(_mm512_castps_si512(d), magnitude));
            high = _mm512_max_epu32(high, _mm512_max_epu32(ab, cd));
        }
        bool ok() const { return within(512.0f); }
        bool within(float limit) const {
            const __m512i top = _mm512_castps_si512(_mm512_set1_ps(limit));
            return _mm512_cmple_epu32_mask(high, top) == 0xFFFF;
        }
    };
};

}  // namespace

#include "zoom/zoom_float_blend.h"

KRO_TARGET_END

namespace {

ZoomSimdOps avx512Ops() {
    ZoomSimdOps ops = *kroZoomAvx2Ops();
    kroZoomAvx512DoubleLanes(&ops);
    ops.u8.linearBlend = &floatLinearBlend8Row<Avx512Float, Avx2TableBlends, avx2Tail>;
    ops.u8.cubicBlend = &floatCubicBlend8Row<Avx512Float, Avx2TableBlends, avx2Tail>;
    ops.u16.linearBlend = &floatLinearBlendRow<Avx512Float, Avx2TableBlends, avx2Tail, uint16_t>;
    ops.u16.cubicBlend = &floatCubicBlendRow<Avx512Float, Avx2TableBlends, avx2Tail, uint16_t>;
    return ops;
}

}  // namespace

// The table is filled by code built for AVX-512, so only once the processor is known to have it.
void kroZoomFillAvx512(SimdLevelTable* table) {
    if (!kroSimdIncludes(kroSimdProcessorLevel(), kSimdAvx512)) return;
    static const ZoomSimdOps ops = avx512Ops();
    table->zoom = &ops;
}

#else

void kroZoomFillAvx512(SimdLevelTable*) {}

#endif
