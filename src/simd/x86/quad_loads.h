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

// The same for 16U entries, as 32-bit integers: an entry's taps are one 4-byte (linear) or
// 8-byte (cubic) load, its words then parted by masks and shifts (linear; tap 0 is the low word)
// or by three rounds of word interleaves and a widening against zero (cubic).
template <int32_t kTaps>
inline void pickQuadTaps(const uint16_t* row, const int32_t* off, __m128i* q) {
    if constexpr (kTaps == 2) {
        uint32_t w[4];
        for (int32_t l = 0; l < 4; ++l) memcpy(&w[l], row + off[l], 4);
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
        q[0] = _mm_and_si128(x, _mm_set1_epi32(0xFFFF));
        q[1] = _mm_srli_epi32(x, 16);
    } else {
        auto pair = [row](int32_t i, int32_t k) {
            return _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i)),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + k)));
        };
        const __m128i a = pair(off[0], off[1]), b = pair(off[2], off[3]);
        // Entries 0 and 2, then 1 and 3, tap by tap; then taps 0, 1 and 2, 3 of all four.
        const __m128i low = _mm_unpacklo_epi16(a, b), high = _mm_unpackhi_epi16(a, b);
        const __m128i t01 = _mm_unpacklo_epi16(low, high), t23 = _mm_unpackhi_epi16(low, high);
        const __m128i zero = _mm_setzero_si128();
        q[0] = _mm_unpacklo_epi16(t01, zero);
        q[1] = _mm_unpackhi_epi16(t01, zero);
        q[2] = _mm_unpacklo_epi16(t23, zero);
        q[3] = _mm_unpackhi_epi16(t23, zero);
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
    // All kTaps taps of four 16U or 32F entries at pixel step 1 (pickQuadTaps), converted
    // exactly into v[0 .. kTaps).
    static constexpr bool kPickTaps = true;
    template <typename T, int32_t kTaps, typename D>
    static void pickTaps(const T* row, const int32_t* off, D* v) {
        static_assert(sizeof(T) == 2 || sizeof(T) == 4, "16U or 32F taps");
        if constexpr (sizeof(T) == 4) {
            __m128 q[kTaps];
            pickQuadTaps<kTaps>(reinterpret_cast<const float*>(row), off, q);
            for (int32_t r = 0; r < kTaps; ++r) v[r] = V::widen(q[r]);
        } else {
            __m128i q[kTaps];
            pickQuadTaps<kTaps>(reinterpret_cast<const uint16_t*>(row), off, q);
            for (int32_t r = 0; r < kTaps; ++r) v[r] = V::widen(q[r]);
        }
    }
};

}  // namespace
