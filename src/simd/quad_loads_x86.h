// Four image elements as four 32-bit lanes, floats for 32F and integers for 8U and 16U, each
// converted exactly: gathered from four places or loaded as a run of four (exactly their bytes
// are read). The loads of a group of four entries of the vector passes at SSE4.1 and up, which
// then widen the lanes to doubles. Included inside an SSE4.1, AVX2 or AVX-512 target region,
// after <smmintrin.h> or <immintrin.h>, <string.h> and "image/image.h"; internal linkage, so
// each unit keeps its own copy, compiled for its own level.
#pragma once

#include <stdint.h>

namespace {

// The elements at row + off[0..3] + at.
template <typename T>
inline auto gatherQuad(const T* row, const int32_t* off, int32_t at) {
    if constexpr (sizeof(T) == 4) {
        return _mm_setr_ps(static_cast<float>(kroLoad(row + off[0] + at)),
                           static_cast<float>(kroLoad(row + off[1] + at)),
                           static_cast<float>(kroLoad(row + off[2] + at)),
                           static_cast<float>(kroLoad(row + off[3] + at)));
    } else {
        return _mm_setr_epi32(static_cast<int32_t>(kroLoad(row + off[0] + at)),
                              static_cast<int32_t>(kroLoad(row + off[1] + at)),
                              static_cast<int32_t>(kroLoad(row + off[2] + at)),
                              static_cast<int32_t>(kroLoad(row + off[3] + at)));
    }
}

// The four consecutive elements from p.
template <typename T>
inline auto runQuad(const T* p) {
    if constexpr (sizeof(T) == 4) {
        return _mm_loadu_ps(reinterpret_cast<const float*>(p));
    } else if constexpr (sizeof(T) == 2) {
        return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    } else {
        uint32_t w;
        memcpy(&w, p, 4);
        return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(w)));
    }
}

// The kTaps taps of four 32F entries whose taps are neighbours (pixel step 1), from the
// elements at row + off[0..3]: tap r of entry l in lane l of q[r], the same floats as
// gatherQuad's. One 8-byte load (linear) or one 16-byte load (cubic) per entry, then shuffles;
// each load reads the entry's taps and nothing else. (At step 3 the same form for linear taps,
// a 16-byte load from the first tap to the second, measured slower at AVX2 than gathering.)
template <int32_t kTaps>
inline void pickQuadTaps(const float* row, const int32_t* off, __m128* q) {
    if constexpr (kTaps == 2) {
        auto pairs = [row](int32_t i, int32_t k) {
            return _mm_loadh_pi(
                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i))),
                reinterpret_cast<const __m64*>(row + k));
        };
        const __m128 x = pairs(off[0], off[1]);  // entry 0 taps 0, 1, entry 1 taps 0, 1
        const __m128 y = pairs(off[2], off[3]);
        q[0] = _mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0));
        q[1] = _mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1));
    } else {
        __m128 a = _mm_loadu_ps(row + off[0]), b = _mm_loadu_ps(row + off[1]);
        __m128 c = _mm_loadu_ps(row + off[2]), d = _mm_loadu_ps(row + off[3]);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        q[0] = a;
        q[1] = b;
        q[2] = c;
        q[3] = d;
    }
}

// gather and loadRun of a lane type V of four doubles, whose widen takes four 32-bit lanes of
// integers (__m128i) or floats (__m128) to its doubles.
template <class V>
struct QuadLoads {
    template <typename T>
    static auto gather(const T* row, const int32_t* off, int32_t at) {
        return V::widen(gatherQuad(row, off, at));
    }
    template <typename T>
    static auto loadRun(const T* p) {
        return V::widen(runQuad(p));
    }
    // All kTaps taps of four 32F entries at pixel step 1 (pickQuadTaps), converted exactly
    // into v[0 .. kTaps).
    static constexpr bool kPickTaps = true;
    template <typename T, int32_t kTaps, typename D>
    static void pickTaps(const T* row, const int32_t* off, D* v) {
        static_assert(sizeof(T) == 4, "32F taps");
        __m128 q[kTaps];
        pickQuadTaps<kTaps>(reinterpret_cast<const float*>(row), off, q);
        for (int32_t r = 0; r < kTaps; ++r) v[r] = V::widen(q[r]);
    }
};

}  // namespace
