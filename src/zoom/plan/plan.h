// The plan of a zoom region: what a call settles once before a pixel is computed (both regions
// clipped, the channels, the output size, the kernel and its column plans, the offset and
// weight tables, the way the governing mask is had), and the one entry that runs any
// destination window of it. The whole call runs its whole output as one window; the window
// calls, the tile cells and the bands of a cell's rows run theirs; the pool's pieces are parts
// of a window.
#pragma once

#include <stdint.h>

#include "kro.h"
#include "zoom/plan/mapping.h"
#include "zoom/kernels/kernels.h"

// The mapping of one call, from the driver: source pixels per destination pixel, the source
// distance between neighbouring destination pixels, and the interpolation in force.
struct ZoomMapping {
    double xScale, yScale, xStep, yStep;
    int32_t interpolate;
};

// Where a window's pixels are read and written: headers that hold parts of the images, with
// the images' pixel (srcX, srcY) (dstX, dstY) at their pixel (0, 0).
struct ZoomParts {
    ImageHeader* src;
    int32_t srcX, srcY;
    ImageHeader* dst;
    int32_t dstX, dstY;
};

// A destination window of a window call: [x0, x1) x [y0, y1) of the region, computed from the
// parts, or, with `measure` set, only the source rectangle it reads reported there (`found` 1
// when the window writes something).
struct ZoomWindowRequest {
    int32_t x0, y0, x1, y1;
    ZoomParts parts;
    KroRect* measure;
    int32_t found;
};

struct ZoomPlan {
    ZoomPlan(ImageHeader* src, ImageHeader* dst, const ZoomMapping& mapping, double x, double y,
             const ZoomCellRule* cellRule, bool windows)
        : srcImage(src),
          dstImage(dst),
          map(mapping),
          xStart(x),
          yStart(y),
          rule(cellRule),
          windowed(windows) {}
    ZoomPlan(const ZoomPlan&) = delete;
    ZoomPlan& operator=(const ZoomPlan&) = delete;
    ~ZoomPlan();

    ImageHeader* srcImage;  // the images the regions belong to
    ImageHeader* dstImage;
    ZoomMapping map;
    double xStart, yStart;  // source position of the region's first column and row
    // A cell of a tiled zoom: the call's mask and limits govern in place of the images' masks.
    const ZoomCellRule* rule;
    // Windows of a window call: each makes only its own part of the governing mask.
    bool windowed;

    ZoomArea src{}, dst{};
    // The source image's edges from the region start (no index passes them), and the last
    // column and row linear interpolation reads as such (a narrower source mask lowers them).
    int32_t xEdge = 0, yEdge = 0, xLast = 0, yLast = 0;
    int32_t outW = 0, outH = 0;

    ZoomKernelRun kernel = nullptr;
    ZoomColumnsMake columns = nullptr;  // the kernel's column plans, made once per window
    int32_t elementSize = 1, bufferCount = 0;
    bool bits = false, pixelOrder = true;

    // Source indexes (from the region start) and weights of the destination columns
    // [0, tableW) and rows [0, tableH).
    int32_t* cols = nullptr;
    int32_t* rows = nullptr;
    float* colWeights = nullptr;
    float* rowWeights = nullptr;
    int32_t tableW = 0, tableH = 0;
};

// Settles the regions, channels, output size and kernel of the plan. False when there is nothing to write (a region offset
// outside its image, an empty output); nothing is reported.
bool kroZoomPlanRegion(ZoomPlan* plan, int32_t fitToSource);

// Builds the tables of the first xEnd columns and yEnd rows (at most the output). False after
// reporting that they cannot be had.
bool kroZoomPlanTables(ZoomPlan* plan, int32_t xEnd, int32_t yEnd);

// The source rectangle, in source image coordinates, that the window [x0, x1) x [y0, y1) of
// the output reads; the window is cut to the built tables and must keep a pixel in them.
KroRect kroZoomPlanSource(const ZoomPlan& plan, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Runs the window [x0, x1) x [y0, y1) of the output from the parts: the governing mask cut to
// the window, the channel check, row buffers, the tables when none are built yet (the whole
// output's run; parts other than the images need them built, within them the window), offsets
// and kernel; on the pool in pieces when `pieces` is set. Reports its own failures.
void kroZoomPlanRun(ZoomPlan& plan, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    const ZoomParts& parts, bool pieces);

// The region worker with a rule: the plan of the region, run over its whole output.
void kroZoomRegionRuled(ImageHeader* srcImage, ImageHeader* dstImage, const ZoomMapping& map,
                        double xStart, double yStart, int32_t fitToSource,
                        const ZoomCellRule* rule);

// The zoom when the source or the destination is tiled: one plan per cell of the destination
// region, with plain stand-ins of the cell's source and destination.
void kroZoomTiled(ImageHeader* srcImage, ImageHeader* dstImage, const ZoomMapping& map);

// The driver; with a window, the headers describe the whole images (of the parts' whole sizes)
// and only the window is computed.
void kroZoomDriverWindow(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                         int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                         ZoomWindowRequest* window);

// The plan of a window call's region, run over the requested window only (or measured).
void kroZoomPlanWindow(ImageHeader* srcImage, ImageHeader* dstImage, const ZoomMapping& map,
                       ZoomWindowRequest* window);
