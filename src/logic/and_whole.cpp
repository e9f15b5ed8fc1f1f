// The whole-buffer AND: when three images have the same layout and no region restricts them,
// their buffers are ANDed 32 bits at a time, row padding included.
#include <string.h>

#include "logic/logic.h"

namespace {
// A ROI lets the whole buffer through only when it covers the image and the image has one
// channel: any ROI with coi 0 sends the images to the region pass.
bool roiCoversAll(const ImageHeader* image) {
    const ImageRoi* roi = image->roi;
    if (!roi) return true;
    return roi->xOffset == 0 && roi->yOffset == 0 && roi->width >= image->width &&
           roi->height >= image->height && roi->coi != 0 && image->nChannels - 1 == 0;
}

bool sameLayout(const ImageHeader* x, const ImageHeader* y) {
    return x->width == y->width && x->height == y->height && x->imageSize == y->imageSize &&
           x->align == y->align;
}
}  // namespace

bool kroAndWholeTest(const ImageHeader* imageA, const ImageHeader* imageB,
                     const ImageHeader* imageC, int32_t alphaFlag) {
    return alphaFlag == 0 && sameLayout(imageA, imageB) && sameLayout(imageA, imageC) &&
           roiCoversAll(imageA) && roiCoversAll(imageB) && roiCoversAll(imageC);
}

void kroAndWholeWords(const ImageHeader* srcA, const ImageHeader* srcB, ImageHeader* dst) {
    const unsigned char* a = srcA->imageData;
    const unsigned char* b = srcB->imageData;
    unsigned char* d = dst->imageData;
    const int32_t words = dst->imageSize / 4;
    for (int32_t i = 0; i < words; ++i) {
        uint32_t wa, wb;
        memcpy(&wa, a + 4 * i, 4);
        memcpy(&wb, b + 4 * i, 4);
        const uint32_t wd = wa & wb;
        memcpy(d + 4 * i, &wd, 4);
    }
}
