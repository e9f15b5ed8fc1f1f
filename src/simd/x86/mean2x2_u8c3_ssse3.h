// The 2 by 2 means of super-sampling's 8U pixels of three channels by 16-byte byte shuffles
// (SSSE3 and up). Included by an x86 unit inside its target region, after <immintrin.h> or
// <tmmintrin.h> and <string.h>; everything here lives in an unnamed namespace, so that each
// unit keeps its own copy, compiled for its own level.
#pragma once

#include <stdint.h>

namespace {

// Four destination pixels (12 bytes) from the 24 bytes of each line: the means of pixels 0, 1
// come from the 16 bytes at 0, those of pixels 2, 3 from the 16 bytes at 8, so that no load
// reaches past the boxes. A byte shuffle puts the left and right pixels' elements of two
// destination pixels in 16-bit lanes 0 to 5. The mean is (S + 2) >> 2 of the sum S of the four
// elements, as in simd/mean2x2.h.
struct Mean2x2U8c3Shuffled {
    static __m128i means(const uint8_t* a, const uint8_t* b, __m128i left, __m128i right,
                         __m128i two) {
        __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        __m128i sum =
            _mm_add_epi16(_mm_add_epi16(_mm_shuffle_epi8(u, left), _mm_shuffle_epi8(u, right)),
                          _mm_add_epi16(_mm_shuffle_epi8(v, left), _mm_shuffle_epi8(v, right)));
        return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
    }

    // Packed destination pixels only (toStep 3); returns 0 for any other step.
    static int32_t run(uint8_t* to, int32_t toStep, const uint8_t* a, const uint8_t* b,
                       int32_t count, uint8_t*) {
        if (toStep != 3) return 0;
        const char z = static_cast<char>(0x80);
        const __m128i leftLo = _mm_setr_epi8(0, z, 1, z, 2, z, 6, z, 7, z, 8, z, z, z, z, z);
        const __m128i rightLo = _mm_setr_epi8(3, z, 4, z, 5, z, 9, z, 10, z, 11, z, z, z, z, z);
        const __m128i leftHi = _mm_setr_epi8(4, z, 5, z, 6, z, 10, z, 11, z, 12, z, z, z, z, z);
        const __m128i rightHi = _mm_setr_epi8(7, z, 8, z, 9, z, 13, z, 14, z, 15, z, z, z, z, z);
        const __m128i compact = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, z, z, z, z);
        const __m128i two = _mm_set1_epi16(2);
        int32_t k = 0;
        for (; k + 4 <= count; k += 4) {
            __m128i m = _mm_shuffle_epi8(
                _mm_packus_epi16(means(a + 6 * k, b + 6 * k, leftLo, rightLo, two),
                                 means(a + 6 * k + 8, b + 6 * k + 8, leftHi, rightHi, two)),
                compact);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 3 * k), m);
            int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(m, 8));
            memcpy(to + 3 * k + 8, &last, 4);
        }
        return k;
    }
};

}  // namespace
