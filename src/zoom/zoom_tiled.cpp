// The zoom over tiled images.
#include "frame/frame.h"
#include "zoom/zoom_internal.h"

void kroZoomTiled(ImageHeader* srcImage, ImageHeader* dstImage, double xScale, double yScale,
                  int32_t interpolate, double xStep, double yStep) {
    (void)srcImage;
    (void)dstImage;
    (void)xScale;
    (void)yScale;
    (void)interpolate;
    (void)xStep;
    (void)yStep;
    // The cell walk over destination tiles and source rectangles is not written yet.
    kroReportError(KRO_STATUS_UNSUPPORTED, "kroZoom", "tiled images", "kroZoom", __LINE__);
}
