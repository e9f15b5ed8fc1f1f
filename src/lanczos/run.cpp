// The Lanczos window runner: one window of a plan's output, in two passes. Each source row the
// window reads is filtered along x once, into a ring of rows (the rows a destination row reads
// follow each other, and move down with it), and each destination row is the weighted sum of
// its rows of the ring. The arithmetic depends on nothing but the plan and the pixels, so every
// cut of the output into windows gives the same bytes.
//
// 8-bit images: exact integer sums, carried in doubles. A row pass value is h = sum q_k p_k
// with the x weights q_k at 2^16 (sum 2^16) and p_k <= 255; the positive weights of a column
// sum to P < 2^22 (checked when the axis is built), so every partial sum is an integer of
// magnitude below 255 P < 2^30, exact in 32 bits, and h is stored as a double (exactly). The
// column pass sums h_k r_k, r_k the y weights at 2^16: every product and partial sum is an
// integer below 2^30 P_y < 2^52 in magnitude, so each double operation is exact and the sum is
// the integer one, whatever the order. The result is that sum at 2^32 rounded half up
// (floor((S + 2^31) / 2^32), taken in 64-bit integers) and clamped to 0..255. 16-bit and float images: double
// weights, the row pass value kept in double, both sums in tap order; 16-bit results rounded
// half up and clamped to 0..65535, float results the double rounded to single precision.
#include <stdint.h>
#include <string.h>

#include "image/image.h"
#include "lanczos/plan.h"
#include "lanczos/simd.h"

namespace {

template <typename T>
struct Arithmetic;

template <>
struct Arithmetic<uint8_t> {
    typedef int32_t Weight;
    typedef int32_t Sum;  // the row pass sum, exact
    static const int32_t* weights(const LanczosAxis& a) { return a.fixed; }
    // v is an integer below 2^52 in magnitude: converted exactly, rounded by an arithmetic
    // shift of a non-negative number.
    static uint8_t result(double v) {
        const int64_t s = static_cast<int64_t>(v);
        if (s < -(int64_t{1} << 31)) return 0;
        const int64_t r = (s + (int64_t{1} << 31)) >> 32;
        return static_cast<uint8_t>(r > 255 ? 255 : r);
    }
};

template <>
struct Arithmetic<uint16_t> {
    typedef double Weight;
    typedef double Sum;
    static const double* weights(const LanczosAxis& a) { return a.weight; }
    static uint16_t result(double v) {
        if (!(v > 0.0)) return 0;
        if (v >= 65535.0) return 65535;
        return static_cast<uint16_t>(v + 0.5);  // truncation is floor for positive values
    }
};

template <>
struct Arithmetic<float> {
    typedef double Weight;
    typedef double Sum;
    static const double* weights(const LanczosAxis& a) { return a.weight; }
    static float result(double v) { return static_cast<float>(v); }
};

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }

// The row pass over destination columns [x0, x1) of one source row, C channels a pixel at
// `pixel` bytes apart and `channel` bytes between channels, into C values per column.
template <typename T, int C>
void filterColumns(const LanczosAxis& axis, const typename Arithmetic<T>::Weight* weights,
                   const unsigned char* row, int64_t pixel, int64_t channel, int32_t x0,
                   int32_t x1, double* out) {
    typedef typename Arithmetic<T>::Sum Sum;
    for (int32_t j = x0; j < x1; ++j) {
        const int32_t n = axis.count[j];
        const auto* w = weights + axis.offset[j];
        const unsigned char* p = row + static_cast<int64_t>(axis.first[j]) * pixel;
        // One accumulator per channel, each in a register, summed in tap order.
        Sum a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        auto at = [&](int c) { return static_cast<Sum>(kroLoad(reinterpret_cast<const T*>(p + c * channel))); };
        for (int32_t k = 0; k < n; ++k, p += pixel) {
            const auto wk = w[k];
            a0 += at(0) * wk;
            if (C > 1) a1 += at(1) * wk;
            if (C > 2) a2 += at(2) * wk;
            if (C > 3) a3 += at(3) * wk;
        }
        const Sum acc[4] = {a0, a1, a2, a3};
        for (int c = 0; c < C; ++c) out[c] = static_cast<double>(acc[c]);
        out += C;
    }
}

