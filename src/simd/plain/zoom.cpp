// The scalar path: the row primitives one value at a time, for every processor.
#include "zoom/kernels/simd.h"
#include "simd/plain/zoom.h"

#include "simd/level_table.h"

namespace {

// One table of row functions per sample type T, all plain loops. Built as a constant expression,
// so it can sit in the constant table below.
template <typename T>
constexpr ZoomSimdRows<T> scalarRows() {
    return {&kroScalarCubicRecords<T>,  &kroScalarLinearRecords<T>, &kroScalarCubicBlend<T>,
            &kroScalarLinearBlend<T>,   &kroScalarLinearSamples<T>, &kroScalarCubicSamples<T>};
}

// Reads through the column offsets directly, so the block tables made for vector lookups are
// ignored.
void scalarNearestBytes(const uint8_t* row, uint8_t* out, int32_t width,
                        const int32_t* colOffsets, const ZoomByteBlock*, int32_t) {
    for (int32_t j = 0; j < width; ++j) out[j] = row[colOffsets[j]];
}

}  // namespace

// The last entry is null because this path has no grouped linear pass for bytes.
const ZoomSimdOps kroZoomScalarOps = {scalarRows<uint8_t>(),  scalarRows<uint16_t>(),
                                      scalarRows<float>(),    &kroScalarCubicGather,
                                      &kroScalarLinearGather, &kroScalarLinearGather,
                                      &scalarNearestBytes,   nullptr};

void kroZoomFillPlain(SimdLevelTable* table) {
    table->zoom = &kroZoomScalarOps;
}
