// The AVX2 path: the double precision arithmetic four lanes wide, chosen at run time when the
// processor has AVX2. Built by GCC for x86 outside Windows (where 32-byte stack alignment of
// vector spills is not assured); elsewhere the table is absent.
#include "zoom/zoom_simd.h"

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__)) && \
    defined(__SSE2__) && !defined(_WIN32)

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

// Everything defined from here on is compiled for AVX2; nothing from a shared header is
// defined below this line, so no inline function of another unit is compiled for it.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

struct Avx2 {
    typedef __m256d D;
    static constexpr int kParts = 1;
    static D set1(double x) { return _mm256_set1_pd(x); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D min(D a, D b) { return _mm256_min_pd(a, b); }
    static D max(D a, D b) { return _mm256_max_pd(a, b); }
    static void widen(__m128 f, D* out) { out[0] = _mm256_cvtps_pd(f); }
    static __m128 narrow(const D* in) { return _mm256_cvtpd_ps(in[0]); }
    static __m128i trunc(const D* in) { return _mm256_cvttpd_epi32(in[0]); }
};

const ZoomSimdOps& sse2Tail() {
    return *kroZoomSse2Ops();
}

}  // namespace

#include "zoom/zoom_simd_vector.h"

namespace {
const ZoomSimdOps kAvx2Ops = VecTable<Avx2, sse2Tail>::ops();
}

#pragma GCC pop_options

namespace {
bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
}  // namespace

const ZoomSimdOps* kroZoomAvx2Ops() {
    static const bool available = hasAvx2();
    return available ? &kAvx2Ops : nullptr;
}

#else

const ZoomSimdOps* kroZoomAvx2Ops() {
    return nullptr;
}

#endif
