// The SSE2 path: the baseline of x86-64, and of the 32-bit x86 builds (made with -msse2).
#include "zoom/kernels/simd.h"

#include "simd/level_table.h"

#if KRO_SIMD_X86

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "image/image.h"
#include "simd/target.h"

KRO_TARGET_SSE2_BEGIN

#include "simd/sse2/lanes.h"

namespace {

const ZoomSimdOps& scalarTail() {
    return kroZoomScalarOps;
}

}  // namespace

#include "simd/x86/quad_lanes.h"
#include "zoom/kernels/vector_rows.h"

#include "zoom/kernels/float_blend.h"

namespace {

// Blocks of pairs widen the eight source bytes they name to sixteen by unpacking them with
// themselves; SSE2 has no byte shuffle, so the other blocks go byte by byte.
void sse2NearestBytes(const uint8_t* row, uint8_t* out, int32_t width,
                      const int32_t* colOffsets, const ZoomByteBlock* blocks,
                      int32_t blockCount) {
    kroNearestBytesBy(row, out, width, colOffsets, blocks, blockCount,
                      [](const uint8_t* from, uint8_t* to, const ZoomByteBlock& k) {
                          if (k.pairs) {
                              const __m128i v = _mm_loadl_epi64(
                                  reinterpret_cast<const __m128i*>(from + k.control[0]));
                              _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                               _mm_unpacklo_epi8(v, v));
                          } else {
                              for (int32_t q = 0; q < 16; ++q) to[q] = from[k.control[q]];
                          }
                      });
}

constexpr ZoomSimdOps sse2Ops() {
    ZoomSimdOps ops = VecTable<Sse2, scalarTail>::ops();
    ops.u8.linearBlend = &floatLinearBlend8Row<Sse2Float, VecDoubleBlends<Sse2>, scalarTail>;
    ops.u8.cubicBlend = &floatCubicBlend8Row<Sse2Float, VecDoubleBlends<Sse2>, scalarTail>;
    ops.nearestBytes = &sse2NearestBytes;
    return ops;
}
const ZoomSimdOps kSse2Ops = sse2Ops();

}  // namespace

KRO_TARGET_END

const ZoomSimdOps* kroZoomSse2Ops() {
    return &kSse2Ops;
}

void kroZoomFillSse2(SimdLevelTable* table) {
    table->zoom = &kSse2Ops;
}

#else

const ZoomSimdOps* kroZoomSse2Ops() {
    return nullptr;
}

void kroZoomFillSse2(SimdLevelTable*) {}

#endif
