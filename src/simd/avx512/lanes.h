// The AVX-512 lanes. Avx512: eight doubles and 64 bytes of integers. Avx512Lanes8: eight
// doubles in one vector, eight floats in one 256-bit vector, and the float loads of the row
// passes by two-source permutes; the lane type of the double passes over eight values
// (zoom/kernels/double_rows.h). Avx512Float: sixteen floats, the lane type of the zoom's single
// precision blends (zoom/kernels/float_blend.h). Included inside an AVX-512 target region
// (simd/avx512/unit.h); internal linkage, so each unit keeps its own copy.
#pragma once

namespace {

// Eight double lanes and 64 bytes of integers: the lane type of decimation's vector templates
// (decim/kernels/xy_rows.h, simd/mean2x2.h).
struct Avx512 {
    typedef __m512d D;
    typedef __m512i I;
    static constexpr int32_t kLanes = 8;
    static constexpr int32_t kBytes = 64;
    static D set1(double x) { return _mm512_set1_pd(x); }
    static D add(D a, D b) { return _mm512_add_pd(a, b); }
    static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
    static D load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, D v) { _mm512_storeu_pd(p, v); }
    static D neg(D a) {
        return _mm512_castsi512_pd(
            _mm512_xor_si512(_mm512_castpd_si512(a), _mm512_set1_epi64(INT64_MIN)));
    }
    // The sixteen floats at p with elements 0, 2, .., 14 in the low half and 1, 3, .., 15 in
    // the high half.
    static __m512 split(const float* p) {
        const __m512i order =
            _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
        return _mm512_permutexvar_ps(order, _mm512_loadu_ps(p));
    }
    static D low(__m512 v) { return _mm512_cvtps_pd(_mm512_castps512_ps256(v)); }
    static D high(__m512 v) { return _mm512_cvtps_pd(_mm512_extractf32x8_ps(v, 1)); }
    static D evens(const float* p) { return low(split(p)); }
    static D odds(const float* p) { return high(split(p)); }
    // Truncation toward zero and rounding to the nearest float, as the scalar conversions.
    static void storeTrunc(int32_t* p, D v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvttpd_epi32(v));
    }
    static void storeFloat(float* p, D v) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }

    static I loadBytes(const void* p) { return _mm512_loadu_si512(p); }
    static void storeBytes(void* p, I v) { _mm512_storeu_si512(p, v); }
    // Integer lanes of kBits (16 or 32) bits.
    template <int kBits>
    static I set(int32_t x) {
        if constexpr (kBits == 16) return _mm512_set1_epi16(static_cast<int16_t>(x));
        else return _mm512_set1_epi32(x);
    }
    template <int kBits>
    static I add(I a, I b) {
        if constexpr (kBits == 16) return _mm512_add_epi16(a, b);
        else return _mm512_add_epi32(a, b);
    }
    template <int kBits, int kShift>
    static I srli(I a) {
        if constexpr (kBits == 16) return _mm512_srli_epi16(a, kShift);
        else return _mm512_srli_epi32(a, kShift);
    }
    static I andBits(I a, I b) { return _mm512_and_si512(a, b); }
    static I unpacklo8(I a, I b) { return _mm512_unpacklo_epi8(a, b); }
    static I unpackhi8(I a, I b) { return _mm512_unpackhi_epi8(a, b); }
    static I unpacklo64(I a, I b) { return _mm512_unpacklo_epi64(a, b); }
    static I shiftDown8(I a) { return _mm512_bsrli_epi128(a, 8); }
    // Lanes of kBits bits to their low halves, for values below 2^(kBits / 2).
    template <int kBits>
    static I pack(I a, I b) {
        if constexpr (kBits == 16) return _mm512_packus_epi16(a, b);
        else return _mm512_packus_epi32(a, b);
    }
    // The packs work within each 16-byte part: the 8-byte pieces of a (parts 0 to 3) first,
    // then those of b.
    static I inOrder(I a) {
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), a);
    }
};


struct Avx512Lanes8 {
    typedef __m256 F;
    typedef __m512d D;

    static inline F loadF(const float* p) { return _mm256_loadu_ps(p); }
    static inline void storeF(float* p, F f) { _mm256_storeu_ps(p, f); }
    static inline D widen(F f) { return _mm512_cvtps_pd(f); }
    static inline D load(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    static inline F narrow(D v) { return _mm512_cvtpd_ps(v); }
    static inline D set1(double x) { return _mm512_set1_pd(x); }
    static inline D add(D a, D b) { return _mm512_add_pd(a, b); }
    static inline D sub(D a, D b) { return _mm512_sub_pd(a, b); }
    static inline D mul(D a, D b) { return _mm512_mul_pd(a, b); }
    static inline D min(D a, D b) { return _mm512_min_pd(a, b); }
    static inline D max(D a, D b) { return _mm512_max_pd(a, b); }

    // Eight values from 0 to 65535, truncated; the narrowing to 16 bits keeps them as they are.
    static inline void storeWords(uint16_t* out, D v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm256_cvtepi32_epi16(_mm512_cvttpd_epi32(v)));
    }

