// The SSE2 loops of the Lanczos runner: the column pass in two double lanes and the 8-bit
// column sums in 16-bit multiplies. SSE2 is the baseline of x86-64 and of the 32-bit x86
// builds.
#include "lanczos/simd.h"

#if KRO_SIMD_X86

#include <emmintrin.h>
#include <string.h>

#include "image/image.h"
#include "simd/target.h"

KRO_TARGET_SSE2_BEGIN

#include "lanczos/simd_loops.h"
#include "simd/sse2/lanes.h"

namespace {

// column[v] += p[v] q for 16 bytes. SSE2 has no 32-bit multiply, so each product is made of
// the 16-bit halves: for |q| < 2^16, p |q| < 2^8 2^16 = 2^24 is mulhi:mullo of the words p and
// |q| (unsigned), exactly; |q| = 2^16 (the one weight of a copied row) is p shifted up by 16;
// larger weights (a centre weight above 1 where the kernel is cut at an edge) take the plain
// loop. The product is then added or, for q < 0, subtracted in 32-bit lanes; the caller bounds the
// sums, so nothing wraps and the integers are those of the plain loop.
struct Sse2Words {
    static constexpr int32_t kBlock = 16;
    // Four 32-bit integers as two vectors of two doubles, converted exactly.
    static constexpr int kParts = 2;
    static void widen(const int32_t* p, __m128d* out) {
        out[0] = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        out[1] = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2)));
    }
    static bool takes(int32_t q) { return q >= -0x10000 && q <= 0x10000; }
    static void step(int32_t* column, const uint8_t* p, int32_t q) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i words[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
        const int32_t magnitude = q < 0 ? -q : q;
        const __m128i m = _mm_set1_epi16(static_cast<int16_t>(magnitude & 0xFFFF));
        __m128i* out = reinterpret_cast<__m128i*>(column);
        for (int h = 0; h < 2; ++h) {
            __m128i low, high;
            if (magnitude >= 0x10000) {
                low = zero;
                high = words[h];
            } else {
                low = _mm_mullo_epi16(words[h], m);
                high = _mm_mulhi_epu16(words[h], m);
            }
            const __m128i products[2] = {_mm_unpacklo_epi16(low, high),
                                         _mm_unpackhi_epi16(low, high)};
            for (int k = 0; k < 2; ++k) {
                const __m128i c = _mm_loadu_si128(out + 2 * h + k);
                _mm_storeu_si128(out + 2 * h + k, q < 0 ? _mm_sub_epi32(c, products[k])
                                                        : _mm_add_epi32(c, products[k]));
            }
        }
    }
};

}  // namespace

KRO_TARGET_END

void kroLanczosFillSse2(SimdLevelTable* table) {
    static const LanczosSimdOps ops = LanczosLoops<Sse2, Sse2Words>::ops();
    table->lanczos = &ops;
}

#else

void kroLanczosFillSse2(SimdLevelTable*) {}

#endif
