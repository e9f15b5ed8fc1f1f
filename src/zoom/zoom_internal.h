// Zoom internals shared between the driver and the tiled path.
#pragma once

#include <stdint.h>

#include "kro.h"

// The zoom when the source or the destination is tiled: cuts the destination region into cells
// and calls the region worker once per cell with plain stand-ins.
void kroZoomTiled(ImageHeader* srcImage, ImageHeader* dstImage, double xScale, double yScale,
                  int32_t interpolate, double xStep, double yStep);

// An image's region of interest clipped to the image (the whole image without a ROI).
struct ZoomRegion {
    int32_t x0, y0, width, height;
};
// False when the region's offset lies outside the image.
bool kroZoomClipRegion(const ImageHeader* image, ZoomRegion* region);

// Destination pixels that `source` source pixels give at `scale` source pixels per destination
// pixel, cut to `destination` and at least 1.
int32_t kroZoomScaledExtent(int32_t source, double scale, int32_t destination);
