// Zoom internals shared between the driver and the tiled path.
#pragma once

#include <stdint.h>

#include "kro.h"

// The zoom when the source or the destination is tiled: cuts the destination region into cells
// and calls the region worker once per cell with plain stand-ins.
void kroZoomTiled(ImageHeader* srcImage, ImageHeader* dstImage, double xScale, double yScale,
                  int32_t interpolate, double xStep, double yStep);
