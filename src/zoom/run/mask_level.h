// One link of a source mask chain carried over to a zoom's output: the zoom of one 1-bit mask
// with nearest neighbour into an image of a given size, planned as the mask step's kroResize
// plans it, and run over any band of rows and columns of that image.
#pragma once

#include <stdint.h>

#include "kro.h"
#include "zoom/kernels/kernels.h"

class ZoomMaskLevel {
public:
    ZoomMaskLevel() = default;
    ZoomMaskLevel(const ZoomMaskLevel&) = delete;
    ZoomMaskLevel& operator=(const ZoomMaskLevel&) = delete;
    ~ZoomMaskLevel();

    // Plans the zoom of `mask` into an outW x outH image for an output of that size made at
    // xScale, yScale source pixels per output pixel: the factors outW / mW and outH / mH over
    // the mask's region, the driver's steps, the region worker's clipping (a mask's own mask
    // narrower than its region narrows what is written) and nearest tables that keep inside
    // the mask image. False when memory runs out.
    bool plan(const ImageHeader* mask, int32_t outW, int32_t outH, double xScale, double yScale);

    // Whether the zoom writes anything (a mask whose only channel is an alpha channel, or
    // whose region starts outside the image, writes nothing).
    bool writes() const { return kernel_ != nullptr; }
    // The part of the image the zoom writes, from its pixel (0, 0), and the scales it zooms
    // at (those of the output the mask's own mask is carried over to).
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    double xScale() const { return xScale_; }
    double yScale() const { return yScale_; }

    // Writes the zoomed bits of rows [firstRow, firstRow + rows) and columns [x0, x1) of the
    // image, as far as the zoom reaches, to `out` (its bit 0 column x0, `step` bytes a row);
    // leaves the rest of `out` as it is.
    void run(uint8_t* out, int32_t step, int32_t firstRow, int32_t rows, int32_t x0,
             int32_t x1) const;

private:
    const ImageHeader* mask_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    double xScale_ = 1.0, yScale_ = 1.0;
    int32_t* rowOffsets_ = nullptr;
    int32_t* colOffsets_ = nullptr;
    const uint8_t* rowsStart_ = nullptr;
    ZoomKernelRun kernel_ = nullptr;
};
