// kroZoom and the zoom driver: argument checks, the mapping from destination to source
// positions, and the hand-over to the region worker.
#include "frame/frame.h"
#include "image/image.h"
#include "lanczos/lanczos.h"
#include "zoom/zoom.h"
#include "zoom/plan/plan.h"

namespace {
// Reports made in the driver carry this name even when the call came through kroResize, which then
// adds a backtrace under its own name.
const char* const kFunc = "kroZoom";
const char* const kModule = "kroZoom";

// Reports and returns, so the caller decides whether to go on. The line is passed in because
// __LINE__ used here would give this helper's line for every failure.
void badArgument(const char* context, int32_t line) {
    kroReportError(KRO_STATUS_BAD_ARG, kFunc, context, kModule, line);
}
}  // namespace

// Spreads the source extent so that the first and last destination pixels fall on the first and
// last source pixels: 4 pixels zoomed to 8 give 3 / 7, and index 7 lands on position 3.
double kroZoomPositionStep(double scale, int32_t extent, double zoomed) {
    if (scale == 1.0) return 1.0;
    // One destination pixel or less has no neighbour to step to; 0 keeps it on the first source
    // pixel and avoids dividing by zero.
    if (zoomed <= 1.0) return 0.0;
    return (extent - 1) / (zoomed - 1);
}

extern "C" KRO_API void kroZoom(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                                int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate) {
    // Only this entry refuses a reduction; equal factors pass, and the driver itself accepts both
    // directions.
    if (xDst < xSrc || yDst < ySrc) {
        badArgument("xDst < xSrc || yDst < ySrc", __LINE__);
        return;
    }
    kroZoomDriver(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate);
}

void kroZoomDriver(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                   int32_t yDst, int32_t ySrc, int32_t interpolate) {
    kroZoomDriverWindow(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, nullptr);
}

