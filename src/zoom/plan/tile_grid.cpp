// The cell grid of a zoom over tiled images.
#include "zoom/plan/tile_grid.h"

#include "zoom/plan/mapping.h"

#include <math.h>

namespace {


void lowerTo(int32_t* value, int32_t limit) {
    if (limit < *value) *value = limit;
}

ZoomCellAxis makeAxis(int32_t offset, int32_t extent, int32_t cell) {
    ZoomCellAxis axis;
    axis.extent = extent;
    axis.cell = cell;
    axis.first = offset / cell;
    axis.count = (offset + extent - 1) / cell - axis.first + 1;
    axis.inner = offset - axis.first * cell;
    return axis;
}

}  // namespace

int32_t ZoomCellAxis::size(int32_t i) const {
    if (count == 1) return extent;
    if (i == 0) return cell - inner;
    if (i == count - 1) return (inner + extent - 1) % cell + 1;
    return cell;
}

int32_t ZoomCellAxis::before(int32_t i) const { return i == 0 ? 0 : cell - inner + (i - 1) * cell; }

bool kroZoomTileGrid(const ImageHeader* srcImage, const ImageHeader* dstImage, double xScale,
                     double yScale, int32_t tileWidth, int32_t tileHeight, ZoomTileGrid* grid) {
    ZoomRegion src, dst;
    if (!kroZoomClipRegion(srcImage, &src) || !kroZoomClipRegion(dstImage, &dst)) return false;
    if (const ImageHeader* mask = srcImage->maskRoi) {
        lowerTo(&src.width, mask->roi ? mask->roi->width : mask->width);
        lowerTo(&src.height, mask->roi ? mask->roi->height : mask->height);
    }
    if (const ImageHeader* mask = dstImage->maskRoi) {
        // The destination mask's bits must cover the region: its ROI, within the mask image.
        ZoomRegion bits;
        if (!kroZoomClipRegion(mask, &bits)) return false;
        lowerTo(&dst.width, bits.width);
        lowerTo(&dst.height, bits.height);
    }
    const int32_t w = kroZoomScaledExtent(src.width, xScale, dst.width);
    const int32_t h = kroZoomScaledExtent(src.height, yScale, dst.height);
    if (w < 1 || h < 1) return false;
    grid->x = makeAxis(dst.x0, w, tileWidth);
    grid->y = makeAxis(dst.y0, h, tileHeight);
    return true;
}

ZoomSourceSpan kroZoomSourceSpan(int32_t start, int32_t cells, double scale, int32_t imageSize,
                                 int32_t interpolate) {
    // Cut to the image in double: a strong reduction's rectangle can pass the 32-bit range.
    const double wanted = (scale > 1.0 ? ceil(cells * scale) : cells) + 1.0;
    int32_t n = wanted > imageSize - start ? imageSize - start : static_cast<int32_t>(wanted);
    if (n < 1) n = 1;
    const int32_t length = n;
    int32_t margin = 0;
    if (interpolate != KRO_INTER_NN) {
        if (start + n < imageSize) ++n;
        if (interpolate == KRO_INTER_CUBIC && start + n < imageSize) ++n;
        // Cubic reads one pixel before the position and two after: a rectangle cut to one or
        // two pixels by the image's edge gets the rest of its four on the near side.
        if (start >= 1) margin = interpolate == KRO_INTER_LINEAR ? 1 : n == 1 ? 3 : n == 2 ? 2 : 1;
    }
    return {start - margin, n + margin, margin, length};
}
