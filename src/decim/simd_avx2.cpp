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
    // entry l is byte window[4l] + r * pixelStep; adding r * pixelStep (at most 15) to every
    // byte of the shuffle keeps the high bit of the 0x80 bytes, which stay zero.
    struct Shifts {
        __m128i tap[4];
    };
    static Shifts shifts(int32_t pixelStep) {
        Shifts s;
        for (int32_t r = 0; r < 4; ++r)
            s.tap[r] = _mm_set1_epi8(static_cast<char>((r * pixelStep) & 0x7F));
        return s;
    }
    static void windowTaps(const uint8_t* base, const uint8_t* window, const Shifts& sh,
                           int32_t taps, D* v) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base));
        __m128i pick = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
        for (int32_t r = 0; r < taps; ++r)
            v[r] = _mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, _mm_add_epi8(pick, sh.tap[r])));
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

// 2 by 2 means of whole pixels, as the SSE2 loops form them (the mean of integer elements is
// (S + 2) >> 2 of their sum S), 32 bytes of each line at a time. The packs work within each
// 16-byte half, so their 8-byte quarters are put back in order afterwards.
__m256i inOrder(__m256i packed) {
    return _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
}
__m256i load32(const void* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

int32_t mean2x2u8c1(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count) {
    const __m256i low = _mm256_set1_epi16(0xFF), two = _mm256_set1_epi16(2);
    int32_t k = 0;
    for (; k + 32 <= count; k += 32) {
        __m256i r[2];
        for (int32_t h = 0; h < 2; ++h) {
            __m256i u = load32(a + 2 * k + 32 * h), v = load32(b + 2 * k + 32 * h);
            __m256i sum = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_and_si256(u, low), _mm256_srli_epi16(u, 8)),
                _mm256_add_epi16(_mm256_and_si256(v, low), _mm256_srli_epi16(v, 8)));
            r[h] = _mm256_srli_epi16(_mm256_add_epi16(sum, two), 2);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k),
                            inOrder(_mm256_packus_epi16(r[0], r[1])));
    }
    return k;
}

int32_t mean2x2u16c1(uint16_t* to, const uint16_t* a, const uint16_t* b, int32_t count) {
    const __m256i low = _mm256_set1_epi32(0xFFFF), two = _mm256_set1_epi32(2);
    int32_t k = 0;
    for (; k + 16 <= count; k += 16) {
        __m256i r[2];
        for (int32_t h = 0; h < 2; ++h) {
            __m256i u = load32(a + 2 * k + 16 * h), v = load32(b + 2 * k + 16 * h);
            __m256i sum = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_and_si256(u, low), _mm256_srli_epi32(u, 16)),
                _mm256_add_epi32(_mm256_and_si256(v, low), _mm256_srli_epi32(v, 16)));
            // The means are below 2^16: the unsigned pack keeps them.
            r[h] = _mm256_srli_epi32(_mm256_add_epi32(sum, two), 2);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k),
                            inOrder(_mm256_packus_epi32(r[0], r[1])));
    }
    return k;
}

int32_t mean2x2u8c4(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count) {
    const __m256i zero = _mm256_setzero_si256(), two = _mm256_set1_epi16(2);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        __m256i r[2];
        for (int32_t h = 0; h < 2; ++h) {
            __m256i u = load32(a + 8 * k + 32 * h), v = load32(b + 8 * k + 32 * h);
            // In each half: pixels 0, 1 in the low unpack, 2, 3 in the high one.
            __m256i lo = _mm256_add_epi16(_mm256_unpacklo_epi8(u, zero),
                                          _mm256_unpacklo_epi8(v, zero));
            __m256i hi = _mm256_add_epi16(_mm256_unpackhi_epi8(u, zero),
                                          _mm256_unpackhi_epi8(v, zero));
            lo = _mm256_add_epi16(lo, _mm256_srli_si256(lo, 8));
            hi = _mm256_add_epi16(hi, _mm256_srli_si256(hi, 8));
            r[h] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(lo, hi), two), 2);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 4 * k),
                            inOrder(_mm256_packus_epi16(r[0], r[1])));
    }
    return k;
}

// 2 by 2 means of 8U pixels of three channels, four destination pixels (12 bytes) from the 24
// bytes of each line: the means of pixels 0, 1 come from the 16 bytes at 0, those of pixels
// 2, 3 from the 16 bytes at 8, so that no load reaches past the windows. A byte shuffle puts
// the left and right pixels' elements of two destination pixels in 16-bit lanes 0 to 5. The
// mean is (S + 2) >> 2 of the sum S of the four elements, as in the SSE2 loops.
__m128i means2x2u8c3(const uint8_t* a, const uint8_t* b, __m128i left, __m128i right,
                     __m128i two) {
    __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_shuffle_epi8(u, left), _mm_shuffle_epi8(u, right)),
                      _mm_add_epi16(_mm_shuffle_epi8(v, left), _mm_shuffle_epi8(v, right)));
    return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
}

