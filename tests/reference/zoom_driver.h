// The zoom driver of the reference: what kroZoom does after its own factor check, and what
// kroResize does for nearest, linear and cubic interpolation in either direction.
#pragma once

#include <stdint.h>

#include "kro.h"
#include "reference/image_model.h"

namespace kro_ref {

// The mask that governs the writes of a zoom region of outW x outH destination pixels: bit
// (j, i) belongs to destination pixel (j, i) of the region.
struct Governing {
    bool present = false;
    Mask bits{nullptr};
};
// Settles it from the two images' masks; a negative status when the zoom of the source mask or
// the AND fails.
int32_t governingMask(const ImageHeader* src, const ImageHeader* dst, int32_t outW,
                      int32_t outH, double xScale, double yScale, Governing* g);

int32_t zoomDriver(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                   int32_t yDst, int32_t ySrc, int32_t interpolate);

}  // namespace kro_ref
