// The mask step of the zoom region worker: a source mask is zoomed into a temporary 1-bit image
// of the output size and ANDed with the destination's mask; without a source mask the
// destination's mask governs directly.
#include <stdint.h>
#include "zoom/zoom_mask.h"

#include <stddef.h>

#include "frame/frame.h"
#include "image/image.h"
#include "logic/logic.h"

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
        const int32_t mW = kroZoomMaskSourceExtent(xScale, outW);
        const int32_t mH = kroZoomMaskSourceExtent(yScale, outH);
        kroResize(source, mask->temporary, outW, mW, outH, mH, KRO_INTER_NN);
        if (kroGetErrStatus() < 0) return traceBack(mask, __LINE__);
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
