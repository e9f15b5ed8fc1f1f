// The one-axis linear and cubic decimation kernels (the y or the x ratio integral): each
// destination line (a row along x, a column along y) samples one source line, interpolating
// along it with the family's taps.
#include "decim/kernels/taps.h"

namespace {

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
                kroStore(to, kroLoad(from));
                i = inner.ratio;
                at = inner.dstStep;
            }
            for (; at < inner.dstLimit; at += inner.dstStep) {
                TapPlace p = Taps::place(i, innerCount);
                kroStore(to + at, Taps::template store<T>(kroWeighAlong<Taps>(
                                      from + p.first * inner.srcStep, inner.srcStep, p.t)));
                i += inner.ratio;
            }
            o += outer.ratio;
        }
    }
    *outer.phase = static_cast<float>(o);
    *inner.phase = static_cast<float>(i);
}

}  // namespace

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

#define KRO_ALONG_AXIS(Taps)                                                                \
    template int32_t kroDecimateAlongAxis<Taps, uint8_t, kAlongX>(KRO_DECIMATE_KERNEL_PARAMS);  \
    template int32_t kroDecimateAlongAxis<Taps, uint16_t, kAlongX>(KRO_DECIMATE_KERNEL_PARAMS); \
    template int32_t kroDecimateAlongAxis<Taps, float, kAlongX>(KRO_DECIMATE_KERNEL_PARAMS);    \
    template int32_t kroDecimateAlongAxis<Taps, uint8_t, kAlongY>(KRO_DECIMATE_KERNEL_PARAMS);  \
    template int32_t kroDecimateAlongAxis<Taps, uint16_t, kAlongY>(KRO_DECIMATE_KERNEL_PARAMS); \
    template int32_t kroDecimateAlongAxis<Taps, float, kAlongY>(KRO_DECIMATE_KERNEL_PARAMS);
KRO_ALONG_AXIS(LinearTaps)
KRO_ALONG_AXIS(CubicTaps)
