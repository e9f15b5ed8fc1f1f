// The AVX2 lanes. Four values a step (Avx2): four doubles and 32 bytes of integers. Eight
// values a step (Avx2Lanes8): eight doubles as two vectors of four, eight floats as two vectors
// of four (so widening and narrowing need no 128-bit extracts or inserts), and the float loads
// of the row passes; the lane type of the double passes over eight values
// (zoom/kernels/double_rows.h). Avx2Float: eight floats, the lane type of the zoom's single
// precision blends (zoom/kernels/float_blend.h). Included inside an AVX2 target region after
// <immintrin.h>, <stddef.h> and <stdint.h>; internal linkage, so each unit keeps its own copy.
// Every function that returns a struct of vectors is always inlined (GCC 12 may clear the upper
// lanes of a vector returned in a register by an out-of-line function of a unit that enables
// AVX by a target pragma).
#pragma once

#ifndef KRO_QUAD_INLINE
#define KRO_QUAD_INLINE __attribute__((always_inline))
#endif

namespace {

// Four double lanes and 32 bytes of integers: the lane type of decimation's vector templates
// (decim/kernels/xy_rows.h, simd/mean2x2.h) and of the zoom's four-lane passes
// (zoom/kernels/vector_rows.h).
// The loads of image samples (gather, loadRun) need simd/x86/quad_loads.h first.
struct Avx2 : QuadLoads<Avx2> {
    typedef __m256d D;
    typedef __m256i I;
    static constexpr int32_t kLanes = 4;
    static constexpr int32_t kBytes = 32;
    static D set1(double x) { return _mm256_set1_pd(x); }
    static D load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, D v) { _mm256_storeu_pd(p, v); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D neg(D a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    static D min(D a, D b) { return _mm256_min_pd(a, b); }
    static D max(D a, D b) { return _mm256_max_pd(a, b); }
    // Four floats as kParts vectors of four doubles, converted exactly; and back, rounded to
    // float or truncated toward zero to int32_t.
    static constexpr int kParts = 1;
    static void widen(__m128 f, D* out) { out[0] = _mm256_cvtps_pd(f); }
    static __m128 narrow(const D* in) { return _mm256_cvtpd_ps(in[0]); }
    static __m128i trunc(const D* in) { return _mm256_cvttpd_epi32(in[0]); }
    // Four 32-bit integers or floats, converted exactly.
    static D widen(__m128i q) { return _mm256_cvtepi32_pd(q); }
    static D widen(__m128 f) { return _mm256_cvtps_pd(f); }
    // The elements at row + off[0..3] + at (gather), and four consecutive elements (loadRun),
    // converted exactly: QuadLoads.
    static void storeTrunc(int32_t* p, D v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvttpd_epi32(v));
    }
    static void storeFloat(float* p, D v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
    // Elements 0, 2, 4, 6 and 1, 3, 5, 7 of the eight floats at p.
    static D evens(const float* p) {
        return _mm256_cvtps_pd(
            _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    static D odds(const float* p) {
        return _mm256_cvtps_pd(
            _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(3, 1, 3, 1)));
    }

    static I loadBytes(const void* p) {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }
    static void storeBytes(void* p, I v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    // Integer lanes of kBits (16 or 32) bits.
    template <int kBits>
    static I set(int32_t x) {
        if constexpr (kBits == 16) return _mm256_set1_epi16(static_cast<int16_t>(x));
        else return _mm256_set1_epi32(x);
    }
    template <int kBits>
    static I add(I a, I b) {
        if constexpr (kBits == 16) return _mm256_add_epi16(a, b);
        else return _mm256_add_epi32(a, b);
    }
    template <int kBits, int kShift>
    static I srli(I a) {
        if constexpr (kBits == 16) return _mm256_srli_epi16(a, kShift);
        else return _mm256_srli_epi32(a, kShift);
    }
    static I andBits(I a, I b) { return _mm256_and_si256(a, b); }
    static I unpacklo8(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
    static I unpackhi8(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
    static I unpacklo64(I a, I b) { return _mm256_unpacklo_epi64(a, b); }
    static I shiftDown8(I a) { return _mm256_srli_si256(a, 8); }
    // Lanes of kBits bits to their low halves, for values below 2^(kBits / 2).
    template <int kBits>
    static I pack(I a, I b) {
        if constexpr (kBits == 16)
            return _mm256_packus_epi16(a, b);
        else
            return _mm256_packus_epi32(a, b);
    }
    // The packs work within each 16-byte half: their 8-byte quarters back in order.
    static I inOrder(I a) { return _mm256_permute4x64_epi64(a, _MM_SHUFFLE(3, 1, 2, 0)); }
};

struct Avx2Lanes8 {
    struct F {
        __m128 h[2];
    };
    struct D {
        __m256d h[2];
    };

    static inline KRO_QUAD_INLINE F loadF(const float* p) {
        return {{_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}};
    }
    static inline void storeF(float* p, F f) {
        _mm_storeu_ps(p, f.h[0]);
        _mm_storeu_ps(p + 4, f.h[1]);
    }
    static inline KRO_QUAD_INLINE D widen(F f) {
        return {{_mm256_cvtps_pd(f.h[0]), _mm256_cvtps_pd(f.h[1])}};
    }
    static inline KRO_QUAD_INLINE D load(const float* p) {
        return {{_mm256_cvtps_pd(_mm_loadu_ps(p)), _mm256_cvtps_pd(_mm_loadu_ps(p + 4))}};
    }
    static inline KRO_QUAD_INLINE F narrow(const D& v) {
        return {{_mm256_cvtpd_ps(v.h[0]), _mm256_cvtpd_ps(v.h[1])}};
    }
    static inline KRO_QUAD_INLINE D set1(double x) {
        return {{_mm256_set1_pd(x), _mm256_set1_pd(x)}};
    }
#define KRO_LANES_AVX2_BINARY(name, op)                                         \
    static inline KRO_QUAD_INLINE D name(const D& a, const D& b) {              \
        return {{op(a.h[0], b.h[0]), op(a.h[1], b.h[1])}};                      \
    }
    KRO_LANES_AVX2_BINARY(add, _mm256_add_pd)
    KRO_LANES_AVX2_BINARY(sub, _mm256_sub_pd)
    KRO_LANES_AVX2_BINARY(mul, _mm256_mul_pd)
    KRO_LANES_AVX2_BINARY(min, _mm256_min_pd)
    KRO_LANES_AVX2_BINARY(max, _mm256_max_pd)
#undef KRO_LANES_AVX2_BINARY

    // Eight values from 0 to 65535, truncated; the unsigned pack keeps them as they are.
    static inline void storeWords(uint16_t* out, const D& v) {
        const __m128i words = _mm_packus_epi32(_mm256_cvttpd_epi32(v.h[0]), _mm256_cvttpd_epi32(v.h[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
    }

    // The records of four floats at index[0..3], field by field.
    static inline void loadRecords4(const float* records, const int32_t* index, __m128* p0,
                                    __m128* d1, __m128* d2, __m128* d3) {
        __m128 r0 = _mm_loadu_ps(records + 4 * static_cast<ptrdiff_t>(index[0]));
        __m128 r1 = _mm_loadu_ps(records + 4 * static_cast<ptrdiff_t>(index[1]));
        __m128 r2 = _mm_loadu_ps(records + 4 * static_cast<ptrdiff_t>(index[2]));
        __m128 r3 = _mm_loadu_ps(records + 4 * static_cast<ptrdiff_t>(index[3]));
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        *p0 = r0;
        *d1 = r1;
        *d2 = r2;
        *d3 = r3;
    }
    static inline void loadRecords(const float* records, const int32_t* index, F* p0, F* d1,
                                   F* d2, F* d3) {
        for (int h = 0; h < 2; ++h)
            loadRecords4(records, index + 4 * h, &p0->h[h], &d1->h[h], &d2->h[h], &d3->h[h]);
    }
    static inline void storeRecords(float* r, F p0, F d1, F d2, F d3) {
        for (int h = 0; h < 2; ++h) {
            __m128 a = p0.h[h], b = d1.h[h], c = d2.h[h], d = d3.h[h];
            _MM_TRANSPOSE4_PS(a, b, c, d);
            float* to = r + 16 * h;
            _mm_storeu_ps(to, a);
            _mm_storeu_ps(to + 4, b);
            _mm_storeu_ps(to + 8, c);
            _mm_storeu_ps(to + 12, d);
        }
    }

    // Eight 16-bit samples as int32, and the records of eight such whole numbers.
    typedef __m256i I;
    static constexpr int32_t kWords = 8;
    static inline I loadWords(const uint16_t* p) {
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static inline I addi(I a, I b) { return _mm256_add_epi32(a, b); }
    static inline I subi(I a, I b) { return _mm256_sub_epi32(a, b); }
    static inline KRO_QUAD_INLINE F floats(I v) {
        const __m256 f = _mm256_cvtepi32_ps(v);
        return {{_mm256_castps256_ps128(f), _mm256_extractf128_ps(f, 1)}};
    }
    static inline void storeWholeRecords(float* r, I p0, I d1, I d2, I d3) {
        storeRecords(r, floats(p0), floats(d1), floats(d2), floats(d3));
    }

    // The two neighbouring floats at base + scale * i and at base + scale * k side by side.
    static inline __m128 pairsOf(const float* base, int32_t scale, int32_t i, int32_t k) {
        const float* low = base + scale * static_cast<ptrdiff_t>(i);
        const float* high = base + scale * static_cast<ptrdiff_t>(k);
        return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low))),
                            reinterpret_cast<const __m64*>(high));
    }
    static inline void loadPairs(const float* base, const int32_t* index, int32_t scale, F* a,
                                 F* b) {
        for (int h = 0; h < 2; ++h) {
            const int32_t* i = index + 4 * h;
            const __m128 x = pairsOf(base, scale, i[0], i[1]);
            const __m128 y = pairsOf(base, scale, i[2], i[3]);
            a->h[h] = _mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0));
            b->h[h] = _mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1));
        }
    }
    // The four floats from a end with b: a of two values by one shuffle, b by another.
    static inline void loadPairsStep3(const float* row, const int32_t* index, F* a, F* b) {
        for (int h = 0; h < 2; ++h) {
            const int32_t* i = index + 4 * h;
            const __m128 q0 = _mm_loadu_ps(row + i[0]), q1 = _mm_loadu_ps(row + i[1]);
            const __m128 q2 = _mm_loadu_ps(row + i[2]), q3 = _mm_loadu_ps(row + i[3]);
            const __m128 x = _mm_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 0, 3, 0));  // a0 b0 a1 b1
            const __m128 y = _mm_shuffle_ps(q2, q3, _MM_SHUFFLE(3, 0, 3, 0));
            a->h[h] = _mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0));
            b->h[h] = _mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1));
        }
    }
};

