// The mask step of the zoom region worker.
#include "zoom/zoom_mask.h"

#include <stddef.h>

#include "frame/frame.h"

namespace {

// Points the mask triple at a mask image's region.
void governBy(const ImageHeader* image, ZoomMask* mask) {
    const int32_t x = image->roi ? image->roi->xOffset : 0;
    const int32_t y = image->roi ? image->roi->yOffset : 0;
    mask->bits = image->imageData + static_cast<ptrdiff_t>(image->widthStep) * y;
    mask->step = image->widthStep;
    mask->bit = x;
}

}  // namespace

bool kroZoomMaskStep(ImageHeader* srcImage, ImageHeader* dstImage, int32_t outW, int32_t outH,
                     double xScale, double yScale, ZoomMask* mask) {
    (void)outW;
    (void)outH;
    (void)xScale;
    (void)yScale;
    *mask = ZoomMask{nullptr, 0, 0, nullptr};
    if (srcImage->maskRoi) {
        // Carrying a source mask over needs the mask zoomed into a temporary image of the
        // output size and ANDed with the destination's mask; not available yet.
        kroReportError(KRO_STATUS_UNSUPPORTED, "kroZoom", "source masks", "kroZoom", __LINE__);
        return false;
    }
    if (dstImage->maskRoi) governBy(dstImage->maskRoi, mask);
    return true;
}

void kroZoomMaskRelease(ZoomMask* mask) {
    if (mask->temporary) kroDeallocate(mask->temporary, KRO_FREE_ALL);
    mask->temporary = nullptr;
}
