// Lanczos resampling (a = 3): what the zoom, decimation and resize entries call. A call builds
// one plan (per destination column and row the source taps and their weights, the clipped
// regions, the channels, the output size and the governing mask) and runs windows of it: the
// whole call, the window calls, the pool's windows and the tiles of tiled images all compute
// their pixels with the same window runner (lanczos/plan.h), so they give the same bytes.
#pragma once

#include <stdint.h>

#include "kro.h"

// Both are called after the entry's own header and argument checks.

// One destination window of a window call: the window of the destination region, the headers
// holding the pixels with the whole-image pixel at their pixel (0, 0), and for the companion
// where the source rectangle goes (then nothing is computed). `found` is the companion's result.
struct LanczosWindow {
    int32_t x0, y0, x1, y1;
    ImageHeader* srcData;
    int32_t srcX, srcY;
    ImageHeader* dstData;
    int32_t dstX, dstY;
    KroRect* measure;
    int32_t found;
};

// The zoom driver's (and so kroResize's) Lanczos call, masks honoured as the zoom honours them;
// errors under "kroZoom". srcImage and dstImage describe the whole images; `window` null for a
// whole call. 1-bit images never come here (the zoom takes them by nearest neighbour).
void kroLanczosZoom(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                    int32_t yDst, int32_t ySrc, LanczosWindow* window);

// kroDecimate's Lanczos call (masks not read, as decimation reads none); errors under
// "kroDecimate". 1-bit images never come here (decimation takes them by nearest neighbour).
void kroLanczosDecimate(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                        int32_t xSrc, int32_t yDst, int32_t ySrc, LanczosWindow* window);
