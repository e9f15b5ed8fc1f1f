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

// Runs a zoom kernel over destination windows of one region's call, on the pool when the
// region is large enough and the setting allows more than one thread.
struct ZoomCall;
typedef void (*ZoomKernelRun)(const ZoomCall& call);

// The call for the window [x0, x1) x [y0, y1) of the region `whole` describes: the same tables,
// mask and source, cut to the window. `pitch` is the elements between neighbouring destination
// columns (0 for 1-bit images, whose windows start at the region's first bit column, where the
// offset goes into dstBit), `elementSize` the bytes of an element.
ZoomCall kroZoomWindowCall(const ZoomCall& whole, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           int32_t pitch, int32_t elementSize);

// What the windows of a region need beside the region's call.
struct ZoomWindowPlan {
    ZoomKernelRun run;
    int32_t bufferCount;      // row buffers per window (0, 2 or 4)
    int32_t valuesPerColumn;  // buffer values per destination column
    int32_t pitch, elementSize;
};

// Runs the kernel over the region: whole on the calling thread, or window by window on the
// pool, each window with row buffers of its own. False when a window could not have what it
// needs; the caller then reports, as it does when its own buffers cannot be had.
bool kroZoomRunWindows(const ZoomCall& call, const ZoomWindowPlan& plan);
