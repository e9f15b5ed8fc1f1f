// Zoom internals shared between the driver and the tiled path.
#pragma once

#include <stdint.h>

#include "kro.h"
#include "zoom/run/mask.h"

// The kernel call of a zoom window and the kernel that takes it (zoom/kernels/kernels.h).
struct ZoomCall;
typedef void (*ZoomKernelRun)(const ZoomCall& call);

// An image's region of interest clipped to the image (the whole image without a ROI).
struct ZoomRegion {
    int32_t x0, y0, width, height;
};
// A region with the channels processed: `count` channels from `first`.
struct ZoomArea : ZoomRegion {
    int32_t first, count;
};
// False when the region's offset lies outside the image.
bool kroZoomClipRegion(const ImageHeader* image, ZoomRegion* region);

// kroMalloc for an element count that may not fit its 32-bit size argument; null when it does
// not, or when memory runs out.
void* kroZoomAllocate(int64_t count, int64_t elementSize);

// Destination pixels that `source` source pixels give at `scale` source pixels per destination
// pixel, cut to `destination` and at least 1.
int32_t kroZoomScaledExtent(int32_t source, double scale, int32_t destination);

// What the tiled zoom settles once for the whole call and hands to the region worker of each
// cell in place of the cell's own masks: the cell's part of the call's governing mask (bits
// null: every pixel is written), and the last source column and row, in the cell's source
// image, that linear interpolation treats as the last readable ones.
struct ZoomCellRule {
    ZoomMask mask;
    int32_t xLast, yLast;
};

// Step between neighbouring destination positions, in source pixels, for a source extent
// zoomed to `zoomed` destination pixels at `scale`: the first destination position lies on
// the first source pixel, the one at zoomed - 1 on the last.
double kroZoomPositionStep(double scale, int32_t extent, double zoomed);
