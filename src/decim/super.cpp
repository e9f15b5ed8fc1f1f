// Super-sampling decimation for 8U, 16U and 32F: each destination element is the mean of the
// source area its window covers, boundary rows and columns weighted by the share of them that
// lies inside the window.
#include <math.h>

#include "interp.h"

namespace {
// A boundary row or column whose weight does not exceed this is left out (and not read).
const double kEpsilon = 0.0001f;

template <typename T>
T superStore(double mean) {
    return static_cast<T>(static_cast<int32_t>(mean + 0.5));
}
template <>
float superStore<float>(double mean) {
    return static_cast<float>(mean);
}

// Sum of the elements strictly between two offsets along one line.
template <typename T>
double innerSum(const T* line, int32_t from, int32_t to, int32_t step) {
    double sum = 0;
    for (int32_t at = from + step; at < to; at += step) sum += line[at];
    return sum;
}

// One window edge along an axis: its start and end positions and boundary rows or columns.
struct WindowEdge {
    double start, end;
    int32_t first, last;
};

// Advances a window by the ratio; a window that would reach the readable extent is moved
// back to end exactly there.
WindowEdge nextWindow(double start, float ratio, int32_t extent) {
    WindowEdge e{start, start + ratio, static_cast<int32_t>(start), 0};
    e.last = static_cast<int32_t>(e.end);
    if (e.last >= extent) {
        e.start = extent - static_cast<double>(ratio);
        e.first = static_cast<int32_t>(e.start);
        e.end = extent;
        e.last = extent;
    }
    return e;
}
}  // namespace

template <typename T>
T kroSuperWindowSum(const T* channel, int32_t top, int32_t bottom, int32_t rowStep,
                    int32_t left, int32_t right, int32_t pixelStep, double topWeight,
                    double bottomWeight, double leftWeight, double rightWeight, double norm) {
    double sum = 0;
    for (int32_t row = top + rowStep; row < bottom; row += rowStep)
        for (int32_t at = left + pixelStep; at < right; at += pixelStep) sum += channel[row + at];
    if (topWeight > kEpsilon) {
        const T* line = channel + top;
        sum += leftWeight * topWeight * line[left] +
               topWeight * innerSum(line, left, right, pixelStep);
        if (rightWeight > kEpsilon) sum += rightWeight * topWeight * line[right];
    }
    if (bottomWeight > kEpsilon) {
        const T* line = channel + bottom;
        sum += leftWeight * bottomWeight * line[left] +
               bottomWeight * innerSum(line, left, right, pixelStep);
        if (rightWeight > kEpsilon) sum += rightWeight * bottomWeight * line[right];
    }
    if (leftWeight > kEpsilon) sum += leftWeight * innerSum(channel + left, top, bottom, rowStep);
    if (rightWeight > kEpsilon)
        sum += rightWeight * innerSum(channel + right, top, bottom, rowStep);
    return superStore<T>(sum * norm);
}

template <typename T>
int32_t kroDecimateSuper(KRO_DECIMATE_KERNEL_PARAMS) {
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    int32_t columns = static_cast<int32_t>(floor(static_cast<double>(srcWidthLimit) / srcPixelStep));
    int32_t rows = static_cast<int32_t>(floor(static_cast<double>(srcHeightLimit) / srcRowStep));
    double norm = 1.0 / (static_cast<double>(yRatio) * static_cast<double>(xRatio));
    double x = *xPhase, y = *yPhase;
    for (int32_t dc = 0, sc = 0; dc < dstChannelLimit;
         dc += dstChannelStep, sc += srcChannelStep) {
        y = *yPhase;
        for (int32_t row = 0; row < dstHeightLimit; row += dstRowStep) {
            WindowEdge v = nextWindow(y, yRatio, rows);
            double topWeight = 1 - (v.start - v.first), bottomWeight = v.end - v.last;
            x = *xPhase;
            for (int32_t pix = 0; pix < dstWidthLimit; pix += dstPixelStep) {
                WindowEdge h = nextWindow(x, xRatio, columns);
                d[dc + row + pix] = kroSuperWindowSum(
                    s + sc, v.first * srcRowStep, v.last * srcRowStep, srcRowStep,
                    h.first * srcPixelStep, h.last * srcPixelStep, srcPixelStep, topWeight,
                    bottomWeight, 1 - (h.start - h.first), h.end - h.last, norm);
                x = h.end;
            }
            y = v.end;
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

// The template bodies are in this source file, so other units can link only to the element types
// instantiated here.
template int32_t kroDecimateSuper<uint8_t>(KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateSuper<uint16_t>(KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateSuper<float>(KRO_DECIMATE_KERNEL_PARAMS);
template uint8_t kroSuperWindowSum<uint8_t>(const uint8_t*, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, int32_t, double, double, double, double,
                                            double);
template uint16_t kroSuperWindowSum<uint16_t>(const uint16_t*, int32_t, int32_t, int32_t,
                                              int32_t, int32_t, int32_t, double, double,
                                              double, double, double);
template float kroSuperWindowSum<float>(const float*, int32_t, int32_t, int32_t, int32_t,
                                        int32_t, int32_t, double, double, double, double,
                                        double);
