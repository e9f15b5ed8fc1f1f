// Fast nearest-neighbour decimation. The running x restarts from the phase on every row, so
// every row samples the same source columns: they are worked out once per call (by the same
// accumulation as the plain kernel, a table of at most kDecimateChunk columns at a time) and
// each row is copied through the table. A table whose columns are evenly spaced is copied as
// one block (ratio 1) or, where the level has a vector loop for it, by packing every second
// pixel (ratio 2).
#include <string.h>

#include "fast.h"
#include "kernels.h"
#include "simd.h"

namespace {

// Destination pixel k (pixels `toStep` elements apart) becomes the B bytes at source element
// offset offsets[k].
template <int B, typename T>
void gatherPixels(T* to, int32_t toStep, const T* line, const int32_t* offsets, int32_t count) {
    int32_t k = 0;
    if (toStep * static_cast<int32_t>(sizeof(T)) == B) {
        // Packed destination pixels, four at a time.
        unsigned char* at = reinterpret_cast<unsigned char*>(to);
        for (; k + 4 <= count; k += 4, at += 4 * B) {
            memcpy(at, line + offsets[k], B);
            memcpy(at + B, line + offsets[k + 1], B);
            memcpy(at + 2 * B, line + offsets[k + 2], B);
            memcpy(at + 3 * B, line + offsets[k + 3], B);
        }
    }
    for (; k < count; ++k) memcpy(to + k * toStep, line + offsets[k], B);
}

template <typename T>
void gatherAny(T* to, int32_t toStep, const T* line, const int32_t* offsets, int32_t count,
               int32_t bytes) {
    for (int32_t k = 0; k < count; ++k) memcpy(to + k * toStep, line + offsets[k], bytes);
}

template <typename T>
void gatherRow(T* to, int32_t toStep, const T* line, const int32_t* offsets, int32_t count,
               int32_t bytes) {
    switch (bytes) {
        case 1: return gatherPixels<1>(to, toStep, line, offsets, count);
        case 2: return gatherPixels<2>(to, toStep, line, offsets, count);
        case 3: return gatherPixels<3>(to, toStep, line, offsets, count);
        case 4: return gatherPixels<4>(to, toStep, line, offsets, count);
        case 6: return gatherPixels<6>(to, toStep, line, offsets, count);
        case 8: return gatherPixels<8>(to, toStep, line, offsets, count);
        case 12: return gatherPixels<12>(to, toStep, line, offsets, count);
        case 16: return gatherPixels<16>(to, toStep, line, offsets, count);
        default: return gatherAny(to, toStep, line, offsets, count, bytes);
    }
}

// How one row of a table is copied.
enum RowCopy { kGather, kBlock, kEvenPixels };

RowCopy rowCopyFor(bool takeEven, const int32_t* offsets, int32_t count, int32_t runLength,
                   int32_t dstPixelStep, int32_t pixelBytes) {
    if (dstPixelStep != runLength || count < 2) return kGather;
    int64_t stride = static_cast<int64_t>(offsets[1]) - offsets[0];
    for (int32_t k = 2; k < count; ++k)
        if (offsets[k] != offsets[0] + k * stride) return kGather;
    if (stride == runLength) return kBlock;
    bool evenBytes = pixelBytes == 1 || pixelBytes == 2 || pixelBytes == 4 || pixelBytes == 8;
    if (takeEven && stride == 2 * runLength && evenBytes) return kEvenPixels;
    return kGather;
}

}  // namespace

template <typename T>
int32_t kroDecimateNearestAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
    (void)srcWidthLimit;
    (void)srcHeightLimit;
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    NearestRuns runs = kroNearestRuns(srcChannelStep, dstChannelStep, dstChannelLimit);
    int32_t runLength = runs.runLength, channelEnd = runs.channelEnd;
    int32_t pixelBytes = runLength * static_cast<int32_t>(sizeof(T));
    int32_t columns = kroStepCount(dstWidthLimit, dstPixelStep);
    int32_t offsets[kDecimateChunk];
    DecimateTakeEven* const takeEven = kroDecimateTakeEven(level);
    double x = *xPhase, y = *yPhase;
    for (int32_t first = 0; first < columns; first += kDecimateChunk) {
        int32_t count = columns - first < kDecimateChunk ? columns - first : kDecimateChunk;
        for (int32_t k = 0; k < count; ++k) {
            offsets[k] = static_cast<int32_t>(x) * srcPixelStep;
            x += xRatio;
        }
        RowCopy copy = rowCopyFor(takeEven != nullptr, offsets, count, runLength, dstPixelStep, pixelBytes);
        for (int32_t dc = 0, sc = 0; dc < channelEnd; dc += dstChannelStep, sc += srcChannelStep) {
            y = *yPhase;
            for (int32_t row = 0; row < dstHeightLimit; row += dstRowStep) {
                const T* line = s + sc + static_cast<int32_t>(y) * srcRowStep;
                T* to = d + dc + row + static_cast<int64_t>(first) * dstPixelStep;
                int32_t done = 0;
                if (copy == kBlock) {
                    memcpy(to, line + offsets[0], static_cast<size_t>(count) * pixelBytes);
                    done = count;
                }
                if (copy == kEvenPixels)
                    done = takeEven(reinterpret_cast<unsigned char*>(to),
                                    reinterpret_cast<const unsigned char*>(line + offsets[0]),
                                    count, pixelBytes);
                if (done < count)
                    gatherRow(to + static_cast<int64_t>(done) * dstPixelStep, dstPixelStep, line,
                              offsets + done, count - done, pixelBytes);
                y += yRatio;
            }
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

template int32_t kroDecimateNearestAt<uint8_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateNearestAt<uint16_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateNearestAt<float>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
