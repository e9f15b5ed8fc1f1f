// Fast two-axis linear and cubic decimation. The column of every destination column and the
// coefficients of its fraction are worked out once per call (by the same accumulation and the
// same operations as the plain kernel, a table of at most kDecimateChunk columns at a time);
// each destination row then weighs its tapped rows through the table, all channels of a row
// while its source lines are in the cache.
//
// With vector primitives the weighing is split in two passes. The value a source row gives
// for a column (its taps weighed along x) does not depend on the destination row, so each
// source row is weighed along x once per column table into a row of doubles, kept in a ring
// of one row per tap while the following destination rows tap it again; each destination row
// then weighs its rows of doubles along y. Both passes run the scalar operations in their
// order in double lanes (see decim/kernels/xy_rows.h), so every value is the one the plain
// kernel forms.
//
// Tables of kRowEntries entries live on the stack and keep a table's rows of doubles in the
// core's own cache; a row wider than that is made table after table, each walking down all the
// source rows. A source beyond the shared cache would then be read from memory once per table,
// so there one table covers the whole row, in one block from kroMalloc made once per call:
// every source row is read once, from its start to its end. Should the block not be had, the
// call runs on the stack tables instead, with the same values.
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "decim/kernels/fast.h"
#include "kro.h"
#include "decim/kernels/simd.h"
#include "decim/kernels/taps.h"

