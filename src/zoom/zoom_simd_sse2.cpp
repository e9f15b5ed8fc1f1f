// The SSE2 path: the baseline of x86-64, and of 32-bit x86 builds made with -msse2.
#include "zoom/zoom_simd.h"

#ifdef __SSE2__

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

namespace {

// Four doubles as two halves of two.
struct Sse2 {
    typedef __m128d D;
    static constexpr int kParts = 2;
    static D set1(double x) { return _mm_set1_pd(x); }
    static D add(D a, D b) { return _mm_add_pd(a, b); }
    static D sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D min(D a, D b) { return _mm_min_pd(a, b); }
    static D max(D a, D b) { return _mm_max_pd(a, b); }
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
};

const ZoomSimdOps& scalarTail() {
    return kroZoomScalarOps;
}

}  // namespace

#include "zoom/zoom_simd_vector.h"

namespace {
const ZoomSimdOps kSse2Ops = VecTable<Sse2, scalarTail>::ops();
}

const ZoomSimdOps* kroZoomSse2Ops() {
    return &kSse2Ops;
}

#else

const ZoomSimdOps* kroZoomSse2Ops() {
    return nullptr;
}

#endif
