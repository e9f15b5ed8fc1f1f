// The SSE2 lanes: two double lanes and 16 bytes of integers, for decimation's vector templates
// (decim/kernels/xy_rows.h, simd/mean2x2.h), and four doubles as two halves of two for the zoom's
// (zoom/kernels/vector_rows.h); and four floats (Sse2Float) for the zoom's single precision blends
// (zoom/kernels/float_blend.h). Included by the SSE2 units and by the SSE4.1 unit (whose lanes
// build on these) inside their target regions, after <emmintrin.h>, <string.h> and
// "image/image.h"; everything here lives in an unnamed namespace, so each unit keeps its own
// copy, compiled for its own level.
#pragma once

#include <stdint.h>

namespace {

struct Sse2 {
    typedef __m128d D;
    typedef __m128i I;
    static constexpr int32_t kLanes = 2;
    static constexpr int32_t kBytes = 16;
    static constexpr bool kSpans = false;  // no byte shuffle in SSE2
    struct Shifts {};
    static Shifts shifts(int32_t) { return Shifts{}; }
    static D set1(double x) { return _mm_set1_pd(x); }
    static D load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, D v) { _mm_storeu_pd(p, v); }
    static D add(D a, D b) { return _mm_add_pd(a, b); }
    static D sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D neg(D a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
    static D min(D a, D b) { return _mm_min_pd(a, b); }
    static D max(D a, D b) { return _mm_max_pd(a, b); }
    // Four floats as kParts halves of two doubles, converted exactly; and back, rounded to float
    // or truncated toward zero to int32_t.
    static constexpr int kParts = 2;
    static void widen(__m128 f, D* out) {
        out[0] = _mm_cvtps_pd(f);
        out[1] = _mm_cvtps_pd(_mm_movehl_ps(f, f));
    }
    static __m128 narrow(const D* in) {
        return _mm_movelh_ps(_mm_cvtpd_ps(in[0]), _mm_cvtpd_ps(in[1]));
    }
    static __m128i trunc(const D* in) {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(in[0]), _mm_cvttpd_epi32(in[1]));
    }
    // The elements at row + off[0..1] + at, converted exactly.
    template <typename T>
    static D gather(const T* row, const int32_t* off, int32_t at) {
        if (sizeof(T) == 4)
            return _mm_cvtps_pd(_mm_setr_ps(static_cast<float>(kroLoad(row + off[0] + at)),
                                            static_cast<float>(kroLoad(row + off[1] + at)), 0,
                                            0));
        return _mm_cvtepi32_pd(
            _mm_setr_epi32(static_cast<int32_t>(kroLoad(row + off[0] + at)),
                           static_cast<int32_t>(kroLoad(row + off[1] + at)), 0, 0));
    }
    // Two consecutive elements, converted exactly.
    template <typename T>
    static D loadRun(const T* p) {
        if constexpr (sizeof(T) == 4) {
            return floatPair<1>(reinterpret_cast<const float*>(p));
        } else if constexpr (sizeof(T) == 2) {
            uint32_t w;
            memcpy(&w, p, 4);
            return _mm_cvtepi32_pd(_mm_unpacklo_epi16(_mm_cvtsi32_si128(static_cast<int32_t>(w)),
                                                      _mm_setzero_si128()));
        } else {
            uint16_t w;
            memcpy(&w, p, 2);
            __m128i z = _mm_setzero_si128();
            return _mm_cvtepi32_pd(
                _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(w), z), z));
        }
    }
    static void storeTrunc(int32_t* p, D v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_cvttpd_epi32(v));
    }
    static void storeFloat(float* p, D v) {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v));
    }
    // Elements 0 and 2, and 1 and 3, of the four floats at p.
    static D evens(const float* p) {
        const __m128 u = _mm_loadu_ps(p);
        return _mm_cvtps_pd(_mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    static D odds(const float* p) {
        const __m128 u = _mm_loadu_ps(p);
        return _mm_cvtps_pd(_mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 1, 3, 1)));
    }

    // The floats p[0] and p[kGap], converted exactly; exactly their bytes are read.
    template <int32_t kGap>
    static D floatPair(const float* p) {
        if constexpr (kGap == 1) {
            double pair;  // the two floats' bytes, loaded without an alignment claim
            memcpy(&pair, p, 8);
            return _mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(pair)));
        } else {
            float first, second;  // loaded without an alignment claim
            memcpy(&first, p, 4);
            memcpy(&second, p + kGap, 4);
            return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(first), _mm_set_ss(second)));
        }
    }

    static I loadBytes(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void storeBytes(void* p, I v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    // Integer lanes of kBits (16 or 32) bits.
    template <int kBits>
    static I set(int32_t x) {
        if constexpr (kBits == 16) return _mm_set1_epi16(static_cast<int16_t>(x));
        else return _mm_set1_epi32(x);
    }
    template <int kBits>
    static I add(I a, I b) {
        if constexpr (kBits == 16) return _mm_add_epi16(a, b);
        else return _mm_add_epi32(a, b);
    }
    template <int kBits, int kShift>
    static I srli(I a) {
        if constexpr (kBits == 16) return _mm_srli_epi16(a, kShift);
        else return _mm_srli_epi32(a, kShift);
    }
    static I andBits(I a, I b) { return _mm_and_si128(a, b); }
    static I unpacklo8(I a, I b) { return _mm_unpacklo_epi8(a, b); }
    static I unpackhi8(I a, I b) { return _mm_unpackhi_epi8(a, b); }
    static I unpacklo64(I a, I b) { return _mm_unpacklo_epi64(a, b); }
    static I shiftDown8(I a) { return _mm_srli_si128(a, 8); }
    // Lanes of kBits bits to their low halves, for values below 2^(kBits / 2). The 32-bit
    // lanes' low 16 bits, sign-extended, pack back without saturating whatever the lane holds.
    template <int kBits>
    static I pack(I a, I b) {
        if constexpr (kBits == 16)
            return _mm_packus_epi16(a, b);
        else
            return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                   _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    }
    static I inOrder(I a) { return a; }
};

// Vectors of four floats, for the single precision blend in groups of eight.
struct Sse2Float {
    typedef __m128 P;
    typedef __m128i I;
    static constexpr int32_t kGroup = 8;
    static P load(const float* p) { return _mm_loadu_ps(p); }
    static P set1(float x) { return _mm_set1_ps(x); }
    static I set1i(int32_t x) { return _mm_set1_epi32(x); }
    static P add(P a, P b) { return _mm_add_ps(a, b); }
    static P sub(P a, P b) { return _mm_sub_ps(a, b); }
    static P mul(P a, P b) { return _mm_mul_ps(a, b); }
    static P madd(P t, P d, P u) { return _mm_add_ps(u, _mm_mul_ps(t, d)); }
    // -1 in the lanes where a = b (never where either is NaN), else 0.
    static I equalLanes(P a, P b) { return _mm_castps_si128(_mm_cmpeq_ps(a, b)); }
    static I subi(I a, I b) { return _mm_sub_epi32(a, b); }
    static I andi(I a, I b) { return _mm_and_si128(a, b); }
    // Bit l set where lane l of a is greater than (equal to) that of b.
    static int32_t greaterBits(I a, I b) {
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(a, b)));
    }
    static int32_t equalBits(I a, I b) {
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)));
    }
    template <int kBits>
    static I shiftRight(I a) {
        return _mm_srai_epi32(a, kBits);
    }
    static I truncate(P a) { return _mm_cvttps_epi32(a); }
    // Eight results from 0 to 255 as bytes.
    static void storeGroup(uint8_t* out, const I* whole) {
        const __m128i words = _mm_packs_epi32(whole[0], whole[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    }
    // Whether every value seen lies in [-limit, limit] (NaN never does).
    struct AbsRange {
        __m128 outside;
        AbsRange() : outside(_mm_setzero_ps()) {}
        void add(P a, P b, P c, P d) {
            const __m128 sign = _mm_set1_ps(-0.0f), limit = _mm_set1_ps(512.0f);
            // Not-less-or-equal is true for NaN.
            outside = _mm_or_ps(outside, _mm_cmpnle_ps(_mm_andnot_ps(sign, a), limit));
            outside = _mm_or_ps(outside, _mm_cmpnle_ps(_mm_andnot_ps(sign, b), limit));
            outside = _mm_or_ps(outside, _mm_cmpnle_ps(_mm_andnot_ps(sign, c), limit));
            outside = _mm_or_ps(outside, _mm_cmpnle_ps(_mm_andnot_ps(sign, d), limit));
        }
        bool ok() const { return _mm_movemask_ps(outside) == 0; }
    };
    // Whether every value seen lies in [0, top]: the highest and lowest values, and whether any
    // was NaN (which the maximum and minimum may pass over).
    struct Range {
        __m128 high, low, nan;
        Range() : high(_mm_setzero_ps()), low(_mm_setzero_ps()), nan(_mm_setzero_ps()) {}
        void add(P u, P l) {
            high = _mm_max_ps(high, _mm_max_ps(u, l));
            low = _mm_min_ps(low, _mm_min_ps(u, l));
            nan = _mm_or_ps(nan, _mm_cmpunord_ps(u, l));
        }
        bool ok(float top) const {
            const __m128 inside = _mm_and_ps(_mm_cmple_ps(high, _mm_set1_ps(top)),
                                             _mm_cmpge_ps(low, _mm_setzero_ps()));
            return _mm_movemask_ps(_mm_andnot_ps(nan, inside)) == 0xF;
        }
    };
};

}  // namespace
