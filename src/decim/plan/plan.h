// The plan of one decimation call, made once from the headers and factors, and its one run
// entry: any destination window of the call (the whole block, a piece handed to the pool, the
// part of the block a destination tile holds, a window call's window) runs through it.
#pragma once

#include <stdint.h>

#include "decim/plan/block.h"
#include "kro.h"

struct DecimatePlan {
    ImageHeader* src;  // the whole source (a stand-in over a part for a window call)
    ImageHeader* dst;  // the whole destination, likewise
    int32_t mode;      // the interpolation carried out
    int32_t integralX, integralY, xMargin, yMargin;
    DecimateKernel kernel;
    DecimateWorker worker;
    float xRatio, yRatio;
    float xPhase, yPhase;   // the phases of the block's first column and row
    int32_t width, height;  // destination pixels; nothing to write when either is below 1
    int32_t channels;       // processed
    RoiOrigin from, to;     // the source's and the destination's ROI origins
    int32_t columns, rows;  // source pixels from the ROI origin to the image's far edges
    // The destination's own geometry: its steps, the bytes to its first processed channel, the
    // channel step (1-bit: the bit offset of the block's first pixel) and the channel limit.
    ImageSteps steps;
    int32_t channelBytes, channelArg, channelLimit;
    // Where the source pixels are read, when a window call was given a part of the source: the
    // header holding them and the whole image's pixel at their first one (null: the source).
    ImageHeader* srcPart = nullptr;
    int32_t srcX = 0, srcY = 0;
};

// The plan of kroDecimate(src, dst, ...) after its checks.
DecimatePlan kroDecimatePlanFor(ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                                int32_t yDst, int32_t ySrc, int32_t interpolate);

// Where a window's output goes: its first element and the destination's steps and channel
// limit there; the channel argument is the channel step, or for 1-bit the bit offset of the
// window's first pixel in its byte.
struct DecimateOut {
    unsigned char* start;
    int32_t channelArg, channelLimit, pixelStep, rowStep;
};
// The output of the window at (x0, y0) of the block in `held`, a plain header holding the
// destination's pixels from its pixel (heldX, heldY) on (the destination itself, at 0, 0, or a
// part of it).
DecimateOut kroDecimateOutAt(const DecimatePlan& plan, ImageHeader* held, int32_t heldX,
                             int32_t heldY, int32_t x0, int32_t y0);

// Where a window's walk starts: the phases of its first column and row and, when the source is
// read from a part, the source origin moved by (dx, dy) pixels so that the phases stay small.
struct DecimateStart {
    double xPhase, yPhase;
    int32_t dx, dy;
};

// The phase the kernels reach at sample `index` of a walk that starts at `phase`: each sample
// steps by the ratio, and a super-sampling box that would pass `extent` is moved back to end
// there; the same double precision steps the kernels take.
double kroDecimatePhaseAt(int32_t mode, double phase, float ratio, int32_t extent, int32_t index);

// The start of the window at (x0, y0) of the block, from the phases the whole block's walk
// reaches there, so that the window writes the bytes the whole block writes in it. With a
// source part the phases are made relative to the moved origin (see run.cpp); they are then
// exact only when they hold as floats.
DecimateStart kroDecimateStartAt(const DecimatePlan& plan, int32_t x0, int32_t y0);

// Runs the plan over `columns` x `rows` destination pixels written at `out`, from `start`,
// leaving in its phases the source position after the last column and row. Returns the
// worker's result: 1, or 0 when a source tile could not be obtained, or KRO_REGION_NO_MEMORY.
int32_t kroDecimateRun(const DecimatePlan& plan, const DecimateOut& out, int32_t columns,
                       int32_t rows, DecimateStart* start);

// Runs a plan of a plain source and destination whole on the calling thread, or piece by piece
// on the pool.
void kroDecimatePieces(const DecimatePlan& plan);
