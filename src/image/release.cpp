// Releasing header parts, filling tile info and setting border words.
#include "frame/frame.h"
#include "pool/pool.h"
#include "image/image.h"

// Frees the parts of a header that the flags select, fills tile records and sets border words.
// Each freed part's pointer is cleared, so a later call on a surviving header skips it, and the
// header itself goes last because the earlier steps still read it.
extern "C" KRO_API void kroDeallocate(ImageHeader* image, int32_t flags) {
    if (!image) return;
    if ((flags & KRO_FREE_ROI) && image->roi) {
        kroFree(image->roi);
        image->roi = nullptr;
    }
    if ((flags & KRO_FREE_MASK) && image->maskRoi) {
        // The flags passed on leave out KRO_FREE_MASK, so a mask carried by this mask is not
        // released.
        kroDeallocate(image->maskRoi,
                      KRO_FREE_HEADER | KRO_FREE_DATA | KRO_FREE_ROI | KRO_FREE_TILE);
        image->maskRoi = nullptr;
    }
    if ((flags & KRO_FREE_TILE) && image->tileInfo) {
        // Needs the record's address, so it comes before the free.
        kroForgetTileParallel(image->tileInfo);
        kroFree(image->tileInfo);
        image->tileInfo = nullptr;
    }
    // Tests the heap address, not imageData: pixel data set without an imageDataOrigin stays
    // untouched.
    if ((flags & KRO_FREE_DATA) && image->imageDataOrigin) {
        kroHeapFree(image->imageDataOrigin);
        image->imageData = nullptr;
        image->imageDataOrigin = nullptr;
    }
    if (flags & KRO_FREE_HEADER) kroFree(image);
}

extern "C" KRO_API void kroSetTileInfo(TileInfo* tileInfo, TileCallback callBack, int32_t tileId,
                                       int32_t width, int32_t height) {
    if (!tileInfo) return;
    kroForgetTileParallel(tileInfo);
    tileInfo->callBack = callBack;
    tileInfo->tileId = tileId;
    tileInfo->tileData = nullptr;
    tileInfo->width = width;
    tileInfo->height = height;
}

namespace {
// The range of border constants of each integer depth narrower than 32 bits; other depths keep
// the constant as given.
struct ConstantRange {
    int32_t depth, low, high;
};
const ConstantRange kConstantRanges[] = {
    {KRO_DEPTH_1U, 0, 1},      {KRO_DEPTH_8U, 0, 255},         {KRO_DEPTH_8S, -128, 127},
    {KRO_DEPTH_16U, 0, 65535}, {KRO_DEPTH_16S, -32768, 32767},
};
}  // namespace

void kroSetBorders(ImageHeader* image, int32_t mode, int32_t sides, int32_t constant) {
    for (const ConstantRange& r : kConstantRanges) {
        // At most one row matches; 300 at 8U becomes 255, and -5 at 1U becomes 0.
        if (image->depth != r.depth) continue;
        if (constant < r.low) constant = r.low;
        if (constant > r.high) constant = r.high;
    }
    for (int i = 0; i < 4; ++i) {
        // Bit i selects side i, so sides = 5 sets entries 0 and 2 and leaves 1 and 3 as they were.
        if (sides & (1 << i)) {
            image->borderMode[i] = mode;
            image->borderConst[i] = constant;
        }
    }
}
