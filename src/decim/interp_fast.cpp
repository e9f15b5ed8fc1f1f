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
// order in double lanes (see simd_xy.h), so every value is the one the plain kernel forms.
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "fast.h"
#include "simd.h"
#include "taps.h"

namespace {
template <typename Taps>
struct ColumnTap {
    int32_t first;  // element offset of the first tap
    typename Taps::Coeffs coeffs;
};

// Entries (columns times channels) of one row of doubles.
constexpr int32_t kRowEntries = 512;
// How many source rows ahead of the one being weighed the prefetch reaches.
constexpr int32_t kPrefetchRows = 8;
// Source bytes that the pieces of one band's rows under one table should stay within: they
// and the pieces the prefetch brings for the next table stay in the core's own cache.
constexpr double kBandBytes = 256 * 1024;
constexpr int32_t kMinBandRows = 8;
// Sources up to this size stay in the shared cache while every table walks down all rows.
constexpr double kStreamBytes = 12.0 * 1024 * 1024;

// Destination rows per band: all of them when one table covers the row, otherwise as many as
// keep the pieces within kBandBytes (at least kMinBandRows, so that the rows that two bands
// tap, weighed again by the second, stay few).
int32_t bandRowsFor(const KernelCall& c, int32_t tables, int32_t perTable, size_t size) {
    int32_t all = kroStepCount(c.dstHeightLimit, c.dstRowStep);
    if (tables < 2) return all;
    // Source bytes of the rows the call reads.
    double source = static_cast<double>(c.srcHeightLimit) * size;
    if (source <= kStreamBytes) return all;
    double piece = perTable * static_cast<double>(c.xRatio) * c.srcPixelStep * size;
    double band = kBandBytes / piece / c.yRatio;
    if (band < kMinBandRows) band = kMinBandRows;
    return band < all ? static_cast<int32_t>(band) : all;
}

template <typename T>
constexpr int32_t depthIndex() {
    return std::is_same<T, float>::value ? 2 : sizeof(T) == 2 ? 1 : 0;
}

template <typename Taps, typename T>
void alongXYVector(const DecimateXYOps& ops, const KernelCall& c, int32_t bandRows,
                   double* xPhase, double* yPhase) {
    constexpr int32_t kTaps = Taps::kTaps;
    constexpr int32_t kCoeffs = sizeof(typename Taps::Coeffs) / sizeof(double);
    constexpr int32_t kStride = kRowEntries + kDecimateLanes;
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
    int32_t tables = (count + perTable - 1) / perTable;
    if (bandRows < 1) bandRows = bandRowsFor(c, tables, perTable, sizeof(T));
    const bool banded = bandRows < kroStepCount(c.dstHeightLimit, c.dstRowStep);
    // Source rows from a band's rows to the next band's (within the source).
    const double ahead = static_cast<double>(bandRows) * c.yRatio;
    const int32_t bandAhead = ahead < rows ? static_cast<int32_t>(ahead) : rows;
    int32_t offsets[kStride];
    uint8_t kinds[kStride / 4];
    uint8_t windows[kStride / 4][16];
    double coeffs[kCoeffs * kStride];
    double lines[kTaps][kStride];
    union {
        int32_t i[kStride];
        float f[kStride];
    } out;
    // Bytes the 16-byte windows may read: up to the first element of the row's last
    // pixel, which the row pointer (of the channel) reaches.
    const int32_t readable = c.srcWidthLimit - c.srcPixelStep + 1;
    // Where the first table's span starts and how long it is: what the next band reads first.
    int32_t firstStart = 0;
    int64_t firstSpan = 0;
    double x = *xPhase, y = *yPhase, yBand = *yPhase;
    const int64_t bandStep = static_cast<int64_t>(bandRows) * c.dstRowStep;
    for (int32_t bandStart = 0, bandEnd = 0; bandStart < c.dstHeightLimit; bandStart = bandEnd) {
        bandEnd = c.dstHeightLimit - bandStart > bandStep
                      ? static_cast<int32_t>(bandStart + bandStep)
                      : c.dstHeightLimit;
        // Every band runs through the same tables, made again by the same accumulation from
        // the same starting phase, so with the same values.
        x = *xPhase;
        for (int32_t table = 0, first = 0; first < count; ++table, first += perTable) {
            int32_t n = count - first < perTable ? count - first : perTable;
            int32_t m = n * channels;
            for (int32_t k = 0; k < n; ++k) {
                TapPlace px = Taps::place(x, columns);
                double cs[kCoeffs];
                typename Taps::Coeffs cf = Taps::coeffs(px.t);
                memcpy(cs, &cf, sizeof cs);
                for (int32_t ch = 0; ch < channels; ++ch) {
                    int32_t j = k * channels + ch;
                    offsets[j] = px.first * c.srcPixelStep + ch;
                    for (int32_t i = 0; i < kCoeffs; ++i) coeffs[i * kStride + j] = cs[i];
                }
                x += c.xRatio;
            }
            // Padding entries repeat the last one: they read what it reads.
            int32_t padded = (m + kDecimateLanes - 1) / kDecimateLanes * kDecimateLanes;
            for (int32_t j = m; j < padded; ++j) {
                offsets[j] = offsets[m - 1];
                for (int32_t i = 0; i < kCoeffs; ++i)
                    coeffs[i * kStride + j] = coeffs[i * kStride + m - 1];
            }
            for (int32_t g = 0; 4 * g < padded; ++g) {
                const int32_t* o = offsets + 4 * g;
                kinds[g] =
                    o[1] == o[0] + 1 && o[2] == o[0] + 2 && o[3] == o[0] + 3 ? kDecimateRun : 0;
                int32_t low = o[0], high = o[0];
                for (int32_t l = 1; l < 4; ++l) {
                    low = o[l] < low ? o[l] : low;
                    high = o[l] > high ? o[l] : high;
                }
                if (sizeof(T) == 1 && low == o[0] &&
                    high - low + (kTaps - 1) * c.srcPixelStep < 16 && o[0] + 16 <= readable) {
                    kinds[g] |= kDecimateWindow;
                    for (int32_t l = 0; l < 4; ++l) {
                        windows[g][4 * l] = static_cast<uint8_t>(o[l] - low);
                        windows[g][4 * l + 1] = windows[g][4 * l + 2] = windows[g][4 * l + 3] =
                            0x80;
                    }
                }
            }
            const DecimateAcrossPlan plan{offsets, kinds, windows, coeffs,
                                          c.srcPixelStep, kStride, m};
            // The span of a source row the table reads, from its first element on.
            const int64_t span = (static_cast<int64_t>(offsets[m - 1]) - offsets[0] +
                                  (kTaps - 1) * c.srcPixelStep + 1) *
                                 static_cast<int64_t>(sizeof(T));
            if (table == 0) {
                firstStart = offsets[0];
                firstSpan = span;
            }
            // What is read next of the row: under the next table the piece after this one
            // (about as long, cut at the row's end); after the last table, the first table's
            // piece of the row one band on.
            const bool last = first + perTable >= count;
            const int32_t nextStart = last ? firstStart : offsets[m - 1] + c.srcPixelStep;
            const int64_t rest = static_cast<int64_t>(c.srcWidthLimit - nextStart) * sizeof(T);
            const int64_t nextSpan = last ? firstSpan : span < rest ? span : rest;
            const int32_t nextRow = last ? bandAhead : 0;
            for (int32_t dc = 0, sc = 0; dc < c.dstChannelLimit;
                 dc += interleaved ? c.dstChannelLimit : c.dstChannelStep,
                         sc += interleaved ? 0 : c.srcChannelStep) {
                // Source row held by each line of the ring (row r in line r mod kTaps).
                int32_t held[kTaps];
                for (int32_t r = 0; r < kTaps; ++r) held[r] = INT32_MIN;
                y = yBand;
                for (int32_t row = bandStart; row < bandEnd; row += c.dstRowStep) {
                    TapPlace py = Taps::place(y, rows);
                    const double* tapped[kTaps];
                    for (int32_t r = 0; r < kTaps; ++r) {
                        int32_t source = py.first + r;
                        int32_t slot = ((source % kTaps) + kTaps) % kTaps;
                        if (held[slot] != source) {
                            // The first table asks for the row kPrefetchRows on, which a later
                            // destination row taps; every table for what is read next.
                            if (table == 0)
                                kroPrefetchRows(s + sc, c.srcRowStep, source + kPrefetchRows,
                                                source + kPrefetchRows, rows, offsets[0], span);
                            if (nextSpan > 0 && banded)
                                kroPrefetchRows(s + sc, c.srcRowStep, source + nextRow,
                                                source + nextRow, rows, nextStart, nextSpan);
                            across(reinterpret_cast<const unsigned char*>(
                                       s + sc + static_cast<int64_t>(source) * c.srcRowStep),
                                   plan, lines[slot]);
                            held[slot] = source;
                        }
                        tapped[r] = lines[slot];
                    }
                    typename Taps::Coeffs along = Taps::coeffs(py.t);
                    double as[kCoeffs];
                    memcpy(as, &along, sizeof as);
                    down(tapped, as, m, &out);
                    T* line = d + dc + row + static_cast<int64_t>(first) * c.dstPixelStep;
                    if (c.dstPixelStep == channels) {
                        // Packed pixels: entry j is element j of the line.
                        for (int32_t j = 0; j < m; ++j) {
                            if constexpr (std::is_same<T, float>::value)
                                kroStore(line + j, out.f[j]);
                            else
                                kroStore(line + j, Taps::template storeInt<T>(out.i[j]));
                        }
                        y += c.yRatio;
                        continue;
                    }
                    for (int32_t k = 0, j = 0; k < n; ++k)
                        for (int32_t ch = 0; ch < channels; ++ch, ++j) {
                            T* to = line + static_cast<int64_t>(k) * c.dstPixelStep + ch;
                            if constexpr (std::is_same<T, float>::value)
                                kroStore(to, out.f[j]);
                            else
                                kroStore(to, Taps::template storeInt<T>(out.i[j]));
                        }
                    y += c.yRatio;
                }
            }
        }
        yBand = y;
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
}
}  // namespace

template <typename Taps, typename T>
int32_t kroDecimateAlongXYAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
    return kroDecimateAlongXYInBands<Taps, T>(level, 0, KRO_DECIMATE_KERNEL_ARGS);
}

template <typename Taps, typename T>
int32_t kroDecimateAlongXYInBands(SimdLevel level, int32_t bandRows,
                                  KRO_DECIMATE_KERNEL_PARAMS) {
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    KernelCall c{KRO_DECIMATE_KERNEL_ARGS};
    if (kroPeelWholeLines<Taps, T>(c)) return 1;
    if (const DecimateXYOps* ops = kroDecimateXYOps(level)) {
        alongXYVector<Taps, T>(*ops, c, bandRows, xPhase, yPhase);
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
    template int32_t kroDecimateAlongXYInBands<Taps, T>(SimdLevel, int32_t,                \
                                                        KRO_DECIMATE_KERNEL_PARAMS);
#define KRO_XY_FAST(Taps)          \
    KRO_XY_FAST_AT(Taps, uint8_t)  \
    KRO_XY_FAST_AT(Taps, uint16_t) \
    KRO_XY_FAST_AT(Taps, float)
KRO_XY_FAST(LinearTaps)
KRO_XY_FAST(CubicTaps)
