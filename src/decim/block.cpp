// The block worker for a plain source: addresses the source from its ROI origin and hands the
// block to the kernel with limits that reach to the image's right and bottom edges.
#include "block.h"

int32_t kroDecimateBlock(DecimateKernel kernel, int32_t, int32_t, ImageHeader* srcImage,
                         unsigned char* dst, int32_t dstChannelStep, int32_t dstChannelLimit,
                         int32_t dstPixelStep, int32_t dstWidthLimit, int32_t dstRowStep,
                         int32_t dstHeightLimit, float xRatio, float yRatio, double* xPhase,
                         double* yPhase) {
    RoiOrigin origin = kroRoiOrigin(srcImage);
    // A region that starts past the image has nothing to read (and its limits would not fit).
    if (origin.xOffset >= srcImage->width || origin.yOffset >= srcImage->height) return 1;
    ImageSteps steps = kroImageSteps(srcImage);
    int32_t depth = srcImage->depth;
    int32_t widthLimit = (srcImage->width - origin.xOffset) * steps.pixelStep;
    int32_t heightLimit = (srcImage->height - origin.yOffset) * steps.rowStep;
    const unsigned char* src = srcImage->imageData +
                               kroElementsToBytes(origin.channel * steps.channelStep, depth) +
                               kroElementsToBytes(origin.yOffset * steps.rowStep, depth) +
                               kroElementsToBytes(origin.xOffset * steps.pixelStep, depth);
    int32_t srcChannelStep = depth == KRO_DEPTH_1U ? origin.xOffset % 8 : steps.channelStep;
    kernel(src, dst, dstChannelStep, dstChannelLimit, dstPixelStep, dstWidthLimit, dstRowStep,
           dstHeightLimit, srcChannelStep, steps.pixelStep, widthLimit, steps.rowStep,
           heightLimit, xRatio, yRatio, xPhase, yPhase);
    return 1;
}
