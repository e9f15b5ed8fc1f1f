// The governing mask of a zoom into a tiled destination, one band of destination rows at a time.
#pragma once

#include <stdint.h>

#include "kro.h"
#include "zoom/run/mask.h"
#include "zoom/run/mask_level.h"

class ZoomMaskBands {
public:
    ZoomMaskBands() = default;
    ZoomMaskBands(const ZoomMaskBands&) = delete;
    ZoomMaskBands& operator=(const ZoomMaskBands&) = delete;
    ~ZoomMaskBands();

    // Whether the governing mask of these masks can be built in bands (a source mask is needed;
    // masks that carry masks of their own are built whole).
    static bool suits(const ImageHeader* srcMask, const ImageHeader* dstMask);

    // Prepares the bands of the mask that governs an output of outW x outH pixels; bands hold
    // at most maxRows rows of the columns [x0, x1) (all columns when x1 is 0). False when memory
    // runs out.
    bool start(const ImageHeader* srcMask, const ImageHeader* dstMask, int32_t outW,
               int32_t outH, double xScale, double yScale, int32_t maxRows, int32_t x0 = 0,
               int32_t x1 = 0);

    // Builds rows firstRow .. firstRow + rows - 1 of the mask and returns them (the mask triple
    // of row firstRow, column x0); valid until the next band.
    ZoomMask band(int32_t firstRow, int32_t rows);

private:
    ZoomMaskLevel source_;  // the source mask's zoom
    const ImageHeader* destination_ = nullptr;
    int32_t outW_ = 0, step_ = 0;
    int32_t x0_ = 0, x1_ = 0;  // the band's columns
    uint8_t* band_ = nullptr;
};
