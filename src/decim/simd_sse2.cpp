// The SSE2 primitives of the two-axis linear and cubic decimation: two double lanes. SSE2 is
// the baseline of x86-64 and of the 32-bit x86 builds made with -msse2.
#include "decim/simd.h"

#if defined(__SSE2__)

#include <emmintrin.h>
#include <string.h>

namespace {

struct Sse2 {
    typedef __m128d D;
    static constexpr int32_t kLanes = 2;
    static constexpr bool kWindows = false;  // no byte shuffle in SSE2
    struct Shifts {};
    static Shifts shifts(int32_t) { return Shifts{}; }
    static D set1(double x) { return _mm_set1_pd(x); }
    static D load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, D v) { _mm_storeu_pd(p, v); }
    static D add(D a, D b) { return _mm_add_pd(a, b); }
    static D sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D neg(D a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
    // The elements at row + off[0..1] + at, converted exactly.
    template <typename T>
    static D gather(const T* row, const int32_t* off, int32_t at) {
        if (sizeof(T) == 4)
            return _mm_cvtps_pd(_mm_setr_ps(static_cast<float>(row[off[0] + at]),
                                            static_cast<float>(row[off[1] + at]), 0, 0));
        return _mm_cvtepi32_pd(_mm_setr_epi32(static_cast<int32_t>(row[off[0] + at]),
                                              static_cast<int32_t>(row[off[1] + at]), 0, 0));
    }
    // Two consecutive elements, converted exactly.
    template <typename T>
    static D loadRun(const T* p) {
        if constexpr (sizeof(T) == 4) {
            double pair;  // the two floats' bytes, loaded without an alignment claim
            memcpy(&pair, p, 8);
            return _mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(pair)));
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
};

}  // namespace

#include "decim/simd_xy.h"

const DecimateXYOps* kroDecimateXYOpsSse2() {
    static const DecimateXYOps ops = XYPasses<Sse2>::ops();
    return &ops;
}

#else

const DecimateXYOps* kroDecimateXYOpsSse2() {
    return nullptr;
}

#endif