namespace {
template <typename Taps>
struct ColumnTap {
    int32_t first;  // element offset of the first tap
    typename Taps::Coeffs coeffs;
};

// Entries (columns times channels) of one row of doubles on the stack.
constexpr int32_t kRowEntries = 512;
// How many source rows ahead of the one being weighed the prefetch reaches, and the entries
// of the pieces it asks for (a multiple of kDecimateLanes).
constexpr int32_t kPrefetchRows = 8;
constexpr int32_t kPieceEntries = 256;
// Sources up to this size stay in the shared cache while every table walks down all rows.
constexpr double kStreamBytes = 12.0 * 1024 * 1024;

template <typename T>
constexpr int32_t depthIndex() {
    return std::is_same<T, float>::value ? 2 : sizeof(T) == 2 ? 1 : 0;
}

// The tables of a call and the rows its passes write, for tables of up to `stride` entries
// (a multiple of kDecimateLanes): coeffs holds kCoeffs rows of stride values, lines kTaps.
struct XYScratch {
    int32_t* offsets;
    uint8_t* kinds;
    uint8_t (*spans)[16];
    double* coeffs;
    double* lines;
    void* out;  // int32_t or float
    int32_t stride;
};

template <int32_t kTaps, int32_t kCoeffs>
struct StackScratch {
    static constexpr int32_t kStride = kRowEntries + kDecimateLanes;
    int32_t offsets[kStride];
    uint8_t kinds[kStride / 4];
    uint8_t spans[kStride / 4][16];
    double coeffs[kCoeffs * kStride];
    double lines[kTaps * kStride];
    union {
        int32_t i[kStride];
        float f[kStride];
    } out;
    XYScratch view() { return XYScratch{offsets, kinds, spans, coeffs, lines, &out, kStride}; }
};

// Scratch for one table of `entries` entries in one block from kroMalloc (released by
// kroFree(coeffs)); false when it is too large for the allocation or memory runs out.
bool heapScratch(int64_t entries, int32_t taps, int32_t coeffs, XYScratch* s) {
    const int64_t stride = (entries + kDecimateLanes - 1) / kDecimateLanes * kDecimateLanes;
    const int64_t groups = stride / 4;
    // Doubles first (the block is 32-byte aligned), then the 32-bit values, then the bytes.
    const int64_t bytes = stride * (8 * (coeffs + taps) + 4 + 4) + groups * (16 + 1);
    if (stride > INT32_MAX / 2 || bytes > INT32_MAX) return false;
    unsigned char* block = static_cast<unsigned char*>(kroMalloc(static_cast<int32_t>(bytes)));
    if (!block) return false;
    s->coeffs = reinterpret_cast<double*>(block);
    s->lines = s->coeffs + coeffs * stride;
    s->offsets = reinterpret_cast<int32_t*>(s->lines + taps * stride);
    s->out = s->offsets + stride;
    s->spans = reinterpret_cast<uint8_t(*)[16]>(static_cast<int32_t*>(s->out) + stride);
    s->kinds = reinterpret_cast<uint8_t*>(s->spans + groups);
    s->stride = static_cast<int32_t>(stride);
    return true;
}

template <typename Taps, typename T>
void alongXYVector(const DecimateXYOps& ops, const KernelCall& c, double streamBytes,
                   double* xPhase, double* yPhase) {
    constexpr int32_t kTaps = Taps::kTaps;
    constexpr int32_t kCoeffs = sizeof(typename Taps::Coeffs) / sizeof(double);
    constexpr int32_t family = kTaps == 2 ? 0 : 1;
    DecimateAcross* across = ops.across[family][depthIndex<T>()];
    DecimateDown* down = ops.down[family][depthIndex<T>() == 2 ? 1 : 0];
    const T* s = reinterpret_cast<const T*>(c.src);
    T* d = reinterpret_cast<T*>(c.dst);
    int32_t columns = c.srcWidthLimit / c.srcPixelStep, rows = c.srcHeightLimit / c.srcRowStep;
    int32_t count = kroStepCount(c.dstWidthLimit, c.dstPixelStep);
    // Interleaved channels are weighed together, entry j being channel j % channels of column
    // j / channels; other layouts channel by channel.
    // (A pixel with more channels than a row holds goes channel by channel too.)
    bool interleaved = c.srcChannelStep == 1 && c.dstChannelStep == 1 &&
                       kroStepCount(c.dstChannelLimit, c.dstChannelStep) <= kRowEntries;
    int32_t channels = interleaved ? kroStepCount(c.dstChannelLimit, c.dstChannelStep) : 1;
    int32_t perTable = kRowEntries / channels;
    StackScratch<kTaps, kCoeffs> stack;
    XYScratch sc = stack.view();
    bool heap = false;
    // Source bytes of the rows the call reads.
    const double source = static_cast<double>(c.srcHeightLimit) * sizeof(T);
    if (count > perTable && source > streamBytes &&
        heapScratch(static_cast<int64_t>(count) * channels, kTaps, kCoeffs, &sc)) {
        heap = true;
        perTable = count;
    }
    const int32_t stride = sc.stride;
    // Bytes the 16-byte spans may read: up to the first element of the row's last
    // pixel, which the row pointer (of the channel) reaches.
    const int32_t readable = c.srcWidthLimit - c.srcPixelStep + 1;
    double x = *xPhase, y = *yPhase;
    for (int32_t first = 0; first < count; first += perTable) {
        int32_t n = count - first < perTable ? count - first : perTable;
        int32_t m = n * channels;
        int32_t* offsets = sc.offsets;
        double* coeffs = sc.coeffs;
        for (int32_t k = 0; k < n; ++k) {
            TapPlace px = Taps::place(x, columns);
            double cs[kCoeffs];
            typename Taps::Coeffs cf = Taps::coeffs(px.t);
            memcpy(cs, &cf, sizeof cs);
            for (int32_t ch = 0; ch < channels; ++ch) {
                int32_t j = k * channels + ch;
                offsets[j] = px.first * c.srcPixelStep + ch;
                for (int32_t i = 0; i < kCoeffs; ++i) coeffs[i * stride + j] = cs[i];
            }
            x += c.xRatio;
        }
        // Padding entries repeat the last one: they read what it reads.
        int32_t padded = (m + kDecimateLanes - 1) / kDecimateLanes * kDecimateLanes;
        for (int32_t j = m; j < padded; ++j) {
            offsets[j] = offsets[m - 1];
            for (int32_t i = 0; i < kCoeffs; ++i) coeffs[i * stride + j] = coeffs[i * stride + m - 1];
        }
        for (int32_t g = 0; 4 * g < padded; ++g) {
            const int32_t* o = offsets + 4 * g;
            uint8_t& kind = sc.kinds[g];
            kind = o[1] == o[0] + 1 && o[2] == o[0] + 2 && o[3] == o[0] + 3 ? kDecimateRun : 0;
            int32_t low = o[0], high = o[0];
            for (int32_t l = 1; l < 4; ++l) {
                low = o[l] < low ? o[l] : low;
                high = o[l] > high ? o[l] : high;
            }
            if (sizeof(T) == 1 && low == o[0] &&
                high - low + (kTaps - 1) * c.srcPixelStep < 16 && o[0] + 16 <= readable) {
                kind |= kDecimateSpan;
                for (int32_t l = 0; l < 4; ++l) {
                    sc.spans[g][4 * l] = static_cast<uint8_t>(o[l] - low);
                    sc.spans[g][4 * l + 1] = sc.spans[g][4 * l + 2] =
                        sc.spans[g][4 * l + 3] = 0x80;
                }
            }
        }
        // Source row `source` of the plane at `plane` weighed along x into `line`, piece
        // after piece of kPieceEntries entries, each once the same piece of the rows
        // *from .. to has been asked for: the requests go out spread over the row while the
        // pass runs. Then none are left to ask for (*from is moved past to).
        auto weighRow = [&](const T* plane, int32_t source, double* line, int32_t* from,
                            int32_t to) {
            const T* at = plane + static_cast<int64_t>(source) * c.srcRowStep;
            for (int32_t j = 0; j < m; j += kPieceEntries) {
                const int32_t piece = m - j < kPieceEntries ? m - j : kPieceEntries;
                const int64_t span = (static_cast<int64_t>(offsets[j + piece - 1]) - offsets[j] +
                                      (kTaps - 1) * c.srcPixelStep + 1) *
                                     static_cast<int64_t>(sizeof(T));
                if (*from <= to)
                    kroPrefetchRows(plane, c.srcRowStep, *from, to, rows, offsets[j], span);
                const DecimateAcrossPlan plan{offsets + j, sc.kinds + j / 4, sc.spans + j / 4,
                                              coeffs + j, c.srcPixelStep, stride, piece};
                across(reinterpret_cast<const unsigned char*>(at), plan, line + j);
            }
            if (*from <= to) *from = to + 1;
        };
        // Destination rows ahead whose source rows are asked for: about kPrefetchRows source
        // rows on.
        const int32_t aheadRows =
            c.yRatio * 2 < kPrefetchRows ? static_cast<int32_t>(kPrefetchRows / c.yRatio) : 1;
        const int32_t* outI = static_cast<const int32_t*>(sc.out);
        const float* outF = static_cast<const float*>(sc.out);
        for (int32_t dc = 0, sch = 0; dc < c.dstChannelLimit;
             dc += interleaved ? c.dstChannelLimit : c.dstChannelStep,
                     sch += interleaved ? 0 : c.srcChannelStep) {
            // Source row held by each line of the ring (row r in line r mod kTaps).
            int32_t held[kTaps];
            for (int32_t r = 0; r < kTaps; ++r) held[r] = INT32_MIN;
            int32_t ask = INT32_MIN;  // the first row not asked for yet
            y = *yPhase;
            for (int32_t row = 0; row < c.dstHeightLimit; row += c.dstRowStep) {
                TapPlace py = Taps::place(y, rows);
                // The rows of the destination row aheadRows on (by the same steps; a hint
                // only, so its value need not be the one that row is made from).
                const int32_t aheadFirst =
                    Taps::place(y + aheadRows * static_cast<double>(c.yRatio), rows).first;
                if (ask < aheadFirst) ask = aheadFirst;
                const double* tapped[kTaps];
                for (int32_t r = 0; r < kTaps; ++r) {
                    int32_t source = py.first + r;
                    int32_t slot = ((source % kTaps) + kTaps) % kTaps;
                    double* line = sc.lines + static_cast<int64_t>(slot) * stride;
                    if (held[slot] != source) {
                        weighRow(s + sch, source, line, &ask, aheadFirst + kTaps - 1);
                        held[slot] = source;
                    }
                    tapped[r] = line;
                }
                typename Taps::Coeffs along = Taps::coeffs(py.t);
                double as[kCoeffs];
                memcpy(as, &along, sizeof as);
                down(tapped, as, m, sc.out);
                T* line = d + dc + row + static_cast<int64_t>(first) * c.dstPixelStep;
                if (c.dstPixelStep == channels) {
                    // Packed pixels: entry j is element j of the line.
                    for (int32_t j = 0; j < m; ++j) {
                        if constexpr (std::is_same<T, float>::value)
                            kroStore(line + j, outF[j]);
                        else
                            kroStore(line + j, Taps::template storeInt<T>(outI[j]));
                    }
                    y += c.yRatio;
                    continue;
                }
                for (int32_t k = 0, j = 0; k < n; ++k)
                    for (int32_t ch = 0; ch < channels; ++ch, ++j) {
                        T* to = line + static_cast<int64_t>(k) * c.dstPixelStep + ch;
                        if constexpr (std::is_same<T, float>::value)
                            kroStore(to, outF[j]);
                        else
                            kroStore(to, Taps::template storeInt<T>(outI[j]));
                    }
                y += c.yRatio;
            }
        }
    }
    if (heap) kroFree(sc.coeffs);
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
}
}  // namespace