// 8-bit images whose window reads fewer column sums than row sums (reductions along y):
// the column pass first, over the source columns the window reads (each column's sum
// V = sum r_k p_k, an integer below 255 P_y < 2^30), then the row pass over those sums
// (products below 2^47, sums below 2^52, in 64 bits). Both orders give the same integer sum.
template <int C>
void columnsFirst(const LanczosPlan& plan, const unsigned char* srcBase, const LanczosPixels& src,
                  unsigned char* dstBase, const LanczosPixels& dst, int32_t x0, int32_t x1,
                  int32_t y0, int32_t y1, int32_t* column, double* row) {
    const LanczosSimdOps* ops = kroLanczosSimdOps();
    const int32_t c0 = plan.x.first[x0];
    const int64_t values = static_cast<int64_t>(plan.x.first[x1 - 1] + plan.x.count[x1 - 1] - c0) * C;
    const bool contiguous = src.pixelStep == C && src.channelStep == 1;
    for (int32_t i = y0; i < y1; ++i) {
        const int32_t f = plan.y.first[i], n = plan.y.count[i];
        const int32_t* r = plan.y.fixed + plan.y.offset[i];
        for (int64_t v = 0; v < values; ++v) column[v] = 0;
        for (int32_t k = 0; k < n; ++k) {
            const unsigned char* p = srcBase + (static_cast<int64_t>(f) + k - src.y0) * src.rowStep +
                                     static_cast<int64_t>(c0) * src.pixelStep;
            const int32_t rk = r[k];
            if (contiguous && ops) {
                ops->accumulate(column, p, rk, values);
            } else if (contiguous) {
                for (int64_t v = 0; v < values; ++v) column[v] += static_cast<int32_t>(p[v]) * rk;
            } else {
                for (int64_t v = 0; v < values; v += C, p += src.pixelStep)
                    for (int c = 0; c < C; ++c)
                        column[v + c] += static_cast<int32_t>(p[c * src.channelStep]) * rk;
            }
        }
        const uint8_t* mask =
            plan.maskBits ? plan.maskBits + static_cast<int64_t>(i) * plan.maskStep : nullptr;
        unsigned char* out = dstBase + (static_cast<int64_t>(plan.dstY0) + i - dst.y0) * dst.rowStep;
        const bool across = ops && C >= 3;
        if (across) ops->across(row, column, plan.x, c0, x0, x1, C);
        for (int32_t j = x0; j < x1; ++j) {
            if (mask) {
                const int64_t bit = static_cast<int64_t>(plan.maskBit) + j;
                if (!((mask[bit >> 3] >> (7 - (bit & 7))) & 1)) continue;
            }
            unsigned char* p = out + (static_cast<int64_t>(plan.dstX0) + j - dst.x0) * dst.pixelStep;
            if (across) {
                const double* s = row + static_cast<int64_t>(j - x0) * C;
                for (int c = 0; c < C; ++c)
                    p[c * dst.channelStep] = Arithmetic<uint8_t>::result(s[c]);
                continue;
            }
            const int32_t* q = plan.x.fixed + plan.x.offset[j];
            const int32_t* in = column + static_cast<int64_t>(plan.x.first[j] - c0) * C;
            // One accumulator per channel, each in a register.
            int64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            const int32_t taps = plan.x.count[j];
            for (int32_t k = 0; k < taps; ++k, in += C) {
                const int64_t qk = q[k];
                a0 += in[0] * qk;
                if (C > 1) a1 += in[C > 1 ? 1 : 0] * qk;
                if (C > 2) a2 += in[C > 2 ? 2 : 0] * qk;
                if (C > 3) a3 += in[C > 3 ? 3 : 0] * qk;
            }
            const int64_t acc[4] = {a0, a1, a2, a3};
            for (int c = 0; c < C; ++c)
                p[c * dst.channelStep] = Arithmetic<uint8_t>::result(static_cast<double>(acc[c]));
        }
    }
}

// Whether the columns-first order reads fewer sums for the window: the row pass first costs
// its source rows times the window's x taps, plus its columns times its y taps; the column pass
// first its rows times the source columns' y taps, plus its rows times the x taps.
bool columnsFirstCheaper(const LanczosPlan& plan, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    const double tx = static_cast<double>(plan.x.offset[x1] - plan.x.offset[x0]);
    const double ty = static_cast<double>(plan.y.offset[y1] - plan.y.offset[y0]);
    const double srcCols = plan.x.first[x1 - 1] + plan.x.count[x1 - 1] - plan.x.first[x0];
    const double srcRows = plan.y.first[y1 - 1] + plan.y.count[y1 - 1] - plan.y.first[y0];
    const double rowsFirst = srcRows * tx + (x1 - x0) * ty;
    const double columnsFirst = srcCols * ty + (y1 - y0) * tx;
    return columnsFirst < rowsFirst;
}

