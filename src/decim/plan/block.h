// Decimation internals: the calling contracts between the plan, block workers and kernels, the
// header geometry they share, and the choices the plan is made of.
#pragma once

#include <stdint.h>

#include "kro.h"

// The seventeen arguments of a decimation kernel. Steps and limits count elements (bits for
// 1-bit images, where the channel steps carry the bit offset of the first pixel instead).
#define KRO_DECIMATE_KERNEL_PARAMS                                                            \
    const unsigned char *src, unsigned char *dst, int32_t dstChannelStep,                      \
        int32_t dstChannelLimit, int32_t dstPixelStep, int32_t dstWidthLimit,                  \
        int32_t dstRowStep, int32_t dstHeightLimit, int32_t srcChannelStep,                    \
        int32_t srcPixelStep, int32_t srcWidthLimit, int32_t srcRowStep,                       \
        int32_t srcHeightLimit, float xRatio, float yRatio, double *xPhase, double *yPhase

// Reduces one source block into one destination block; returns 1. Starts from the phases as
// given, in double precision (a block may start at any sample of a whole block's walk), and
// leaves in them the source position after its last column and row rounded to single
// precision, or leaves them as found when it writes nothing.
typedef int32_t (*DecimateKernel)(KRO_DECIMATE_KERNEL_PARAMS);

// Makes the source block of one destination block addressable and runs the kernel on it;
// returns 1, or 0 when a source tile could not be obtained, or KRO_REGION_NO_MEMORY
// (tiled_region.h) when a source region could not be allocated.
#define KRO_DECIMATE_WORKER_PARAMS                                                            \
    DecimateKernel kernel, int32_t xMargin, int32_t yMargin, ImageHeader *srcImage,            \
        unsigned char *dst, int32_t dstChannelStep, int32_t dstChannelLimit,                   \
        int32_t dstPixelStep, int32_t dstWidthLimit, int32_t dstRowStep,                       \
        int32_t dstHeightLimit, float xRatio, float yRatio, double *xPhase, double *yPhase
#define KRO_DECIMATE_WORKER_ARGS                                                              \
    kernel, xMargin, yMargin, srcImage, dst, dstChannelStep, dstChannelLimit, dstPixelStep,    \
        dstWidthLimit, dstRowStep, dstHeightLimit, xRatio, yRatio, xPhase, yPhase
typedef int32_t DecimateWorkerFn(KRO_DECIMATE_WORKER_PARAMS);
typedef DecimateWorkerFn* DecimateWorker;

// Header geometry, in elements.
struct ImageSteps {
    int32_t channelStep;
    int32_t rowStep;
    int32_t pixelStep;
};
struct RoiOrigin {
    int32_t channel;
    int32_t yOffset;
    int32_t xOffset;
};

int32_t kroElementsToBytes(int32_t n, int32_t depth);
int32_t kroChannelCount(const ImageHeader* image);
int32_t kroCommonChannels(const ImageHeader* a, const ImageHeader* b);
int32_t kroRoiWidth(const ImageHeader* image);
int32_t kroRoiHeight(const ImageHeader* image);
int32_t kroScaledSize(int32_t srcExtent, int32_t dstExtent, int32_t dstFactor,
                      int32_t srcFactor);
// A row stride in bytes as elements of the depth (bits for 1-bit images; 0 for other depths).
int32_t kroBytesToElements(int32_t bytes, int32_t depth);
int32_t kroRowStepElements(const ImageHeader* image);
ImageSteps kroImageSteps(const ImageHeader* image);
RoiOrigin kroRoiOrigin(const ImageHeader* image);
// The byte offset of the element of `channel` at pixel (x, y) of data laid out with `steps`, in
// 64 bits (1-bit: of the byte that holds it).
int64_t kroElementOffset(const ImageSteps& steps, int32_t depth, int32_t channel, int32_t x,
                         int32_t y);

// The interpolation carried out (0 to 3), with the integral-ratio flags and, for a tiled
// source, the margins its pieces need.
int32_t kroDecimateClassify(const ImageHeader* srcImage, int32_t xDst, int32_t xSrc,
                            int32_t yDst, int32_t ySrc, int32_t interpolate, int32_t* integralX,
                            int32_t* integralY, int32_t* xMargin, int32_t* yMargin);
// The kernel for a source depth and mode; null outside the table.
DecimateKernel kroDecimateKernelFor(int32_t depth, int32_t mode, int32_t integralX,
                                    int32_t integralY);
DecimateWorker kroDecimateWorkerFor(const TileInfo* srcTileInfo, int32_t mode);

// The workers: plain source; tiled source for nearest (tiles read in place) and for the
// modes whose samples need neighbours (source regions with margins).
DecimateWorkerFn kroDecimateBlock;
DecimateWorkerFn kroDecimateTiledSource;
DecimateWorkerFn kroDecimateTiledMargin;

// A plain source as a kernel reads it: the address of the element at the source's ROI origin
// moved by (dx, dy) pixels, the channel step (1-bit: the bit offset of that pixel), the steps and
// the limits that reach to the right and bottom edges of the header holding the pixels.
struct SourceBlock {
    const unsigned char* start;
    int32_t channelArg, pixelStep, widthLimit, rowStep, heightLimit;
};
// `held` holds the pixels of `image` from its pixel (heldX, heldY) on (`image` itself, at 0, 0,
// or a part of it); the moved origin lies in it.
SourceBlock kroSourceBlock(const ImageHeader* image, const ImageHeader* held, int32_t heldX,
                           int32_t heldY, int32_t dx, int32_t dy);
