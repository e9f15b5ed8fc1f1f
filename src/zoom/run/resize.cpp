// kroResize: super-sampling goes to kroDecimate (it only reduces), every other interpolation to
// the zoom driver, which enlarges and reduces alike; a failure below is traced back here.
#include "frame/frame.h"
#include "image/image.h"
#include "zoom/zoom.h"

namespace {
const char* const kFunc = "kroResize";
const char* const kModule = "kroresiz";

// The dispatch of the whole call, or (windowed) of one destination window and its companion
// (`source` set), and the trace of a failure below. Returns the companion's result.
int32_t dispatch(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                 int32_t yDst, int32_t ySrc, int32_t interpolate, bool windowed,
                 const KroWindow* window, KroRect* source) {
    int32_t found = 0;
    if (interpolate == KRO_INTER_SUPER) {
        if (xDst > xSrc || yDst > ySrc) {
            if (source) *source = KroRect{0, 0, 0, 0};
            kroReportError(KRO_STATUS_BAD_ARG, kFunc, "(xDst > xSrc || yDst > ySrc)", kModule,
                           __LINE__);
            return 0;
        }
        if (!windowed)
            kroDecimate(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate);
        else if (source)
            found = kroDecimateWindowSource(srcImage, dstImage, xDst, xSrc, yDst, ySrc,
                                            interpolate, window, source);
        else
            kroDecimateWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window);
    } else if (!windowed) {
        kroZoomDriver(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate);
    } else if (source) {
        found = kroZoomDriverWindowSource(srcImage, dstImage, xDst, xSrc, yDst, ySrc,
                                          interpolate, window, source);
    } else {
        kroZoomDriverWindowCall(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window);
    }
    // Nothing clears the status on entry, so a negative status left by an earlier call is traced
    // here as well: the zoom driver and kroDecimate return without work on it, and this report
    // tells the handler that kroResize did nothing (in error mode 0 it ends the process).
    if (kroGetErrStatus() < 0) kroReportError(KRO_STATUS_BACKTRACE, kFunc, "", kModule, __LINE__);
    return found;
}
}  // namespace

extern "C" KRO_API void kroResize(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                                  int32_t xSrc, int32_t yDst, int32_t ySrc,
                                  int32_t interpolate) {
    dispatch(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, false, nullptr, nullptr);
}

extern "C" KRO_API void kroResizeWindow(ImageHeader* srcImage, ImageHeader* dstImage,
                                        int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc,
                                        int32_t interpolate, const KroWindow* window) {
    dispatch(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, true, window, nullptr);
}

extern "C" KRO_API int32_t kroResizeWindowSource(ImageHeader* srcImage, ImageHeader* dstImage,
                                                 int32_t xDst, int32_t xSrc, int32_t yDst,
                                                 int32_t ySrc, int32_t interpolate,
                                                 const KroWindow* window, KroRect* source) {
    if (!kroWindowSourceGiven(source, kFunc, kModule)) return 0;
    return dispatch(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, true, window,
                    source);
}
