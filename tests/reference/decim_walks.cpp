// kroDecimate by the reference: the argument checks, the plan, and the walks that hand the
// kernels their blocks: over a plain or a tiled destination, from a plain source or from a
// tiled one (tiles read in place for nearest reduction, regions with margins for the others).
#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "reference/decim_rules.h"
#include "reference/lanczos_rules.h"
#include "reference/reference.h"

namespace kro_ref {
namespace decim {

namespace {

int32_t coiOf(const ImageHeader* image) { return image->roi ? image->roi->coi : 0; }

// "Its colour channels: nChannels less 1 when alphaChannel is not 0."
int32_t colourChannels(const ImageHeader* image) {
    return image->nChannels - (image->alphaChannel != 0 ? 1 : 0);
}

bool resampledDepth(int32_t depth) {
    return depth == KRO_DEPTH_1U || depth == KRO_DEPTH_8U || depth == KRO_DEPTH_16U ||
           depth == KRO_DEPTH_32F;
}

// "1 if the image has an ROI whose coi is not 0, else nChannels (alpha included)."
int32_t channelCount(const ImageHeader* image) {
    return image->roi && image->roi->coi != 0 ? 1 : image->nChannels;
}

// "The channel index (the ROI's coi less 1; 0 without an ROI or with coi 0), y offset and x
// offset (the ROI's yOffset and xOffset; 0 without an ROI)."
struct Origin {
    int32_t channel, x, y;
};
Origin originOf(const ImageHeader* image) {
    if (!image->roi) return {0, 0, 0};
    return {image->roi->coi > 0 ? image->roi->coi - 1 : 0, image->roi->xOffset,
            image->roi->yOffset};
}

// "(dstFactor x srcExtent) / srcFactor in integer division, then the smaller of that and
// dstExtent" (the product formed without overflow).
int32_t scaledSize(int32_t srcExtent, int32_t dstExtent, int32_t dstFactor, int32_t srcFactor) {
    const int64_t scaled = static_cast<int64_t>(dstFactor) * srcExtent / srcFactor;
    return static_cast<int32_t>(std::min<int64_t>(scaled, dstExtent));
}

}  // namespace

int32_t checkArguments(const ImageHeader* src, const ImageHeader* dst, int32_t xDst,
                       int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate) {
    // Steps 1 and 2: a header that fails its check ends the call with the check's status.
    if (const int32_t s = checkHeader(src)) return s;
    if (const int32_t s = checkHeader(dst)) return s;
    // Every later check reports its failure and the checks go on; the status afterwards is the
    // last one reported.
    int32_t status = 0;
    auto check = [&](bool failed, int32_t code) {
        if (failed) status = code;
    };
    check(src == dst, KRO_STATUS_BAD_ARG);                        // "srcImage == dstImage"
    check(src->depth != dst->depth, KRO_STATUS_BAD_DEPTH);        // depths differ
    check(!resampledDepth(src->depth), KRO_STATUS_BAD_DEPTH);     // "depth != 1U, 8U, 16U or 32F"
    check(src->origin != dst->origin, KRO_STATUS_BAD_ORIGIN);     // origins differ
    check(src->dataOrder != dst->dataOrder, KRO_STATUS_BAD_ORDER);  // orders differ
    // Channel rules: a source COI into a destination of one colour channel, a destination COI
    // from a source of one colour channel, equal colour channel counts without COIs, anything
    // with both COIs.
    const int32_t srcCoi = coiOf(src), dstCoi = coiOf(dst);
    if (srcCoi != 0 && dstCoi == 0)
        check(colourChannels(dst) != 1, KRO_STATUS_BAD_COI);
    else if (srcCoi == 0 && dstCoi != 0)
        check(colourChannels(src) != 1, KRO_STATUS_BAD_COI);
    else if (srcCoi == 0 && dstCoi == 0)
        check(colourChannels(src) != colourChannels(dst), KRO_STATUS_BAD_CHANNELS);
    check(interpolate < KRO_INTER_NN || interpolate > KRO_INTER_SUPER, KRO_STATUS_BAD_ARG);
    check(xDst < 1, KRO_STATUS_BAD_ARG);
    check(xSrc < 1, KRO_STATUS_BAD_ARG);
    check(yDst < 1, KRO_STATUS_BAD_ARG);
    check(ySrc < 1, KRO_STATUS_BAD_ARG);
    check(xDst > xSrc, KRO_STATUS_BAD_ARG);
    check(yDst > ySrc, KRO_STATUS_BAD_ARG);
    // The kernels count a 1-bit image's positions in bits with 32-bit integers: a plain 1-bit
    // image of more than 2^31 - 1 bits is refused with the size status.
    auto tooManyBits = [](const ImageHeader* h) {
        return h->depth == KRO_DEPTH_1U && !h->tileInfo &&
               static_cast<int64_t>(h->widthStep) * 8 * h->height > INT32_MAX;
    };
    check(tooManyBits(src) || tooManyBits(dst), KRO_STATUS_BAD_IMAGE_SIZE);
    return status;
}

Plan plan(const ImageHeader* src, int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc,
          int32_t interpolate) {
    Plan p;
    // "integral-x flag: 1 if xSrc is a multiple of xDst", likewise along y; mode = interpolate.
    p.integralX = xSrc % xDst == 0;
    p.integralY = ySrc % yDst == 0;
    p.mode = interpolate;
    // The source's ROI width and height as given, not clipped.
    const int64_t roiWidth = src->roi ? src->roi->width : src->width;
    const int64_t roiHeight = src->roi ? src->roi->height : src->height;
    // "mode becomes 0 when any of these holds: the source image width is below 4; the source
    // image height is below 4; interpolate is not KRO_INTER_SUPER and both flags are 1;
    // (xDst x ROI width) / xSrc in integer division is below 1; (yDst x ROI height) / ySrc is
    // below 1."
    if (src->width < 4 || src->height < 4 ||
        (interpolate != KRO_INTER_SUPER && p.integralX && p.integralY) ||
        xDst * roiWidth / xSrc < 1 || yDst * roiHeight / ySrc < 1)
        p.mode = KRO_INTER_NN;
    // "Only when the source is tiled: for mode 1, xMargin = 1 if the integral-x flag is 0 and
    // yMargin = 1 if the integral-y flag is 0; for mode 2 the same with 2; for mode 3, xMargin =
    // (xDst + xSrc - 1) / xDst and yMargin = (yDst + ySrc - 1) / yDst; if xMargin exceeds the
    // source tile width or yMargin the source tile height, mode becomes 0 and both margins 0";
    // the super-sampling margins are then told negative.
    if (const TileInfo* t = src->tileInfo) {
        int64_t mx = 0, my = 0;
        if (p.mode == KRO_INTER_LINEAR || p.mode == KRO_INTER_CUBIC) {
            mx = p.integralX ? 0 : p.mode;
            my = p.integralY ? 0 : p.mode;
        } else if (p.mode == KRO_INTER_SUPER) {
            mx = (static_cast<int64_t>(xDst) + xSrc - 1) / xDst;
            my = (static_cast<int64_t>(yDst) + ySrc - 1) / yDst;
        }
        if (mx > t->width || my > t->height) {
            p.mode = KRO_INTER_NN;
            mx = my = 0;
        }
        if (p.mode == KRO_INTER_SUPER) {
            mx = -mx;
            my = -my;
        }
        p.xMargin = static_cast<int32_t>(mx);
        p.yMargin = static_cast<int32_t>(my);
    }
    // The kernel table: 1-bit images take the bit kernel for every mode but super-sampling;
    // "for linear and cubic, the integral-y flag is tested first: with it set, the member that
    // interpolates along x only is taken; else with the integral-x flag set, the member that
    // interpolates along y only; else the two-axis member."
    const bool bits = src->depth == KRO_DEPTH_1U;
    switch (p.mode) {
        case KRO_INTER_NN:
            p.kernel = bits ? Kernel::kBitNearest : Kernel::kNearest;
            break;
        case KRO_INTER_LINEAR:
            p.kernel = bits ? Kernel::kBitNearest
                            : p.integralY ? Kernel::kLinearX
                                          : p.integralX ? Kernel::kLinearY : Kernel::kLinear;
            break;
        case KRO_INTER_CUBIC:
            p.kernel = bits ? Kernel::kBitNearest
                            : p.integralY ? Kernel::kCubicX
                                          : p.integralX ? Kernel::kCubicY : Kernel::kCubic;
            break;
        default:
            p.kernel = bits ? Kernel::kBitSuper : Kernel::kSuper;
            break;
    }
    // "xRatio = xSrc / xDst ... computed as a double-precision quotient of the two integers and
    // handed to the worker as a single-precision float"; "When mode is 0, xPhase starts at 0.5
    // if the integral-x flag is 0, and yPhase starts at 0.5 if the integral-y flag is 0."
    p.xRatio = static_cast<float>(static_cast<double>(xSrc) / xDst);
    p.yRatio = static_cast<float>(static_cast<double>(ySrc) / yDst);
    if (p.mode == KRO_INTER_NN) {
        p.xPhase = p.integralX ? 0.0f : 0.5f;
        p.yPhase = p.integralY ? 0.0f : 0.5f;
    }
    return p;
}

namespace {

// One call of the driver: the plan, the images, and where faults and undecided samples go.
struct Call {
    Plan plan;
    const ImageHeader* srcHeader;
    const Image* src;
    Origin srcOrigin;
    Target block;  // the destination block of the whole call
    std::string* fault;
    std::string* note;
};

// The plain-source worker: "Source limits: width limit = (width - x offset) x source pixel step;
// height limit = (height - y offset) x source row step. They cover the image from the ROI origin
// to the image's right and bottom edges, not only the ROI"; for a 1-bit source "the source
// channel step handed to the kernel is replaced by the bit offset" (x offset modulo 8). The
// phases pass as received.
void plainSource(const Call& call, const Target& dst, float& xPhase, float& yPhase) {
    const Origin o = call.srcOrigin;
    Source s;
    s.image = call.src;
    s.x = o.x;
    s.y = o.y;
    s.channel = o.channel;
    s.columns = call.src->width() - o.x;
    s.rows = call.src->height() - o.y;
    s.bitOffset = call.src->depth() == KRO_DEPTH_1U ? o.x % 8 : 0;
    // A plain source is readable wherever the image has pixels.
    s.readable = {0, 0, call.src->width(), call.src->height()};
    s.fault = call.fault;
    Walk w;
    w.xRatio = call.plan.xRatio;
    w.yRatio = call.plan.yRatio;
    w.xPhase = xPhase;
    w.yPhase = yPhase;
    runKernel(call.plan.kernel, s, dst, w);
    xPhase = static_cast<float>(w.xPhase);
    yPhase = static_cast<float>(w.yPhase);
}

// One axis of a tiled-source walk, in destination samples counted from the block's first.
struct Axis {
    double start;  // x0 = X0 + xPhase: the block's first sample in image coordinates
    float ratio;
    int32_t tile;
    int32_t extent;  // the source image's width (height)
};

// The nearest tiled-source worker. "x0 = X0 + xPhase, y0 = Y0 + yPhase (double precision). First
// tile column c = trunc(x0 / TW), first tile row r = trunc(y0 / TH). yPhase becomes y0." Per
// tile row: "E = destination row step x trunc((((r + 1) x TH - y0) + 0.99999 x yRatio) x (1 /
// yRatio)), but at most the height limit"; "yRel = yPhase - r x TH. xPhase = x0"; per tile
// column: F likewise, "xRel = xPhase - col x TW", the kernel on the tile in place (no readable
// extents) with the addresses of xRel and yRel, then "xPhase = xRel + col x TW; yPhase = r x TH +
// yRel". Every piece of a tile row starts from the same yRel. At the end "xPhase -= X0, yPhase
// -= Y0".
// The margin worker differs in: the padding ("xPad = 2 x xRatio when xMargin is 2 (cubic),
// otherwise 1.0"); the first tile ("trunc(x0 / TW) when xMargin is below 1; otherwise trunc((x0 -
// (xMargin - 1) x xRatio) / TW), and 0 if that is negative"); negative relative phases raised to
// 0; the counts ("F = trunc((((col + 1) x TW + xPad) - x0) x (1 / xRatio)); if (F - C) x xRatio +
// xRel is below xPad + TW, F grows by one"); and the region of each piece: from the tile's
// origin, "wantWidth = trunc((F - C) x xRatio + xRel + |xMargin|)", "wantHeight = trunc(yRel +
// (E - D) x yRatio + |yMargin|)", cut to the image, one tile when both fit in one, else the
// whole tiles they span; its readable extent is the smaller of those tiles and the image.
void tiledSource(const Call& call, const Target& dst, float& xPhase, float& yPhase) {
    const Plan& p = call.plan;
    const bool nearest = p.mode == KRO_INTER_NN;
    const TileInfo& tiles = *call.srcHeader->tileInfo;
    const Origin o = call.srcOrigin;
    const Axis ax{o.x + static_cast<double>(xPhase), p.xRatio, tiles.width, call.src->width()};
    const Axis ay{o.y + static_cast<double>(yPhase), p.yRatio, tiles.height, call.src->height()};
    const double xPad = p.xMargin == 2 ? 2.0 * p.xRatio : 1.0;
    const double yPad = p.yMargin == 2 ? 2.0 * p.yRatio : 1.0;

    auto firstTile = [&](const Axis& a, int32_t margin) {
        if (nearest || margin < 1) return static_cast<int32_t>(a.start / a.tile);
        int32_t first = static_cast<int32_t>((a.start - (margin - 1) * static_cast<double>(a.ratio)) / a.tile);
        if (first < 0) first = 0;
        // A cubic window moved back at the image's far edge reads two pixels left of its
        // sample. When the first sample lies less than two pixels into the tile chosen above
        // and its window is moved back there (its column is not below the image's pixels from
        // the tile's origin less 2), the region from that tile would not hold those pixels: the
        // piece is served from the tile before, which does.
        if (margin == 2 && first > 0) {
            const float rel = static_cast<float>(static_cast<float>(a.start) -
                                                 static_cast<double>(first) * a.tile);
            const int32_t c = static_cast<int32_t>(rel);
            const int32_t available = a.extent - first * a.tile;
            if (c < 2 && c >= available - 2) --first;
        }
        return first;
    };
    // The samples, counted from the block's first, that tiles up to `index` serve; `done` of
    // them were served by earlier tiles and `rel` is the next one's position in tile `index`.
    auto served = [&](const Axis& a, double pad, int32_t index, int32_t done, double rel) {
        const double edge = static_cast<double>(index + 1) * a.tile;
        const double inverse = 1.0 / static_cast<double>(a.ratio);
        if (nearest)
            return static_cast<int32_t>(
                (edge - a.start + static_cast<double>(0.99999f) * a.ratio) * inverse);
        int32_t n = static_cast<int32_t>((edge + pad - a.start) * inverse);
        if (static_cast<double>(n - done) * a.ratio + rel < pad + a.tile) ++n;
        return n;
    };
    auto relative = [&](float phase, int32_t index, int32_t tile) {
        float rel = static_cast<float>(static_cast<double>(phase) - static_cast<double>(index) * tile);
        if (!nearest && rel < 0) rel = 0;
        return rel;
    };

    const int32_t firstColumn = firstTile(ax, p.xMargin);
    const int32_t firstRow = firstTile(ay, p.yMargin);
    const int32_t xWant = abs(p.xMargin), yWant = abs(p.yMargin);
    yPhase = static_cast<float>(ay.start);
    for (int32_t row = firstRow, D = 0; D < dst.rows; ++row) {
        const float yRel = relative(yPhase, row, ay.tile);
        const int32_t E = std::min(served(ay, yPad, row, D, yRel), dst.rows);
        xPhase = static_cast<float>(ax.start);
        for (int32_t col = firstColumn, C = 0; C < dst.columns; ++col) {
            const float xRel = relative(xPhase, col, ax.tile);
            const int32_t F = std::min(served(ax, xPad, col, C, xRel), dst.columns);
            Source s;
            s.image = call.src;
            s.x = col * ax.tile;
            s.y = row * ay.tile;
            s.channel = o.channel;
            s.fault = call.fault;
            s.note = call.note;
            const int32_t availableWidth = ax.extent - s.x, availableHeight = ay.extent - s.y;
            if (nearest) {
                // The tile in place: its own pixels inside the image, no readable extents.
                s.readable = {s.x, s.y, std::min(ax.tile, availableWidth),
                              std::min(ay.tile, availableHeight)};
            } else {
                int32_t wantWidth =
                    static_cast<int32_t>(static_cast<double>(F - C) * p.xRatio + xRel + xWant);
                int32_t wantHeight =
                    static_cast<int32_t>(yRel + static_cast<double>(E - D) * p.yRatio + yWant);
                wantWidth = std::min(wantWidth, availableWidth);
                wantHeight = std::min(wantHeight, availableHeight);
                const int32_t columns = (wantWidth - 1) / ax.tile + 1;
                const int32_t rows = (wantHeight - 1) / ay.tile + 1;
                s.columns = std::min(ax.tile * columns, availableWidth);
                s.rows = std::min(ay.tile * rows, availableHeight);
                s.readable = {s.x, s.y, s.columns, s.rows};
            }
            Walk w;
            w.xRatio = p.xRatio;
            w.yRatio = p.yRatio;
            w.xPhase = xRel;
            w.yPhase = yRel;
            runKernel(p.kernel, s, dst.part(C, D, F - C, E - D), w);
            const float xLeft = static_cast<float>(w.xPhase), yLeft = static_cast<float>(w.yPhase);
            xPhase = static_cast<float>(static_cast<double>(xLeft) + static_cast<double>(col) * ax.tile);
            yPhase = static_cast<float>(static_cast<double>(row) * ay.tile + yLeft);
            C = F;
        }
        D = E;
    }
    xPhase = xPhase - static_cast<float>(o.x);
    yPhase = yPhase - static_cast<float>(o.y);
}

// The worker the source's layout takes: "Source without tileInfo: kroDecimateBlock. Tiled source
// and mode 0: kroDecimateTiledSource. Tiled source and mode 1, 2 or 3: kroDecimateTiledMargin."
void work(const Call& call, const Target& dst, float& xPhase, float& yPhase) {
    if (call.srcHeader->tileInfo)
        tiledSource(call, dst, xPhase, yPhase);
    else
        plainSource(call, dst, xPhase, yPhase);
}

// The walk over a tiled destination: tile columns X0 / TW to (X0 + W - 1) / TW and rows
// likewise, each tile taking its part of the block; "at the start of each tile row xPhase is set
// back to its start value; at the start of each tile yPhase is set to the value it had when the
// tile row began; after each tile row the yPhase that the last tile of the row left becomes the
// start value for the next row. Along a row each tile continues with the xPhase that the
// previous tile left."
void tiledDestination(const Call& call, const TileInfo& tiles) {
    const Target& b = call.block;
    const int32_t tw = tiles.width, th = tiles.height;
    const int32_t firstCol = b.x / tw, lastCol = (b.x + b.columns - 1) / tw;
    const int32_t firstRow = b.y / th, lastRow = (b.y + b.rows - 1) / th;
    float rowStartY = call.plan.yPhase;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        const int32_t y0 = std::max(b.y, row * th), y1 = std::min(b.y + b.rows, (row + 1) * th);
        float xPhase = call.plan.xPhase, yPhase = rowStartY;
        for (int32_t col = firstCol; col <= lastCol; ++col) {
            const int32_t x0 = std::max(b.x, col * tw), x1 = std::min(b.x + b.columns, (col + 1) * tw);
            yPhase = rowStartY;
            work(call, b.part(x0 - b.x, y0 - b.y, x1 - x0, y1 - y0), xPhase, yPhase);
        }
        rowStartY = yPhase;
    }
}

}  // namespace

Outcome decimateWithOutcome(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                            int32_t yDst, int32_t ySrc, int32_t interpolate) {
    Outcome out;
    out.status = checkArguments(src, dst, xDst, xSrc, yDst, ySrc, interpolate);
    // "Nothing is written to the destination when any check failed."
    if (out.status != 0) return out;
    Call call;
    call.plan = plan(src, xDst, xSrc, yDst, ySrc, interpolate);
    call.srcHeader = src;
    const Image source(src);
    Image target(dst);
    call.src = &source;
    call.srcOrigin = originOf(src);
    call.fault = &out.fault;
    call.note = &out.note;
    // The destination block: from the destination ROI origin, "kroScaledSize of the source's
    // kroRoiWidth, the destination's kroRoiWidth, xDst and xSrc" columns (rows likewise), the
    // channels "kroCommonChannels(srcImage, dstImage)" from the destination's channel index.
    const Origin d = originOf(dst);
    const Region srcRegion = clippedRegion(src), dstRegion = clippedRegion(dst);
    Target& b = call.block;
    b.image = &target;
    b.x = d.x;
    b.y = d.y;
    b.channel = d.channel;
    b.columns = scaledSize(srcRegion.width, dstRegion.width, xDst, xSrc);
    b.rows = scaledSize(srcRegion.height, dstRegion.height, yDst, ySrc);
    b.channels = std::min(channelCount(src), channelCount(dst));
    b.bitOffset = d.x % 8;
    b.fault = &out.fault;
    b.undecided = &out.undecided;
    // A source or destination region that starts at or past its image's edge leaves nothing
    // to write (its extent comes out 0 or negative), and no tile is visited.
    if (b.columns < 1 || b.rows < 1) return out;
    // A source tile that cannot be obtained ends the call with the internal status (which
    // destination tiles were written before that is not modelled here).
    if (!source.ok()) {
        out.status = KRO_STATUS_INTERNAL;
        return out;
    }
    if (dst->tileInfo) {
        tiledDestination(call, *dst->tileInfo);
    } else {
        float xPhase = call.plan.xPhase, yPhase = call.plan.yPhase;
        work(call, b, xPhase, yPhase);
    }
    target.store(dst);
    return out;
}

}  // namespace decim

int32_t decimate(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                 int32_t yDst, int32_t ySrc, int32_t interpolate) {
    if (interpolate == KRO_INTER_LANCZOS) {
        // The checks of any other method; then Lanczos, or nearest neighbour for 1-bit images.
        const int32_t status =
            decim::checkArguments(src, dst, xDst, xSrc, yDst, ySrc, KRO_INTER_NN);
        if (status != 0 || src->depth == KRO_DEPTH_1U)
            return decimate(src, dst, xDst, xSrc, yDst, ySrc, KRO_INTER_NN);
        return lanczos(src, dst, xDst, xSrc, yDst, ySrc, false);
    }
    return decim::decimateWithOutcome(src, dst, xDst, xSrc, yDst, ySrc, interpolate).status;
}

}  // namespace kro_ref
