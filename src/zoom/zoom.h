// Zoom and resize: the driver and region worker other subsystems may call.
#pragma once

#include <stdint.h>

#include "kro.h"

// Argument checks, position mapping and dispatch of kroZoom (also reached by kroResize).
void kroZoomDriver(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                   int32_t yDst, int32_t ySrc, int32_t interpolate);

// Resamples one region of a plain source into one region of a plain destination.
void kroZoomRegion(ImageHeader* srcImage, ImageHeader* dstImage, double xScale, double yScale,
                   int32_t interpolate, double xStart, double yStart, double xStep, double yStep,
                   int32_t fitToSource);

// The zoom driver over one destination window (kroResizeWindow's way in: no enlargement
// check), and its companion.
void kroZoomDriverWindowCall(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                             int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                             const KroWindow* window);
int32_t kroZoomDriverWindowSource(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                                  int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                                  const KroWindow* window, KroRect* source);
