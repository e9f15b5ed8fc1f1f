// Image AND and mask intersection.
#pragma once

#include <stdint.h>

#include "kro.h"

// Bitwise AND of two images into a third under the images' masks; the destination may be
// either source. Outcome through the thread's status.
void kroAnd(ImageHeader* srcImageA, ImageHeader* srcImageB, ImageHeader* dstImage);

// Address of a channel's first element inside the region of interest, with the region's size
// and the bit position (0-7) of its first pixel.
unsigned char* kroRoiStart(const ImageHeader* image, int32_t* width, int32_t* height,
                           int32_t channel, int32_t* bitOffset);

// One AND kernel: sources A and B, destination, governing mask (or null), the three channel
// indexes, the processed channel count, the all-channels flag and the alpha flag (both 0 or -1).
// A kernel ANDs the common region of the images; it never checks or reports.
typedef void (*AndKernel)(const ImageHeader* srcA, const ImageHeader* srcB, ImageHeader* dst,
                          const ImageHeader* mask, int32_t channelA, int32_t channelB,
                          int32_t channelDst, int32_t nCh, int32_t allChannels, int32_t alpha);

extern const AndKernel kroAnd1u;
extern const AndKernel kroAnd1uMask;
extern const AndKernel kroAnd8u;
extern const AndKernel kroAnd8uMask;
extern const AndKernel kroAnd16u;
extern const AndKernel kroAnd16uMask;
extern const AndKernel kroAnd32s;
extern const AndKernel kroAnd32sMask;

// True when the three images may be ANDed as whole buffers of 32-bit words (padding included).
bool kroAndWholeTest(const ImageHeader* imageA, const ImageHeader* imageB,
                     const ImageHeader* imageC, int32_t alphaFlag);
// destination word i = word i of A AND word i of B, for every whole word of imageSize.
void kroAndWholeWords(const ImageHeader* srcA, const ImageHeader* srcB, ImageHeader* dst);

// ANDs `height` rows of `width` 1-bit pixels that start at bit offsets bitA, bitB, bitD
// (counted from the most significant bit) of the first bytes; other destination bits are kept.
void kroAndBitRows(const unsigned char* rowA, const unsigned char* rowB, unsigned char* rowD,
                   int32_t bitA, int32_t bitB, int32_t bitD, int32_t width, int32_t height,
                   int32_t stepA, int32_t stepB, int32_t stepD);

// Who owns the governing mask that kroAndMasks hands back.
enum {
    KRO_MASKAND_BORROWED = 0,   // none, or one image's own mask
    KRO_MASKAND_OWNED = 1,      // a new image; release with KRO_FREE_HEADER | KRO_FREE_DATA
    KRO_MASKAND_NO_MEMORY = 2,  // the new image could not be made
    KRO_MASKAND_EMPTY = 3,      // the masks' common region is empty
};

// Intersects up to three masks (any may be null) into the one that governs an AND.
ImageHeader* kroAndMasks(ImageHeader* maskA, ImageHeader* maskB, ImageHeader* maskDst,
                         int32_t* outcome);

// Runs `kernel` over every piece of the common region that lies inside one tile of each tiled
// image. Returns false after reporting a tile that could not be obtained.
bool kroAndTiles(ImageHeader* srcImageA, ImageHeader* srcImageB, ImageHeader* dstImage,
                 ImageHeader* mask, AndKernel kernel, int32_t channelA, int32_t channelB,
                 int32_t channelDst, int32_t nCh, int32_t allChannels, int32_t alpha);
