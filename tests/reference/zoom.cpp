// The reference zoom: argument checks, the mapping from destination to source positions, the
// regions and their clipping, the governing mask, and the cells of a zoom over tiled images,
// each destination value computed on its own from the source samples it reads.
#include <stddef.h>

#include <vector>

#include "reference/image_model.h"
#include "reference/reference.h"
#include "reference/zoom_arithmetic.h"
#include "reference/zoom_driver.h"
#include "reference/lanczos_rules.h"

namespace kro_ref {

namespace {

// A region with the channels it processes.
struct Area {
    int32_t x0, y0, width, height;
    Channels channels;
};

// "With a ROI: x0 = xOffset, y0 = yOffset; if x0 >= width or y0 >= height, return without doing
// anything; W = the smaller of the ROI width and width - x0, H likewise."
bool areaOf(const ImageHeader* image, Area* area) {
    const Region r = clippedRegion(image);
    if (r.x >= image->width || r.y >= image->height) return false;
    *area = {r.x, r.y, r.width, r.height, processedChannels(image)};
    return true;
}

// "outW = trunc(W / xScale + 0.0000001); if outW < Wd it is raised to at least 1, otherwise it
// becomes Wd."
int32_t scaledExtent(int32_t source, double scale, int32_t destination) {
    const double scaled = source / scale + kZoomNudge;
    if (scaled >= destination) return destination;
    const int32_t whole = static_cast<int32_t>(scaled);
    return whole < 1 ? 1 : whole;
}

// "mW = trunc(xScale x outW + 0.0000001); if mW < 1, mW = trunc(outW / xScale + 0.0000001)
// instead." Extents past the 32-bit range are cut to its largest value.
int32_t maskSourceExtent(double scale, int32_t out) {
    double extent = scale * out + kZoomNudge;
    if (extent < 1.0) extent = out / scale + kZoomNudge;
    return extent >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(extent);
}

// A plain 1-bit image of the reference's own, all bits 0.
struct BitImage {
    std::vector<unsigned char> data;
    ImageHeader header{};
    BitImage(int32_t width, int32_t height, int32_t dataOrder, int32_t origin) {
        header.headerSize = sizeof(ImageHeader);
        header.nChannels = 1;
        header.depth = KRO_DEPTH_1U;
        header.dataOrder = dataOrder;
        header.origin = origin;
        header.align = 4;
        header.width = width;
        header.height = height;
        header.widthStep = static_cast<int32_t>(rowBytes(dataOrder, KRO_DEPTH_1U, 4, 1, width));
        header.imageSize = header.widthStep * height;
        data.assign(static_cast<size_t>(header.imageSize), 0);
        header.imageData = data.data();
    }
};

}  // namespace

// "If the source image has a mask S: make M (1 channel, 1U, the origin of the source's mask,
// alignment 4, outW x outH); call kroResize(S, M, outW, mW, outH, mH, KRO_INTER_NN); if the
// destination has a mask D, kroAnd(M, D, M). The governing mask is M when the source has a
// mask, else D when the destination has one, else there is none." A failure of the zoom of the
// mask or of the AND ends the region without writing, with its status.
//
// The library gives M the data order of the source's mask (the zoom of S into M compares the
// two orders) and makes it with every bit 0, so that output pixels the zoom of S does not reach
// are not written.
int32_t governingMask(const ImageHeader* src, const ImageHeader* dst, int32_t outW,
                      int32_t outH, double xScale, double yScale, Governing* g) {
    const ImageHeader* s = src->maskRoi;
    ImageHeader* d = dst->maskRoi;
    if (s) {
        BitImage m(outW, outH, s->dataOrder, s->origin);
        int32_t status = resize(s, &m.header, outW, maskSourceExtent(xScale, outW), outH,
                                maskSourceExtent(yScale, outH), KRO_INTER_NN);
        if (status < 0) return status;
        if (d) {
            status = andImages(&m.header, d, &m.header);
            if (status < 0) return status;
        }
        g->present = true;
        g->bits = Mask(&m.header);
    } else if (d) {
        // "mask = D's imageData + widthStep x (D's ROI yOffset); maskBit = D's ROI xOffset."
        g->present = true;
        g->bits = Mask(d);
    }
    return 0;
}

namespace {

// The cells of a zoom over tiled images along one axis: "first cell fx = x0d / tw, count
// nx = (x0d + w - 1) / tw - fx + 1, offset inside the first cell ox = x0d - fx x tw; widths: first
// tw - ox (w when nx is 1), last (ox + w - 1) mod tw + 1, others tw."
struct CellAxis {
    int32_t extent, inner, cell, first, count;
    CellAxis(int32_t offset, int32_t w, int32_t size)
        : extent(w),
          inner(offset - offset / size * size),
          cell(size),
          first(offset / size),
          count((offset + w - 1) / size - offset / size + 1) {}
    int32_t size(int32_t i) const {
        if (count == 1) return extent;
        if (i == 0) return cell - inner;
        if (i == count - 1) return (inner + extent - 1) % cell + 1;
        return cell;
    }
    // Region pixels before cell i.
    int32_t before(int32_t i) const { return i == 0 ? 0 : cell - inner + (i - 1) * cell; }
};

// A sample of the source; every read of the rules lies inside the image, the border words only
// stand in should one not.
double sampleValue(const Image& in, int32_t x, int32_t y, int32_t c) {
    const uint32_t b = in.borderBits(x, y, c);
    return in.depth() == KRO_DEPTH_32F ? static_cast<double>(bitsFloat(b)) : static_cast<double>(b);
}

// What a zoom writes: the regions, the output size, the governing mask, the mapping.
struct ZoomPlan {
    const ImageHeader* src;
    Area s, d;
    int32_t outW, outH;
    int32_t linearLastX, linearLastY;
    double xStep, yStep;
    int32_t method;
    Governing mask;
};

// One cell: destination pixels (c .. c + cw - 1, r .. r + ch - 1) of the region, whose mapping
// starts at source position (px, py). "The integer source offset of the cell is
// ix = trunc(px + 0.0000001) and the fraction px - ix is the start"; the positions of the cell
// then advance by the step from that start. A plain zoom is the one cell at (0, 0) that starts
// at the source region's first pixel.
void zoomCell(const ZoomPlan& z, const Image& in, Image* out, int32_t c, int32_t r, int32_t cw,
              int32_t ch) {
    const double px = z.s.x0 + c * z.xStep, py = z.s.y0 + r * z.yStep;
    const int32_t ix = static_cast<int32_t>(px + kZoomNudge);
    const int32_t iy = static_cast<int32_t>(py + kZoomNudge);
    const ZoomAxisRule xa{cw, px - ix, z.xStep, ix, z.src->width, z.linearLastX};
    const ZoomAxisRule ya{ch, py - iy, z.yStep, iy, z.src->height, z.linearLastY};
    const std::vector<ZoomTap> xs = z.method == KRO_INTER_NN       ? nearestTaps(xa)
                                    : z.method == KRO_INTER_LINEAR ? linearTaps(xa)
                                                                   : cubicTaps(xa);
    const std::vector<ZoomTap> ys = z.method == KRO_INTER_NN       ? nearestTaps(ya)
                                    : z.method == KRO_INTER_LINEAR ? linearTaps(ya)
                                                                   : cubicTaps(ya);
    const int32_t depth = in.depth();
    for (int32_t l = 0; l < ch; ++l) {
        for (int32_t k = 0; k < cw; ++k) {
            // "A destination pixel of the region is written only where its mask bit is 1."
            if (z.mask.present && !z.mask.bits.at(c + k, r + l)) continue;
            const ZoomTap& xt = xs[k];
            const ZoomTap& yt = ys[l];
            for (int32_t q = 0; q < z.s.channels.count; ++q) {
                const int32_t sc = z.s.channels.first + q, dc = z.d.channels.first + q;
                const int32_t x = z.d.x0 + c + k, y = z.d.y0 + r + l;
                if (z.method == KRO_INTER_NN) {
                    // "8U and 16U values are copied as they are, 32F values as 32-bit patterns,
                    // 1-bit pixels bit by bit."
                    out->setBits(x, y, dc, in.borderBits(xt.index, yt.index, sc));
                    continue;
                }
                double v;
                if (z.method == KRO_INTER_LINEAR) {
                    // "Each destination value is interpolated along x inside two neighbouring
                    // source rows, and the two row results are then interpolated along y."
                    // The upper row is the row of the tap and the lower the one below it,
                    // except while the rows are still at the first tap: the row cache starts
                    // from "a row pass of the source row at offset 0" (the region's first row)
                    // and "swaps U and L" at the first destination row, so a first tap one row
                    // above the region's start (the last readable row read from the row before
                    // it with weight 1) blends the region's first row as its upper row.
                    const int32_t upper = yt.index == ys[0].index ? iy : yt.index;
                    const int32_t rowOf[2] = {upper, yt.index + 1};
                    float rows[2];
                    for (int32_t n = 0; n < 2; ++n)
                        rows[n] = linearRowValue(sampleValue(in, xt.index, rowOf[n], sc),
                                                 sampleValue(in, xt.index + 1, rowOf[n], sc),
                                                 xt.weight);
                    v = linearBlend(rows[0], rows[1], yt.weight);
                    if (depth != KRO_DEPTH_32F) {
                        const uint32_t bitsMask = depth == KRO_DEPTH_8U ? 0xFFu : 0xFFFFu;
                        out->setBits(x, y, dc, truncatedResult(v) & bitsMask);
                        continue;
                    }
                } else {
                    // "First every needed source row is interpolated along x (each value from
                    // four neighbouring samples of that row), then four such rows are combined
                    // along y", the row values rounded to single precision.
                    float rows[4];
                    for (int32_t n = 0; n < 4; ++n) {
                        const int32_t sy = yt.index - 1 + n;
                        rows[n] = static_cast<float>(cubicValue(
                            sampleValue(in, xt.index - 1, sy, sc), sampleValue(in, xt.index, sy, sc),
                            sampleValue(in, xt.index + 1, sy, sc),
                            sampleValue(in, xt.index + 2, sy, sc), xt.weight));
                    }
                    v = cubicValue(rows[0], rows[1], rows[2], rows[3], yt.weight);
                    if (depth != KRO_DEPTH_32F) {
                        out->setBits(x, y, dc,
                                     clampedResult(v, depth == KRO_DEPTH_8U ? 255.0 : 65535.0));
                        continue;
                    }
                }
                // "32F: the value is stored rounded to single precision."
                out->setFloat(x, y, dc, static_cast<float>(v));
            }
        }
    }
}

// The region work of the driver for both images plain or either tiled.
int32_t zoomImages(const ImageHeader* src, ImageHeader* dst, double xScale, double yScale,
                   int32_t method, double xStep, double yStep) {
    ZoomPlan z{src, {}, {}, 0, 0, 0, 0, xStep, yStep, method, {}};
    if (!areaOf(src, &z.s)) return 0;
    // "The last source column and row that may be read reach to the image edge"; "if the source
    // has a mask of mW x mH (its ROI's size, or the mask image's): if mH < H, yLast is lowered by
    // H - mH and H becomes mH", likewise across. Only linear interpolation reads the lowered
    // limit as such (cubic "compares with the image's own height and width", and the library
    // keeps nearest inside the image only).
    z.linearLastX = src->width - 1;
    z.linearLastY = src->height - 1;
    if (const ImageHeader* m = src->maskRoi) {
        const int32_t mW = m->roi ? m->roi->width : m->width;
        const int32_t mH = m->roi ? m->roi->height : m->height;
        if (mH < z.s.height) {
            z.linearLastY -= z.s.height - mH;
            z.s.height = mH;
        }
        if (mW < z.s.width) {
            z.linearLastX -= z.s.width - mW;
            z.s.width = mW;
        }
    }
    if (!areaOf(dst, &z.d)) return 0;
    // "If the destination has a mask, Wd and Hd are lowered to the mask's ROI size where that is
    // smaller." The library lowers them to the mask's ROI clipped to the mask image, since the
    // mask's bits must cover the output.
    if (dst->maskRoi) {
        const Region m = clippedRegion(dst->maskRoi);
        if (m.width < z.d.width) z.d.width = m.width;
        if (m.height < z.d.height) z.d.height = m.height;
    }
    z.outW = scaledExtent(z.s.width, xScale, z.d.width);
    z.outH = scaledExtent(z.s.height, yScale, z.d.height);
    if (z.outW < 1 || z.outH < 1) return 0;

    const int32_t status = governingMask(src, dst, z.outW, z.outH, xScale, yScale, &z.mask);
    if (status < 0) return status;
    // "When the first processed channel is 0 in both images, the two processed channel counts
    // must be equal; otherwise both counts must be 1", else -2.
    const Channels& sc = z.s.channels;
    const Channels& dc = z.d.channels;
    if (!((sc.first == 0 && dc.first == 0) ? sc.count == dc.count
                                           : sc.count == 1 && dc.count == 1))
        return KRO_STATUS_ERROR;

    const Image in(src);
    if (!in.ok()) return KRO_STATUS_ERROR;  // a source tile that could not be read
    Image out(dst);
    if (!src->tileInfo && !dst->tileInfo) {
        zoomCell(z, in, &out, 0, 0, z.outW, z.outH);
    } else {
        // "The cells are the destination's own tiles when the destination is tiled; when only
        // the source is tiled they are blocks of 64 x 64 pixels aligned to the destination
        // image's pixel (0, 0)." Masks are settled once for the whole call, over the whole
        // region, as the plain zoom settles them (the library's rule for masks over tiles);
        // each cell continues the one mapping from its own start position.
        const int32_t tw = dst->tileInfo ? dst->tileInfo->width : 64;
        const int32_t th = dst->tileInfo ? dst->tileInfo->height : 64;
        const CellAxis cx(z.d.x0, z.outW, tw), cy(z.d.y0, z.outH, th);
        for (int32_t j = 0; j < cy.count; ++j)
            for (int32_t i = 0; i < cx.count; ++i)
                zoomCell(z, in, &out, cx.before(i), cy.before(j), cx.size(i), cy.size(j));
    }
    // "A destination tile whose tileData is null after KRO_TILE_WRITE: -2."
    return out.store(dst) ? 0 : KRO_STATUS_ERROR;
}

}  // namespace

int32_t zoomDriver(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                   int32_t yDst, int32_t ySrc, int32_t interpolate) {
    // "kroValidateHeader(srcImage); on a fault, report the stored status"; then the destination.
    int32_t status = checkHeader(src);
    if (status != 0) return status;
    status = checkHeader(dst);
    if (status != 0) return status;
    // Checks 3 to 8 all run and each reports -5; the call ends after them.
    const int32_t depth = src->depth;
    if ((interpolate != KRO_INTER_NN && interpolate != KRO_INTER_LINEAR &&
         interpolate != KRO_INTER_CUBIC && interpolate != KRO_INTER_LANCZOS) ||
        src->depth != dst->depth ||
        (depth != KRO_DEPTH_1U && depth != KRO_DEPTH_8U && depth != KRO_DEPTH_16U &&
         depth != KRO_DEPTH_32F) ||
        src->dataOrder != dst->dataOrder || xDst < 1 || xSrc < 1 || yDst < 1 || ySrc < 1)
        return KRO_STATUS_BAD_ARG;

    // "xScale = xSrc / xDst; W the source region's width as the source ROI gives it (not
    // clipped); Wd = xDst x (W / xSrc); xStep exactly 1.0 when xScale is exactly 1.0; otherwise
    // 0.0 when Wd <= 1.0; otherwise (W - 1) / (Wd - 1)." Rows likewise.
    const double xScale = static_cast<double>(xSrc) / xDst;
    const double yScale = static_cast<double>(ySrc) / yDst;
    const int32_t W = src->roi ? src->roi->width : src->width;
    const int32_t H = src->roi ? src->roi->height : src->height;
    const double Wd = xDst * (static_cast<double>(W) / xSrc);
    const double Hd = yDst * (static_cast<double>(H) / ySrc);
    const double xStep = xScale == 1.0 ? 1.0 : Wd <= 1.0 ? 0.0 : (W - 1) / (Wd - 1);
    const double yStep = yScale == 1.0 ? 1.0 : Hd <= 1.0 ? 0.0 : (H - 1) / (Hd - 1);

    // "If srcImage and dstImage are the same header, report -5."
    if (src == dst) return KRO_STATUS_BAD_ARG;
    // "For a 1-bit source, nearest neighbour; otherwise, when the source image's width or
    // height is below 2, nearest neighbour; otherwise, when it is below 4 and the requested
    // method is cubic, linear. The image's own size decides, not the ROI's."
    int32_t method = interpolate;
    if (depth == KRO_DEPTH_1U || src->width < 2 || src->height < 2)
        method = KRO_INTER_NN;
    else if ((src->width < 4 || src->height < 4) && method == KRO_INTER_CUBIC)
        method = KRO_INTER_LINEAR;
    // "If the source has an alpha channel and only one channel, return without a report; the
    // same for the destination."
    if (src->alphaChannel != 0 && src->nChannels == 1) return 0;
    if (dst->alphaChannel != 0 && dst->nChannels == 1) return 0;
    // Lanczos (1-bit images by nearest neighbour).
    if (interpolate == KRO_INTER_LANCZOS && depth != KRO_DEPTH_1U)
        return lanczos(src, dst, xDst, xSrc, yDst, ySrc, true);
    return zoomImages(src, dst, xScale, yScale, method, xStep, yStep);
}

int32_t zoom(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc, int32_t yDst,
             int32_t ySrc, int32_t interpolate) {
    // "If xDst < xSrc or yDst < ySrc, report -5. Equal sizes pass."
    if (xDst < xSrc || yDst < ySrc) return KRO_STATUS_BAD_ARG;
    return zoomDriver(src, dst, xDst, xSrc, yDst, ySrc, interpolate);
}

}  // namespace kro_ref
