// The double lanes of the AVX2 zoom primitives, four doubles in one vector: included inside
// the target region of each unit that runs them (the AVX2 unit, and the AVX-512 unit for its
// fallbacks); internal linkage, so each unit compiles its own copy for its own level.
//
// Requires <immintrin.h> to be included before.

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

}  // namespace
