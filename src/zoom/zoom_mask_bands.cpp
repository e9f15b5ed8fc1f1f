// The governing mask of a zoom into a tiled destination, built one band of destination rows at
// a time so that it never needs the 1-bit image of the whole region. Every band holds the bits
// that the whole-region mask of the region worker has in those rows: the source mask zoomed
// with nearest neighbour into the output size, by the very mapping of that zoom (the driver's
// scales and steps, the worker's clipping and tables, one running sum per axis over the whole
// region), then ANDed with the destination mask.
#include "zoom/zoom_mask_bands.h"

#include <stddef.h>
#include <string.h>

#include "frame/frame.h"
#include "logic/logic.h"
#include "zoom/zoom_internal.h"
#include "zoom/zoom_kernels.h"
#include "zoom/zoom_tables.h"

bool ZoomMaskBands::suits(const ImageHeader* srcMask, const ImageHeader* dstMask) {
    // A mask's own mask governs the zoom of the mask and the AND, and a mask whose only channel
    // is an alpha channel is not zoomed at all; such masks go through the region worker's own
    // mask step over the whole region instead.
    if (!srcMask || srcMask->maskRoi || srcMask->alphaChannel != 0) return false;
    return !dstMask || (!dstMask->maskRoi && dstMask->alphaChannel == 0);
}

ZoomMaskBands::~ZoomMaskBands() {
    kroFree(rowOffsets_);
    kroFree(colOffsets_);
    kroFree(band_);
}

bool ZoomMaskBands::start(const ImageHeader* srcMask, const ImageHeader* dstMask, int32_t outW,
                          int32_t outH, double xScale, double yScale, int32_t maxRows, int32_t x0,
                          int32_t x1) {
    source_ = srcMask;
    destination_ = dstMask;
    outW_ = outW;
    x0_ = x0;
    x1_ = x1 > 0 ? x1 : outW;
    step_ = static_cast<int32_t>((static_cast<int64_t>(x1_ - x0_) + 31) / 32 * 4);
    band_ = static_cast<uint8_t*>(kroZoomAllocate(static_cast<int64_t>(step_) * maxRows, 1));
    if (!band_) return false;

    // The driver's mapping of the mask zoom: factors outW / mW and outH / mH over the mask's
    // region of interest as given.
    const int32_t mW = kroZoomMaskSourceExtent(xScale, outW), mH = kroZoomMaskSourceExtent(yScale, outH);
    const double maskXScale = static_cast<double>(mW) / outW;
    const double maskYScale = static_cast<double>(mH) / outH;
    const int32_t W = srcMask->roi ? srcMask->roi->width : srcMask->width;
    const int32_t H = srcMask->roi ? srcMask->roi->height : srcMask->height;
    const double xStep =
        kroZoomPositionStep(maskXScale, W, outW * (static_cast<double>(W) / mW));
    const double yStep =
        kroZoomPositionStep(maskYScale, H, outH * (static_cast<double>(H) / mH));

    // The region worker's part: the mask region clipped to the mask image, the output cut to
    // its scaled extent, nearest tables that keep inside the image.
    ZoomRegion region;
    if (!kroZoomClipRegion(srcMask, &region)) return true;  // nothing zoomed: all zero
    zoomedW_ = kroZoomScaledExtent(region.width, maskXScale, outW);
    zoomedH_ = kroZoomScaledExtent(region.height, maskYScale, outH);
    rowOffsets_ = static_cast<int32_t*>(kroZoomAllocate(zoomedH_, 4));
    colOffsets_ = static_cast<int32_t*>(kroZoomAllocate(zoomedW_, 4));
    if (!rowOffsets_ || !colOffsets_) return false;
    const int32_t lastRow = srcMask->height - region.y0 - 1;
    const int32_t lastColumn = srcMask->width - region.x0 - 1;
    const ZoomAxis rows{0.0, yStep, zoomedH_, lastRow, region.y0, srcMask->height,
                        srcMask->widthStep};
    const ZoomAxis cols{0.0, xStep, zoomedW_, lastColumn, region.x0, srcMask->width, 1};
    kroZoomNearestTable(rows, rowOffsets_);
    kroZoomNearestTable(cols, colOffsets_);
    // Bit indexes within a mask row, so that the kernel's own adding of the first bit adds 0.
    for (int32_t j = 0; j < zoomedW_; ++j) colOffsets_[j] += region.x0;
    rowsStart_ = srcMask->imageData + static_cast<ptrdiff_t>(region.y0) * srcMask->widthStep;
    kernel_ = kroZoomKernelFor(KRO_INTER_NN, KRO_DEPTH_1U, srcMask->dataOrder);
    return true;
}

ZoomMask ZoomMaskBands::band(int32_t firstRow, int32_t rows) {
    memset(band_, 0, static_cast<size_t>(step_) * rows);
    const int32_t zoomedRows = zoomedH_ - firstRow < rows ? zoomedH_ - firstRow : rows;
    const int32_t zoomedColumns = (zoomedW_ < x1_ ? zoomedW_ : x1_) - x0_;
    if (kernel_ && zoomedRows > 0 && zoomedColumns > 0) {
        ZoomCall call{};
        call.src = rowsStart_;
        call.dst = band_;
        call.srcStep = source_->widthStep;
        call.dstStep = step_;
        call.width = zoomedColumns;
        call.height = zoomedRows;
        call.channels = 1;
        call.srcChannels = call.dstChannels = 1;
        call.rowOffsets = rowOffsets_ + firstRow;
        call.colOffsets = colOffsets_ + x0_;
        kernel_(call);
    }
    if (destination_) {
        // The AND over the common part of the two regions, as the image AND takes it.
        int32_t w, h, bit;
        const unsigned char* start = kroRoiStart(destination_, &w, &h, 0, &bit);
        if (w > outW_) w = outW_;
        if (w > x1_) w = x1_;
        w -= x0_;
        start += (bit + x0_) / 8;
        bit = (bit + x0_) % 8;
        h -= firstRow;
        if (h > rows) h = rows;
        if (w > 0 && h > 0)
            kroAndBitRows(band_, start + static_cast<ptrdiff_t>(firstRow) * destination_->widthStep,
                          band_, 0, bit, 0, w, h, step_, destination_->widthStep, step_);
    }
    return ZoomMask{band_, step_, 0, nullptr};
}
