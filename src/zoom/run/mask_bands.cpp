// The governing mask of a zoom into a tiled destination, built one band of destination rows at
// a time so that it never needs the 1-bit image of the whole region. Every band holds the bits
// that the whole-region mask of the region worker has in those rows: the source mask zoomed
// with nearest neighbour into the output size, by the very mapping of that zoom (the driver's
// scales and steps, the worker's clipping and tables, one running sum per axis over the whole
// region), then ANDed with the destination mask.
#include "zoom/run/mask_bands.h"

#include <stddef.h>
#include <string.h>

#include "frame/frame.h"
#include "logic/logic.h"
#include "zoom/plan/mapping.h"

bool ZoomMaskBands::suits(const ImageHeader* srcMask, const ImageHeader* dstMask) {
    // A mask's own mask governs the zoom of the mask and the AND, and a mask whose only channel
    // is an alpha channel is not zoomed at all; such masks go through the region worker's own
    // mask step over the whole region instead.
    if (!srcMask || srcMask->maskRoi || srcMask->alphaChannel != 0) return false;
    return !dstMask || (!dstMask->maskRoi && dstMask->alphaChannel == 0);
}

ZoomMaskBands::~ZoomMaskBands() { kroFree(band_); }

bool ZoomMaskBands::start(const ImageHeader* srcMask, const ImageHeader* dstMask, int32_t outW,
                          int32_t outH, double xScale, double yScale, int32_t maxRows, int32_t x0,
                          int32_t x1) {
    destination_ = dstMask;
    outW_ = outW;
    x0_ = x0;
    x1_ = x1 > 0 ? x1 : outW;
    step_ = static_cast<int32_t>((static_cast<int64_t>(x1_ - x0_) + 31) / 32 * 4);
    band_ = static_cast<uint8_t*>(kroZoomAllocate(static_cast<int64_t>(step_) * maxRows, 1));
    if (!band_) return false;
    return source_.plan(srcMask, outW, outH, xScale, yScale);
}

ZoomMask ZoomMaskBands::band(int32_t firstRow, int32_t rows) {
    memset(band_, 0, static_cast<size_t>(step_) * rows);
    source_.run(band_, step_, firstRow, rows, x0_, x1_);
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