void kroZoomDriverWindow(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                         int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                         ZoomWindowRequest* window) {
    // A window call checks the headers that hold the pixels; the ones given here then describe
    // the whole images.
    const ImageHeader* held = window ? window->parts.src : srcImage;
    const ImageHeader* heldDst = window ? window->parts.dst : dstImage;
    // A bad header ends the call at once, because the checks further down read header fields.
    int32_t status = kroValidateHeader(held);
    if (status != 0) {
        kroReportError(status, kFunc, kroHeaderFaultContext(status, "Incorrect Image"), kModule,
                       __LINE__);
        return;
    }
    status = kroValidateDestination(heldDst);
    if (status != 0) {
        kroReportError(status, kFunc, kroHeaderFaultContext(status, "Incorrect Image"), kModule,
                       __LINE__);
        return;
    }
    // Every remaining check reports; the call ends after all have run.
    if (interpolate != KRO_INTER_NN && interpolate != KRO_INTER_LINEAR &&
        interpolate != KRO_INTER_CUBIC && interpolate != KRO_INTER_LANCZOS)
        badArgument("interpolate != KRO_INTER_NN && interpolate != KRO_INTER_LINEAR && "
                    "interpolate != KRO_INTER_CUBIC",
                    __LINE__);
    if (srcImage->depth != dstImage->depth)
        badArgument("srcImage->depth != dstImage->depth", __LINE__);
    // The source's depth stands for both images, as a differing destination depth has just been
    // reported.
    const int32_t depth = srcImage->depth;
    if (depth != KRO_DEPTH_1U && depth != KRO_DEPTH_8U && depth != KRO_DEPTH_16U &&
        depth != KRO_DEPTH_32F)
        badArgument("srcImage->depth != KRO_DEPTH_1U && srcImage->depth != KRO_DEPTH_8U && "
                    "srcImage->depth != KRO_DEPTH_16U && srcImage->depth != KRO_DEPTH_32F",
                    __LINE__);
    if (srcImage->dataOrder != dstImage->dataOrder)
        badArgument("srcImage->dataOrder != dstImage->dataOrder", __LINE__);
    if (xDst < 1 || xSrc < 1) badArgument("xDst <= 0 || xSrc <= 0", __LINE__);
    if (yDst < 1 || ySrc < 1) badArgument("yDst <= 0 || ySrc <= 0", __LINE__);
    // The divisions below rely on this return to keep zero factors out. A negative status left by
    // an earlier call also stops here.
    if (kroGetErrStatus() < 0) return;

    // Source pixels per destination pixel, so a value above 1 reduces. The cast comes first: 2 / 3
    // in integers would be 0.
    const double xScale = static_cast<double>(xSrc) / xDst;
    const double yScale = static_cast<double>(ySrc) / yDst;
    const int32_t W = srcImage->roi ? srcImage->roi->width : srcImage->width;
    const int32_t H = srcImage->roi ? srcImage->roi->height : srcImage->height;
    // The zoomed extent stays fractional: W = 5 with factors 3 / 2 gives 7.5, hence a step of 4 /
    // 6.5, about 0.615.
    const double Wd = xDst * (static_cast<double>(W) / xSrc);
    const double Hd = yDst * (static_cast<double>(H) / ySrc);
    const double xStep = kroZoomPositionStep(xScale, W, Wd);
    const double yStep = kroZoomPositionStep(yScale, H, Hd);

    // For a window call this compares the headers of the parts, since those hold the pixels read
    // and written.
    if (held == heldDst) {
        badArgument("This function isn`t in-plase function", __LINE__);
        return;
    }

    // Small and 1-bit sources: the image's own size decides, not the region's.
    int32_t method = interpolate;
    // Linear needs two samples and cubic four along each axis: a source 3 wide turns cubic into
    // linear, one 1 wide turns any method into nearest.
    if (depth == KRO_DEPTH_1U || srcImage->width < 2 || srcImage->height < 2)
        method = KRO_INTER_NN;
    else if ((srcImage->width < 4 || srcImage->height < 4) && method == KRO_INTER_CUBIC)
        method = KRO_INTER_LINEAR;

    // An image whose only channel is its alpha channel has nothing to process.
    if (srcImage->alphaChannel != 0 && srcImage->nChannels == 1) return;
    // Nothing is reported here, and a window request keeps the `found` value it came with.
    if (dstImage->alphaChannel != 0 && dstImage->nChannels == 1) return;

    // Lanczos has a driver of its own; 1-bit images are zoomed by nearest neighbour.
    if (interpolate == KRO_INTER_LANCZOS && depth != KRO_DEPTH_1U) {
        // The choice rests on `interpolate`, not `method`, so a small source still goes to
        // Lanczos. This branch returns before the tile handling below.
        if (!window) {
            kroLanczosZoom(srcImage, dstImage, xDst, xSrc, yDst, ySrc, nullptr);
            return;
        }
        const ZoomParts& parts = window->parts;
        LanczosWindow w{window->x0, window->y0, window->x1,      window->y1,
                        parts.src,  parts.srcX, parts.srcY,      parts.dst,
                        parts.dstX, parts.dstY, window->measure, 0};
        kroLanczosZoom(srcImage, dstImage, xDst, xSrc, yDst, ySrc, &w);
        // The Lanczos driver works on the local copy, so its result has to be carried back to the
        // request.
        window->found = w.found;
        return;
    }

    // Carries `method`, the interpolation after the size and depth fallbacks, not the one the
    // caller asked for.
    const ZoomMapping map{xScale, yScale, xStep, yStep, method};
    if (window) {
        if (srcImage->tileInfo || dstImage->tileInfo) {
            kroReportError(KRO_STATUS_UNSUPPORTED, kFunc, "Window of a tiled image", kModule,
                           __LINE__);
            return;
        }
        kroZoomPlanWindow(srcImage, dstImage, map, window);
    } else if (srcImage->tileInfo || dstImage->tileInfo) {
        kroZoomTiled(srcImage, dstImage, map);
    } else {
        // Positions start at the region's first pixel, and with no cell rule the images' own masks
        // govern.
        kroZoomRegionRuled(srcImage, dstImage, map, 0.0, 0.0, 1, nullptr);
    }
}
