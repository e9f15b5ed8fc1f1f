// Zoom kernels: nearest-neighbour, linear and cubic enlargement of one destination block, and
// the table that picks one by interpolation, depth and data order.
//
// Kernels trust their arguments: the region worker clips the block and builds the offset and
// weight tables so that every sample read lies inside the source image. Steps, plane steps and
// table entries count elements (bytes and bits for 1-bit images). The mask triple (mask row of
// the block's first row or null, mask row step in bytes, bit of the block's first column)
// selects the destination pixels written.
#pragma once

#include <stdint.h>

#include "kro.h"
#include "simd/simd.h"

// Nearest neighbour, 1-bit. Adds srcBit to every colOffsets entry in place.
void kroZoomNearest1u(const uint8_t* src, uint8_t* dst, int32_t dstStep, int32_t width,
                      int32_t height, int32_t srcBit, int32_t dstBit, const int32_t* rowOffsets,
                      int32_t* colOffsets, const uint8_t* mask, int32_t maskStep,
                      int32_t maskBit);

// Nearest neighbour, pixel order.
#define KRO_ZOOM_NEAREST_PIXEL(name, T)                                                      \
    void name(const T* src, T* dst, int32_t dstStep, int32_t width, int32_t height,         \
              int32_t channels, int32_t dstChannels, const int32_t* rowOffsets,             \
              const int32_t* colOffsets, const uint8_t* mask, int32_t maskStep, int32_t maskBit)
KRO_ZOOM_NEAREST_PIXEL(kroZoomNearest8uPixel, uint8_t);
KRO_ZOOM_NEAREST_PIXEL(kroZoomNearest16uPixel, uint16_t);
KRO_ZOOM_NEAREST_PIXEL(kroZoomNearest32fPixel, float);
#undef KRO_ZOOM_NEAREST_PIXEL

// Nearest neighbour, plane order.
#define KRO_ZOOM_NEAREST_PLANE(name, T)                                                      \
    void name(const T* src, T* dst, int32_t dstStep, int32_t width, int32_t height,         \
              int32_t planes, int32_t srcPlaneStep, int32_t dstPlaneStep,                   \
              const int32_t* rowOffsets, const int32_t* colOffsets, const uint8_t* mask,    \
              int32_t maskStep, int32_t maskBit)
KRO_ZOOM_NEAREST_PLANE(kroZoomNearest8uPlane, uint8_t);
KRO_ZOOM_NEAREST_PLANE(kroZoomNearest16uPlane, uint16_t);
KRO_ZOOM_NEAREST_PLANE(kroZoomNearest32fPlane, float);
#undef KRO_ZOOM_NEAREST_PLANE

// Linear: arguments 7 to 9 are channels, srcChannels, dstChannels in pixel order and planes,
// srcPlaneStep, dstPlaneStep in plane order; two row buffers.
#define KRO_ZOOM_LINEAR(name, T)                                                             \
    void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,        \
              int32_t height, int32_t channels, int32_t srcPitch, int32_t dstPitch,         \
              const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights, \
              const float* colWeights, float* buffer1, float* buffer2, const uint8_t* mask, \
              int32_t maskStep, int32_t maskBit)
KRO_ZOOM_LINEAR(kroZoomLinear8uPixel, uint8_t);
KRO_ZOOM_LINEAR(kroZoomLinear16uPixel, uint16_t);
KRO_ZOOM_LINEAR(kroZoomLinear32fPixel, float);
KRO_ZOOM_LINEAR(kroZoomLinear8uPlane, uint8_t);
KRO_ZOOM_LINEAR(kroZoomLinear16uPlane, uint16_t);
KRO_ZOOM_LINEAR(kroZoomLinear32fPlane, float);
#undef KRO_ZOOM_LINEAR

