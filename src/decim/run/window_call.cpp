// kroDecimateWindow and kroDecimateWindowSource: one destination window of a decimation, run
// from the plan of the whole call (made on stand-ins of the whole images when parts are given),
// with the source read from the part it is given (see run.cpp for why that is exact).
// 1-bit rows are walked in single precision along x, so 1-bit windows are computed over the
// block's full width into a row buffer, from whose bits the window's are taken.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "frame/frame.h"
#include "image/image.h"
#include "decim/decim.h"
#include "lanczos/lanczos.h"
#include "decim/plan/plan.h"
#include "decim/kernels/super_box.h"

namespace {
const char* const kFunc = "kroDecimate";
const char* const kModule = "krodecim";

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t highest(int32_t a, int32_t b) { return a > b ? a : b; }

// The source indexes (from the region's origin) read for the samples [first, last] of one axis,
// with the kernels' reach: cubic reads up to two before (one, and one more after its edge
// shift) and two after; linear one after; a super-sampling box ends at the next position,
// or is moved back to end at the extent.
void reach(int32_t mode, double phase, float ratio, int32_t extent, int32_t first, int32_t last,
           int32_t* lo, int32_t* hi) {
    const double a = kroDecimatePhaseAt(mode, phase, ratio, extent, first);
    const double b = kroDecimatePhaseAt(mode, a, ratio, extent, last - first);
    double start = a, end = b + ratio;
    if (mode == KRO_INTER_SUPER) {
        const BoxEdge ea = kroNextBox(a, ratio, extent), eb = kroNextBox(b, ratio, extent);
        start = ea.start < eb.start ? ea.start : eb.start;
        end = eb.end;
    }
    *lo = static_cast<int32_t>(start) - 2;
    *hi = static_cast<int32_t>(end) + 2;
}

bool holds(const ImageHeader* part, int32_t partX, int32_t partY, int32_t x, int32_t y,
           int32_t width, int32_t height) {
    return x >= partX && y >= partY &&
           static_cast<int64_t>(x) + width <= static_cast<int64_t>(partX) + part->width &&
           static_cast<int64_t>(y) + height <= static_cast<int64_t>(partY) + part->height;
}

bool bitAt(const unsigned char* row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void setBitAt(unsigned char* row, int32_t x, bool on) {
    const unsigned char m = static_cast<unsigned char>(0x80u >> (x & 7));
    row[x >> 3] = static_cast<unsigned char>(on ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
}

struct Call {
    ImageHeader* held;     // the header holding the source pixels
    ImageHeader* heldDst;  // the header holding the destination pixels
    int32_t srcX, srcY, dstX, dstY;
    int32_t x0, y0, x1, y1;
    KroRect* measure;
};

// The window of the whole block; returns the companion's result.
int32_t decimateWindow(ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                       int32_t yDst, int32_t ySrc, int32_t interpolate, const Call& w) {
    if (src->tileInfo || dst->tileInfo) {
        kroReportError(KRO_STATUS_UNSUPPORTED, kFunc, "Window of a tiled image", kModule,
                       __LINE__);
        return 0;
    }
    DecimatePlan plan = kroDecimatePlanFor(src, dst, xDst, xSrc, yDst, ySrc, interpolate);
    const int32_t width = plan.width, height = plan.height;
    const RoiOrigin from = plan.from, to = plan.to;
    if (width < 1 || height < 1 || from.xOffset >= src->width || from.yOffset >= src->height)
        return 0;
    const int32_t x1 = lowest(w.x1, width), y1 = lowest(w.y1, height);
    if (w.x0 >= x1 || w.y0 >= y1) return 0;
    const bool bits = src->depth == KRO_DEPTH_1U;
    // 1-bit windows are computed over whole rows of the block.
    const int32_t cx0 = bits ? 0 : w.x0, cx1 = bits ? width : x1;

    int32_t c0, c1, r0, r1;
    reach(plan.mode, plan.xPhase, plan.xRatio, plan.columns, cx0, cx1 - 1, &c0, &c1);
    reach(plan.mode, plan.yPhase, plan.yRatio, plan.rows, w.y0, y1 - 1, &r0, &r1);
    int32_t sx = highest(from.xOffset + c0, 0), sy = highest(from.yOffset + r0, 0);
    if (bits) sx -= sx % 8;  // a 1-bit part starts on a byte of the whole image's rows
    const int32_t ex = lowest(from.xOffset + c1, src->width - 1);
    const int32_t ey = lowest(from.yOffset + r1, src->height - 1);
    const KroRect rect{sx, sy, ex - sx + 1, ey - sy + 1};
    if (w.measure) {
        *w.measure = rect;
        return 1;
    }
    if (!holds(w.held, w.srcX, w.srcY, rect.x, rect.y, rect.width, rect.height) ||
        (bits && w.srcX % 8 != 0)) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "srcPart does not hold the window's source",
                       kModule, __LINE__);
        return 0;
    }
    if (!holds(w.heldDst, w.dstX, w.dstY, to.xOffset + w.x0, to.yOffset + w.y0, x1 - w.x0,
               y1 - w.y0)) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "dstPart does not hold the window", kModule,
                       __LINE__);
        return 0;
    }

    // The source read from its part, the origin moved to the window's start.
    plan.srcPart = w.held;
    plan.srcX = w.srcX;
    plan.srcY = w.srcY;
    DecimateStart start = kroDecimateStartAt(plan, cx0, w.y0);
    if (static_cast<float>(start.xPhase) != start.xPhase ||
        static_cast<float>(start.yPhase) != start.yPhase) {
        kroReportError(KRO_STATUS_UNSUPPORTED, kFunc, "window past 2^30 source pixels", kModule,
                       __LINE__);
        return 0;
    }
    if (!bits) {
        kroDecimateRun(plan, kroDecimateOutAt(plan, w.heldDst, w.dstX, w.dstY, w.x0, w.y0),
                       x1 - w.x0, y1 - w.y0, &start);
        return 1;
    }
    // 1-bit: the rows of the block, laid out from the block's own first bit as the whole call
    // lays them, then the window's bits.
    const int32_t d = to.xOffset % 8;
    const int64_t stride = (static_cast<int64_t>(d) + width + 31) / 32 * 4;
    const int32_t count = y1 - w.y0;
    if (stride * count * 8 > INT32_MAX) {
        kroReportError(KRO_STATUS_UNSUPPORTED, kFunc, "1-bit window rows pass 2^31 bits",
                       kModule, __LINE__);
        return 0;
    }
    unsigned char* buffer = static_cast<unsigned char*>(kroMalloc(static_cast<int32_t>(stride * count)));
    if (!buffer) {
        kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate the window's rows", kModule,
                       __LINE__);
        return 0;
    }
    memset(buffer, 0, static_cast<size_t>(stride * count));
    const int32_t rowBits = static_cast<int32_t>(stride * 8);
    kroDecimateRun(plan, DecimateOut{buffer, d, 1, 1, rowBits}, width, count, &start);
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char* in = buffer + stride * i;
        unsigned char* out = w.heldDst->imageData +
                             static_cast<ptrdiff_t>(to.yOffset + w.y0 + i - w.dstY) * w.heldDst->widthStep;
        for (int32_t j = w.x0; j < x1; ++j)
            setBitAt(out, to.xOffset + j - w.dstX, bitAt(in, d + j));
    }
    kroFree(buffer);
    return 1;
}

