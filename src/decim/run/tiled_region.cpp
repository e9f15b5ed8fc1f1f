// Source regions of a tiled image: one tile fetched in place when the wanted rectangle lies in
// it, otherwise the whole tiles the rectangle spans, assembled by the region reader.
#include "decim/run/tiled_region.h"

#include "tile/tile.h"
#include "decim/plan/block.h"

namespace {
int32_t smaller(int32_t a, int32_t b) { return a < b ? a : b; }
int64_t smaller64(int64_t a, int64_t b) { return a < b ? a : b; }

// The rectangle of `width` x `rows` pixels at (x, y) read into a buffer that the region holds,
// with `readableWidth` columns and `readableRows` rows readable from its origin.
int32_t readRows(ImageHeader* srcImage, int32_t x, int32_t y, int32_t width, int32_t rows,
                 int32_t readableWidth, int32_t readableRows, SourceRegion* region) {
    // The caller must already have set the region's channel and pixel steps and nulled its data
    // and image: on failure this returns without touching them, so the region still counts as
    // holding nothing.
    int32_t rowBytes = 0;
    bool noMemory = false;
    unsigned char* buffer = kroReadRegion(srcImage, x, y, width, rows, &rowBytes, &noMemory);
    if (!buffer) return noMemory ? KRO_REGION_NO_MEMORY : 0;
    region->data = buffer;
    region->rowStep = kroBytesToElements(rowBytes, srcImage->depth);
    // Planes lie one after another in the buffer, so their distance follows from the rows read
    // here and not from the source's own step. With interleaved channels the caller's channel step
    // stays valid.
    if (srcImage->dataOrder == KRO_DATA_ORDER_PLANE) region->channelStep = rows * region->rowStep;
    region->tileX = region->tileY = -1;
    region->widthLimit = region->pixelStep * readableWidth;
    region->heightLimit = region->rowStep * readableRows;
    return 1;
}
}  // namespace

// Cuts the wanted size at the image's edges first, so no tile past the image is counted. With
// tiles 100 wide, an image 250 wide and tileColumn 1, a wanted width of 180 is cut to 150, which
// spans (150 - 1) / 100 + 1 = 2 tiles, with min(200, 150) = 150 columns readable.
SourceExtent kroSourceExtent(const ImageHeader* srcImage, int32_t tileColumn, int32_t tileRow,
                             int32_t wantWidth, int32_t wantHeight) {
    const TileInfo* tiles = srcImage->tileInfo;
    const int32_t tw = tiles->width, th = tiles->height;
    const int32_t availableWidth = srcImage->width - tileColumn * tw;
    const int32_t availableHeight = srcImage->height - tileRow * th;
    wantWidth = smaller(wantWidth, availableWidth);
    wantHeight = smaller(wantHeight, availableHeight);
    SourceExtent e;
    e.columns = (wantWidth - 1) / tw + 1;
    e.rows = (wantHeight - 1) / th + 1;
    e.width = static_cast<int32_t>(smaller64(static_cast<int64_t>(tw) * e.columns, availableWidth));
    e.height = static_cast<int32_t>(smaller64(static_cast<int64_t>(th) * e.rows, availableHeight));
    const bool plane = srcImage->dataOrder == KRO_DATA_ORDER_PLANE;
    // Computed in 64 bits, so a caller can compare a size too large for 32 bits with its
    // threshold. Each row counts whole tiles, even past the image's edge, and is rounded up to
    // full bytes; separate planes multiply the total instead of the row.
    const int64_t bits = static_cast<int64_t>(tw) * e.columns * (plane ? 1 : srcImage->nChannels) *
                         (srcImage->depth & 0x7FFFFFFF);
    e.bytes = (bits + 7) / 8 * th * e.rows * (plane ? srcImage->nChannels : 1);
    return e;
}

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
    const SourceExtent e = kroSourceExtent(srcImage, tileColumn, tileRow, wantWidth, wantHeight);

    if (e.columns <= 1 && e.rows <= 1) {
        tiles->callBack(srcImage, tileColumn, tileRow, KRO_TILE_READ);
        if (!tiles->tileData) return 0;
        // Set only once the tile's data is known to be there: a non-null image is what makes the
        // release call the tile callback instead of freeing a buffer.
        region->image = srcImage;
        region->data = tiles->tileData;
        region->tileX = tileColumn;
        region->tileY = tileRow;
        region->widthLimit = steps.pixelStep * e.width;
        region->heightLimit = steps.rowStep * e.height;
        return 1;
    }
    // Whole tiles are read, but the limits take the extent cut at the image's edges, so the
    // padding of edge tiles is not counted as readable.
    return readRows(srcImage, tileColumn * tw, tileRow * th, tw * e.columns, th * e.rows, e.width,
                    e.height, region);
}

int32_t kroFetchSourceRows(ImageHeader* srcImage, int32_t tileColumn, int32_t tileRow,
                           int32_t wantWidth, int32_t wantHeight, int32_t first, int32_t count,
                           SourceRegion* region) {
    ImageSteps steps = kroImageSteps(srcImage);
    region->channelStep = steps.channelStep;
    region->pixelStep = steps.pixelStep;
    region->data = nullptr;
    region->image = nullptr;
    const TileInfo* tiles = srcImage->tileInfo;
    const SourceExtent e = kroSourceExtent(srcImage, tileColumn, tileRow, wantWidth, wantHeight);
    // With 130 readable rows, first 128 and count 5, only 2 rows are read. `first` must lie below
    // the readable height, or no row is left.
    count = smaller(count, e.height - first);
    // The height limit counts all the region's rows from `first`, not just those held, so a
    // kernel's far-edge decisions stay those of the full region.
    return readRows(srcImage, tileColumn * tiles->width, tileRow * tiles->height + first,
                    tiles->width * e.columns, count, e.width, e.height - first, region);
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
    // Clearing both pointers makes a second release do nothing.
    region->data = nullptr;
    region->image = nullptr;
}
