// kroResize: super-sampling goes to kroDecimate (it only reduces), every other interpolation to
// the zoom driver, which enlarges and reduces alike; a failure below is traced back here.
#include "../frame/frame.h"
#include "../image/image.h"
#include "zoom.h"

namespace {
const char* const kFunc = "kroResize";
const char* const kModule = "kroresiz";
}  // namespace

extern "C" KRO_API void kroResize(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                                  int32_t xSrc, int32_t yDst, int32_t ySrc,
                                  int32_t interpolate) {
    if (interpolate == KRO_INTER_SUPER) {
        if (xDst > xSrc || yDst > ySrc) {
            kroReportError(KRO_STATUS_BAD_ARG, kFunc, "(xDst > xSrc || yDst > ySrc)", kModule,
                           __LINE__);
            return;
        }
        kroDecimate(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate);
    } else {
        kroZoomDriver(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate);
    }
    // Nothing clears the status on entry, so a negative status left by an earlier call is traced
    // here as well: the zoom driver and kroDecimate return without work on it, and this report
    // tells the handler that kroResize did nothing (in error mode 0 it ends the process).
    if (kroGetErrStatus() < 0)
        kroReportError(KRO_STATUS_BACKTRACE, kFunc, "", kModule, __LINE__);
}

namespace {
// The resize dispatch for one destination window, and the trace of a failure below.
int32_t resizeWindow(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                     int32_t yDst, int32_t ySrc, int32_t interpolate, const KroWindow* window,
                     KroRect* source) {
    int32_t found = 0;
    if (interpolate == KRO_INTER_SUPER) {
        if (xDst > xSrc || yDst > ySrc) {
            if (source) *source = KroRect{0, 0, 0, 0};
            kroReportError(KRO_STATUS_BAD_ARG, kFunc, "(xDst > xSrc || yDst > ySrc)", kModule,
                           __LINE__);
            return 0;
        }
        if (source)
            found = kroDecimateWindowSource(srcImage, dstImage, xDst, xSrc, yDst, ySrc,
                                            interpolate, window, source);
        else
            kroDecimateWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window);
    } else if (source) {
        found = kroZoomDriverWindowSource(srcImage, dstImage, xDst, xSrc, yDst, ySrc,
                                          interpolate, window, source);
    } else {
        kroZoomDriverWindowCall(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window);
    }
    if (kroGetErrStatus() < 0) kroReportError(KRO_STATUS_BACKTRACE, kFunc, "", kModule, __LINE__);
    return found;
}
}  // namespace

extern "C" KRO_API void kroResizeWindow(ImageHeader* srcImage, ImageHeader* dstImage,
                                        int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc,
                                        int32_t interpolate, const KroWindow* window) {
    resizeWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, nullptr);
}

extern "C" KRO_API int32_t kroResizeWindowSource(ImageHeader* srcImage, ImageHeader* dstImage,
                                                 int32_t xDst, int32_t xSrc, int32_t yDst,
                                                 int32_t ySrc, int32_t interpolate,
                                                 const KroWindow* window, KroRect* source) {
    if (!kroWindowSourceGiven(source, kFunc, kModule)) return 0;
    return resizeWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, source);
}