// Cubic: as linear, with four row buffers.
#define KRO_ZOOM_CUBIC(name, T)                                                              \
    void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,        \
              int32_t height, int32_t channels, int32_t srcPitch, int32_t dstPitch,         \
              const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights, \
              const float* colWeights, float* buffer1, float* buffer2, float* buffer3,      \
              float* buffer4, const uint8_t* mask, int32_t maskStep, int32_t maskBit)
KRO_ZOOM_CUBIC(kroZoomCubic8uPixel, uint8_t);
KRO_ZOOM_CUBIC(kroZoomCubic16uPixel, uint16_t);
KRO_ZOOM_CUBIC(kroZoomCubic32fPixel, float);
KRO_ZOOM_CUBIC(kroZoomCubic8uPlane, uint8_t);
KRO_ZOOM_CUBIC(kroZoomCubic16uPlane, uint16_t);
KRO_ZOOM_CUBIC(kroZoomCubic32fPlane, float);
#undef KRO_ZOOM_CUBIC

// Everything any kernel takes, gathered by the region worker; each kernel reads its own part.
struct ZoomCall {
    const uint8_t* src;
    uint8_t* dst;
    int32_t srcStep, dstStep;            // elements (bytes for 1-bit images)
    int32_t width, height;               // destination block
    int32_t channels;                    // channel values per pixel, or planes
    int32_t srcChannels, dstChannels;    // pixel steps in pixel order
    int32_t srcPlaneStep, dstPlaneStep;  // elements between planes in plane order
    int32_t srcBit, dstBit;              // 1-bit images: x offsets of the regions
    const int32_t* rowOffsets;
    int32_t* colOffsets;
    const float* rowWeights;
    const float* colWeights;
    float* buffers[4];
    const uint8_t* mask;
    int32_t maskStep, maskBit;
    // The fast kernel's column plans, made once for the call's columns (zoom/kernels/columns.h), or
    // null: the kernel makes its own.
    const struct ZoomColumns* columns;
};

typedef void (*ZoomKernelRun)(const ZoomCall& call);
// Makes the column plans of a fast kernel for a call; false when they cannot be had.
typedef bool (*ZoomColumnsMake)(const ZoomCall& call, struct ZoomColumns* columns);

// The kernel for an interpolation (already adjusted by the driver), depth and data order, or
// null when there is none: the fast kernel at the level in force.
ZoomKernelRun kroZoomKernelFor(int32_t interpolate, int32_t depth, int32_t dataOrder);
// The column plans of the kernel kroZoomKernelFor gives, or null when it makes none.
ZoomColumnsMake kroZoomColumnsFor(int32_t interpolate, int32_t depth, int32_t dataOrder);
// The fast kernel at a chosen level (at most the level in force; kSimdPlain: the fast kernels
// over the primitives one value at a time).
ZoomKernelRun kroZoomKernelFor(int32_t interpolate, int32_t depth, int32_t dataOrder,
                               SimdLevel level);
// The plain kernel declared above: the reference every fast kernel must equal byte for byte.
ZoomKernelRun kroZoomPlainKernelFor(int32_t interpolate, int32_t depth, int32_t dataOrder);

// The depth code of an element type.
template <typename T>
constexpr int32_t kroZoomDepthOf() {
    return sizeof(T) == 1 ? KRO_DEPTH_8U : sizeof(T) == 2 ? KRO_DEPTH_16U : KRO_DEPTH_32F;
}

// Fast kernels: for the same call, the same bytes as the plain kernel of their depth and data
// order (plane: plane order), faster, over the primitives of `ops`.
struct ZoomSimdOps;
template <typename T>
void kroZoomNearestFast(const ZoomCall& call, bool plane, const ZoomSimdOps& ops);
void kroZoomNearest1uFast(const ZoomCall& call);
template <typename T>
void kroZoomLinearFast(const ZoomCall& call, bool plane, const ZoomSimdOps& ops);
template <typename T>
void kroZoomCubicFast(const ZoomCall& call, bool plane, const ZoomSimdOps& ops);