int32_t mean2x2u8c3(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count) {
    const char z = static_cast<char>(0x80);
    const __m128i leftLo = _mm_setr_epi8(0, z, 1, z, 2, z, 6, z, 7, z, 8, z, z, z, z, z);
    const __m128i rightLo = _mm_setr_epi8(3, z, 4, z, 5, z, 9, z, 10, z, 11, z, z, z, z, z);
    const __m128i leftHi = _mm_setr_epi8(4, z, 5, z, 6, z, 10, z, 11, z, 12, z, z, z, z, z);
    const __m128i rightHi = _mm_setr_epi8(7, z, 8, z, 9, z, 13, z, 14, z, 15, z, z, z, z, z);
    const __m128i compact = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, z, z, z, z);
    const __m128i two = _mm_set1_epi16(2);
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128i means = _mm_shuffle_epi8(
            _mm_packus_epi16(means2x2u8c3(a + 6 * k, b + 6 * k, leftLo, rightLo, two),
                             means2x2u8c3(a + 6 * k + 8, b + 6 * k + 8, leftHi, rightHi, two)),
            compact);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 3 * k), means);
        int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(means, 8));
        memcpy(to + 3 * k + 8, &last, 4);
    }
    return k;
}

// One-channel 32F lines, four destination pixels at a time in double lanes, with the
// additions of the SSE2 loop (the plain kernel's order).
int32_t mean2x2f32c1(float* to, const float* a, const float* b, int32_t count, double norm) {
    const __m256d zero = _mm256_setzero_pd(), scale = _mm256_set1_pd(norm);
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128 u0 = _mm_loadu_ps(a + 2 * k), u1 = _mm_loadu_ps(a + 2 * k + 4);
        __m128 v0 = _mm_loadu_ps(b + 2 * k), v1 = _mm_loadu_ps(b + 2 * k + 4);
        __m256d s00 = _mm256_cvtps_pd(_mm_shuffle_ps(u0, u1, _MM_SHUFFLE(2, 0, 2, 0)));
        __m256d s10 = _mm256_cvtps_pd(_mm_shuffle_ps(u0, u1, _MM_SHUFFLE(3, 1, 3, 1)));
        __m256d s01 = _mm256_cvtps_pd(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
        __m256d s11 = _mm256_cvtps_pd(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
        __m256d sum = _mm256_add_pd(zero, s11);
        sum = _mm256_add_pd(sum, _mm256_add_pd(s00, _mm256_add_pd(zero, s10)));
        sum = _mm256_add_pd(sum, _mm256_add_pd(zero, s01));
        _mm_storeu_ps(to + k, _mm256_cvtpd_ps(_mm256_mul_pd(sum, scale)));
    }
    return k;
}

// Elements 3 to 5 of a line as doubles in lanes 0 to 2 (lane 3 repeats element 5).
__m256d rightPixel(const float* p) {
    __m128 r = _mm_loadu_ps(p + 2);
    return _mm256_cvtps_pd(_mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 2, 1)));
}

// 32F pixels of three channels, one destination pixel at a time with its channels in lanes 0
// to 2 (lane 3 repeats a value and is not stored), the additions as above. The loads read the
// six elements of the window's line only.
int32_t mean2x2f32c3(float* to, const float* a, const float* b, int32_t count, double norm) {
    const __m256d zero = _mm256_setzero_pd(), scale = _mm256_set1_pd(norm);
    for (int32_t k = 0; k < count; ++k) {
        const float* u = a + 6 * k;
        const float* v = b + 6 * k;
        __m256d s00 = _mm256_cvtps_pd(_mm_loadu_ps(u)), s10 = rightPixel(u);
        __m256d s01 = _mm256_cvtps_pd(_mm_loadu_ps(v)), s11 = rightPixel(v);
        __m256d sum = _mm256_add_pd(zero, s11);
        sum = _mm256_add_pd(sum, _mm256_add_pd(s00, _mm256_add_pd(zero, s10)));
        sum = _mm256_add_pd(sum, _mm256_add_pd(zero, s01));
        __m128 mean = _mm256_cvtpd_ps(_mm256_mul_pd(sum, scale));
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 3 * k), mean);
        _mm_store_ss(to + 3 * k + 2, _mm_movehl_ps(mean, mean));
    }
    return count;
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

const DecimateSuperOps* kroDecimateSuperOpsAvx2() {
    static const DecimateSuperOps ops{mean2x2u8c1, mean2x2u16c1, mean2x2u8c4,
                                      mean2x2u8c3, mean2x2f32c1, mean2x2f32c3};
    return kroDecimateXYOpsAvx2() ? &ops : nullptr;
}

#else

const DecimateXYOps* kroDecimateXYOpsAvx2() {
    return nullptr;
}
const DecimateSuperOps* kroDecimateSuperOpsAvx2() {
    return nullptr;
}

#endif