template <typename Taps, typename T>
int32_t kroDecimateAlongXYAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
    return kroDecimateAlongXYStreaming<Taps, T>(level, -1, KRO_DECIMATE_KERNEL_ARGS);
}

template <typename Taps, typename T>
int32_t kroDecimateAlongXYStreaming(SimdLevel level, double streamBytes,
                                    KRO_DECIMATE_KERNEL_PARAMS) {
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    KernelCall c{KRO_DECIMATE_KERNEL_ARGS};
    if (kroPeelWholeLines<Taps, T>(c)) return 1;
    if (const DecimateXYOps* ops = kroDecimateXYOps(level)) {
        alongXYVector<Taps, T>(*ops, c, streamBytes < 0 ? kStreamBytes : streamBytes, xPhase,
                               yPhase);
        return 1;
    }
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(c.dst);
    int32_t columns = srcWidthLimit / srcPixelStep, rows = srcHeightLimit / srcRowStep;
    int32_t count = kroStepCount(c.dstWidthLimit, dstPixelStep);
    ColumnTap<Taps> table[kDecimateChunk];
    double x = *xPhase, y = *yPhase;
    for (int32_t first = 0; first < count; first += kDecimateChunk) {
        int32_t n = count - first < kDecimateChunk ? count - first : kDecimateChunk;
        for (int32_t k = 0; k < n; ++k) {
            TapPlace px = Taps::place(x, columns);
            table[k] = ColumnTap<Taps>{px.first * srcPixelStep, Taps::coeffs(px.t)};
            x += xRatio;
        }
        y = *yPhase;
        for (int32_t row = 0; row < c.dstHeightLimit; row += dstRowStep) {
            TapPlace py = Taps::place(y, rows);
            typename Taps::Coeffs along = Taps::coeffs(py.t);
            T* line = d + row + static_cast<int64_t>(first) * dstPixelStep;
            for (int32_t dc = 0, sc = 0; dc < dstChannelLimit;
                 dc += dstChannelStep, sc += srcChannelStep) {
                const T* top = s + sc + py.first * srcRowStep;
                for (int32_t k = 0; k < n; ++k) {
                    const T* at = top + table[k].first;
                    double across[Taps::kTaps];
                    for (int32_t r = 0; r < Taps::kTaps; ++r)
                        across[r] = Taps::weighElements(at + r * srcRowStep, srcPixelStep,
                                                        table[k].coeffs);
                    kroStore(line + dc + static_cast<int64_t>(k) * dstPixelStep,
                             Taps::template store<T>(Taps::weighWith(across, along)));
                }
            }
            y += yRatio;
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

#define KRO_XY_FAST_AT(Taps, T)                                                        \
    template int32_t kroDecimateAlongXYAt<Taps, T>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS); \
    template int32_t kroDecimateAlongXYStreaming<Taps, T>(SimdLevel, double,               \
                                                          KRO_DECIMATE_KERNEL_PARAMS);
#define KRO_XY_FAST(Taps)          \
    KRO_XY_FAST_AT(Taps, uint8_t)  \
    KRO_XY_FAST_AT(Taps, uint16_t) \
    KRO_XY_FAST_AT(Taps, float)
KRO_XY_FAST(LinearTaps)
KRO_XY_FAST(CubicTaps)
