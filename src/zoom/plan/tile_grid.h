// The cell grid of a zoom over tiled images: the destination region cut into cells of one size
// (the destination's tiles, or 64 x 64 blocks), aligned to the destination image's pixel (0, 0).
#pragma once

#include <stdint.h>

#include "kro.h"

// One axis of the grid (columns, or rows).
struct ZoomCellAxis {
    int32_t extent;  // destination pixels of the region along the axis (w, h)
    int32_t inner;   // offset of the region inside its first cell (ox, oy)
    int32_t cell;    // cell size (tw, th)
    int32_t first;   // index of the first cell (fx, fy)
    int32_t count;   // number of cells (nx, ny)

    // Region pixels covered by cell i of the axis (0 <= i < count).
    int32_t size(int32_t i) const;
    // Region pixels before cell i: the first cell's size, then one cell per further cell.
    int32_t before(int32_t i) const;
};

struct ZoomTileGrid {
    ZoomCellAxis x, y;
};

// Cuts the destination region into cells of tileWidth x tileHeight. The region is clipped as the
// region worker clips it for a plain zoom: both regions to their images, the source region to
// the source mask's size, the destination region to the destination mask's part of its image,
// and the result to the scaled source extent. False when no destination pixel is left.
bool kroZoomTileGrid(const ImageHeader* srcImage, const ImageHeader* dstImage, double xScale,
                     double yScale, int32_t tileWidth, int32_t tileHeight, ZoomTileGrid* grid);

// The source rectangle of a cell along one axis, for a tiled source: `origin` and `size` of the
// rectangle to read, `margin` the offset of the cell's source region inside it and `length` that
// region's size.
struct ZoomSourceSpan {
    int32_t origin, size, margin, length;
};

// The rectangle for `cells` destination pixels whose mapping starts at source pixel `start`:
// the pixels the positions fall on and, for linear and cubic, the neighbours their kernels read.
// It never reaches past the image's far edge, so the last image column (row) plays the part it
// plays in a plain zoom.
ZoomSourceSpan kroZoomSourceSpan(int32_t start, int32_t cells, double scale, int32_t imageSize,
                                 int32_t interpolate);