// The columns-first order for an 8-bit window; false when its buffer cannot be had.
bool runColumnsFirst(const LanczosPlan& plan, const unsigned char* srcBase,
                     const LanczosPixels& src, unsigned char* dstBase, const LanczosPixels& dst,
                     int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    // Both buffers with room for the vector row pass's reads and writes past their last pixel.
    const int64_t values = static_cast<int64_t>(plan.x.first[x1 - 1] + plan.x.count[x1 - 1] -
                                                plan.x.first[x0]) *
                               plan.channels + 4;
    const int64_t rowValues = static_cast<int64_t>(x1 - x0) * plan.channels + 4;
    if (values * 4 > INT32_MAX || rowValues * 8 > INT32_MAX) return false;
    int32_t* column = static_cast<int32_t*>(kroMalloc(static_cast<int32_t>(values * 4)));
    double* row = static_cast<double*>(kroMalloc(static_cast<int32_t>(rowValues * 8)));
    if (!column || !row) {
        kroFree(column);
        kroFree(row);
        return false;
    }
    memset(column, 0, static_cast<size_t>(values) * 4);
    switch (plan.channels) {
        case 1: columnsFirst<1>(plan, srcBase, src, dstBase, dst, x0, x1, y0, y1, column, row); break;
        case 2: columnsFirst<2>(plan, srcBase, src, dstBase, dst, x0, x1, y0, y1, column, row); break;
        case 3: columnsFirst<3>(plan, srcBase, src, dstBase, dst, x0, x1, y0, y1, column, row); break;
        default: columnsFirst<4>(plan, srcBase, src, dstBase, dst, x0, x1, y0, y1, column, row); break;
    }
    kroFree(column);
    kroFree(row);
    return true;
}

