// Where an image's region of interest starts, and how large it is once clipped to the image.
#include "image/image.h"
#include "logic/logic.h"

unsigned char* kroRoiStart(const ImageHeader* image, int32_t* width, int32_t* height,
                           int32_t channel, int32_t* bitOffset) {
    const ImageRoi* roi = image->roi;
    if (!roi) {
        *width = image->width;
        *height = image->height;
        *bitOffset = 0;
        return image->imageData;
    }
    const int32_t x = roi->xOffset;
    const int32_t y = roi->yOffset;
    int32_t h = image->height - y < roi->height ? image->height - y : roi->height;
    int32_t w = image->width - x < roi->width ? image->width - x : roi->width;
    *height = h < 0 ? 0 : h;
    *width = w < 0 ? 0 : w;
    *bitOffset = x & 7;
    // 64-bit products: a ROI far outside the image must not overflow the address arithmetic.
    const int64_t bits = kroDepthBits(image->depth);
    const int64_t step = image->widthStep;
    int64_t offset = static_cast<int64_t>(y) * step;
    if (image->dataOrder == KRO_DATA_ORDER_PIXEL)
        offset += ((channel + static_cast<int64_t>(x) * image->nChannels) * bits) / 8;
    else
        offset += channel * step * image->height + (static_cast<int64_t>(x) * bits) / 8;
    return image->imageData + offset;
}
