// Header geometry shared by the decimation driver and its block workers: element sizes,
// channel counts, clipped ROI extents, steps and origins.
#include "image/image.h"
#include "decim/plan/block.h"

// Turns image headers into the numbers the decimation plan works with, counted in elements, or in
// bits for 1-bit images. The row step starts as a byte stride, is converted to elements and feeds
// the pixel and channel steps, which the offset calculation turns back into bytes. Extents are
// clipped to the image while origins are passed on as given. Nothing is cached, so each call reads
// the header afresh.
int32_t kroElementsToBytes(int32_t n, int32_t depth) {
    switch (depth) {
        case KRO_DEPTH_1U: return n >> 3;
        case KRO_DEPTH_8U: return n;
        case KRO_DEPTH_16U: return 2 * n;
        case KRO_DEPTH_32F: return 4 * n;
        default: return 0;
    }
}

// A nonzero coi narrows the work to that one channel.
int32_t kroChannelCount(const ImageHeader* image) {
    return image->roi && image->roi->coi != 0 ? 1 : image->nChannels;
}

int32_t kroCommonChannels(const ImageHeader* a, const ImageHeader* b) {
    int32_t na = kroChannelCount(a), nb = kroChannelCount(b);
    return na < nb ? na : nb;
}

namespace {
// An ROI extent clipped at the image's far edge (it may come out 0 or negative when the ROI
// starts at or past that edge).
int32_t clippedExtent(int32_t imageExtent, int32_t roiOffset, int32_t roiExtent) {
    // The sum is taken in 64 bits so that a huge extent cannot wrap. With image 100, offset 90 and
    // extent 20, 110 passes the edge and 10 remains.
    if (static_cast<int64_t>(roiExtent) + roiOffset >= imageExtent) return imageExtent - roiOffset;
    return roiExtent;
}
}  // namespace

int32_t kroRoiWidth(const ImageHeader* image) {
    if (!image->roi) return image->width;
    return clippedExtent(image->width, image->roi->xOffset, image->roi->width);
}

int32_t kroRoiHeight(const ImageHeader* image) {
    if (!image->roi) return image->height;
    return clippedExtent(image->height, image->roi->yOffset, image->roi->height);
}

int32_t kroScaledSize(int32_t srcExtent, int32_t dstExtent, int32_t dstFactor,
                      int32_t srcFactor) {
    // Multiplying before dividing keeps the fraction until the final truncation: 101 pixels at 2/3
    // give 202 / 3 = 67. srcFactor must not be zero.
    int64_t scaled = static_cast<int64_t>(dstFactor) * srcExtent / srcFactor;
    return scaled < dstExtent ? static_cast<int32_t>(scaled) : dstExtent;
}

int32_t kroBytesToElements(int32_t bytes, int32_t depth) {
    switch (depth) {
        case KRO_DEPTH_1U: return bytes * 8;
        case KRO_DEPTH_8U: return bytes;
        case KRO_DEPTH_16U: return bytes >> 1;
        case KRO_DEPTH_32F: return bytes >> 2;
        default: return 0;
    }
}

int32_t kroRowStepElements(const ImageHeader* image) {
    int32_t bytes = image->widthStep;
    if (image->tileInfo) {
        bool plane = image->dataOrder == KRO_DATA_ORDER_PLANE;
        // A tile's rows are as long as the tile, so widthStep does not apply; in plane order a row
        // holds one channel.
        bytes = kroRowStep(image->tileInfo->width, plane ? 1 : image->nChannels,
                           kroDepthBits(image->depth), image->align);
    }
    return kroBytesToElements(bytes, image->depth);
}

ImageSteps kroImageSteps(const ImageHeader* image) {
    ImageSteps steps;
    steps.rowStep = kroRowStepElements(image);
    if (image->dataOrder == KRO_DATA_ORDER_PIXEL) {
        steps.channelStep = 1;
        steps.pixelStep = image->nChannels;
    } else {
        steps.pixelStep = 1;
        // Planes follow one another, each a full image or tile height of rows.
        steps.channelStep =
            steps.rowStep * (image->tileInfo ? image->tileInfo->height : image->height);
    }
    return steps;
}

RoiOrigin kroRoiOrigin(const ImageHeader* image) {
    RoiOrigin origin = {0, 0, 0};
    if (image->roi) {
        // coi counts from 1, and 0 selects no single channel, so both 0 and 1 start at channel 0.
        origin.channel = image->roi->coi > 0 ? image->roi->coi - 1 : 0;
        origin.yOffset = image->roi->yOffset;
        origin.xOffset = image->roi->xOffset;
    }
    return origin;
}

int64_t kroElementOffset(const ImageSteps& steps, int32_t depth, int32_t channel, int32_t x,
                         int32_t y) {
    // For 1-bit data each term is rounded down to a byte by itself: x = 13 with pixel step 1 gives
    // byte 1, and the remaining 5 bits are dropped here.
    auto bytes = [depth](int64_t n) { return depth == KRO_DEPTH_1U ? n >> 3 : n * (depth / 8); };
    return bytes(static_cast<int64_t>(channel) * steps.channelStep) +
           bytes(static_cast<int64_t>(y) * steps.rowStep) +
           bytes(static_cast<int64_t>(x) * steps.pixelStep);
}
