// Fast super-sampling decimation. The windows along x are the same on every row (the running
// x restarts from the phase), so they are walked once per call into a table of at most
// kDecimateChunk columns; rows are walked once per table, with all channels of a row done
// while its source lines are in the cache. Window sums of integer elements are formed in
// integers (see kroWindowSumAs). Rows whose windows are all 2 by 2 whole pixels (ratio 2 on
// both axes, whole-number phases) go through the vector loops of the level (see
// DecimateSuperOps) where it has one for the layout.
#include <math.h>
#include <string.h>

#include "fast.h"
#include "kernels.h"
#include "simd.h"
#include "super_window.h"

namespace {

template <typename T>
struct SumType {
    using type = int64_t;
};
template <>
struct SumType<float> {
    using type = double;
};

// The window of one destination column: boundary columns as element offsets, and weights.
struct ColumnWindow {
    int32_t left, right;
    double leftWeight, rightWeight;
};

// True when every window of the table covers two whole columns, the second starting where the
// first ends: left weight exactly 1, the right column left out, windows two pixels apart.
bool twoWholeColumns(const ColumnWindow* table, int32_t count, int32_t pixelStep) {
    for (int32_t k = 0; k < count; ++k) {
        const ColumnWindow& w = table[k];
        if (w.leftWeight != 1.0 || w.rightWeight > kSuperEpsilon ||
            w.right - w.left != 2 * pixelStep ||
            w.left != table[0].left + static_cast<int64_t>(k) * 2 * pixelStep)
            return false;
    }
    return true;
}

// Runs the loop of `ops` that fits the layout, then those of its tails on what it leaves;
// returns the destination pixels done (all channels).
template <typename T>
int32_t mean2x2(const DecimateSuperOps* ops, T* to, int32_t toStep, const T* a, const T* b,
                int32_t count, int32_t channels, int32_t pixelStep, double norm,
                uint8_t* scratch) {
    const bool packed = toStep == pixelStep && channels == pixelStep;
    int32_t done = 0;
    for (; ops && done < count; ops = ops->tail) {
        T* t = to + static_cast<int64_t>(done) * toStep;
        const T* u = a + static_cast<int64_t>(2) * done * pixelStep;
        const T* v = b + static_cast<int64_t>(2) * done * pixelStep;
        const int32_t left = count - done;
        if constexpr (sizeof(T) == 4) {
            const float* uf = reinterpret_cast<const float*>(u);
            const float* vf = reinterpret_cast<const float*>(v);
            float* tf = reinterpret_cast<float*>(t);
            if (packed && channels == 1 && ops->f32c1)
                done += ops->f32c1(tf, uf, vf, left, norm);
            else if (packed && channels == 3 && ops->f32c3)
                done += ops->f32c3(tf, uf, vf, left, norm);
        } else if (norm == 0.25) {
            if constexpr (sizeof(T) == 2) {
                if (packed && channels == 1 && ops->u16c1)
                    done += ops->u16c1(reinterpret_cast<uint16_t*>(t),
                                       reinterpret_cast<const uint16_t*>(u),
                                       reinterpret_cast<const uint16_t*>(v), left);
            } else {
                uint8_t* tb = reinterpret_cast<uint8_t*>(t);
                const uint8_t* ub = reinterpret_cast<const uint8_t*>(u);
                const uint8_t* vb = reinterpret_cast<const uint8_t*>(v);
                if (packed && channels == 1 && ops->u8c1)
                    done += ops->u8c1(tb, ub, vb, left);
                else if (packed && channels == 4 && ops->u8c4)
                    done += ops->u8c4(tb, ub, vb, left);
                else if (channels == 3 && pixelStep == 3 && ops->u8c3)
                    done += ops->u8c3(tb, toStep, ub, vb, left, scratch);
            }
        }
    }
    return done;
}

}  // namespace

template <typename T>
int32_t kroDecimateSuperAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    using Sum = typename SumType<T>::type;
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    int32_t columns = static_cast<int32_t>(floor(static_cast<double>(srcWidthLimit) / srcPixelStep));
    int32_t rows = static_cast<int32_t>(floor(static_cast<double>(srcHeightLimit) / srcRowStep));
    double norm = 1.0 / (static_cast<double>(yRatio) * static_cast<double>(xRatio));
    int32_t count = kroStepCount(dstWidthLimit, dstPixelStep);
    // The vector loops take all channels of a pixel at once, which needs them interleaved.
    int32_t channels = kroStepCount(dstChannelLimit, dstChannelStep);
    bool interleaved = srcChannelStep == 1 && dstChannelStep == 1;
    ColumnWindow table[kDecimateChunk];
    uint8_t scratch[6 * kDecimateChunk];
    const DecimateSuperOps* const superOps = kroDecimateSuperOps(level);
    double x = *xPhase, y = *yPhase;
    for (int32_t first = 0; first < count; first += kDecimateChunk) {
        int32_t n = count - first < kDecimateChunk ? count - first : kDecimateChunk;
        for (int32_t k = 0; k < n; ++k) {
            WindowEdge h = kroNextWindow(x, xRatio, columns);
            table[k] = ColumnWindow{h.first * srcPixelStep, h.last * srcPixelStep,
                                    1 - (h.start - h.first), h.end - h.last};
            x = h.end;
        }
        bool wholeColumns = superOps && twoWholeColumns(table, n, srcPixelStep);
        y = *yPhase;
        for (int32_t row = 0; row < dstHeightLimit; row += dstRowStep) {
            WindowEdge v = kroNextWindow(y, yRatio, rows);
            double topWeight = 1 - (v.start - v.first), bottomWeight = v.end - v.last;
            int32_t top = v.first * srcRowStep, bottom = v.last * srcRowStep;
            T* line = d + row + static_cast<int64_t>(first) * dstPixelStep;
            bool wholeRow = wholeColumns && topWeight == 1.0 &&
                            !(bottomWeight > kSuperEpsilon) && bottom - top == 2 * srcRowStep;
            // Interleaved channels go through one vector loop together, planes one by one.
            auto vectorLoop = [&](int32_t dc, int32_t sc, int32_t together) {
                if (!wholeRow) return 0;
                const T* a = s + sc + top + table[0].left;
                return mean2x2(superOps, line + dc, dstPixelStep, a, a + srcRowStep, n, together,
                               srcPixelStep, norm, scratch);
            };
            int32_t doneAll = interleaved ? vectorLoop(0, 0, channels) : 0;
            for (int32_t dc = 0, sc = 0; dc < dstChannelLimit;
                 dc += dstChannelStep, sc += srcChannelStep) {
                int32_t done = interleaved ? doneAll : vectorLoop(dc, sc, 1);
                const T* channel = s + sc;
                for (int32_t k = done; k < n; ++k) {
                    const ColumnWindow& w = table[k];
                    kroStore(line + dc + static_cast<int64_t>(k) * dstPixelStep,
                             kroWindowSumAs<Sum>(channel, top, bottom, srcRowStep, w.left,
                                                 w.right, srcPixelStep, topWeight, bottomWeight,
                                                 w.leftWeight, w.rightWeight, norm));
                }
            }
            y = v.end;
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

template int32_t kroDecimateSuperAt<uint8_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateSuperAt<uint16_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateSuperAt<float>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
