// The Lanczos entries: the plan of the call, then its windows: one window of a window call (or
// the source rectangle it reads), the windows of the pool over plain images, or the tiled walk.
#include "frame/frame.h"
#include "image/image.h"
#include "lanczos/lanczos.h"
#include "lanczos/plan.h"
#include "lanczos/tiled.h"
#include "pool/pool.h"

namespace {

// Both rectangles are in whole-image pixels, and the sums are taken in 64 bits so that an offset
// plus a width cannot overflow. A part 100 wide at partX 50 ends at 150: x 140 with width 10 fits,
// width 11 does not.
bool holds(const ImageHeader* part, int32_t partX, int32_t partY, const KroRect& r) {
    return r.x >= partX && r.y >= partY &&
           static_cast<int64_t>(r.x) + r.width <= static_cast<int64_t>(partX) + part->width &&
           static_cast<int64_t>(r.y) + r.height <= static_cast<int64_t>(partY) + part->height;
}

// The whole output of two plain images, on the pool when it is large enough.
bool runPlain(const LanczosPlan& plan, ImageHeader* src, ImageHeader* dst) {
    return kroLanczosRunPieces(plan, kroLanczosPixels(src, 0, 0), kroLanczosPixels(dst, 0, 0), 0,
                               plan.outW, 0, plan.outH, kroCallThreads());
}

struct Names {
    const char* func;
    const char* module;
};

// Every path after a ready plan must reach the release near the end, so the window branches set
// `found` and fall through instead of returning.
int32_t call(const LanczosRequest& request, LanczosWindow* window, const Names& names) {
    ImageHeader* src = request.src;
    ImageHeader* dst = request.dst;
    if (window) {
        // Cleared before anything can fail, so each early return below leaves an empty rectangle
        // and `found` 0.
        if (window->measure) *window->measure = KroRect{0, 0, 0, 0};
        window->found = 0;
        if (src->tileInfo || dst->tileInfo) {
            kroReportError(KRO_STATUS_UNSUPPORTED, names.func, "Window of a tiled image",
                           names.module, __LINE__);
            return 0;
        }
    }
    LanczosPlan plan;
    switch (kroLanczosPlanBuild(request, &plan)) {
        case LanczosBuild::ready: break;
        // Neither case raises an error here: there is nothing to write, or the mask step has
        // already reported.
        case LanczosBuild::empty:
        case LanczosBuild::reported: return 0;
        case LanczosBuild::channels:
            kroReportError(KRO_STATUS_ERROR, names.func, "srcImage COI != dstImage COI",
                           names.module, __LINE__);
            return 0;
        case LanczosBuild::noMemory:
            kroReportError(KRO_STATUS_NO_MEMORY, names.func, "Cannot allocate the Lanczos tables",
                           names.module, __LINE__);
            return 0;
    }
    int32_t found = 1;
    bool done = true;
    if (window) {
        const KroRect source = kroLanczosSourceOf(plan, window->x0, window->x1, window->y0,
                                                  window->y1);
        // Only the part of the window inside the output is written, so dstPart need hold no more:
        // columns 90 to 120 of an output 100 wide need 10 columns.
        const int32_t x1 = window->x1 < plan.outW ? window->x1 : plan.outW;
        const int32_t y1 = window->y1 < plan.outH ? window->y1 : plan.outH;
        // A window wholly past the output has an empty source; that gives `found` 0 without an
        // error.
        found = source.width > 0 ? 1 : 0;
        if (window->measure) {
            *window->measure = source;
        } else if (found) {
            // Window coordinates count from the destination region, so its origin is added: column
            // 5 of a region starting at 10 is image column 15.
            const KroRect target{plan.dstX0 + window->x0, plan.dstY0 + window->y0,
                                 x1 - window->x0, y1 - window->y0};
            // The window runner cuts the window to the output but does not check the buffers, so
            // both tests must come before it.
            if (!holds(window->srcData, window->srcX, window->srcY, source)) {
                kroReportError(KRO_STATUS_BAD_ARG, names.func,
                               "srcPart does not hold the window's source", names.module,
                               __LINE__);
                found = 0;
            } else if (!holds(window->dstData, window->dstX, window->dstY, target)) {
                kroReportError(KRO_STATUS_BAD_ARG, names.func, "dstPart does not hold the window",
                               names.module, __LINE__);
                found = 0;
            } else {
                done = kroLanczosRunWindow(
                    plan, kroLanczosPixels(window->srcData, window->srcX, window->srcY),
                    kroLanczosPixels(window->dstData, window->dstX, window->dstY), window->x0,
                    window->x1, window->y0, window->y1);
            }
        }
        window->found = found;
    } else if (src->tileInfo || dst->tileInfo) {
        const LanczosTileFailure failure = kroLanczosTiled(plan, src, dst, !request.masks);
        if (failure.status != 0)
            kroReportError(failure.status, names.func, failure.context, names.module,
                           failure.line);
    } else {
        done = runPlain(plan, src, dst);
    }
    kroLanczosPlanRelease(&plan);
    // A piece that fails does not undo what other pieces wrote, so the destination may be partly
    // written.
    if (!done)
        kroReportError(KRO_STATUS_NO_MEMORY, names.func, "Cannot allocate row buffers",
                       names.module, __LINE__);
    return found;
}

}  // namespace

void kroLanczosZoom(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                    int32_t yDst, int32_t ySrc, LanczosWindow* window) {
    // With masks on, the plan also requires matching channels and gives at least one output pixel
    // per axis.
    call(LanczosRequest{srcImage, dstImage, xDst, xSrc, yDst, ySrc, true}, window,
         Names{"kroZoom", "kroZoom"});
}

void kroLanczosDecimate(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                        int32_t xSrc, int32_t yDst, int32_t ySrc, LanczosWindow* window) {
    // With masks off, unequal channel counts use the smaller one, and an output may be empty: 3
    // pixels at 1/4 give 0, and the call returns silently.
    call(LanczosRequest{srcImage, dstImage, xDst, xSrc, yDst, ySrc, false}, window,
         Names{"kroDecimate", "krodecim"});
}
