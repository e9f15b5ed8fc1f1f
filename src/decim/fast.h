// The optimised decimation kernels. Each family has a plain template (the loops written as
// the arithmetic reads, kept as the reference) and a fast one that produces the same bytes:
// it builds per-call tables of the positions that are the same on every row (computed by the
// same accumulation, so with the same values) and runs specialised or vector loops over them.
// The fast kernels take the instruction level they may use, so that every level the machine
// has can be compared with the plain template.
#pragma once

#include <stdint.h>

#include "block.h"
#include "simd/simd.h"

// The kernel arguments in order, for forwarding.
#define KRO_DECIMATE_KERNEL_ARGS                                                            \
    src, dst, dstChannelStep, dstChannelLimit, dstPixelStep, dstWidthLimit, dstRowStep,      \
        dstHeightLimit, srcChannelStep, srcPixelStep, srcWidthLimit, srcRowStep,             \
        srcHeightLimit, xRatio, yRatio, xPhase, yPhase

// Destination columns whose positions one table holds; the tables live on the stack.
inline constexpr int32_t kDecimateChunk = 512;

// The number of positions of a loop from 0 below `limit` by `step`.
inline int32_t kroStepCount(int32_t limit, int32_t step) {
    return limit < 1 ? 0 : static_cast<int32_t>((static_cast<int64_t>(limit) + step - 1) / step);
}

// Fast members at a given level (at most the level in force, kroSimdLevel()).
template <typename T>
int32_t kroDecimateNearestAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS);
template <typename T>
int32_t kroDecimateSuperAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS);
template <typename Taps, typename T>
int32_t kroDecimateAlongXYAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS);

// Fast members at the level in force: what the kernel table hands out.
template <typename T>
int32_t kroDecimateNearestFast(KRO_DECIMATE_KERNEL_PARAMS) {
    return kroDecimateNearestAt<T>(kroSimdLevel(), KRO_DECIMATE_KERNEL_ARGS);
}
template <typename T>
int32_t kroDecimateSuperFast(KRO_DECIMATE_KERNEL_PARAMS) {
    return kroDecimateSuperAt<T>(kroSimdLevel(), KRO_DECIMATE_KERNEL_ARGS);
}
template <typename Taps, typename T>
int32_t kroDecimateAlongXYFast(KRO_DECIMATE_KERNEL_PARAMS) {
    return kroDecimateAlongXYAt<Taps, T>(kroSimdLevel(), KRO_DECIMATE_KERNEL_ARGS);
}
