// The optimised decimation kernels. Each family has a plain template (the loops written as
// the arithmetic reads, kept as the reference) and a fast one that produces the same bytes:
// it builds per-call tables of the positions that are the same on every row (computed by the
// same accumulation, so with the same values) and runs specialised or vector loops over them.
// The fast kernels take the instruction level they may use, so that every level the machine
// has can be compared with the plain template.
#pragma once

#include <stdint.h>

#include "decim/plan/block.h"
#include "simd/simd.h"

// The kernel arguments in order, for forwarding.
#define KRO_DECIMATE_KERNEL_ARGS                                                            \
    src, dst, dstChannelStep, dstChannelLimit, dstPixelStep, dstWidthLimit, dstRowStep,      \
        dstHeightLimit, srcChannelStep, srcPixelStep, srcWidthLimit, srcRowStep,             \
        srcHeightLimit, xRatio, yRatio, xPhase, yPhase

// Destination columns whose positions one table holds; the tables live on the stack.
inline constexpr int32_t kDecimateChunk = 512;

// Asks for the cache lines of `bytes` bytes from `at` ahead of their use: a kernel that walks
// a table's columns down many rows reads a short span of each row, which the processor's own
// prefetch does not follow from row to row once the source has left the caches. A hint only;
// it reads nothing and changes nothing.
inline void kroPrefetchSpan(const void* at, int64_t bytes) {
#if defined(__GNUC__)
    const char* p = static_cast<const char*>(at);
    for (int64_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b);
    __builtin_prefetch(p + bytes - 1);
#else
    (void)at;
    (void)bytes;
#endif
}

// The same for rows first .. last of a source (clipped to its `rows` rows, `rowStep`
// elements apart), each from element `offset` on.
template <typename T>
inline void kroPrefetchRows(const T* source, int32_t rowStep, int32_t first, int32_t last,
                            int32_t rows, int64_t offset, int64_t bytes) {
    if (first < 0) first = 0;
    if (last >= rows) last = rows - 1;
    for (int32_t r = first; r <= last; ++r)
        kroPrefetchSpan(source + static_cast<int64_t>(r) * rowStep + offset, bytes);
}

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
// The same with the source size from which a row that needs more than one table of columns
// is made through one table of the whole row, on the heap, given in bytes (below 0: the
// default), so that a test can reach that path with small images.
template <typename Taps, typename T>
int32_t kroDecimateAlongXYStreaming(SimdLevel level, double streamBytes,
                                    KRO_DECIMATE_KERNEL_PARAMS);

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
