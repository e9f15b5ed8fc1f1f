// The loops shared by the linear and cubic decimation kernels. A family is described by its
// taps: how many source elements a sample reads along an interpolated axis, where the first of
// them lies (`place`), how their values are weighted (`weigh`) and how a result is stored for
// the depth (`store`). Positions run in double precision from the single-precision phases.
#pragma once

#include <limits>

#include "fast.h"
#include "kernels.h"

// First tap of a sample along one axis and the fraction the taps are weighted at.
struct TapPlace {
    int32_t first;
    double t;
};

// The weighted value of the taps that start at `first`, `step` elements apart.
template <typename Taps, typename T>
double kroWeighAlong(const T* first, int32_t step, double t) {
    double v[Taps::kTaps];
    for (int32_t k = 0; k < Taps::kTaps; ++k) v[k] = first[k * step];
    return Taps::weigh(v, t);
}

// The loops of a one-axis member, told with an outer axis (destination lines, sampled whole)
// and an inner axis (the interpolated one). The first sample of each line is copied when the
// inner phase is zero.
struct AxisWalk {
    int32_t dstStep, dstLimit, srcStep;
    float ratio;
    double* phase;
};

template <typename Taps, typename T>
void kroInterpolateLines(const T* s, T* d, int32_t dstChannelStep, int32_t dstChannelLimit,
                         int32_t srcChannelStep, AxisWalk outer, AxisWalk inner,
                         int32_t innerCount) {
    bool copyFirst = kroPhaseIsZero(*inner.phase);
    double o = *outer.phase, i = *inner.phase;
    for (int32_t dc = 0, sc = 0; dc < dstChannelLimit;
         dc += dstChannelStep, sc += srcChannelStep) {
        o = *outer.phase;
        for (int32_t line = 0; line < outer.dstLimit; line += outer.dstStep) {
            const T* from = s + sc + static_cast<int32_t>(o) * outer.srcStep;
            T* to = d + dc + line;
            int32_t at = 0;
            i = *inner.phase;
            if (copyFirst) {
                to[0] = from[0];
                i = inner.ratio;
                at = inner.dstStep;
            }
            for (; at < inner.dstLimit; at += inner.dstStep) {
                TapPlace p = Taps::place(i, innerCount);
                to[at] = Taps::template store<T>(
                    kroWeighAlong<Taps>(from + p.first * inner.srcStep, inner.srcStep, p.t));
                i += inner.ratio;
            }
            o += outer.ratio;
        }
    }
    *outer.phase = static_cast<float>(o);
    *inner.phase = static_cast<float>(i);
}

// The one-axis members: along x the lines are destination rows, along y columns.
template <typename Taps, typename T, DecimateAxis kAxis>
int32_t kroDecimateAlongAxis(KRO_DECIMATE_KERNEL_PARAMS) {
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    AxisWalk rows{dstRowStep, dstHeightLimit, srcRowStep, yRatio, yPhase};
    AxisWalk columns{dstPixelStep, dstWidthLimit, srcPixelStep, xRatio, xPhase};
    bool acrossRows = kAxis == kAlongX;
    kroInterpolateLines<Taps>(reinterpret_cast<const T*>(src), reinterpret_cast<T*>(dst),
                              dstChannelStep, dstChannelLimit, srcChannelStep,
                              acrossRows ? rows : columns, acrossRows ? columns : rows,
                              acrossRows ? srcWidthLimit / srcPixelStep
                                         : srcHeightLimit / srcRowStep);
    return 1;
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

// Both axes: after the whole first lines, each sample weighs the taps of each tapped row along
// x and then those values along y.
template <typename Taps, typename T>
int32_t kroDecimateAlongXY(KRO_DECIMATE_KERNEL_PARAMS) {
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    KernelCall c{KRO_DECIMATE_KERNEL_ARGS};
    if (kroPeelWholeLines<Taps, T>(c)) return 1;
    const T* s = reinterpret_cast<const T*>(c.src);
    T* d = reinterpret_cast<T*>(c.dst);
    int32_t columns = srcWidthLimit / srcPixelStep, rows = srcHeightLimit / srcRowStep;
    double x = *xPhase, y = *yPhase;
    for (int32_t dc = 0, sc = 0; dc < dstChannelLimit;
         dc += dstChannelStep, sc += srcChannelStep) {
        y = *yPhase;
        for (int32_t row = 0; row < c.dstHeightLimit; row += dstRowStep) {
            TapPlace py = Taps::place(y, rows);
            const T* top = s + sc + py.first * srcRowStep;
            x = *xPhase;
            for (int32_t pix = 0; pix < c.dstWidthLimit; pix += dstPixelStep) {
                TapPlace px = Taps::place(x, columns);
                double across[Taps::kTaps];
                for (int32_t k = 0; k < Taps::kTaps; ++k)
                    across[k] = kroWeighAlong<Taps>(top + k * srcRowStep + px.first * srcPixelStep,
                                                    srcPixelStep, px.t);
                d[dc + row + pix] = Taps::template store<T>(Taps::weigh(across, py.t));
                x += xRatio;
            }
            y += yRatio;
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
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

// Instantiates the three members of a family at the three depths.
#define KRO_DECIMATE_TAPS_FAMILY(Taps)                                                     \
    template int32_t kroDecimateAlongAxis<Taps, uint8_t, kAlongX>(KRO_DECIMATE_KERNEL_PARAMS);  \
    template int32_t kroDecimateAlongAxis<Taps, uint16_t, kAlongX>(KRO_DECIMATE_KERNEL_PARAMS); \
    template int32_t kroDecimateAlongAxis<Taps, float, kAlongX>(KRO_DECIMATE_KERNEL_PARAMS);    \
    template int32_t kroDecimateAlongAxis<Taps, uint8_t, kAlongY>(KRO_DECIMATE_KERNEL_PARAMS);  \
    template int32_t kroDecimateAlongAxis<Taps, uint16_t, kAlongY>(KRO_DECIMATE_KERNEL_PARAMS); \
    template int32_t kroDecimateAlongAxis<Taps, float, kAlongY>(KRO_DECIMATE_KERNEL_PARAMS);    \
    template int32_t kroDecimateAlongXY<Taps, uint8_t>(KRO_DECIMATE_KERNEL_PARAMS);       \
    template int32_t kroDecimateAlongXY<Taps, uint16_t>(KRO_DECIMATE_KERNEL_PARAMS);      \
    template int32_t kroDecimateAlongXY<Taps, float>(KRO_DECIMATE_KERNEL_PARAMS);
