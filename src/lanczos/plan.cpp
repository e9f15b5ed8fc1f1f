// The plan of a Lanczos call, built once: both regions clipped to their images, the channels,
// the output size, the governing mask (zoom entries) and the taps of every destination column
// and row; and the views through which windows read and write pixels.
#include "lanczos/plan.h"

#include "frame/frame.h"
#include "image/image.h"
#include "zoom/run/mask.h"

namespace {

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }

// The region of interest clipped to the image, with the channels processed; false when the
// offset lies outside the image.
bool regionOf(const ImageHeader* image, LanczosRegion* r) {
    const ImageRoi* roi = image->roi;
    r->x0 = roi ? roi->xOffset : 0;
    r->y0 = roi ? roi->yOffset : 0;
    if (r->x0 >= image->width || r->y0 >= image->height) return false;
    r->width = roi ? lowest(roi->width, image->width - r->x0) : image->width;
    r->height = roi ? lowest(roi->height, image->height - r->y0) : image->height;
    if (roi && roi->coi > 0) {
        r->first = roi->coi - 1;
        r->count = 1;
    } else {
        r->first = 0;
        r->count = image->nChannels - (image->alphaChannel != 0 ? 1 : 0);
    }
    return r->width > 0 && r->height > 0;
}

// floor(source dst / src), at least `least`, cut to the destination extent.
int32_t outputSize(int32_t source, int32_t dst, int32_t src, int32_t least, int32_t extent) {
    int64_t n = static_cast<int64_t>(source) * dst / src;
    if (n < least) n = least;
    return n < extent ? static_cast<int32_t>(n) : extent;
}

}  // namespace

LanczosBuild kroLanczosPlanBuild(const LanczosRequest& r, LanczosPlan* plan) {
    *plan = LanczosPlan{};
    plan->depth = r.src->depth;
    LanczosRegion src, dst;
    if (!regionOf(r.src, &src) || !regionOf(r.dst, &dst)) return LanczosBuild::empty;
    if (r.masks) {
        // A source mask whose region is narrower or lower than the source region narrows it,
        // as in the other zoom methods.
        if (const ImageHeader* mask = r.src->maskRoi) {
            src.width = lowest(src.width, mask->roi ? mask->roi->width : mask->width);
            src.height = lowest(src.height, mask->roi ? mask->roi->height : mask->height);
            if (src.width < 1 || src.height < 1) return LanczosBuild::empty;
        }
        // The destination mask governs directly: its bits must cover the output, so the
        // destination extent is cut to the mask's region within the mask image.
        if (const ImageHeader* mask = r.dst->maskRoi) {
            const ImageRoi* roi = mask->roi;
            int32_t mW = roi ? lowest(roi->width, mask->width - roi->xOffset) : mask->width;
            int32_t mH = roi ? lowest(roi->height, mask->height - roi->yOffset) : mask->height;
            dst.width = lowest(dst.width, mW);
            dst.height = lowest(dst.height, mH);
            if (dst.width < 1 || dst.height < 1) return LanczosBuild::empty;
        }
        const bool agree = (src.first == 0 && dst.first == 0) ? src.count == dst.count
                                                              : src.count == 1 && dst.count == 1;
        if (!agree) return LanczosBuild::channels;
    }
    plan->channels = src.count < dst.count ? src.count : dst.count;
    plan->srcFirst = src.first;
    plan->dstFirst = dst.first;
    plan->dstX0 = dst.x0;
    plan->dstY0 = dst.y0;
    const int32_t least = r.masks ? 1 : 0;  // the zoom writes at least one pixel, decimation not
    plan->outW = outputSize(src.width, r.xDst, r.xSrc, least, dst.width);
    plan->outH = outputSize(src.height, r.yDst, r.ySrc, least, dst.height);
    if (plan->outW < 1 || plan->outH < 1 || plan->channels < 1) return LanczosBuild::empty;
    if (r.masks && (r.src->maskRoi || r.dst->maskRoi)) {
        ZoomMask mask{nullptr, 0, 0, nullptr};
        if (!kroZoomMaskStep(r.src, r.dst, plan->outW, plan->outH,
                             static_cast<double>(r.xSrc) / r.xDst,
                             static_cast<double>(r.ySrc) / r.yDst, &mask))
            return LanczosBuild::reported;
        plan->maskBits = mask.bits;
        plan->maskStep = mask.step;
        plan->maskBit = mask.bit;
        plan->maskImage = mask.temporary;
    }
    if (!kroLanczosAxisBuild(&plan->x, plan->outW, src.x0, r.src->width, r.xDst, r.xSrc) ||
        !kroLanczosAxisBuild(&plan->y, plan->outH, src.y0, r.src->height, r.yDst, r.ySrc)) {
        kroLanczosPlanRelease(plan);
        return LanczosBuild::noMemory;
    }
    return LanczosBuild::ready;
}

void kroLanczosPlanRelease(LanczosPlan* plan) {
    kroLanczosAxisRelease(&plan->x);
    kroLanczosAxisRelease(&plan->y);
    if (plan->maskImage) {
        ZoomMask mask{plan->maskBits, plan->maskStep, plan->maskBit, plan->maskImage};
        kroZoomMaskRelease(&mask);
    }
    plan->maskImage = nullptr;
    plan->maskBits = nullptr;
}

KroRect kroLanczosSourceOf(const LanczosPlan& plan, int32_t x0, int32_t x1, int32_t y0,
                           int32_t y1) {
    x1 = lowest(x1, plan.outW);
    y1 = lowest(y1, plan.outH);
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x0 >= x1 || y0 >= y1) return KroRect{0, 0, 0, 0};
    // Tap ranges move right (down) with the destination index, so the first and the last
    // destination pixel of the window bound its reads.
    const int32_t sx = plan.x.first[x0], ex = plan.x.first[x1 - 1] + plan.x.count[x1 - 1];
    const int32_t sy = plan.y.first[y0], ey = plan.y.first[y1 - 1] + plan.y.count[y1 - 1];
    return KroRect{sx, sy, ex - sx, ey - sy};
}

LanczosPixels kroLanczosPixels(const ImageHeader* image, int32_t x0, int32_t y0) {
    const int64_t e = image->depth / 8;
    const bool pixel = image->dataOrder == KRO_DATA_ORDER_PIXEL;
    LanczosPixels p;
    p.data = image->imageData;
    p.x0 = x0;
    p.y0 = y0;
    p.rowStep = image->widthStep;
    p.pixelStep = pixel ? e * image->nChannels : e;
    p.channelStep = pixel ? e : static_cast<int64_t>(image->widthStep) * image->height;
    return p;
}
