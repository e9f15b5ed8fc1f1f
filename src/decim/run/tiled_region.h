// Source regions of a tiled image for the decimation block workers: the source pixels one piece
// of a destination block needs, made addressable from the origin of one source tile, either by
// fetching that tile in place or, when the piece's source rectangle crosses tile borders, by assembling
// the whole tiles it spans into a plain buffer.
#pragma once

#include <stdint.h>

#include "kro.h"

struct SourceRegion {
    ImageHeader* image;    // the source when the region is one tile fetched in place, else null
    int32_t tileX, tileY;  // the indices of that tile; -1 for an assembled buffer
    unsigned char* data;   // the tile's data or the buffer; null when nothing is held
    // Element steps, and the readable extents from the region's origin as the kernels take
    // them: pixel step times readable columns, row step times readable rows.
    int32_t channelStep, pixelStep, rowStep;
    int32_t widthLimit, heightLimit;
};

// What a fetch of the wanted size holds: the tiles it spans and the columns and rows readable
// from the origin of tile (tileColumn, tileRow).
struct SourceExtent {
    int32_t columns, rows;  // tiles across and down
    int32_t width, height;  // readable pixels (whole tiles cut at the image's edges)
    int64_t bytes;          // of an assembled buffer of those tiles, row alignment aside
};
SourceExtent kroSourceExtent(const ImageHeader* srcImage, int32_t tileColumn, int32_t tileRow,
                             int32_t wantWidth, int32_t wantHeight);

// What a fetch returns when a buffer could not be allocated (0: a tile could not be had).
constexpr int32_t KRO_REGION_NO_MEMORY = -1;

// Makes the source readable from the origin of tile (tileColumn, tileRow) over wantWidth by
// wantHeight pixels (cut at the image's edges); returns 1 with the region filled, or 0 when a
// tile or KRO_REGION_NO_MEMORY when the buffer could not be obtained (nothing is then held).
int32_t kroFetchSourceRegion(ImageHeader* srcImage, int32_t tileColumn, int32_t tileRow,
                             int32_t wantWidth, int32_t wantHeight, SourceRegion* region);
// Rows first .. first + count - 1 (from the tile row's origin, cut to the readable rows) of the
// region a fetch of the wanted size makes, in a buffer of their own: `data` points at row
// `first`, the readable width is the region's and the readable height counts the region's rows
// from `first` on, of which only those rows are held. Returns as kroFetchSourceRegion.
int32_t kroFetchSourceRows(ImageHeader* srcImage, int32_t tileColumn, int32_t tileRow,
                           int32_t wantWidth, int32_t wantHeight, int32_t first, int32_t count,
                           SourceRegion* region);
// Gives back the tile or frees the buffer the region holds, and clears it.
void kroReleaseSourceRegion(SourceRegion* region);
