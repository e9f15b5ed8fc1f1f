// Super-sampling decimation for 8U, 16U and 32F: each destination element is the mean of the
// source area its box covers, boundary rows and columns weighted by the share of them that
// lies inside the box.
#include <math.h>

#include "decim/kernels/interp.h"
#include "decim/kernels/super_box.h"

// Computes the decimation one destination element at a time, channel by channel and row by row. On
// each axis a running position goes through kroNextBox, which yields the box and the position
// where the next one starts. The box corners become element offsets and weights, and the window
// sum turns them into a stored mean. The phases are read at the start and written back only after
// the last channel, so a caller can continue from them.
template <typename T>
T kroSuperWindowSum(const T* channel, int32_t top, int32_t bottom, int32_t rowStep,
                    int32_t left, int32_t right, int32_t pixelStep, double topWeight,
                    double bottomWeight, double leftWeight, double rightWeight, double norm) {
    return kroBoxSumAs<double>(channel, top, bottom, rowStep, left, right, pixelStep,
                                  topWeight, bottomWeight, leftWeight, rightWeight, norm);
}

template <typename T>
int32_t kroDecimateSuper(KRO_DECIMATE_KERNEL_PARAMS) {
    // An empty block still returns 1 and leaves both phases as they were.
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    int32_t columns = static_cast<int32_t>(floor(static_cast<double>(srcWidthLimit) / srcPixelStep));
    int32_t rows = static_cast<int32_t>(floor(static_cast<double>(srcHeightLimit) / srcRowStep));
    // Every box, even one moved back at the edge, keeps the full ratio as its size, so one factor
    // serves all: ratios of 2.5 give 1 / 6.25 = 0.16.
    double norm = 1.0 / (static_cast<double>(yRatio) * static_cast<double>(xRatio));
    double x = *xPhase, y = *yPhase;
    for (int32_t dc = 0, sc = 0; dc < dstChannelLimit;
         dc += dstChannelStep, sc += srcChannelStep) {
        // Each channel must restart from the phase to cover the same rows as the others.
        y = *yPhase;
        for (int32_t row = 0; row < dstHeightLimit; row += dstRowStep) {
            BoxEdge v = kroNextBox(y, yRatio, rows);
            // With ratio 2.5 from 0, the box 0 to 2.5 weighs rows 0 and 1 fully and row 2 by 0.5;
            // the next starts at 2.5 and gives row 2 the other 0.5.
            double topWeight = 1 - (v.start - v.first), bottomWeight = v.end - v.last;
            x = *xPhase;
            for (int32_t pix = 0; pix < dstWidthLimit; pix += dstPixelStep) {
                BoxEdge h = kroNextBox(x, xRatio, columns);
                kroStore(d + dc + row + pix,
                         kroSuperWindowSum(s + sc, v.first * srcRowStep, v.last * srcRowStep,
                                           srcRowStep, h.first * srcPixelStep,
                                           h.last * srcPixelStep, srcPixelStep, topWeight,
                                           bottomWeight, 1 - (h.start - h.first),
                                           h.end - h.last, norm));
                // Taken from the box, not as x + xRatio, because the box may have been moved: with
                // 10 columns and ratio 4, a start of 8 becomes 6 to 10.
                x = h.end;
            }
            y = v.end;
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

// The template bodies are in this source file, so other units can link only to the depths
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
