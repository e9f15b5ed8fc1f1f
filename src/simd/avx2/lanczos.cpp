// The AVX2 loops of the Lanczos runner: the column pass in four double lanes (no fused
// multiply-add: only the AVX2 target is enabled, and the build keeps contraction off) and the
// 8-bit column sums in 32-bit multiplies, run where the level in force includes AVX2.
#include "lanczos/simd.h"

#if KRO_SIMD_X86

#include <immintrin.h>
#include <stddef.h>
#include <string.h>

#include "image/image.h"
#include "simd/target.h"

KRO_TARGET_AVX2_BEGIN

// In this order: the lanes build on the loads.
#include "simd/x86/quad_loads.h"
// clang-format off
#include "simd/avx2/lanes.h"
#include "lanczos/simd_loops.h"
// clang-format on

namespace {

// column[v] += p[v] q for 16 bytes, in eight 32-bit lanes a vector: the products and sums are
// the 32-bit ones of the plain loop, which the caller's bound keeps from wrapping (every
// partial sum below 255 P < 2^30 with P < 2^22 the positive weights' sum, so |q| < 2^22 too).
struct Avx2Words {
    static constexpr int32_t kBlock = 16;
    // Four 32-bit integers as four doubles, converted exactly.
    static constexpr int kParts = 1;
    static void widen(const int32_t* p, __m256d* out) {
        out[0] = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static bool takes(int32_t) { return true; }
    static void step(int32_t* column, const uint8_t* p, int32_t q) {
        const __m256i m = _mm256_set1_epi32(q);
        __m256i* out = reinterpret_cast<__m256i*>(column);
        for (int h = 0; h < 2; ++h) {
            const __m256i words =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * h)));
            const __m256i c = _mm256_loadu_si256(out + h);
            _mm256_storeu_si256(out + h, _mm256_add_epi32(c, _mm256_mullo_epi32(words, m)));
        }
    }
};

}  // namespace

KRO_TARGET_END

void kroLanczosFillAvx2(SimdLevelTable* table) {
    if (!kroSimdIncludes(kroSimdProcessorLevel(), kSimdAvx2)) return;
    static const LanczosSimdOps ops = LanczosLoops<Avx2, Avx2Words>::ops();
    table->lanczos = &ops;
}

#else

void kroLanczosFillAvx2(SimdLevelTable*) {}

#endif