// Vectors of eight floats, for the single precision blend in groups of sixteen.
struct Avx2Float {
    typedef __m256 P;
    typedef __m256i I;
    static constexpr int32_t kGroup = 16;
    static P load(const float* p) { return _mm256_loadu_ps(p); }
    static P set1(float x) { return _mm256_set1_ps(x); }
    static I set1i(int32_t x) { return _mm256_set1_epi32(x); }
    static P add(P a, P b) { return _mm256_add_ps(a, b); }
    static P sub(P a, P b) { return _mm256_sub_ps(a, b); }
    static P mul(P a, P b) { return _mm256_mul_ps(a, b); }
    static P madd(P t, P d, P u) { return _mm256_add_ps(u, _mm256_mul_ps(t, d)); }
    // -1 in the lanes where a = b (never where either is NaN), else 0.
    static I equalLanes(P a, P b) {
        return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_EQ_OQ));
    }
    static I casti(P a) { return _mm256_castps_si256(a); }
    static I subi(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I andi(I a, I b) { return _mm256_and_si256(a, b); }
    // Bit l set where lane l of a is greater than (equal to) that of b.
    static int32_t greaterBits(I a, I b) {
        return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(a, b)));
    }
    static int32_t equalBits(I a, I b) {
        return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)));
    }
    template <int kBits>
    static I shiftRight(I a) {
        return _mm256_srai_epi32(a, kBits);
    }
    static I truncate(P a) { return _mm256_cvttps_epi32(a); }
    // Sixteen results from 0 to 255 as bytes. The packs work within 128-bit halves, which
    // leaves the four-byte runs in the order 0, 2, 1, 3 of whole[0], whole[1] (then repeated).
    static void storeGroup(uint8_t* out, const I* whole) {
        const __m256i words = _mm256_packs_epi32(whole[0], whole[1]);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, order)));
    }
    // Whether every value seen lies in [-512, 512]: the bit patterns without the sign, as
    // unsigned words, are at most 512.0f's exactly then (NaN's are above infinity's).
    struct AbsRange {
        __m256i high;
        AbsRange() : high(_mm256_setzero_si256()) {}
        void add(P a, P b, P c, P d) {
            const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
            const __m256i ab = _mm256_max_epu32(_mm256_and_si256(casti(a), magnitude),
                                                _mm256_and_si256(casti(b), magnitude));
            const __m256i cd = _mm256_max_epu32(_mm256_and_si256(casti(c), magnitude),
                                                _mm256_and_si256(casti(d), magnitude));
            high = _mm256_max_epu32(high, _mm256_max_epu32(ab, cd));
        }
        bool ok() const {
            const __m256i top = _mm256_set1_epi32(0x44000000);  // 512.0f
            return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(high, top), top)) ==
                   -1;
        }
    };
    // Whether every value seen lies in [0, top]: as unsigned words, the bit patterns of +0 up
    // to a positive float top are exactly those from 0 to top's (negative values have the top
    // bit, NaN's are above infinity's).
    struct Range {
        __m256i high;
        Range() : high(_mm256_setzero_si256()) {}
        void add(P u, P l) {
            high = _mm256_max_epu32(high, _mm256_max_epu32(casti(u), casti(l)));
        }
        bool ok(float limit) const {
            const __m256i top = casti(_mm256_set1_ps(limit));
            return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(high, top), top)) ==
                   -1;
        }
    };
};

}  // namespace
