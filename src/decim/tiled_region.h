// Source regions of a tiled image for the decimation block workers: the source pixels one piece
// of a destination block needs, made addressable from the origin of one source tile, either by
// fetching that tile in place or, when the piece's window crosses tile borders, by assembling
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

// Makes the source readable from the origin of tile (tileColumn, tileRow) over wantWidth by
// wantHeight pixels (cut at the image's edges); returns 1 with the region filled, or 0 when a
// tile or the buffer could not be obtained (nothing is then held).
int32_t kroFetchSourceRegion(ImageHeader* srcImage, int32_t tileColumn, int32_t tileRow,
                             int32_t wantWidth, int32_t wantHeight, SourceRegion* region);
// Gives back the tile or frees the buffer the region holds, and clears it.
void kroReleaseSourceRegion(SourceRegion* region);
