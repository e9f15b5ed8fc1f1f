// Nearest-neighbour decimation for 8U, 16U and 32F: each destination element is the source
// element at the truncated sample position.
#include <string.h>

#include "decim/kernels/kernels.h"

// Limits and steps are element offsets, so row and pix add directly to the destination pointer.
// The phases give the first sample position and are overwritten with the position one ratio past
// the last sample.
template <typename T>
int32_t kroDecimateNearest(KRO_DECIMATE_KERNEL_PARAMS) {
    (void)srcWidthLimit;
    (void)srcHeightLimit;
    // An empty block leaves both phases unchanged.
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    NearestRuns runs = kroNearestRuns(srcChannelStep, dstChannelStep, dstChannelLimit);
    int32_t runLength = runs.runLength, channelEnd = runs.channelEnd;
    double x = *xPhase, y = *yPhase;
    for (int32_t dc = 0, sc = 0; dc < channelEnd; dc += dstChannelStep, sc += srcChannelStep) {
        // Each channel restarts at the same phase, so all channels sample the same rows.
        y = *yPhase;
        for (int32_t row = 0; row < dstHeightLimit; row += dstRowStep) {
            // Truncate before scaling by the step, or the offset could land inside a row.
            const T* line = s + sc + static_cast<int32_t>(y) * srcRowStep;
            x = *xPhase;
            for (int32_t pix = 0; pix < dstWidthLimit; pix += dstPixelStep) {
                memcpy(d + dc + row + pix, line + static_cast<int32_t>(x) * srcPixelStep,
                       sizeof(T) * runLength);
                // Phase 0.5 with ratio 2.5 visits 0.5, 3.0, 5.5 and copies columns 0, 3, 5. The
                // fast kernel repeats this running sum, so changing it here could pick different
                // columns.
                x += xRatio;
            }
            y += yRatio;
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

template int32_t kroDecimateNearest<uint8_t>(KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateNearest<uint16_t>(KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateNearest<float>(KRO_DECIMATE_KERNEL_PARAMS);
