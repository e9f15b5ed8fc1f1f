// Obtaining and giving back a run of tiles along one tile row.
#include "tile/tile.h"

int32_t kroGetTileRun(ImageHeader* image, unsigned char** tiles, int32_t count,
                      int32_t firstColumn, int32_t tileRow, int32_t direction) {
    TileInfo* info = image->tileInfo;
    int32_t failed = 0;
    // A missing tile marks the run as failed, but the rest of the run is still requested.
    for (int32_t n = 0; n < count; ++n) {
        info->callBack(image, firstColumn + n * direction, tileRow, KRO_TILE_READ);
        tiles[n] = info->tileData;
        if (!tiles[n]) failed = 1;
    }
    return failed;
}

void kroReleaseTileRun(ImageHeader* image, unsigned char** tiles, int32_t count,
                       int32_t firstColumn, int32_t tileRow, int32_t direction) {
    TileInfo* info = image->tileInfo;
    for (int32_t n = count - 1; n >= 0; --n) {
        // A tile the callback could not provide was never obtained, so it is not given back.
        if (!tiles[n]) continue;
        info->tileData = tiles[n];
        info->callBack(image, firstColumn + n * direction, tileRow, KRO_TILE_RELEASE);
    }
}
