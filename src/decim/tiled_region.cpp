// Source regions of a tiled image: one tile fetched in place when the wanted rectangle lies in
// it, otherwise the whole tiles the rectangle spans, assembled by the region reader.
#include "tiled_region.h"

#include "../tile/tile.h"
#include "block.h"

namespace {
// A row stride in bytes as elements of the depth (bits for 1-bit images).
int32_t bytesToElements(int32_t bytes, int32_t depth) {
    switch (depth) {
        case KRO_DEPTH_1U:
            return bytes * 8;
        case KRO_DEPTH_16U:
            return bytes >> 1;
        case KRO_DEPTH_32F:
            return bytes >> 2;
        default:
            return bytes;
    }
}

int32_t smaller(int32_t a, int32_t b) { return a < b ? a : b; }
}  // namespace

int32_t kroFetchSourceRegion(ImageHeader* srcImage, int32_t tileColumn, int32_t tileRow,
                             int32_t wantWidth, int32_t wantHeight, SourceRegion* region) {
    ImageSteps steps = kroImageSteps(srcImage);
    region->channelStep = steps.channelStep;
    region->pixelStep = steps.pixelStep;
    region->rowStep = steps.rowStep;
    region->data = nullptr;
    region->image = nullptr;
    TileInfo* tiles = srcImage->tileInfo;
    const int32_t tw = tiles->width, th = tiles->height;
    const int32_t x = tileColumn * tw, y = tileRow * th;
    const int32_t availableWidth = srcImage->width - x, availableHeight = srcImage->height - y;
    wantWidth = smaller(wantWidth, availableWidth);
    wantHeight = smaller(wantHeight, availableHeight);
    const int32_t columns = (wantWidth - 1) / tw + 1, rows = (wantHeight - 1) / th + 1;

    if (columns <= 1 && rows <= 1) {
        tiles->callBack(srcImage, tileColumn, tileRow, KRO_TILE_READ);
        if (!tiles->tileData) return 0;
        region->image = srcImage;
        region->data = tiles->tileData;
        region->tileX = tileColumn;
        region->tileY = tileRow;
        region->widthLimit = steps.pixelStep * smaller(tw, availableWidth);
        region->heightLimit = steps.rowStep * smaller(th, availableHeight);
        return 1;
    }

    int32_t rowBytes = 0;
    unsigned char* buffer = kroReadRegion(srcImage, x, y, tw * columns, th * rows, &rowBytes);
    if (!buffer) return 0;
    region->data = buffer;
    region->rowStep = bytesToElements(rowBytes, srcImage->depth);
    if (srcImage->dataOrder == KRO_DATA_ORDER_PLANE)
        region->channelStep = rows * region->rowStep * th;
    region->tileX = region->tileY = -1;
    region->widthLimit = steps.pixelStep * smaller(tw * columns, availableWidth);
    region->heightLimit = region->rowStep * smaller(th * rows, availableHeight);
    return 1;
}

void kroReleaseSourceRegion(SourceRegion* region) {
    if (region->image) {
        TileInfo* tiles = region->image->tileInfo;
        // The give-back sees the address handed out for this tile.
        tiles->tileData = region->data;
        tiles->callBack(region->image, region->tileX, region->tileY, KRO_TILE_RELEASE);
    } else if (region->data) {
        kroFreeRegion(region->data);
    }
    region->data = nullptr;
    region->image = nullptr;
}
