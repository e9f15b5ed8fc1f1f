// The mask that governs the writes of one zoom region.
#pragma once

#include <stdint.h>

#include "kro.h"

struct ZoomMask {
    const uint8_t* bits;  // mask row of the region's first destination row, or null
    int32_t step;         // mask row step in bytes
    int32_t bit;          // bit of the region's first destination column in a mask row
    ImageHeader* temporary;  // a mask image made for the region, released after the kernel
};

// Settles the governing mask for an output of outW x outH pixels. Returns false when the
// region worker must stop without writing (after any report has been made).
bool kroZoomMaskStep(ImageHeader* srcImage, ImageHeader* dstImage, int32_t outW, int32_t outH,
                     double xScale, double yScale, ZoomMask* mask);

// Releases what kroZoomMaskStep made.
void kroZoomMaskRelease(ZoomMask* mask);

// Source extent of the mask region that maps onto `out` output pixels at `scale` source pixels
// per output pixel; when that is below one pixel, the extent the output takes up at the
// inverse scale.
int32_t kroZoomMaskSourceExtent(double scale, int32_t out);
