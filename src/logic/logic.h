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
