// The AVX2 primitives of the two-axis linear and cubic decimation: four double lanes, chosen
// at run time when the processor has AVX2 (no fused multiply-add: only the AVX2 target is
// enabled, and the build keeps contraction off). Built by GCC for x86 outside Windows, where
// 32-byte stack alignment of vector spills is not assured; elsewhere the table is absent.
#include "decim/simd.h"

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__)) && \
    defined(__SSE2__) && !defined(_WIN32)

#include <immintrin.h>
#include <string.h>

// Everything defined from here on is compiled for AVX2; the headers above define nothing that
// is instantiated below, so no function shared with another unit is compiled for it.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

struct Avx2 {
    typedef __m256d D;
    static constexpr int32_t kLanes = 4;
    static constexpr bool kWindows = true;
    // The taps of four 8U entries picked from one 16-byte window by a byte shuffle: tap r of
    // entry l is byte window[4l] + r * pixelStep; adding r * pixelStep (at most 12) to every
    // byte of the shuffle keeps the high bit of the 0x80 bytes, which stay zero.
    static void windowTaps(const uint8_t* base, const uint8_t* window, int32_t pixelStep,
                           int32_t taps, D* v) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base));
        __m128i pick = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
        for (int32_t r = 0; r < taps; ++r) {
            __m128i at = _mm_add_epi8(pick, _mm_set1_epi8(static_cast<char>(r * pixelStep)));
            v[r] = _mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, at));
        }
    }
    static D set1(double x) { return _mm256_set1_pd(x); }
    static D load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, D v) { _mm256_storeu_pd(p, v); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D neg(D a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    // The elements at row + off[0..3] + at, converted exactly.
    template <typename T>
    static D gather(const T* row, const int32_t* off, int32_t at) {
        if (sizeof(T) == 4)
            return _mm256_cvtps_pd(_mm_setr_ps(
                static_cast<float>(row[off[0] + at]), static_cast<float>(row[off[1] + at]),
                static_cast<float>(row[off[2] + at]), static_cast<float>(row[off[3] + at])));
        return _mm256_cvtepi32_pd(_mm_setr_epi32(
            static_cast<int32_t>(row[off[0] + at]), static_cast<int32_t>(row[off[1] + at]),
            static_cast<int32_t>(row[off[2] + at]), static_cast<int32_t>(row[off[3] + at])));
    }
    // Four consecutive elements, converted exactly.
    template <typename T>
    static D loadRun(const T* p) {
        if constexpr (sizeof(T) == 4) {
            return _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float*>(p)));
        } else if constexpr (sizeof(T) == 2) {
            return _mm256_cvtepi32_pd(
                _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
        } else {
            uint32_t w;
            memcpy(&w, p, 4);
            return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(w))));
        }
    }
    static void storeTrunc(int32_t* p, D v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvttpd_epi32(v));
    }
    static void storeFloat(float* p, D v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
};

}  // namespace

#include "decim/simd_xy.h"

namespace {
DecimateXYOps avx2Ops() {
    return XYPasses<Avx2>::ops();
}
}  // namespace

#pragma GCC pop_options

// The table is filled (by code built for AVX2) only once the processor is known to have it.
const DecimateXYOps* kroDecimateXYOpsAvx2() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (!available) return nullptr;
    static const DecimateXYOps ops = avx2Ops();
    return &ops;
}

#else

const DecimateXYOps* kroDecimateXYOpsAvx2() {
    return nullptr;
}

#endif
