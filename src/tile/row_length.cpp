// Row lengths of plain rows and of a tiled image's tile data.
#include "image/image.h"
#include "tile/tile.h"

int32_t kroRowLength(int32_t dataOrder, int32_t depth, int32_t align, int32_t nChannels,
                     int32_t width) {
    int32_t valuesPerPixel = dataOrder == KRO_DATA_ORDER_PIXEL ? nChannels : 1;
    return kroRowStep(width, valuesPerPixel, kroDepthBits(depth), align);
}

int32_t kroTileRowLength(const ImageHeader* image) {
    if (!image || kroValidateHeader(image) != 0 || !image->tileInfo) return 0;
    return kroRowLength(image->dataOrder, image->depth, image->align, image->nChannels,
                        image->tileInfo->width);
}
