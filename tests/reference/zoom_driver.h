// The zoom driver of the reference: what kroZoom does after its own factor check, and what
// kroResize does for nearest, linear and cubic interpolation in either direction.
#pragma once

#include <stdint.h>

#include "kro.h"

namespace kro_ref {

int32_t zoomDriver(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                   int32_t yDst, int32_t ySrc, int32_t interpolate);

}  // namespace kro_ref
