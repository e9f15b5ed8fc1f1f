// The scalar path: the row primitives one value at a time, for every processor.
#include "zoom/zoom_simd.h"
#include "zoom/zoom_simd_scalar.h"

namespace {

// Builds the portable table of row primitives from the shared one-value-at-a-time templates for
// bytes, 16-bit samples and floats, with a plain per-column byte copy for nearest rows.
template <typename T>
constexpr ZoomSimdRows<T> scalarRows() {
    return {&kroScalarCubicRecords<T>, &kroScalarLinearRecords<T>, &kroScalarCubicBlend<T>,
            &kroScalarLinearBlend<T>};
}

}  // namespace

const ZoomSimdOps kroZoomScalarOps = {scalarRows<uint8_t>(), scalarRows<uint16_t>(),
                                      scalarRows<float>(), &kroScalarCubicGather,
                                      &kroScalarLinearGather, &kroScalarLinearGather};
