// Fast nearest-neighbour decimation. The running x restarts from the phase on every row, so
// every row samples the same source columns: they are worked out by the same accumulation as
// the plain kernel, and each row is copied through them (evenly spaced, or a table of at most
// kTableColumns columns at a time). Evenly spaced columns are copied as one block (ratio 1)
// or, where the level has a vector loop for it, by packing every second pixel (ratio 2).
#include <string.h>

#include "decim/kernels/fast.h"
#include "decim/kernels/kernels.h"
#include "decim/kernels/simd.h"

namespace {

// How many destination rows ahead the source rows are asked for.
constexpr int32_t kPrefetchRows = 4;
// Columns of one table of source offsets (32 KiB on the stack), and the destination rows of a
// band where a row needs more than one table (see kroDecimateNearestAt).
constexpr int32_t kTableColumns = 16 * kDecimateChunk;
constexpr int32_t kBandRows = 32;

// The source element offsets of the destination pixels of a row: from a table, or evenly
// spaced. `from(k)` gives those from pixel k on.
struct TableOffsets {
    const int32_t* at;
    int64_t operator[](int32_t k) const { return at[k]; }
    TableOffsets from(int32_t k) const { return TableOffsets{at + k}; }
};
struct EvenOffsets {
    int64_t first, stride;
    int64_t operator[](int32_t k) const { return first + k * stride; }
    EvenOffsets from(int32_t k) const { return EvenOffsets{first + k * stride, stride}; }
};

// Destination pixel k (pixels `toStep` elements apart) becomes the B bytes at source element
// offset offsets[k].
template <int B, typename T, typename O>
void gatherPixels(T* to, int32_t toStep, const T* line, O offsets, int32_t count) {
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
    for (; k < count; ++k) memcpy(to + static_cast<int64_t>(k) * toStep, line + offsets[k], B);
}

template <typename T, typename O>
void gatherAny(T* to, int32_t toStep, const T* line, O offsets, int32_t count, int32_t bytes) {
    for (int32_t k = 0; k < count; ++k)
        memcpy(to + static_cast<int64_t>(k) * toStep, line + offsets[k], bytes);
}

template <typename T, typename O>
void gatherRow(T* to, int32_t toStep, const T* line, O offsets, int32_t count, int32_t bytes) {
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

// How one row of evenly spaced columns is copied: as one block (ratio 1), by the level's loop
// that packs every second pixel (ratio 2), or pixel by pixel.
enum RowCopy { kGather, kBlock, kEvenPixels };

RowCopy rowCopyFor(bool takeEven, int64_t stride, int32_t count, int32_t runLength,
                   int32_t dstPixelStep, int32_t pixelBytes) {
    if (dstPixelStep != runLength || count < 2) return kGather;
    if (stride == runLength) return kBlock;
    bool evenBytes = pixelBytes == 1 || pixelBytes == 2 || pixelBytes == 4 || pixelBytes == 8;
    if (takeEven && stride == 2 * runLength && evenBytes) return kEvenPixels;
    return kGather;
}

// The same for a table: its columns must be evenly spaced for a block or the loop.
RowCopy rowCopyFor(bool takeEven, const int32_t* offsets, int32_t count, int32_t runLength,
                   int32_t dstPixelStep, int32_t pixelBytes) {
    if (count < 2) return kGather;
    int64_t stride = static_cast<int64_t>(offsets[1]) - offsets[0];
    for (int32_t k = 2; k < count; ++k)
        if (offsets[k] != offsets[0] + k * stride) return kGather;
    return rowCopyFor(takeEven, stride, count, runLength, dstPixelStep, pixelBytes);
}

// Copies `count` destination pixels of one row.
template <typename T, typename O>
void copyRow(RowCopy copy, DecimateTakeEven* takeEven, T* to, int32_t toStep, const T* line,
             O offsets, int32_t count, int32_t pixelBytes) {
    int32_t done = 0;
    if (copy == kBlock) {
        memcpy(to, line + offsets[0], static_cast<size_t>(count) * pixelBytes);
        done = count;
    }
    if (copy == kEvenPixels)
        done = takeEven(reinterpret_cast<unsigned char*>(to),
                        reinterpret_cast<const unsigned char*>(line + offsets[0]), count, pixelBytes);
    if (done < count)
        gatherRow(to + static_cast<int64_t>(done) * toStep, toStep, line, offsets.from(done),
                  count - done, pixelBytes);
}

// The columns of a whole row, walked as the plain kernel walks them: whether they are evenly
// spaced, the first offset and the spacing, and the x after the last one.
struct RowColumns {
    bool even;
    EvenOffsets offsets;
    double end;
};

RowColumns rowColumns(double x, float ratio, int32_t count, int32_t pixelStep) {
    RowColumns r{true, EvenOffsets{0, 0}, x};
    for (int32_t k = 0; k < count; ++k) {
        const int64_t at = static_cast<int64_t>(static_cast<int32_t>(r.end) * pixelStep);
        if (k == 0) r.offsets.first = at;
        if (k == 1) r.offsets.stride = at - r.offsets.first;
        r.even = r.even && at == r.offsets[k];
        r.end += ratio;
    }
    return r;
}

}  // namespace

// Every destination row is copied along its whole length, in pieces of kDecimateChunk pixels,
// the same piece of the row kPrefetchRows destination rows on asked for ahead, so that the
// source is read once, row after row. Evenly spaced columns need no table; others go into a
// table of kTableColumns columns, which covers the rows of most images whole. Rows that need
// more than one table are walked in bands of kBandRows destination rows through every table
// in turn (the tables made again for each band by the same walk). Every element is the one the
// plain kernel copies; only the order of the copies differs.
template <typename T>
int32_t kroDecimateNearestAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
    (void)srcWidthLimit;
    const int32_t rows = srcHeightLimit / srcRowStep;
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    NearestRuns runs = kroNearestRuns(srcChannelStep, dstChannelStep, dstChannelLimit);
    int32_t runLength = runs.runLength, channelEnd = runs.channelEnd;
    int32_t pixelBytes = runLength * static_cast<int32_t>(sizeof(T));
    int32_t columns = kroStepCount(dstWidthLimit, dstPixelStep);
    DecimateTakeEven* const takeEven = kroDecimateTakeEven(level);
    const RowColumns whole = rowColumns(*xPhase, xRatio, columns, srcPixelStep);
    double y = *yPhase;
    if (whole.even) {
        const RowCopy copy = rowCopyFor(takeEven != nullptr, whole.offsets.stride, columns,
                                        runLength, dstPixelStep, pixelBytes);
        for (int32_t dc = 0, sc = 0; dc < channelEnd; dc += dstChannelStep, sc += srcChannelStep) {
            y = *yPhase;
            for (int32_t row = 0; row < dstHeightLimit; row += dstRowStep) {
                const T* line = s + sc + static_cast<int32_t>(y) * srcRowStep;
                const int32_t ahead = static_cast<int32_t>(y + kPrefetchRows * yRatio);
                for (int32_t first = 0; first < columns; first += kDecimateChunk) {
                    const int32_t n = columns - first < kDecimateChunk ? columns - first : kDecimateChunk;
                    const EvenOffsets at = whole.offsets.from(first);
                    kroPrefetchRows(s + sc, srcRowStep, ahead, ahead, rows, at.first,
                                    ((n - 1) * at.stride + runLength) * static_cast<int64_t>(sizeof(T)));
                    copyRow(copy, takeEven, d + dc + row + static_cast<int64_t>(first) * dstPixelStep,
                            dstPixelStep, line, at, n, pixelBytes);
                }
                y += yRatio;
            }
        }
        *xPhase = static_cast<float>(whole.end);
        *yPhase = static_cast<float>(y);
        return 1;
    }
    // The columns of a table, and how each piece of kDecimateChunk of them is copied.
    int32_t offsets[kTableColumns];
    RowCopy copies[kTableColumns / kDecimateChunk];
    const int32_t bandRows = columns <= kTableColumns ? kroStepCount(dstHeightLimit, dstRowStep) : kBandRows;
    double x = *xPhase;
    for (int32_t dc = 0, sc = 0; dc < channelEnd; dc += dstChannelStep, sc += srcChannelStep) {
        double bandY = *yPhase;
        for (int64_t band = 0; band < dstHeightLimit; band += static_cast<int64_t>(bandRows) * dstRowStep) {
            const int64_t bandEnd = band + static_cast<int64_t>(bandRows) * dstRowStep;
            const int32_t rowEnd = bandEnd < dstHeightLimit ? static_cast<int32_t>(bandEnd) : dstHeightLimit;
            x = *xPhase;
            for (int32_t table = 0; table < columns; table += kTableColumns) {
                const int32_t n = columns - table < kTableColumns ? columns - table : kTableColumns;
                for (int32_t k = 0; k < n; ++k) {
                    offsets[k] = static_cast<int32_t>(x) * srcPixelStep;
                    x += xRatio;
                }
                for (int32_t first = 0; first < n; first += kDecimateChunk)
                    copies[first / kDecimateChunk] =
                        rowCopyFor(takeEven != nullptr, offsets + first,
                                   n - first < kDecimateChunk ? n - first : kDecimateChunk,
                                   runLength, dstPixelStep, pixelBytes);
                y = bandY;
                for (int32_t row = static_cast<int32_t>(band); row < rowEnd; row += dstRowStep) {
                    const T* line = s + sc + static_cast<int32_t>(y) * srcRowStep;
                    const int32_t ahead = static_cast<int32_t>(y + kPrefetchRows * yRatio);
                    T* to = d + dc + row + static_cast<int64_t>(table) * dstPixelStep;
                    for (int32_t first = 0; first < n; first += kDecimateChunk) {
                        const int32_t m = n - first < kDecimateChunk ? n - first : kDecimateChunk;
                        const int32_t* at = offsets + first;
                        kroPrefetchRows(s + sc, srcRowStep, ahead, ahead, rows, at[0],
                                        (static_cast<int64_t>(at[m - 1]) - at[0] + runLength) *
                                            static_cast<int64_t>(sizeof(T)));
                        copyRow(copies[first / kDecimateChunk], takeEven,
                                to + static_cast<int64_t>(first) * dstPixelStep, dstPixelStep, line,
                                TableOffsets{at}, m, pixelBytes);
                    }
                    y += yRatio;
                }
            }
            bandY = y;
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

template int32_t kroDecimateNearestAt<uint8_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateNearestAt<uint16_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateNearestAt<float>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
