// Releasing header parts, filling tile info and setting border words.
#include "../frame/frame.h"
#include "image.h"

extern "C" KRO_API void kroDeallocate(ImageHeader* image, int32_t flags) {
    if (!image) return;
    if ((flags & KRO_FREE_ROI) && image->roi) {
        kroFree(image->roi);
        image->roi = nullptr;
    }
    if ((flags & KRO_FREE_MASK) && image->maskRoi) {
        kroDeallocate(image->maskRoi, KRO_FREE_HEADER | KRO_FREE_DATA | KRO_FREE_ROI | KRO_FREE_TILE);
        image->maskRoi = nullptr;
    }
    if ((flags & KRO_FREE_TILE) && image->tileInfo) {
        kroFree(image->tileInfo);
        image->tileInfo = nullptr;
    }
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
    tileInfo->callBack = callBack;
    tileInfo->tileId = tileId;
    tileInfo->tileData = nullptr;
    tileInfo->width = width;
    tileInfo->height = height;
}

namespace {
int32_t clampTo(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}
}  // namespace

void kroSetBorders(ImageHeader* image, int32_t mode, int32_t sides, int32_t constant) {
    switch (image->depth) {
        case KRO_DEPTH_1U: constant = clampTo(constant, 0, 1); break;
        case KRO_DEPTH_8U: constant = clampTo(constant, 0, 255); break;
        case KRO_DEPTH_8S: constant = clampTo(constant, -128, 127); break;
        case KRO_DEPTH_16U: constant = clampTo(constant, 0, 65535); break;
        case KRO_DEPTH_16S: constant = clampTo(constant, -32768, 32767); break;
        default: break;
    }
    for (int i = 0; i < 4; ++i) {
        if (sides & (1 << i)) {
            image->borderMode[i] = mode;
            image->borderConst[i] = constant;
        }
    }
}
