// Zoom internals shared between the driver and the tiled path.
#pragma once

#include <stdint.h>

#include "kro.h"
#include "zoom/zoom_mask.h"

// The zoom when the source or the destination is tiled: cuts the destination region into cells
// and calls the region worker once per cell with plain stand-ins.
void kroZoomTiled(ImageHeader* srcImage, ImageHeader* dstImage, double xScale, double yScale,
                  int32_t interpolate, double xStep, double yStep);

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

// Whether the channels of the two areas pair up: all colour channels on both sides in equal
// number, or one channel on each side when either has a channel of interest. When they do not,
// reports the error and releases `mask`.
bool kroZoomChannelsAgree(const ZoomArea& src, const ZoomArea& dst, ZoomMask* mask);

// kroMalloc for an element count that may not fit its 32-bit size argument; null when it does
// not, or when memory runs out.
void* kroZoomAllocate(int64_t count, int64_t elementSize);

// Destination pixels that `source` source pixels give at `scale` source pixels per destination
// pixel, cut to `destination` and at least 1.
int32_t kroZoomScaledExtent(int32_t source, double scale, int32_t destination);

// What the tiled zoom settles once for the whole call and hands to the region worker of each
// cell in place of the cell's own masks: the cell's window of the call's governing mask (bits
// null: every pixel is written), and the last source column and row, in the cell's source
// image, that linear interpolation treats as the last readable ones.
struct ZoomCellRule {
    ZoomMask mask;
    int32_t xLast, yLast;
};

// One destination window of a plain zoom (kroZoomWindow, kroZoomWindowSource): the window of
// the destination region, the headers that hold the pixels (the images themselves, or parts of
// them) with the whole-image pixel at their pixel (0, 0), and, for the companion, where the
// source rectangle goes (then nothing is computed).
struct ZoomWindowRequest {
    int32_t x0, y0, x1, y1;
    ImageHeader* srcData;
    int32_t srcX, srcY;
    ImageHeader* dstData;
    int32_t dstX, dstY;
    KroRect* measure;
    int32_t found;  // the companion's result: 1 when the window writes something
};

// The driver; with a window, the headers describe the whole images (of the parts' whole sizes)
// and only the window is computed.
void kroZoomDriverWindow(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                         int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                         ZoomWindowRequest* window);

// The region worker; with a rule (a cell of a tiled zoom) the images' masks are not read; with
// a window only that window of the region is computed.
void kroZoomRegionRuled(ImageHeader* srcImage, ImageHeader* dstImage, double xScale,
                        double yScale, int32_t interpolate, double xStart, double yStart,
                        double xStep, double yStep, int32_t fitToSource, const ZoomCellRule* rule,
                        ZoomWindowRequest* window = nullptr);

// What the region worker has settled for a plain region before its mask step: both areas, the
// source's image edges and last readable column and row (from the region start), the output,
// and the fractions the mapping starts at (0 but for a cell of a tiled zoom).
struct ZoomRegionPlan {
    ZoomArea src, dst;
    int32_t xEdge, yEdge, xLast, yLast, outW, outH;
    double xStart, yStart;
};

// The region worker's work for one window of the region; with a rule (a band of a cell of a
// tiled zoom) the rule's mask, cut to the window, governs in place of the images' masks.
void kroZoomWindowRegion(ImageHeader* srcImage, ImageHeader* dstImage, const ZoomRegionPlan& plan,
                         double xScale, double yScale, int32_t interpolate, double xStep,
                         double yStep, ZoomWindowRequest* window, const ZoomCellRule* rule);

// Step between neighbouring destination positions, in source pixels, for a source extent
// zoomed to `zoomed` destination pixels at `scale`: the first destination position lies on
// the first source pixel, the one at zoomed - 1 on the last.
double kroZoomPositionStep(double scale, int32_t extent, double zoomed);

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
