// The pieces of the Lanczos method: the kernel and the taps of an axis, the plan of a call and
// the window runner.
#pragma once

#include <stdint.h>

#include "kro.h"

// The Lanczos-3 kernel sinc(x) sinc(x / 3), evaluated with IEEE double operations only (see
// docs/exactness.md): 1 at 0, 0 from |x| >= 3.
double kroLanczosKernel(double x);

// The taps of one axis: for each destination index the first source index (in image
// coordinates) and the tap count, and the weights from `offset[j]` on, in double (normalised to
// sum 1) and quantised at 2^16 (summing to exactly 2^16).
struct LanczosAxis {
    int32_t out = 0;
    int32_t* first = nullptr;
    int32_t* count = nullptr;
    int64_t* offset = nullptr;
    double* weight = nullptr;
    int32_t* fixed = nullptr;
    int32_t widest = 0;  // the largest tap count
};

// Builds the axis for `out` destination pixels of a region starting at source index `origin`
// of an image `extent` pixels long, at the factor dst/src. False when memory runs out or the
// fixed-point weights would leave the range the 8-bit sums are proven for.
bool kroLanczosAxisBuild(LanczosAxis* axis, int32_t out, int32_t origin, int32_t extent,
                         int32_t dst, int32_t src);
void kroLanczosAxisRelease(LanczosAxis* axis);

// The fixed-point scale of the 8-bit weights.
constexpr int32_t kLanczosFixedBits = 16;

struct LanczosPlan {
    int32_t depth;
    int32_t channels;            // channels processed
    int32_t srcFirst, dstFirst;  // first processed channel of each image
    int32_t dstX0, dstY0;        // the destination region's origin in its image
    int32_t outW, outH;
    LanczosAxis x, y;
    // The governing mask, aligned with the destination region (bits null: every pixel), and
    // the mask image made for it, released with the plan.
    const uint8_t* maskBits;
    int32_t maskStep, maskBit;
    ImageHeader* maskImage;
};

// What a plan is built from: the whole images, the factors, and whether the images' masks
// govern the writes (the zoom entries) or are not read (decimation).
struct LanczosRequest {
    ImageHeader* src;
    ImageHeader* dst;
    int32_t xDst, xSrc, yDst, ySrc;
    bool masks;
};

// A region of interest clipped to its image, with the channels processed.
struct LanczosRegion {
    int32_t x0, y0, width, height, first, count;
};

enum class LanczosBuild {
    ready,     // the plan is built (release it)
    empty,     // nothing to write
    channels,  // the channels of the two images do not pair up (zoom entries)
    reported,  // the mask step has reported
    noMemory,  // the tables could not be had
};
LanczosBuild kroLanczosPlanBuild(const LanczosRequest& request, LanczosPlan* plan);
void kroLanczosPlanRelease(LanczosPlan* plan);

// Pixels of an image as a window reads or writes them: the element of whole-image pixel (x, y),
// channel c, lies at data + (y - y0) * rowStep + (x - x0) * pixelStep + c * channelStep
// (elements of the depth).
struct LanczosPixels {
    unsigned char* data;
    int32_t x0, y0;
    int64_t rowStep, pixelStep, channelStep;
};

// The view of a plain header holding whole-image pixels from (x0, y0) on.
LanczosPixels kroLanczosPixels(const ImageHeader* image, int32_t x0, int32_t y0);

// The source rectangle (whole-source pixels, inclusive start, exclusive end) that the window
// [x0, x1) x [y0, y1) of the output reads.
KroRect kroLanczosSourceOf(const LanczosPlan& plan, int32_t x0, int32_t x1, int32_t y0,
                           int32_t y1);

// Computes the window [x0, x1) x [y0, y1) of the output (cut to it) from `src` into `dst`
// (channels counted from channel 0 of the images). False when its row buffers cannot be had.
bool kroLanczosRunWindow(const LanczosPlan& plan, const LanczosPixels& src,
                         const LanczosPixels& dst, int32_t x0, int32_t x1, int32_t y0,
                         int32_t y1);

// The same window cut into pieces for up to `threads` threads of the pool (one piece when it
// is too small to share), the same bytes as one run. False when a piece's row buffers could not
// be had.
bool kroLanczosRunPieces(const LanczosPlan& plan, const LanczosPixels& src,
                         const LanczosPixels& dst, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         int32_t threads);
