// The zoom region worker: clips both regions, settles channels, output size and mask, builds
// the offset and weight tables, lends the row buffers and calls one kernel for the region.
#include <stddef.h>

#include <initializer_list>

#include "frame/frame.h"
#include "zoom/zoom.h"
#include "zoom/zoom_internal.h"
#include "zoom/zoom_kernels.h"
#include "zoom/zoom_mask.h"
#include "zoom/zoom_tables.h"

namespace {

const char* const kFunc = "kroZoom";
const char* const kModule = "kroZoom";

// False when the region's offset lies outside the image.
bool clipArea(const ImageHeader* image, ZoomArea* area) {
    if (!kroZoomClipRegion(image, area)) return false;
    const ImageRoi* roi = image->roi;
    if (roi && roi->coi > 0) {
        area->first = roi->coi - 1;
        area->count = 1;
    } else {
        area->first = 0;
        area->count = image->nChannels - (image->alphaChannel != 0 ? 1 : 0);
    }
    return true;
}

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }

// Size of a mask's region, or of the mask image without a ROI.
void maskExtent(const ImageHeader* mask, int32_t* width, int32_t* height) {
    *width = mask->roi ? mask->roi->width : mask->width;
    *height = mask->roi ? mask->roi->height : mask->height;
}

// Output size along one axis from the source extent, the scale and the destination extent.
int32_t outputSize(int32_t source, double scale, int32_t destination, int32_t fitToSource) {
    return fitToSource ? kroZoomScaledExtent(source, scale, destination) : destination;
}

// First element of a region: pixel order steps over channels, plane order over planes.
uint8_t* regionStart(const ImageHeader* image, const ZoomArea& area, int32_t elementSize) {
    ptrdiff_t offset = static_cast<ptrdiff_t>(area.y0) * image->widthStep;
    if (image->depth == KRO_DEPTH_1U)
        return image->imageData + offset;
    if (image->dataOrder == KRO_DATA_ORDER_PIXEL)
        offset += (static_cast<ptrdiff_t>(area.x0) * image->nChannels + area.first) * elementSize;
    else
        offset += static_cast<ptrdiff_t>(area.x0) * elementSize +
                  static_cast<ptrdiff_t>(area.first) * image->widthStep * image->height;
    return image->imageData + offset;
}

// What the worker obtains for one region, released together.
struct ZoomWork {
    float* buffers[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t* rowOffsets = nullptr;
    int32_t* colOffsets = nullptr;
    float* rowWeights = nullptr;
    float* colWeights = nullptr;
    void release() {
        for (float*& b : buffers) {
            kroFree(b);
            b = nullptr;
        }
        for (int32_t** t : {&rowOffsets, &colOffsets}) {
            kroFree(*t);
            *t = nullptr;
        }
        for (float** t : {&rowWeights, &colWeights}) {
            kroFree(*t);
            *t = nullptr;
        }
    }
    ~ZoomWork() { release(); }
};

}  // namespace

bool kroZoomChannelsAgree(const ZoomArea& src, const ZoomArea& dst, ZoomMask* mask) {
    const bool agree = (src.first == 0 && dst.first == 0) ? src.count == dst.count
                                                          : src.count == 1 && dst.count == 1;
    if (!agree) {
        kroReportError(KRO_STATUS_ERROR, kFunc, "srcImage COI != dstImage COI", kModule, __LINE__);
        kroZoomMaskRelease(mask);
    }
    return agree;
}

void kroZoomRegion(ImageHeader* srcImage, ImageHeader* dstImage, double xScale, double yScale,
                   int32_t interpolate, double xStart, double yStart, double xStep, double yStep,
                   int32_t fitToSource) {
    kroZoomRegionRuled(srcImage, dstImage, xScale, yScale, interpolate, xStart, yStart, xStep,
                       yStep, fitToSource, nullptr);
}

