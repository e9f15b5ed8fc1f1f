// The zoom of one mask of a chain into an image of the output's size, planned the way the mask
// step's kroResize(mask, M, outW, mW, outH, mH, KRO_INTER_NN) plans it: the driver's scales and
// steps over the mask's region of interest, the region worker's clipping and output size, and
// its nearest tables, which keep every index inside the mask image.
#include "zoom/run/mask_level.h"

#include <stddef.h>

#include "frame/frame.h"
#include "zoom/zoom.h"
#include "zoom/plan/mapping.h"
#include "zoom/run/mask.h"
#include "zoom/plan/tables.h"

ZoomMaskLevel::~ZoomMaskLevel() {
    kroFree(rowOffsets_);
    kroFree(colOffsets_);
}

bool ZoomMaskLevel::plan(const ImageHeader* mask, int32_t outW, int32_t outH, double xScale,
                         double yScale) {
    mask_ = mask;
    kernel_ = nullptr;
    width_ = height_ = 0;
    // The driver's mapping of the mask zoom: factors outW / mW and outH / mH over the mask's
    // region of interest as given.
    const int32_t mW = kroZoomMaskSourceExtent(xScale, outW);
    const int32_t mH = kroZoomMaskSourceExtent(yScale, outH);
    xScale_ = static_cast<double>(mW) / outW;
    yScale_ = static_cast<double>(mH) / outH;
    // A mask whose only channel is its alpha channel has nothing to zoom.
    if (mask->alphaChannel != 0 && mask->nChannels == 1) return true;
    const int32_t W = mask->roi ? mask->roi->width : mask->width;
    const int32_t H = mask->roi ? mask->roi->height : mask->height;
    const double xStep = kroZoomPositionStep(xScale_, W, outW * (static_cast<double>(W) / mW));
    const double yStep = kroZoomPositionStep(yScale_, H, outH * (static_cast<double>(H) / mH));

    // The region worker's part: the mask region clipped to the mask image and lowered to its
    // own mask's extent, the output cut to its scaled extent, nearest tables that keep inside
    // the image.
    ZoomRegion region;
    if (!kroZoomClipRegion(mask, &region)) return true;  // nothing zoomed
    if (const ImageHeader* own = mask->maskRoi) {
        const int32_t ownW = own->roi ? own->roi->width : own->width;
        const int32_t ownH = own->roi ? own->roi->height : own->height;
        if (ownW < region.width) region.width = ownW;
        if (ownH < region.height) region.height = ownH;
    }
    width_ = kroZoomScaledExtent(region.width, xScale_, outW);
    height_ = kroZoomScaledExtent(region.height, yScale_, outH);
    kroFree(rowOffsets_);
    kroFree(colOffsets_);
    rowOffsets_ = static_cast<int32_t*>(kroZoomAllocate(height_, 4));
    colOffsets_ = static_cast<int32_t*>(kroZoomAllocate(width_, 4));
    if (!rowOffsets_ || !colOffsets_) return false;
    const int32_t lastRow = mask->height - region.y0 - 1;
    const int32_t lastColumn = mask->width - region.x0 - 1;
    const ZoomAxis rows{0.0, yStep, height_, lastRow, region.y0, mask->height, mask->widthStep};
    const ZoomAxis cols{0.0, xStep, width_, lastColumn, region.x0, mask->width, 1};
    kroZoomNearestTable(rows, rowOffsets_);
    kroZoomNearestTable(cols, colOffsets_);
    // Bit indexes within a mask row, so that the kernel's own adding of the first bit adds 0.
    for (int32_t j = 0; j < width_; ++j) colOffsets_[j] += region.x0;
    rowsStart_ = mask->imageData + static_cast<ptrdiff_t>(region.y0) * mask->widthStep;
    kernel_ = kroZoomKernelFor(KRO_INTER_NN, KRO_DEPTH_1U, mask->dataOrder);
    return true;
}

void ZoomMaskLevel::run(uint8_t* out, int32_t step, int32_t firstRow, int32_t rows, int32_t x0,
                        int32_t x1) const {
    const int32_t zoomedRows = height_ - firstRow < rows ? height_ - firstRow : rows;
    const int32_t zoomedColumns = (width_ < x1 ? width_ : x1) - x0;
    if (!kernel_ || zoomedRows <= 0 || zoomedColumns <= 0) return;
    ZoomCall call{};
    call.src = rowsStart_;
    call.dst = out;
    call.srcStep = mask_->widthStep;
    call.dstStep = step;
    call.width = zoomedColumns;
    call.height = zoomedRows;
    call.channels = 1;
    call.srcChannels = call.dstChannels = 1;
    call.rowOffsets = rowOffsets_ + firstRow;
    call.colOffsets = colOffsets_ + x0;
    kernel_(call);
}
