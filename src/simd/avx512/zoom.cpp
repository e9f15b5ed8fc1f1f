// The AVX-512 path: the AVX2 table with the single precision 8-bit and 16-bit blends sixteen
// floats a vector, summed by fused multiply-adds, their fallbacks the AVX2 table's blends; and
// the double lanes eight wide (simd/avx512/zoom_double.cpp). Run where the level in force
// includes AVX-512.
#include "zoom/kernels/simd.h"

#include "simd/level_table.h"

#if KRO_SIMD_X86

// Opens the AVX-512 region.
#include "simd/avx512/unit.h"

#include "simd/avx512/lanes.h"

namespace {

// The fallback: the AVX2 table's blends, whole rows at a time.
struct Avx2TableBlends {
    template <typename T>
    static int32_t linear(T* out, int32_t count, float t, const float* U, const float* L) {
        kroZoomAvx2Ops()->rows<T>().linearBlend(out, count, t, U, L);
        return count;
    }
    template <typename T>
    static int32_t cubic(T* out, int32_t count, const float coeffs[3], const float* const B[4]) {
        kroZoomAvx2Ops()->rows<T>().cubicBlend(out, count, coeffs, B);
        return count;
    }
};

const ZoomSimdOps& avx2Tail() {
    return *kroZoomAvx2Ops();
}

}  // namespace

#include "zoom/kernels/float_blend.h"

KRO_TARGET_END

namespace {

ZoomSimdOps avx512Ops() {
    ZoomSimdOps ops = *kroZoomAvx2Ops();
    kroZoomAvx512DoubleLanes(&ops);
    ops.u8.linearBlend = &floatLinearBlend8Row<Avx512Float, Avx2TableBlends, avx2Tail>;
    ops.u8.cubicBlend = &floatCubicBlend8Row<Avx512Float, Avx2TableBlends, avx2Tail>;
    ops.u16.linearBlend = &floatLinearBlendRow<Avx512Float, Avx2TableBlends, avx2Tail, uint16_t>;
    ops.u16.cubicBlend = &floatCubicBlendRow<Avx512Float, Avx2TableBlends, avx2Tail, uint16_t>;
    return ops;
}

}  // namespace

// The table is filled by code built for AVX-512, so only once the processor is known to have it.
void kroZoomFillAvx512(SimdLevelTable* table) {
    if (!kroSimdIncludes(kroSimdProcessorLevel(), kSimdAvx512)) return;
    static const ZoomSimdOps ops = avx512Ops();
    table->zoom = &ops;
}

#else

void kroZoomFillAvx512(SimdLevelTable*) {}

#endif
