// What the plain and the fast super-sampling kernels share: the box walk along one axis,
// the weight threshold, the store of a mean and the box sum.
#pragma once

#include <stdint.h>

#include "image/image.h"

// A boundary row or column whose weight does not exceed this is left out (and not read).
inline constexpr double kSuperEpsilon = 0.0001f;

// One box edge along an axis: its start and end positions and boundary rows or columns.
struct BoxEdge {
    double start, end;
    int32_t first, last;
};

// Advances a box by the ratio; a box that would reach the readable extent is moved
// back to end exactly there.
inline BoxEdge kroNextBox(double start, float ratio, int32_t extent) {
    BoxEdge e{start, start + ratio, static_cast<int32_t>(start), 0};
    e.last = static_cast<int32_t>(e.end);
    if (e.last >= extent) {
        e.start = extent - static_cast<double>(ratio);
        e.first = static_cast<int32_t>(e.start);
        e.end = extent;
        e.last = extent;
    }
    return e;
}

// The stored mean: rounded half up for the integer depths, rounded to single precision for 32F.
template <typename T>
inline T kroSuperStore(double mean) {
    return static_cast<T>(static_cast<int32_t>(mean + 0.5));
}
template <>
inline float kroSuperStore<float>(double mean) {
    return static_cast<float>(mean);
}

// Sum of the elements strictly between two offsets along one line.
template <typename Acc, typename T>
inline Acc kroLineSum(const T* line, int32_t from, int32_t to, int32_t step) {
    Acc sum = 0;
    for (int32_t at = from + step; at < to; at += step) sum += kroLoad(line + at);
    return sum;
}

// The weighted sum of the box with corners (c0, r0)-(c1, r1) (element offsets from the
// channel start) times norm, converted for the depth. The interior and the inner parts of the
// boundary lines are summed in `Acc`: double in the plain kernel; the fast kernel sums integer
// elements in int64_t, which gives the same values, since every partial sum of integer
// elements is an integer below 2^53 in magnitude (a box holds fewer than 2^31 elements of
// at most 65535), so each of the plain kernel's double additions is exact.
template <typename Acc, typename T>
inline T kroBoxSumAs(const T* channel, int32_t top, int32_t bottom, int32_t rowStep,
                        int32_t left, int32_t right, int32_t pixelStep, double topWeight,
                        double bottomWeight, double leftWeight, double rightWeight, double norm) {
    Acc interior = 0;
    for (int32_t row = top + rowStep; row < bottom; row += rowStep)
        for (int32_t at = left + pixelStep; at < right; at += pixelStep)
            interior += kroLoad(channel + row + at);
    double sum = static_cast<double>(interior);
    if (topWeight > kSuperEpsilon) {
        const T* line = channel + top;
        sum += leftWeight * topWeight * kroLoad(line + left) +
               topWeight * static_cast<double>(kroLineSum<Acc>(line, left, right, pixelStep));
        if (rightWeight > kSuperEpsilon) sum += rightWeight * topWeight * kroLoad(line + right);
    }
    if (bottomWeight > kSuperEpsilon) {
        const T* line = channel + bottom;
        sum += leftWeight * bottomWeight * kroLoad(line + left) +
               bottomWeight * static_cast<double>(kroLineSum<Acc>(line, left, right, pixelStep));
        if (rightWeight > kSuperEpsilon) sum += rightWeight * bottomWeight * kroLoad(line + right);
    }
    if (leftWeight > kSuperEpsilon)
        sum += leftWeight * static_cast<double>(kroLineSum<Acc>(channel + left, top, bottom, rowStep));
    if (rightWeight > kSuperEpsilon)
        sum += rightWeight * static_cast<double>(kroLineSum<Acc>(channel + right, top, bottom, rowStep));
    return kroSuperStore<T>(sum * norm);
}
