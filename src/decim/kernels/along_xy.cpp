// The plain two-axis linear and cubic decimation kernel (neither ratio integral), the loops
// written as the arithmetic reads: the reference the fast kernel (interp_fast.cpp) must equal
// byte for byte.
#include "decim/kernels/taps.h"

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
                kroStore(d + dc + row + pix, Taps::template store<T>(Taps::weigh(across, py.t)));
                x += xRatio;
            }
            y += yRatio;
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

#define KRO_ALONG_XY(Taps)                                                              \
    template int32_t kroDecimateAlongXY<Taps, uint8_t>(KRO_DECIMATE_KERNEL_PARAMS);  \
    template int32_t kroDecimateAlongXY<Taps, uint16_t>(KRO_DECIMATE_KERNEL_PARAMS); \
    template int32_t kroDecimateAlongXY<Taps, float>(KRO_DECIMATE_KERNEL_PARAMS);
KRO_ALONG_XY(LinearTaps)
KRO_ALONG_XY(CubicTaps)