void kroZoomRegionRuled(ImageHeader* srcImage, ImageHeader* dstImage, double xScale,
                        double yScale, int32_t interpolate, double xStart, double yStart,
                        double xStep, double yStep, int32_t fitToSource, const ZoomCellRule* rule,
                        ZoomWindowRequest* window) {
    ZoomArea src;
    if (!clipArea(srcImage, &src)) return;
    // The image edge, from the region start: no table index goes past it.
    const int32_t xEdge = srcImage->width - src.x0 - 1;
    const int32_t yEdge = srcImage->height - src.y0 - 1;
    // The last column and row linear interpolation reads as such; a source mask narrower than
    // the region lowers them (and the region) by the difference.
    int32_t xLast = xEdge, yLast = yEdge;
    if (rule) {
        // A cell of a tiled zoom: the whole call's limits, from this cell's region start.
        xLast = lowest(xEdge, rule->xLast - src.x0);
        yLast = lowest(yEdge, rule->yLast - src.y0);
    } else if (srcImage->maskRoi) {
        int32_t mW, mH;
        maskExtent(srcImage->maskRoi, &mW, &mH);
        if (mH < src.height) {
            yLast -= src.height - mH;
            src.height = mH;
        }
        if (mW < src.width) {
            xLast -= src.width - mW;
            src.width = mW;
        }
    }

    ZoomArea dst;
    if (!clipArea(dstImage, &dst)) return;
    if (const ImageHeader* mask = dstImage->maskRoi) {
        // The destination mask governs directly: its bits must cover the output, so its extent
        // is clipped to the mask image as well as to its ROI.
        int32_t mW, mH;
        maskExtent(mask, &mW, &mH);
        if (mask->roi && mask->width - mask->roi->xOffset < mW) mW = mask->width - mask->roi->xOffset;
        if (mask->roi && mask->height - mask->roi->yOffset < mH)
            mH = mask->height - mask->roi->yOffset;
        if (mW < dst.width) dst.width = mW;
        if (mH < dst.height) dst.height = mH;
    }

    const int32_t outW = outputSize(src.width, xScale, dst.width, fitToSource);
    const int32_t outH = outputSize(src.height, yScale, dst.height, fitToSource);
    if (outW < 1 || outH < 1) return;  // a destination mask region outside its image
    if (window) {
        const ZoomRegionPlan plan{src, dst, xEdge, yEdge, xLast, yLast, outW, outH, xStart, yStart};
        kroZoomWindowRegion(srcImage, dstImage, plan, xScale, yScale, interpolate, xStep, yStep,
                            window, rule);
        return;
    }

    ZoomMask mask{nullptr, 0, 0, nullptr};
    if (rule)
        mask = rule->mask;  // a window of the call's mask, owned by the tiled zoom
    else if (!kroZoomMaskStep(srcImage, dstImage, outW, outH, xScale, yScale, &mask))
        return;

    const bool bits = srcImage->depth == KRO_DEPTH_1U;
    const bool pixelOrder = srcImage->dataOrder == KRO_DATA_ORDER_PIXEL;
    const int32_t e = bits ? 1 : srcImage->depth / 8;

    ZoomCall call{};
    call.src = regionStart(srcImage, src, e);
    call.dst = regionStart(dstImage, dst, e);

    if (!kroZoomChannelsAgree(src, dst, &mask)) return;

    ZoomWork work;
    const int32_t bufferCount = interpolate == KRO_INTER_LINEAR  ? 2
                                : interpolate == KRO_INTER_CUBIC ? 4
                                                                 : 0;
    const int64_t bufferValues = static_cast<int64_t>(outW) * (pixelOrder ? src.count : 1);
    for (int32_t b = 0; b < bufferCount; ++b) {
        work.buffers[b] = static_cast<float*>(kroZoomAllocate(bufferValues, 4));
        if (!work.buffers[b]) {
            work.release();
            kroZoomMaskRelease(&mask);
            kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate row buffers", kModule,
                           __LINE__);
            return;
        }
    }
    work.rowOffsets = static_cast<int32_t*>(kroZoomAllocate(outH, 4));
    work.colOffsets = static_cast<int32_t*>(kroZoomAllocate(outW, 4));
    bool tables = work.rowOffsets && work.colOffsets;
    if (tables && bufferCount > 0) {
        work.rowWeights = static_cast<float*>(kroZoomAllocate(outH, 4));
        work.colWeights = static_cast<float*>(kroZoomAllocate(outW, 4));
        tables = work.rowWeights && work.colWeights;
    }
    if (!tables) {
        work.release();
        kroZoomMaskRelease(&mask);
        kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate offset and weight tables",
                       kModule, __LINE__);
        return;
    }

    // Steps in elements; 1-bit images keep bytes.
    call.srcStep = srcImage->widthStep / e;
    call.dstStep = dstImage->widthStep / e;
    // Nearest keeps its indexes inside the image only: the mask decides which destination
    // pixels are written, never which source pixel feeds a written one.
    const bool linear = interpolate == KRO_INTER_LINEAR;
    const int32_t rowLast = linear ? yLast : yEdge, colLast = linear ? xLast : xEdge;
    const ZoomAxis rows{yStart, yStep, outH, rowLast, src.y0, srcImage->height, call.srcStep};
    const ZoomAxis cols{xStart, xStep, outW, colLast, src.x0, srcImage->width,
                        pixelOrder && !bits ? srcImage->nChannels : 1};
    if (interpolate == KRO_INTER_LINEAR) {
        kroZoomLinearTable(rows, work.rowOffsets, work.rowWeights);
        kroZoomLinearTable(cols, work.colOffsets, work.colWeights);
    } else if (interpolate == KRO_INTER_CUBIC) {
        kroZoomCubicTable(rows, work.rowOffsets, work.rowWeights);
        kroZoomCubicTable(cols, work.colOffsets, work.colWeights);
    } else {
        kroZoomNearestTable(rows, work.rowOffsets);
        kroZoomNearestTable(cols, work.colOffsets);
    }

    call.width = outW;
    call.height = outH;
    call.channels = src.count;
    call.srcChannels = srcImage->nChannels;
    call.dstChannels = dstImage->nChannels;
    call.srcPlaneStep = static_cast<int32_t>(static_cast<int64_t>(srcImage->widthStep) *
                                             srcImage->height / e);
    call.dstPlaneStep = static_cast<int32_t>(static_cast<int64_t>(dstImage->widthStep) *
                                             dstImage->height / e);
    call.srcBit = src.x0;
    call.dstBit = dst.x0;
    call.rowOffsets = work.rowOffsets;
    call.colOffsets = work.colOffsets;
    call.rowWeights = work.rowWeights;
    call.colWeights = work.colWeights;
    for (int32_t b = 0; b < 4; ++b) call.buffers[b] = work.buffers[b];
    call.mask = mask.bits;
    call.maskStep = mask.step;
    call.maskBit = mask.bit;

    ZoomWindowPlan plan{kroZoomKernelFor(interpolate, srcImage->depth, srcImage->dataOrder),
                        bufferCount, pixelOrder ? src.count : 1,
                        bits ? 0 : pixelOrder ? dstImage->nChannels : 1, e};
    const bool done = !plan.run || kroZoomRunWindows(call, plan);
    work.release();
    kroZoomMaskRelease(&mask);
    if (!done)
        kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate row buffers", kModule,
                       __LINE__);
}