template <typename T>
bool runWindow(const LanczosPlan& plan, const LanczosPixels& src, const LanczosPixels& dst,
               int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    typedef Arithmetic<T> A;
    x1 = lowest(x1, plan.outW);
    y1 = lowest(y1, plan.outH);
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x0 >= x1 || y0 >= y1) return true;
    const int32_t channels = plan.channels;
    if (sizeof(T) == 1 && channels <= 4 && columnsFirstCheaper(plan, x0, x1, y0, y1)) {
        const unsigned char* from = src.data + plan.srcFirst * src.channelStep -
                                    static_cast<int64_t>(src.x0) * src.pixelStep;
        return runColumnsFirst(plan, from, src, dst.data + plan.dstFirst * dst.channelStep, dst,
                               x0, x1, y0, y1);
    }
    const int64_t rowValues = static_cast<int64_t>(x1 - x0) * channels;
    int32_t capacity = 0;
    for (int32_t i = y0; i < y1; ++i)
        if (plan.y.count[i] > capacity) capacity = plan.y.count[i];
    const int64_t ringBytes = rowValues * capacity * static_cast<int64_t>(sizeof(double));
    const int64_t sumBytes = rowValues * static_cast<int64_t>(sizeof(double));
    if (ringBytes > INT32_MAX || sumBytes > INT32_MAX) return false;
    double* ring = static_cast<double*>(kroMalloc(static_cast<int32_t>(ringBytes)));
    double* sums = static_cast<double*>(kroMalloc(static_cast<int32_t>(sumBytes)));
    // The vector column pass takes the rows of a destination row and its weights in double.
    const LanczosSimdOps* ops = kroLanczosSimdOps();
    const double** tapRows = nullptr;
    double* tapWeights = nullptr;
    if (ops) {
        tapRows = static_cast<const double**>(
            kroMalloc(capacity * static_cast<int32_t>(sizeof(double*))));
        tapWeights =
            static_cast<double*>(kroMalloc(capacity * static_cast<int32_t>(sizeof(double))));
    }
    auto release = [&] {
        kroFree(ring);
        kroFree(sums);
        kroFree(tapRows);
        kroFree(tapWeights);
    };
    if (!ring || !sums || (ops && (!tapRows || !tapWeights))) {
        release();
        return false;
    }
    const auto* xw = A::weights(plan.x);
    const auto* yw = A::weights(plan.y);
    const unsigned char* srcBase = src.data + plan.srcFirst * src.channelStep -
                                   static_cast<int64_t>(src.x0) * src.pixelStep;
    unsigned char* dstBase = dst.data + plan.dstFirst * dst.channelStep;
    // Interleaved channels of one pixel go through the row pass together.
    const bool together = channels <= 4 && src.channelStep == static_cast<int64_t>(sizeof(T));

    // The row pass of source row g into `out`.
    auto filterRow = [&](int32_t g, double* out) {
        const unsigned char* row = srcBase + (static_cast<int64_t>(g) - src.y0) * src.rowStep;
        const int64_t ps = src.pixelStep, cs = src.channelStep;
        if (together) {
            switch (channels) {
                case 1: return filterColumns<T, 1>(plan.x, xw, row, ps, cs, x0, x1, out);
                case 2: return filterColumns<T, 2>(plan.x, xw, row, ps, cs, x0, x1, out);
                case 3: return filterColumns<T, 3>(plan.x, xw, row, ps, cs, x0, x1, out);
                default: return filterColumns<T, 4>(plan.x, xw, row, ps, cs, x0, x1, out);
            }
        }
        // One channel at a time, into a row of its own, then interleaved.
        double* column = sums;
        for (int32_t c = 0; c < channels; ++c) {
            filterColumns<T, 1>(plan.x, xw, row + c * cs, ps, cs, x0, x1, column);
            for (int32_t j = 0; j < x1 - x0; ++j) out[static_cast<int64_t>(j) * channels + c] = column[j];
        }
    };

    int64_t next = plan.y.first[y0];
    for (int32_t i = y0; i < y1; ++i) {
        const int32_t f = plan.y.first[i], n = plan.y.count[i];
        if (next < f) next = f;
        for (; next < static_cast<int64_t>(f) + n; ++next)
            filterRow(static_cast<int32_t>(next), ring + (next % capacity) * rowValues);
        // The column pass, tap after tap over the whole row; 8-bit sums, exact in any order,
        // two taps at a time.
        const auto* w = yw + plan.y.offset[i];
        auto tapRow = [&](int32_t k) {
            return ring + ((static_cast<int64_t>(f) + k) % capacity) * rowValues;
        };
        if (ops) {
            // Each lane forms the plain loop's sum in its order (the 8-bit sums are exact in
            // any order).
            for (int32_t k = 0; k < n; ++k) {
                tapRows[k] = tapRow(k);
                tapWeights[k] = static_cast<double>(w[k]);
            }
            ops->down(sums, tapRows, tapWeights, n, rowValues);
        } else {
            for (int64_t v = 0; v < rowValues; ++v) sums[v] = 0.0;
            int32_t k = 0;
            if (sizeof(T) == 1) {
                for (; k + 1 < n; k += 2) {
                    const double* r = tapRow(k);
                    const double* q = tapRow(k + 1);
                    const double wk = static_cast<double>(w[k]), wn = static_cast<double>(w[k + 1]);
                    for (int64_t v = 0; v < rowValues; ++v) sums[v] += r[v] * wk + q[v] * wn;
                }
            }
            for (; k < n; ++k) {
                const double* r = tapRow(k);
                const double wk = static_cast<double>(w[k]);
                for (int64_t v = 0; v < rowValues; ++v) sums[v] += r[v] * wk;
            }
        }
        const uint8_t* mask =
            plan.maskBits ? plan.maskBits + static_cast<int64_t>(i) * plan.maskStep : nullptr;
        unsigned char* out = dstBase + (static_cast<int64_t>(plan.dstY0) + i - dst.y0) * dst.rowStep;
        if (!mask && dst.channelStep == static_cast<int64_t>(sizeof(T)) &&
            dst.pixelStep == static_cast<int64_t>(sizeof(T)) * channels) {
            // Interleaved channels, every pixel written: one run of values.
            T* o = reinterpret_cast<T*>(out + (static_cast<int64_t>(plan.dstX0) + x0 - dst.x0) * dst.pixelStep);
            for (int64_t v = 0; v < rowValues; ++v) kroStore(o + v, A::result(sums[v]));
            continue;
        }
        for (int32_t j = x0; j < x1; ++j) {
            if (mask) {
                const int64_t bit = static_cast<int64_t>(plan.maskBit) + j;
                if (!((mask[bit >> 3] >> (7 - (bit & 7))) & 1)) continue;
            }
            unsigned char* p = out + (static_cast<int64_t>(plan.dstX0) + j - dst.x0) * dst.pixelStep;
            const double* s = sums + static_cast<int64_t>(j - x0) * channels;
            for (int32_t c = 0; c < channels; ++c)
                kroStore(reinterpret_cast<T*>(p + c * dst.channelStep), A::result(s[c]));
        }
    }
    release();
    return true;
}

}  // namespace

bool kroLanczosRunWindow(const LanczosPlan& plan, const LanczosPixels& src,
                         const LanczosPixels& dst, int32_t x0, int32_t x1, int32_t y0,
                         int32_t y1) {
    switch (plan.depth) {
        case KRO_DEPTH_8U: return runWindow<uint8_t>(plan, src, dst, x0, x1, y0, y1);
        case KRO_DEPTH_16U: return runWindow<uint16_t>(plan, src, dst, x0, x1, y0, y1);
        default: return runWindow<float>(plan, src, dst, x0, x1, y0, y1);
    }
}