// The checks, the stand-ins and the window; `measure` set for the companion.
int32_t run(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
            int32_t yDst, int32_t ySrc, int32_t interpolate, const KroWindow* window,
            KroRect* measure) {
    if (measure) *measure = KroRect{0, 0, 0, 0};
    WindowStandIns whole;
    if (!kroWindowStandIns(srcImage, dstImage, window, &whole, kFunc, kModule)) return 0;
    if (!kroDecimateChecks(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate)) return 0;
    // Lanczos has a driver of its own; 1-bit images are decimated by nearest neighbour.
    if (interpolate == KRO_INTER_LANCZOS && srcImage->depth != KRO_DEPTH_1U) {
        LanczosWindow w{window->x0, window->y0, window->x1, window->y1, srcImage, whole.srcX,
                        whole.srcY, dstImage, whole.dstX, whole.dstY, measure, 0};
        kroLanczosDecimate(whole.srcImage, whole.dstImage, xDst, xSrc, yDst, ySrc, &w);
        return w.found;
    }
    if (interpolate == KRO_INTER_LANCZOS) interpolate = KRO_INTER_NN;
    const Call call{srcImage, dstImage, whole.srcX, whole.srcY, whole.dstX, whole.dstY,
                    window->x0, window->y0, window->x1, window->y1, measure};
    return decimateWindow(whole.srcImage, whole.dstImage, xDst, xSrc, yDst, ySrc, interpolate,
                          call);
}

}  // namespace

extern "C" KRO_API void kroDecimateWindow(ImageHeader* srcImage, ImageHeader* dstImage,
                                          int32_t xDst, int32_t xSrc, int32_t yDst,
                                          int32_t ySrc, int32_t interpolate,
                                          const KroWindow* window) {
    run(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, nullptr);
}

extern "C" KRO_API int32_t kroDecimateWindowSource(ImageHeader* srcImage, ImageHeader* dstImage,
                                                   int32_t xDst, int32_t xSrc, int32_t yDst,
                                                   int32_t ySrc, int32_t interpolate,
                                                   const KroWindow* window, KroRect* source) {
    if (!kroWindowSourceGiven(source, kFunc, kModule)) return 0;
    return run(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate, window, source);
}
