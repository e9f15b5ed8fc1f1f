// Decimation: what other subsystems may call.
#pragma once

#include <stdint.h>

#include "kro.h"

// The work of kroDecimate after its checks; 1 on success, 0 after a reported tile failure.
int32_t kroDecimateDriver(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                          int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate);

// The argument checks of kroDecimate, in their order; false when the call ends.
bool kroDecimateChecks(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                       int32_t yDst, int32_t ySrc, int32_t interpolate);
