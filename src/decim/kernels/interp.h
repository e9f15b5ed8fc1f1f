// The loops shared by the linear and cubic decimation kernels. A family is described by its
// taps: how many source elements a sample reads along an interpolated axis, where the first of
// them lies (`place`), how their values are weighted (`weigh`) and how a result is stored for
// the depth (`store`). Positions run in double precision from the single-precision phases.
#pragma once

#include <limits>

#include "decim/kernels/fast.h"
#include "image/image.h"
#include "decim/kernels/kernels.h"

// First tap of a sample along one axis and the fraction the taps are weighted at.
struct TapPlace {
    int32_t first;
    double t;
};

// The weighted value of the taps that start at `first`, `step` elements apart.
template <typename Taps, typename T>
double kroWeighAlong(const T* first, int32_t step, double t) {
    double v[Taps::kTaps];
    for (int32_t k = 0; k < Taps::kTaps; ++k) v[k] = kroLoad(first + k * step);
    return Taps::weigh(v, t);
}

// The arguments of one kernel call, for the steps that change them.
struct KernelCall {
    const unsigned char* src;
    unsigned char* dst;
    int32_t dstChannelStep, dstChannelLimit, dstPixelStep, dstWidthLimit, dstRowStep,
        dstHeightLimit, srcChannelStep, srcPixelStep, srcWidthLimit, srcRowStep, srcHeightLimit;
    float xRatio, yRatio;
    double *xPhase, *yPhase;
};

// Both axes, first step. A first row on a whole source row is made along x only and a first
// column on a whole source column along y only, so that neither reads past the sampled row or
// column; each is then taken off the block. True when nothing is left.
template <typename Taps, typename T>
bool kroPeelWholeLines(KernelCall& c) {
    // Makes the first destination row (or column) with a one-axis member; true when nothing
    // is left.
    auto peel = [&](bool row) {
        double xp = *c.xPhase, yp = *c.yPhase;
        DecimateKernel member = row ? kroDecimateAlongAxis<Taps, T, kAlongX>
                                    : kroDecimateAlongAxis<Taps, T, kAlongY>;
        member(c.src, c.dst, c.dstChannelStep, c.dstChannelLimit, c.dstPixelStep,
               row ? c.dstWidthLimit : c.dstPixelStep, c.dstRowStep,
               row ? c.dstRowStep : c.dstHeightLimit, c.srcChannelStep, c.srcPixelStep,
               c.srcWidthLimit, c.srcRowStep, c.srcHeightLimit, c.xRatio, c.yRatio, &xp, &yp);
        int32_t step = row ? c.dstRowStep : c.dstPixelStep;
        int32_t& limit = row ? c.dstHeightLimit : c.dstWidthLimit;
        c.dst += sizeof(T) * step;
        limit -= step;
        // The next line's phase in single precision, as the phases handed between blocks are.
        double& moved = row ? *c.yPhase : *c.xPhase;
        moved = static_cast<float>(static_cast<float>(moved) + (row ? c.yRatio : c.xRatio));
        if (limit >= 1) return false;
        (row ? *c.xPhase : *c.yPhase) = row ? xp : yp;
        return true;
    };
    if (kroPhaseIsZero(*c.yPhase) && peel(true)) return true;
    if (kroPhaseIsZero(*c.xPhase) && peel(false)) return true;
    return false;
}

// Stores of an interpolated value: truncation toward zero for the integer depths (clamped to
// the depth's range where the weights can overshoot), rounding to single precision for 32F.
// The integer stores are also given the truncated value, for loops that truncate in vectors.
template <typename T>
inline T kroTruncStoreInt(int32_t i) {
    return static_cast<T>(i);
}
template <typename T>
inline T kroClampStoreInt(int32_t i) {
    const int32_t top = std::numeric_limits<T>::max();
    return static_cast<T>(i < 0 ? 0 : i > top ? top : i);
}
template <typename T>
inline T kroTruncStore(double v) {
    return kroTruncStoreInt<T>(static_cast<int32_t>(v));
}
template <>
inline float kroTruncStore<float>(double v) {
    return static_cast<float>(v);
}
template <typename T>
inline T kroClampStore(double v) {
    return kroClampStoreInt<T>(static_cast<int32_t>(v));
}
template <>
inline float kroClampStore<float>(double v) {
    return static_cast<float>(v);
}
