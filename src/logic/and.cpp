// kroAnd: checks, channel rules, governing mask and kernel choice of the image AND.
#include <initializer_list>

#include "frame/frame.h"
#include "image/image.h"
#include "logic/logic.h"

namespace {
const char* const kFunc = "kroAnd";
const char* const kModule = "kroand";

// A coi of 0 selects no channel, so an image with such a roi is treated like one without a roi.
bool hasCoi(const ImageHeader* image) { return image->roi && image->roi->coi != 0; }

// Channels the AND works on: the channel of interest alone, or all but an alpha channel.
int32_t processedChannels(const ImageHeader* image) {
    // The channel of interest wins over alpha: a 4-channel image with both counts as 1, not 3.
    if (hasCoi(image)) return 1;
    return image->nChannels - (image->alphaChannel != 0 ? 1 : 0);
}

// coi counts from 1 and the kernels' channel index from 0, so coi 3 gives index 2.
int32_t channelIndex(const ImageHeader* image) { return hasCoi(image) ? image->roi->coi - 1 : 0; }

// Kernels by element width (1, 8, 16, 32 bits) and by whether a mask governs.
AndKernel kernelFor(int32_t depth, bool masked) {
    switch (kroDepthBits(depth)) {
        case 1:
            return masked ? kroAnd1uMask : kroAnd1u;
        case 8:
            return masked ? kroAnd8uMask : kroAnd8u;
        case 16:
            return masked ? kroAnd16uMask : kroAnd16u;
        // Any width other than 1, 8 or 16 lands here; kroAnd turns 32F away before it chooses a
        // kernel.
        default:
            return masked ? kroAnd32sMask : kroAnd32s;
    }
}

// Returns from the calling function, so whatever that function owns must be released before the
// macro is used.
#define KRO_AND_FAIL(status, text)                                  \
    do {                                                            \
        kroReportError((status), kFunc, (text), kModule, __LINE__); \
        return;                                                     \
    } while (0)
}  // namespace

void kroAnd(ImageHeader* srcImageA, ImageHeader* srcImageB, ImageHeader* dstImage) {
    // Headers are checked before their fields are compared, and the first bad one in the order A,
    // B, destination is reported.
    for (const ImageHeader* image : {srcImageA, srcImageB, dstImage})
        if (int32_t status = kroValidateHeader(image))
            KRO_AND_FAIL(status, kroHeaderFaultContext(status, "Incorrect Image"));
    if (srcImageA->depth != dstImage->depth)
        KRO_AND_FAIL(KRO_STATUS_BAD_ARG, "(srcImageA->depth != dstImage->depth)");
    if (dstImage->depth != srcImageB->depth)
        KRO_AND_FAIL(KRO_STATUS_BAD_ARG, "(srcImageB->depth != dstImage->depth)");
    // A 1-bit image has one channel, so pixel and plane order lay it out alike.
    if (dstImage->depth != KRO_DEPTH_1U) {
        if (srcImageA->dataOrder != dstImage->dataOrder)
            KRO_AND_FAIL(KRO_STATUS_BAD_ARG, "(srcImageA->dataOrder != dstImage->dataOrder)");
        if (dstImage->dataOrder != srcImageB->dataOrder)
            KRO_AND_FAIL(KRO_STATUS_BAD_ARG, "(srcImageB->dataOrder != dstImage->dataOrder)");
    }
    // Counts are compared after channel selection, so a 3-channel image with a coi can pair with a
    // 1-channel image.
    const int32_t nChSrcA = processedChannels(srcImageA);
    const int32_t nChSrcB = processedChannels(srcImageB);
    const int32_t nChDst = processedChannels(dstImage);
    if (nChSrcA != nChDst) KRO_AND_FAIL(KRO_STATUS_BAD_ARG, "(nChSrcA != nChDst)");
    if (nChSrcB != nChDst) KRO_AND_FAIL(KRO_STATUS_BAD_ARG, "(nChSrcB != nChDst)");

    int32_t outcome = KRO_MASKAND_BORROWED;
    ImageHeader* mask =
        kroAndMasks(srcImageA->maskRoi, srcImageB->maskRoi, dstImage->maskRoi, &outcome);
    // An empty mask ends the call without an error and before the 32F test, so the destination
    // pixels stay as they were.
    if (outcome == KRO_MASKAND_EMPTY) return;
    if (outcome == KRO_MASKAND_NO_MEMORY) KRO_AND_FAIL(KRO_STATUS_NO_MEMORY, "Out of memory");
    // Only an owned mask may be freed here, and each exit below has to do it; a borrowed one is
    // left alone.
    const bool owned = outcome == KRO_MASKAND_OWNED;
    if (dstImage->depth == KRO_DEPTH_32F) {
        if (owned) kroDeallocate(mask, KRO_FREE_HEADER | KRO_FREE_DATA);
        KRO_AND_FAIL(KRO_STATUS_BAD_ARG, "This function does not support depth 32F");
    }

    const bool anyCoi = hasCoi(srcImageA) || hasCoi(srcImageB) || hasCoi(dstImage);
    // One coi among the three images is enough to clear this flag for the whole call.
    const int32_t allChannels = anyCoi ? 0 : -1;
    const bool anyAlpha =
        srcImageA->alphaChannel != 0 || srcImageB->alphaChannel != 0 || dstImage->alphaChannel != 0;
    const int32_t alpha = anyAlpha ? -1 : 0;
    const AndKernel kernel = kernelFor(dstImage->depth, mask != nullptr);
    const int32_t channelA = channelIndex(srcImageA);
    const int32_t channelB = channelIndex(srcImageB);
    const int32_t channelDst = channelIndex(dstImage);

    // A single tiled image sends the call through the tile walk, which gets the same kernel and
    // channel arguments.
    if (!srcImageA->tileInfo && !srcImageB->tileInfo && !dstImage->tileInfo)
        kernel(srcImageA, srcImageB, dstImage, mask, channelA, channelB, channelDst, nChSrcA,
               allChannels, alpha);
    else
        kroAndTiles(srcImageA, srcImageB, dstImage, mask, kernel, channelA, channelB, channelDst,
                    nChSrcA, allChannels, alpha);
    // The mask is released last because the kernel or tile walk reads it until it returns.
    if (owned) kroDeallocate(mask, KRO_FREE_HEADER | KRO_FREE_DATA);
}
