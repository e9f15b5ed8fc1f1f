// Fast super-sampling decimation. The boxes along x are the same on every row (the running
// x restarts from the phase), so they are walked once per call. Where they are all 2 whole
// columns wide (ratio 2, a whole-number phase), no table is needed: every destination row is
// made along the whole line, so the source is read once, row after row, by the vector loops
// of the level (see DecimateSuperOps) where the rows are whole as well. Otherwise the boxes
// go into tables of at most kDecimateChunk columns, and rows are walked once per table, with
// all channels of a row done while its source lines are in the cache. Box sums of integer
// elements are formed in integers (see kroBoxSumAs).
#include <math.h>
#include <string.h>

#include "decim/kernels/fast.h"
#include "decim/kernels/kernels.h"
#include "decim/kernels/simd.h"
#include "decim/kernels/super_box.h"

namespace {

// How many destination rows ahead the source rows are asked for.
constexpr int32_t kPrefetchRows = 4;
// Whole-line rows ask for the lines ahead piece by piece, each piece at most this many bytes
// of a source line: the requests go out in short bursts spread over the row. (One burst per
// kDecimateChunk pixels, up to 12 KiB of each line, took up to a quarter of the time at AVX2
// where the rows are long; without any requests, short rows lose.)
constexpr int32_t kWholePieceBytes = 1024;

template <typename T>
struct SumType {
    using type = int64_t;
};
template <>
struct SumType<float> {
    using type = double;
};

// The box of one destination column: boundary columns as element offsets, and weights.
struct ColumnBox {
    int32_t left, right;
    double leftWeight, rightWeight;
};

// The box of column k of a row that starts at `left` (an element offset) when every box
// covers two whole columns, the second starting where the first ends.
ColumnBox wholeColumnsAt(int32_t left, int32_t k, int32_t pixelStep) {
    const int32_t at = left + 2 * k * pixelStep;
    return ColumnBox{at, at + 2 * pixelStep, 1.0, 0.0};
}

// True when box k of a row is two whole columns as wholeColumnsAt has them: left weight
// exactly 1, the right column left out (its weight at most the threshold, so that the box
// sum never reads it or uses the weight: wholeColumnsAt's weight 0 stands for it), and the
// box two pixels on from the first.
bool isWholeColumns(const ColumnBox& w, int32_t firstLeft, int32_t k, int32_t pixelStep) {
    return w.leftWeight == 1.0 && !(w.rightWeight > kSuperEpsilon) &&
           w.right - w.left == 2 * pixelStep &&
           w.left == firstLeft + static_cast<int64_t>(k) * 2 * pixelStep;
}

// True when every box of the table is two whole columns.
bool twoWholeColumns(const ColumnBox* table, int32_t count, int32_t pixelStep) {
    for (int32_t k = 0; k < count; ++k)
        if (!isWholeColumns(table[k], table[0].left, k, pixelStep)) return false;
    return true;
}

ColumnBox columnBox(const BoxEdge& h, int32_t pixelStep) {
    return ColumnBox{h.first * pixelStep, h.last * pixelStep, 1 - (h.start - h.first),
                        h.end - h.last};
}

// The columns of a whole row: whether all `count` boxes from x are two whole columns, the
// first one's left offset and the x after the last box.
struct RowColumns {
    bool whole;
    int32_t left;
    double end;
};

RowColumns rowColumns(double x, float ratio, int32_t columns, int32_t count, int32_t pixelStep) {
    RowColumns r{true, 0, x};
    for (int32_t k = 0; k < count; ++k) {
        BoxEdge h = kroNextBox(r.end, ratio, columns);
        const ColumnBox w = columnBox(h, pixelStep);
        if (k == 0) r.left = w.left;
        r.whole = r.whole && isWholeColumns(w, r.left, k, pixelStep);
        r.end = h.end;
    }
    return r;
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

// The box of a destination row: boundary rows as element offsets, weights, and whether it
// is two whole rows (top weight exactly 1, the bottom row left out).
struct RowBox {
    int32_t top, bottom;
    double topWeight, bottomWeight;
    bool whole;
};

RowBox rowBox(const BoxEdge& v, int32_t rowStep) {
    RowBox w{v.first * rowStep, v.last * rowStep, 1 - (v.start - v.first), v.end - v.last,
                false};
    w.whole = w.topWeight == 1.0 && !(w.bottomWeight > kSuperEpsilon) &&
              w.bottom - w.top == 2 * rowStep;
    return w;
}

// What the kernel's arguments say about the block, in destination pixels and source rows.
struct SuperBlock {
    int32_t dstChannelStep, dstPixelStep, dstRowStep, dstHeightLimit;
    int32_t srcChannelStep, srcPixelStep, srcRowStep;
    int32_t rows, count, channels;
    bool interleaved;  // channels side by side in both images: one vector loop takes them all
    float yRatio;
    double norm;
};

// A block whose boxes along x are all two whole columns from element `left` on: no table is
// needed, so every destination row is made from the start of the line to its end, and the
// source is read once, row after row. Interleaved channels go through the vector loops
// together; planes take a pass each, in the plain kernel's order, so that each pass reads two
// lines at a time. Returns the y after the last row.
template <typename T>
double wholeColumnRows(const SuperBlock& b, const DecimateSuperOps* ops, const T* s, T* d,
                       int32_t left, double yPhase) {
    using Sum = typename SumType<T>::type;
    uint8_t scratch[6 * kDecimateChunk];
    const int32_t passes = b.interleaved ? 1 : b.channels;
    const int32_t together = b.interleaved ? b.channels : 1;
    const int64_t pixelBytes = static_cast<int64_t>(2) * b.srcPixelStep * sizeof(T);
    int32_t piece = static_cast<int32_t>(kWholePieceBytes / pixelBytes) / 64 * 64;
    piece = piece < 64 ? 64 : piece > kDecimateChunk ? kDecimateChunk : piece;
    double y = yPhase;
    for (int32_t pass = 0; pass < passes; ++pass) {
        y = yPhase;
        for (int32_t row = 0; row < b.dstHeightLimit; row += b.dstRowStep) {
            const BoxEdge v = kroNextBox(y, b.yRatio, b.rows);
            const RowBox r = rowBox(v, b.srcRowStep);
            const int32_t ahead = static_cast<int32_t>(v.start + kPrefetchRows * b.yRatio);
            // The vector loops in pieces that the scratch of the 8U three-channel loop holds
            // and that span at most kWholePieceBytes of a line, a multiple of 64 pixels.
            for (int32_t first = 0; first < b.count; first += piece) {
                const int32_t n = b.count - first < piece ? b.count - first : piece;
                T* line = d + row + static_cast<int64_t>(first) * b.dstPixelStep;
                // The same piece of the rows kPrefetchRows destination rows on (a hint).
                const int64_t at = left + static_cast<int64_t>(2) * first * b.srcPixelStep;
                kroPrefetchRows(s + pass * b.srcChannelStep, b.srcRowStep, ahead, ahead + 1,
                                b.rows, at, static_cast<int64_t>(2 * n * b.srcPixelStep) * sizeof(T));
                int32_t done = 0;
                if (r.whole) {
                    const T* a = s + pass * b.srcChannelStep + r.top + left +
                                 static_cast<int64_t>(2) * first * b.srcPixelStep;
                    done = mean2x2(ops, line + pass * b.dstChannelStep, b.dstPixelStep, a,
                                   a + b.srcRowStep, n, together, b.srcPixelStep, b.norm, scratch);
                }
                for (int32_t c = 0; c < together; ++c) {
                    const int32_t channel = pass + c;
                    for (int32_t k = done; k < n; ++k) {
                        const ColumnBox w = wholeColumnsAt(left, first + k, b.srcPixelStep);
                        kroStore(line + channel * b.dstChannelStep + static_cast<int64_t>(k) * b.dstPixelStep,
                                 kroBoxSumAs<Sum>(s + channel * b.srcChannelStep, r.top, r.bottom,
                                                     b.srcRowStep, w.left, w.right, b.srcPixelStep,
                                                     r.topWeight, r.bottomWeight, w.leftWeight,
                                                     w.rightWeight, b.norm));
                    }
                }
            }
            y = v.end;
        }
    }
    return y;
}

}  // namespace

template <typename T>
int32_t kroDecimateSuperAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    using Sum = typename SumType<T>::type;
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    int32_t columns = static_cast<int32_t>(floor(static_cast<double>(srcWidthLimit) / srcPixelStep));
    const SuperBlock b{dstChannelStep,
                       dstPixelStep,
                       dstRowStep,
                       dstHeightLimit,
                       srcChannelStep,
                       srcPixelStep,
                       srcRowStep,
                       static_cast<int32_t>(floor(static_cast<double>(srcHeightLimit) / srcRowStep)),
                       kroStepCount(dstWidthLimit, dstPixelStep),
                       kroStepCount(dstChannelLimit, dstChannelStep),
                       srcChannelStep == 1 && dstChannelStep == 1,
                       yRatio,
                       1.0 / (static_cast<double>(yRatio) * static_cast<double>(xRatio))};
    const DecimateSuperOps* const superOps = kroDecimateSuperOps(level);
    if (superOps) {
        const RowColumns whole = rowColumns(*xPhase, xRatio, columns, b.count, srcPixelStep);
        if (whole.whole) {
            const double y = wholeColumnRows(b, superOps, s, d, whole.left, *yPhase);
            *xPhase = static_cast<float>(whole.end);
            *yPhase = static_cast<float>(y);
            return 1;
        }
    }
    ColumnBox table[kDecimateChunk];
    uint8_t scratch[6 * kDecimateChunk];
    double x = *xPhase, y = *yPhase;
    for (int32_t first = 0; first < b.count; first += kDecimateChunk) {
        int32_t n = b.count - first < kDecimateChunk ? b.count - first : kDecimateChunk;
        for (int32_t k = 0; k < n; ++k) {
            BoxEdge h = kroNextBox(x, xRatio, columns);
            table[k] = columnBox(h, srcPixelStep);
            x = h.end;
        }
        bool wholeColumns = superOps && twoWholeColumns(table, n, srcPixelStep);
        const int64_t span = (static_cast<int64_t>(table[n - 1].right) - table[0].left + srcPixelStep) *
                             static_cast<int64_t>(sizeof(T));
        y = *yPhase;
        for (int32_t row = 0; row < dstHeightLimit; row += dstRowStep) {
            BoxEdge v = kroNextBox(y, yRatio, b.rows);
            // The rows of the box kPrefetchRows destination rows on (a hint).
            kroPrefetchRows(s, srcRowStep, static_cast<int32_t>(v.start + kPrefetchRows * yRatio),
                            static_cast<int32_t>(v.end + kPrefetchRows * yRatio), b.rows,
                            table[0].left, span);
            const RowBox r = rowBox(v, srcRowStep);
            T* line = d + row + static_cast<int64_t>(first) * dstPixelStep;
            bool wholeRow = wholeColumns && r.whole;
            // Interleaved channels go through one vector loop together, planes one by one.
            auto vectorLoop = [&](int32_t dc, int32_t sc, int32_t together) {
                if (!wholeRow) return 0;
                const T* a = s + sc + r.top + table[0].left;
                return mean2x2(superOps, line + dc, dstPixelStep, a, a + srcRowStep, n, together,
                               srcPixelStep, b.norm, scratch);
            };
            int32_t doneAll = b.interleaved ? vectorLoop(0, 0, b.channels) : 0;
            for (int32_t dc = 0, sc = 0; dc < dstChannelLimit;
                 dc += dstChannelStep, sc += srcChannelStep) {
                int32_t done = b.interleaved ? doneAll : vectorLoop(dc, sc, 1);
                const T* channel = s + sc;
                for (int32_t k = done; k < n; ++k) {
                    const ColumnBox& w = table[k];
                    kroStore(line + dc + static_cast<int64_t>(k) * dstPixelStep,
                             kroBoxSumAs<Sum>(channel, r.top, r.bottom, srcRowStep, w.left,
                                                 w.right, srcPixelStep, r.topWeight,
                                                 r.bottomWeight, w.leftWeight, w.rightWeight,
                                                 b.norm));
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
