// Fast two-axis linear and cubic decimation. The column of every destination column and the
// coefficients of its fraction are worked out once per call (by the same accumulation and the
// same operations as the plain kernel, a table of at most kDecimateChunk columns at a time);
// each destination row then weighs its tapped rows through the table, all channels of a row
// while its source lines are in the cache.
#include "fast.h"
#include "taps.h"

namespace {
template <typename Taps>
struct ColumnTap {
    int32_t first;  // element offset of the first tap
    typename Taps::Coeffs coeffs;
};
}  // namespace

template <typename Taps, typename T>
int32_t kroDecimateAlongXYAt(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS) {
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    KernelCall c{KRO_DECIMATE_KERNEL_ARGS};
    if (kroPeelWholeLines<Taps, T>(c)) return 1;
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(c.dst);
    int32_t columns = srcWidthLimit / srcPixelStep, rows = srcHeightLimit / srcRowStep;
    int32_t count = kroStepCount(c.dstWidthLimit, dstPixelStep);
    ColumnTap<Taps> table[kDecimateChunk];
    double x = *xPhase, y = *yPhase;
    for (int32_t first = 0; first < count; first += kDecimateChunk) {
        int32_t n = count - first < kDecimateChunk ? count - first : kDecimateChunk;
        for (int32_t k = 0; k < n; ++k) {
            TapPlace px = Taps::place(x, columns);
            table[k] = ColumnTap<Taps>{px.first * srcPixelStep, Taps::coeffs(px.t)};
            x += xRatio;
        }
        y = *yPhase;
        for (int32_t row = 0; row < c.dstHeightLimit; row += dstRowStep) {
            TapPlace py = Taps::place(y, rows);
            typename Taps::Coeffs along = Taps::coeffs(py.t);
            T* line = d + row + static_cast<int64_t>(first) * dstPixelStep;
            for (int32_t dc = 0, sc = 0; dc < dstChannelLimit;
                 dc += dstChannelStep, sc += srcChannelStep) {
                const T* top = s + sc + py.first * srcRowStep;
                for (int32_t k = 0; k < n; ++k) {
                    const T* at = top + table[k].first;
                    double across[Taps::kTaps];
                    for (int32_t r = 0; r < Taps::kTaps; ++r)
                        across[r] = Taps::weighElements(at + r * srcRowStep, srcPixelStep,
                                                        table[k].coeffs);
                    line[dc + static_cast<int64_t>(k) * dstPixelStep] =
                        Taps::template store<T>(Taps::weighWith(across, along));
                }
            }
            y += yRatio;
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

#define KRO_XY_FAST(Taps)                                                                  \
    template int32_t kroDecimateAlongXYAt<Taps, uint8_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);  \
    template int32_t kroDecimateAlongXYAt<Taps, uint16_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS); \
    template int32_t kroDecimateAlongXYAt<Taps, float>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
KRO_XY_FAST(LinearTaps)
KRO_XY_FAST(CubicTaps)
