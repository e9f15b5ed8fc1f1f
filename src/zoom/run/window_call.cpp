// kroZoomWindow and kroZoomWindowSource: the zoom driver over stand-ins of the whole images
// (the callers' headers with the whole images' sizes when parts are given), computing one
// destination window from the headers that hold the pixels, or reporting what it reads.
#include "frame/frame.h"
#include "image/image.h"
#include "zoom/zoom.h"
#include "zoom/plan/plan.h"

namespace {
const char* const kFunc = "kroZoom";
const char* const kModule = "kroZoom";

// Runs the driver over one window; `measure` set for the companion. Returns the companion's
// result.
int32_t zoomWindow(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                   int32_t yDst, int32_t ySrc, int32_t interpolate, const KroWindow* window,
                   KroRect* measure) {
    if (measure) *measure = KroRect{0, 0, 0, 0};
    WindowStandIns whole;
    if (!kroWindowStandIns(srcImage, dstImage, window, &whole, kFunc, kModule)) return 0;
    ZoomWindowRequest request{window->x0, window->y0, window->x1, window->y1,
                              ZoomParts{srcImage, whole.srcX, whole.srcY, dstImage, whole.dstX,
                                        whole.dstY},
                              measure, 0};
    kroZoomDriverWindow(whole.srcImage, whole.dstImage, xDst, xSrc, yDst, ySrc, interpolate,
                        &request);
    return request.found;
}

}  // namespace

void kroZoomPlanWindow(ImageHeader* srcImage, ImageHeader* dstImage, const ZoomMapping& map,
                       ZoomWindowRequest* window) {
    ZoomPlan plan(srcImage, dstImage, map, 0.0, 0.0, nullptr, true);
    if (!kroZoomPlanRegion(&plan, 1)) return;
    const int32_t x0 = window->x0, y0 = window->y0;
    const int32_t x1 = window->x1 < plan.outW ? window->x1 : plan.outW;
    const int32_t y1 = window->y1 < plan.outH ? window->y1 : plan.outH;
    if (x0 >= x1 || y0 >= y1) return;  // nothing of the output in the window
    // The tables up to the window's end only: every entry is the one the whole region has.
    if (!kroZoomPlanTables(&plan, x1, y1)) return;
    if (window->measure) {
        *window->measure = kroZoomPlanSource(plan, x0, y0, x1, y1);
        window->found = 1;
        return;
    }
    kroZoomPlanRun(plan, x0, y0, x1, y1, window->parts, false);
}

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
    if (!kroWindowSourceGiven(source, kFunc, kModule)) return 0;
    if (xDst < xSrc || yDst < ySrc) {
        *source = KroRect{0, 0, 0, 0};
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "xDst < xSrc || yDst < ySrc", kModule,
                       __LINE__);
        return 0;
    }
    return zoomWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, source);
}

void kroZoomDriverWindowCall(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                             int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                             const KroWindow* window) {
    zoomWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, nullptr);
}

int32_t kroZoomDriverWindowSource(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                                  int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                                  const KroWindow* window, KroRect* source) {
    if (!kroWindowSourceGiven(source, kFunc, kModule)) return 0;
    return zoomWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, source);
}
