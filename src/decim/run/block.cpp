// The block worker for a plain source, and the addressing of a plain source it shares with the
// plan's run entry: the source from its ROI origin, with limits that reach to the right and
// bottom edges of the header holding the pixels.
#include "decim/plan/block.h"

SourceBlock kroSourceBlock(const ImageHeader* image, const ImageHeader* held, int32_t heldX,
                           int32_t heldY, int32_t dx, int32_t dy) {
    const RoiOrigin origin = kroRoiOrigin(image);
    const ImageSteps steps = kroImageSteps(held);
    const int32_t depth = image->depth;
    const int32_t x = origin.xOffset + dx - heldX, y = origin.yOffset + dy - heldY;
    SourceBlock b;
    b.start = held->imageData + kroElementOffset(steps, depth, origin.channel, x, y);
    b.channelArg = depth == KRO_DEPTH_1U ? x % 8 : steps.channelStep;
    b.pixelStep = steps.pixelStep;
    b.widthLimit = (held->width - x) * steps.pixelStep;
    b.rowStep = steps.rowStep;
    b.heightLimit = (held->height - y) * steps.rowStep;
    return b;
}

// The margins are the tiled workers'.
int32_t kroDecimateBlock(KRO_DECIMATE_WORKER_PARAMS) {
    (void)xMargin;
    (void)yMargin;
    const RoiOrigin origin = kroRoiOrigin(srcImage);
    // A region that starts past the image has nothing to read (and its limits would not fit).
    if (origin.xOffset >= srcImage->width || origin.yOffset >= srcImage->height) return 1;
    const SourceBlock s = kroSourceBlock(srcImage, srcImage, 0, 0, 0, 0);
    kernel(s.start, dst, dstChannelStep, dstChannelLimit, dstPixelStep, dstWidthLimit, dstRowStep,
           dstHeightLimit, s.channelArg, s.pixelStep, s.widthLimit, s.rowStep, s.heightLimit,
           xRatio, yRatio, xPhase, yPhase);
    return 1;
}
