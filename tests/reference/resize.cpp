// The reference resize: super-sampling goes to the decimation, every other interpolation to the
// zoom driver, which enlarges and reduces alike.
#include "reference/reference.h"
#include "reference/zoom_driver.h"

namespace kro_ref {

int32_t resize(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc, int32_t yDst,
               int32_t ySrc, int32_t interpolate) {
    // "If interpolate is KRO_INTER_SUPER: if xDst > xSrc or yDst > ySrc, report -5; otherwise
    // call kroDecimate with the seven arguments unchanged. For any other interpolate value call
    // the zoom driver with the seven arguments unchanged." The backtrace reported afterwards is
    // never stored, so the status is that of the failure below.
    if (interpolate == KRO_INTER_SUPER) {
        if (xDst > xSrc || yDst > ySrc) return KRO_STATUS_BAD_ARG;
#if KRO_REF_DECIMATION
        return decimate(src, dst, xDst, xSrc, yDst, ySrc, interpolate);
#else
        // The decimation rules are not in this build: the suites leave these calls out.
        return KRO_STATUS_UNSUPPORTED;
#endif
    }
    return zoomDriver(src, dst, xDst, xSrc, yDst, ySrc, interpolate);
}

}  // namespace kro_ref
