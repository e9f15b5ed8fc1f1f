// The cell grid of a zoom over tiled images.
#include "zoom/zoom_tile_grid.h"

#include <math.h>

namespace {

constexpr double kNudge = 0.0000001;  // lifts a quotient a rounding error below a whole number

struct Region {
    int32_t x0, y0, width, height;
};

// An image's region clipped to the image; false when its offset lies outside.
bool clipToImage(const ImageHeader* image, Region* region) {
    const ImageRoi* roi = image->roi;
    region->x0 = roi ? roi->xOffset : 0;
    region->y0 = roi ? roi->yOffset : 0;
    if (region->x0 >= image->width || region->y0 >= image->height) return false;
    region->width = image->width - region->x0;
    region->height = image->height - region->y0;
    if (roi && roi->width < region->width) region->width = roi->width;
    if (roi && roi->height < region->height) region->height = roi->height;
    return true;
}

void lowerTo(int32_t* value, int32_t limit) {
    if (limit < *value) *value = limit;
}

// Destination pixels the source extent gives along one axis, cutting the region's extent.
int32_t scaledExtent(int32_t extent, int32_t source, double scale) {
    const int32_t scaled = static_cast<int32_t>(source / scale + kNudge);
    if (extent <= scaled) return extent;
    return scaled < 1 ? 1 : scaled;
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
    Region src, dst;
    if (!clipToImage(srcImage, &src) || !clipToImage(dstImage, &dst)) return false;
    if (const ImageHeader* mask = srcImage->maskRoi) {
        lowerTo(&src.width, mask->roi ? mask->roi->width : mask->width);
        lowerTo(&src.height, mask->roi ? mask->roi->height : mask->height);
    }
    if (const ImageHeader* mask = dstImage->maskRoi) {
        // The destination mask's bits must cover the region: its ROI, within the mask image.
        Region bits;
        if (!clipToImage(mask, &bits)) return false;
        lowerTo(&dst.width, bits.width);
        lowerTo(&dst.height, bits.height);
    }
    const int32_t w = scaledExtent(dst.width, src.width, xScale);
    const int32_t h = scaledExtent(dst.height, src.height, yScale);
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
