// kroZoomWindow and kroZoomWindowSource: the zoom driver over stand-ins of the whole images
// (the callers' headers with the whole images' sizes when parts are given), computing one
// destination window from the headers that hold the pixels, or reporting what it reads.
#include "frame/frame.h"
#include "zoom/zoom.h"
#include "zoom/zoom_internal.h"

namespace {
const char* const kFunc = "kroZoom";
const char* const kModule = "kroZoom";

// A header standing for the whole image a part belongs to.
struct Whole {
    ImageHeader header{};
    // Stays null when the caller passed no image, so the driver receives that null and not an
    // empty header.
    ImageHeader* pointer = nullptr;
};

bool takePart(ImageHeader* image, const KroImagePart* part, Whole* whole, int32_t* x,
              int32_t* y) {
    *x = *y = 0;
    if (!image) return true;  // the driver reports the missing header
    whole->header = *image;
    whole->pointer = &whole->header;
    if (!part) return true;
    // The sums are taken in 64 bits so a large offset cannot wrap past the test. An image 50 wide
    // at xOffset 100 fits a whole width of 150 exactly; at 101 it is refused.
    if (part->xOffset < 0 || part->yOffset < 0 ||
        static_cast<int64_t>(part->xOffset) + image->width > part->width ||
        static_cast<int64_t>(part->yOffset) + image->height > part->height)
        return false;
    // Only the sizes change: imageData and widthStep still describe the part, so pixels must be
    // addressed through the caller's header and the part offset.
    whole->header.width = part->width;
    whole->header.height = part->height;
    *x = part->xOffset;
    *y = part->yOffset;
    return true;
}

// Runs the driver over one window; `measure` set for the companion. Returns the companion's
// result.
int32_t zoomWindow(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                   int32_t yDst, int32_t ySrc, int32_t interpolate, const KroWindow* window,
                   KroRect* measure) {
    // Cleared ahead of every check, so a refused call leaves an empty rectangle.
    if (measure) *measure = KroRect{0, 0, 0, 0};
    if (!window) {
        kroReportError(KRO_STATUS_NULL_POINTER, kFunc, "window == NULL", kModule, __LINE__);
        return 0;
    }
    if (window->x0 < 0 || window->y0 < 0) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "window->x0 < 0 || window->y0 < 0", kModule,
                       __LINE__);
        return 0;
    }
    ZoomWindowSpec spec{window->x0, window->y0, window->x1, window->y1, srcImage, 0, 0,
                        dstImage, 0, 0, measure, 0};
    Whole src, dst;
    if (!takePart(srcImage, window->srcPart, &src, &spec.srcX, &spec.srcY)) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "srcPart does not lie inside the whole image",
                       kModule, __LINE__);
        return 0;
    }
    if (!takePart(dstImage, window->dstPart, &dst, &spec.dstX, &spec.dstY)) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "dstPart does not lie inside the whole image",
                       kModule, __LINE__);
        return 0;
    }
    kroZoomDriverWindow(src.pointer, dst.pointer, xDst, xSrc, yDst, ySrc, interpolate, &spec);
    // Starts at 0 in the spec, so it stays 0 unless the driver sets it.
    return spec.found;
}

}  // namespace

extern "C" KRO_API void kroZoomWindow(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                                      int32_t xSrc, int32_t yDst, int32_t ySrc,
                                      int32_t interpolate, const KroWindow* window) {
    if (xDst < xSrc || yDst < ySrc) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "xDst < xSrc || yDst < ySrc", kModule,
                       __LINE__);
        return;
    }
    zoomWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, nullptr);
}

extern "C" KRO_API int32_t kroZoomWindowSource(ImageHeader* srcImage, ImageHeader* dstImage,
                                               int32_t xDst, int32_t xSrc, int32_t yDst,
                                               int32_t ySrc, int32_t interpolate,
                                               const KroWindow* window, KroRect* source) {
    // Must be refused here: zoomWindow takes a null rectangle as the request to compute pixels, so
    // the call would zoom where it should measure.
    if (!source) {
        kroReportError(KRO_STATUS_NULL_POINTER, kFunc, "source == NULL", kModule, __LINE__);
        return 0;
    }
    // This return comes before zoomWindow clears the rectangle, so it is cleared here too.
    if (xDst < xSrc || yDst < ySrc) {
        *source = KroRect{0, 0, 0, 0};
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "xDst < xSrc || yDst < ySrc", kModule,
                       __LINE__);
        return 0;
    }
    return zoomWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, source);
}

// Unlike kroZoomWindow, this entry passes ratios with xDst < xSrc or yDst < ySrc on to the driver.
void kroZoomDriverWindowCall(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                             int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                             const KroWindow* window) {
    zoomWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, nullptr);
}

int32_t kroZoomDriverWindowSource(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                                  int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                                  const KroWindow* window, KroRect* source) {
    if (!source) {
        kroReportError(KRO_STATUS_NULL_POINTER, kFunc, "source == NULL", kModule, __LINE__);
        return 0;
    }
    return zoomWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, source);
}
