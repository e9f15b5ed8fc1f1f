// The mask step of the zoom region worker: a source mask is zoomed into a temporary 1-bit image
// of the output size and ANDed with the destination's mask; without a source mask the
// destination's mask governs directly.
#include <stdint.h>
#include "zoom/run/mask.h"

#include <stddef.h>
#include <string.h>

#include "frame/frame.h"
#include "image/image.h"
#include "logic/logic.h"
#include "zoom/plan/mapping.h"
#include "zoom/run/mask_level.h"

namespace {

const char* const kFunc = "kroZoom";
const char* const kModule = "kroZoom";

// Points the mask triple at a mask image's region.
void governBy(const ImageHeader* image, ZoomMask* mask) {
    const int32_t x = image->roi ? image->roi->xOffset : 0;
    const int32_t y = image->roi ? image->roi->yOffset : 0;
    mask->bits = image->imageData + static_cast<ptrdiff_t>(image->widthStep) * y;
    mask->step = image->widthStep;
    mask->bit = x;
}

}  // namespace

int32_t kroZoomMaskSourceExtent(double scale, int32_t out) {
    double extent = scale * out + 0.0000001;
    if (extent < 1.0) extent = out / scale + 0.0000001;
    // Extreme factors give extents past the 32-bit range: such a mask region is cut to the
    // largest factor the resize accepts instead of wrapping to a negative one.
    return extent >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(extent);
}

namespace {

// A source mask that carries masks of its own, zoomed into `out` (all zero, outW x outH) link
// after link instead of each link's zoom calling the next one's: the mask step of each link
// zooms the link where the zoom of the links below it is 1, over the part of the output the
// link reaches, so the bits are the AND of every link's zoom, each zero past the part it
// reaches; a link that zooms to nothing leaves them all zero. Each link is planned from the
// one above it (its output size and scales), so the walk is linear in the chain's length and
// holds two 1-bit images at any time. False when memory runs out.
bool zoomChain(const ImageHeader* first, int32_t outW, int32_t outH, double xScale,
               double yScale, ImageHeader* out) {
    const size_t bytes = static_cast<size_t>(out->widthStep) * outH;
    uint8_t* zoomed = nullptr;
    ZoomMaskLevel level;
    int32_t w = outW, h = outH;
    double xs = xScale, ys = yScale;
    bool done = true;
    for (const ImageHeader* link = first; link && done; link = link->maskRoi) {
        done = level.plan(link, w, h, xs, ys);
        if (!done) break;
        if (!level.writes()) {
            memset(out->imageData, 0, bytes);
            break;
        }
        if (link == first) {
            level.run(out->imageData, out->widthStep, 0, h, 0, w);
        } else {
            if (!zoomed) zoomed = static_cast<uint8_t*>(kroZoomAllocate(bytes, 1));
            done = zoomed != nullptr;
            if (!done) break;
            memset(zoomed, 0, bytes);
            level.run(zoomed, out->widthStep, 0, h, 0, w);
            for (size_t i = 0; i < bytes; ++i) out->imageData[i] &= zoomed[i];
        }
        w = level.width();
        h = level.height();
        xs = level.xScale();
        ys = level.yScale();
    }
    kroFree(zoomed);
    return done;
}

// Reports a failure below and drops the temporary mask; the region stays unwritten.
bool traceBack(ZoomMask* mask, int32_t line) {
    kroReportError(KRO_STATUS_BACKTRACE, kFunc, "", kModule, line);
    kroZoomMaskRelease(mask);
    return false;
}

}  // namespace

bool kroZoomMaskStep(ImageHeader* srcImage, ImageHeader* dstImage, int32_t outW, int32_t outH,
                     double xScale, double yScale, ZoomMask* mask) {
    *mask = ZoomMask{nullptr, 0, 0, nullptr};
    ImageHeader* source = srcImage->maskRoi;
    ImageHeader* destination = dstImage->maskRoi;
    if (source) {
        // The temporary mask takes the source mask's data order (one order only for 1-bit
        // data, but the zoom compares the field) and starts all zero, so that output pixels the
        // zoom of the source mask does not reach are not written.
        mask->temporary = kroCreateImageHeader(1, 0, KRO_DEPTH_1U, "GRAY", "GRAY",
                                               source->dataOrder, source->origin, 4, outW, outH,
                                               nullptr, nullptr, nullptr, nullptr);
        // A header that could not be made is reported by the allocation and the zoom below.
        kroAllocateImage(mask->temporary, 1, 0);
        if (source->maskRoi) {
            if (kroGetErrStatus() < 0) return traceBack(mask, __LINE__);  // M was not made
            if (!zoomChain(source, outW, outH, xScale, yScale, mask->temporary)) {
                kroZoomMaskRelease(mask);
                kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate the mask", kModule,
                               __LINE__);
                return false;
            }
        } else {
            const int32_t mW = kroZoomMaskSourceExtent(xScale, outW);
            const int32_t mH = kroZoomMaskSourceExtent(yScale, outH);
            kroResize(source, mask->temporary, outW, mW, outH, mH, KRO_INTER_NN);
            if (kroGetErrStatus() < 0) return traceBack(mask, __LINE__);
        }
        if (destination) {
            kroAnd(mask->temporary, destination, mask->temporary);
            if (kroGetErrStatus() < 0) return traceBack(mask, __LINE__);
        }
        governBy(mask->temporary, mask);
    } else if (destination) {
        governBy(destination, mask);
    }
    return true;
}

void kroZoomMaskRelease(ZoomMask* mask) {
    if (mask->temporary) kroDeallocate(mask->temporary, KRO_FREE_ALL);
    mask->temporary = nullptr;
}
