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
};

}  // namespace