    // Four records of four floats (at index[0..3]) side by side in one vector.
    static inline __m512 quads(const float* records, const int32_t* index) {
        auto at = [&](int32_t q) {
            return _mm_loadu_ps(records + 4 * static_cast<ptrdiff_t>(index[q]));
        };
        const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(at(0)), at(1), 1);
        const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(at(2)), at(3), 1);
        return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
    }
    // From records 0..3 in a and 4..7 in b: p0 of all eight, then d1; d2, then d3.
    static inline void loadRecords(const float* records, const int32_t* index, F* p0, F* d1,
                                   F* d2, F* d3) {
        const __m512i first =
            _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
        const __m512i second =
            _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
        const __m512 a = quads(records, index), b = quads(records, index + 4);
        const __m512 p0d1 = _mm512_permutex2var_ps(a, first, b);
        const __m512 d2d3 = _mm512_permutex2var_ps(a, second, b);
        *p0 = _mm512_castps512_ps256(p0d1);
        *d1 = _mm512_extractf32x8_ps(p0d1, 1);
        *d2 = _mm512_castps512_ps256(d2d3);
        *d3 = _mm512_extractf32x8_ps(d2d3, 1);
    }
    // Eight cubic records (p0, d1, d2, d3) from the four runs of eight, put record by record by
    // two permutes.
    static inline void storeRecords(float* r, F p0, F d1, F d2, F d3) {
        const __m512i first =
            _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
        const __m512i second =
            _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
        const __m512 p0d1 = _mm512_insertf32x8(_mm512_castps256_ps512(p0), d1, 1);
        const __m512 d2d3 = _mm512_insertf32x8(_mm512_castps256_ps512(d2), d3, 1);
        _mm512_storeu_ps(r, _mm512_permutex2var_ps(p0d1, first, d2d3));
        _mm512_storeu_ps(r + 16, _mm512_permutex2var_ps(p0d1, second, d2d3));
    }

    // Sixteen 16-bit samples as int32, and the records of sixteen such whole numbers.
    typedef __m512i I;
    static constexpr int32_t kWords = 16;
    static inline I loadWords(const uint16_t* p) {
        return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static inline I addi(I a, I b) { return _mm512_add_epi32(a, b); }
    static inline I subi(I a, I b) { return _mm512_sub_epi32(a, b); }
    static inline void storeWholeRecords(float* r, I p0, I d1, I d2, I d3) {
        const __m512 f[4] = {_mm512_cvtepi32_ps(p0), _mm512_cvtepi32_ps(d1),
                             _mm512_cvtepi32_ps(d2), _mm512_cvtepi32_ps(d3)};
        storeRecords(r, _mm512_castps512_ps256(f[0]), _mm512_castps512_ps256(f[1]),
                     _mm512_castps512_ps256(f[2]), _mm512_castps512_ps256(f[3]));
        storeRecords(r + 32, _mm512_extractf32x8_ps(f[0], 1), _mm512_extractf32x8_ps(f[1], 1),
                     _mm512_extractf32x8_ps(f[2], 1), _mm512_extractf32x8_ps(f[3], 1));
    }

    // Eight pairs of neighbouring floats side by side, a0 b0 a1 b1 .. a7 b7: those at
    // base + scale * index[q] (records: scale 2; a source row: scale 1, at any address).
    static inline __m512 pairs8(const float* base, const int32_t* index, int32_t scale) {
        auto pairs = [&](int32_t q) {
            const float* low = base + scale * static_cast<ptrdiff_t>(index[q]);
            const float* high = base + scale * static_cast<ptrdiff_t>(index[q + 1]);
            return _mm_loadh_pi(
                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low))),
                reinterpret_cast<const __m64*>(high));
        };
        const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(0)), pairs(2), 1);
        const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(4)), pairs(6), 1);
        return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
    }
    // The runs a0..a7 and b0..b7 of pairs a0 b0 .. a7 b7.
    static inline void splitPairs(__m512 pairs, F* a, F* b) {
        const __m512i split =
            _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
        const __m512 runs = _mm512_permutexvar_ps(split, pairs);
        *a = _mm512_castps512_ps256(runs);
        *b = _mm512_extractf32x8_ps(runs, 1);
    }
    static inline void loadPairs(const float* base, const int32_t* index, int32_t scale, F* a,
                                 F* b) {
        splitPairs(pairs8(base, index, scale), a, b);
    }
    // The four floats from a end with b, and one shuffle of two such pairs them up.
    static inline void loadPairsStep3(const float* row, const int32_t* index, F* a, F* b) {
        auto pairs = [&](const int32_t* i) {
            return _mm_shuffle_ps(_mm_loadu_ps(row + i[0]), _mm_loadu_ps(row + i[1]),
                                  _MM_SHUFFLE(3, 0, 3, 0));
        };
        const __m256 low =
            _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(index)), pairs(index + 2), 1);
        const __m256 high =
            _mm256_insertf128_ps(_mm256_castps128_ps256(pairs(index + 4)), pairs(index + 6), 1);
        splitPairs(_mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1), a, b);
    }
    // The sixteen floats from `from` by one load, a and b by one permute.
    static inline void loadGroup(const float* from, const uint8_t* control, F* a, F* b) {
        const __m512i at =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(control)));
        const __m512 ab = _mm512_permutexvar_ps(at, _mm512_loadu_ps(from));
        *a = _mm512_castps512_ps256(ab);
        *b = _mm512_extractf32x8_ps(ab, 1);
    }
};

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
