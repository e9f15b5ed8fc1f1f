// Shared pieces of the linear and cubic kernels: mask bits, conversion of an interpolated
// value to the destination depth, and the four ways a blended row reaches the destination.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <type_traits>

#include "image/image.h"
#include "zoom/kernels/kernels.h"
#include "zoom/kernels/simd.h"

// Bit `bit` of a mask row, most significant bit first.
inline bool kroMaskBit(const uint8_t* maskRow, int32_t bit) {
    return ((maskRow[bit >> 3] >> (7 - (bit & 7))) & 1) != 0;
}

// Integer results: 0.0000001 is added so that a sum falling a rounding error below a whole
// number gives that number, then the value is truncated. Float results are stored as computed.
template <typename T>
inline T kroZoomTruncate(double value) {
    if constexpr (std::is_same<T, float>::value) {
        return static_cast<float>(value);
    } else {
        return static_cast<T>(static_cast<int32_t>(value + 0.0000001));
    }
}

// The same, clamped to the depth's range (cubic results may overshoot).
template <typename T>
inline T kroZoomClamp(double value) {
    if constexpr (std::is_same<T, float>::value) {
        return static_cast<float>(value);
    } else {
        constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
        double v = std::trunc(value + 0.0000001);
        if (v > kMax) v = kMax;
        if (v < 0.0) v = 0.0;
        return static_cast<T>(static_cast<int32_t>(v));
    }
}

// value(n) gives the result for buffer position n.

// A contiguous run of count values.
template <typename T, class Value>
inline void kroBlendRun(T* out, int32_t count, Value value) {
    for (int32_t n = 0; n < count; ++n) kroStore<T>(out + n, value(n));
}

// A contiguous run under a mask: element n is written when bit maskBit + n is 1.
template <typename T, class Value>
inline void kroBlendRunMask(T* out, int32_t count, const uint8_t* maskRow, int32_t maskBit,
                            Value value) {
    for (int32_t n = 0; n < count; ++n)
        if (kroMaskBit(maskRow, maskBit + n)) kroStore<T>(out + n, value(n));
}

// Pixels of `channels` consecutive buffer values spread dstChannels apart in the destination;
// with a mask row, a pixel whose bit is 0 is passed over.
template <typename T, class Value>
inline void kroBlendPixels(T* out, int32_t width, int32_t channels, int32_t dstChannels,
                           const uint8_t* maskRow, int32_t maskBit, Value value) {
    for (int32_t j = 0; j < width; ++j) {
        if (maskRow && !kroMaskBit(maskRow, maskBit + j)) continue;
        T* pixel = out + static_cast<ptrdiff_t>(j) * dstChannels;
        const int32_t n = j * channels;
        for (int32_t k = 0; k < channels; ++k) kroStore<T>(pixel + k, value(n + k));
    }
}

// The layout a fast linear or cubic kernel walks: values per pixel in a buffer, the source
// pixel step, whether a blended row is one contiguous run, and the planes, each given to
// walk(srcPlane, dstPlane).
template <typename T>
struct KroFastLayout {
    bool plane;
    int32_t channels, pixelStep, planes;
    bool contiguous;
    KroFastLayout(const ZoomCall& c, bool planeOrder)
        : plane(planeOrder),
          channels(plane ? 1 : c.channels),
          pixelStep(plane ? 1 : c.srcChannels),
          planes(plane ? c.channels : 1),
          contiguous(plane || c.channels == c.dstChannels) {}
    // The plain kernel for the call, when the fast one cannot get its memory.
    void runPlain(const ZoomCall& c, int32_t interpolate) const {
        const int32_t order = plane ? KRO_DATA_ORDER_PLANE : KRO_DATA_ORDER_PIXEL;
        kroZoomPlainKernelFor(interpolate, kroZoomDepthOf<T>(), order)(c);
    }
    template <class Walk>
    void forEachPlane(const ZoomCall& c, Walk walk) const {
        const T* src = reinterpret_cast<const T*>(c.src);
        T* dst = reinterpret_cast<T*>(c.dst);
        for (int32_t p = 0; p < planes; ++p)
            walk(src + static_cast<ptrdiff_t>(p) * c.srcPlaneStep,
                 dst + static_cast<ptrdiff_t>(p) * c.dstPlaneStep);
    }
};

