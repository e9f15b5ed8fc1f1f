// The Lanczos window runner: one window of a plan's output, in two passes. Each source row the
// window reads is filtered along x once, into a ring of rows (the rows a destination row reads
// follow each other, and move down with it), and each destination row is the weighted sum of
// its rows of the ring. The arithmetic depends on nothing but the plan and the pixels, so every
// cut of the output into windows gives the same bytes.
//
// 8-bit images: exact integer sums. A row pass value is h = sum q_k p_k with the x weights q_k
// at 2^16 (sum 2^16) and p_k <= 255; with the positive weights of a column summing to P < 2^23
// (checked when the axis is built) every partial sum lies within (-255 P, 255 P), inside 32 bits.
// The column pass sums h_k r_k, r_k the y weights at 2^16, in 64 bits: every partial sum is
// below 255 P_x P_y < 2^54. The result is the sum at 2^32 rounded half up and clamped to
// 0..255. 16-bit and float images: double weights, the row pass value kept in double, both sums
// in tap order; 16-bit results rounded half up and clamped to 0..65535, float results the
// double rounded to single precision.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "image/image.h"
#include "lanczos/plan.h"

namespace {

template <typename T>
struct Arithmetic;

template <>
struct Arithmetic<uint8_t> {
    typedef int32_t Row;     // a row pass value, at 2^16
    typedef int64_t Column;  // a column pass sum, at 2^32
    static const int32_t* weights(const LanczosAxis& a) { return a.fixed; }
    static uint8_t result(int64_t v) {
        if (v < -(int64_t{1} << 31)) return 0;
        const int64_t r = (v + (int64_t{1} << 31)) >> 32;
        return static_cast<uint8_t>(r > 255 ? 255 : r);
    }
};

template <>
struct Arithmetic<uint16_t> {
    typedef double Row;
    typedef double Column;
    static const double* weights(const LanczosAxis& a) { return a.weight; }
    static uint16_t result(double v) {
        if (!(v > 0.0)) return 0;
        if (v >= 65535.0) return 65535;
        return static_cast<uint16_t>(floor(v + 0.5));
    }
};

template <>
struct Arithmetic<float> {
    typedef double Row;
    typedef double Column;
    static const double* weights(const LanczosAxis& a) { return a.weight; }
    static float result(double v) { return static_cast<float>(v); }
};

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }

template <typename T>
bool runWindow(const LanczosPlan& plan, const LanczosPixels& src, const LanczosPixels& dst,
               int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    typedef Arithmetic<T> A;
    typedef typename A::Row Row;
    typedef typename A::Column Column;
    x1 = lowest(x1, plan.outW);
    y1 = lowest(y1, plan.outH);
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x0 >= x1 || y0 >= y1) return true;
    const int32_t channels = plan.channels;
    const int64_t rowValues = static_cast<int64_t>(x1 - x0) * channels;
    int32_t capacity = 0;
    for (int32_t i = y0; i < y1; ++i)
        if (plan.y.count[i] > capacity) capacity = plan.y.count[i];
    const int64_t ringBytes = rowValues * capacity * static_cast<int64_t>(sizeof(Row));
    const int64_t sumBytes = rowValues * static_cast<int64_t>(sizeof(Column));
    if (ringBytes > INT32_MAX || sumBytes > INT32_MAX) return false;
    Row* ring = static_cast<Row*>(kroMalloc(static_cast<int32_t>(ringBytes)));
    Column* sums = static_cast<Column*>(kroMalloc(static_cast<int32_t>(sumBytes)));
    if (!ring || !sums) {
        kroFree(ring);
        kroFree(sums);
        return false;
    }
    const auto* xw = A::weights(plan.x);
    const auto* yw = A::weights(plan.y);
    const unsigned char* srcBase = src.data + plan.srcFirst * src.channelStep;
    unsigned char* dstBase = dst.data + plan.dstFirst * dst.channelStep;

    // The row pass of source row g into `out`.
    auto filterRow = [&](int32_t g, Row* out) {
        const unsigned char* row = srcBase + (static_cast<int64_t>(g) - src.y0) * src.rowStep;
        for (int32_t j = x0; j < x1; ++j) {
            const int32_t n = plan.x.count[j];
            const auto* w = xw + plan.x.offset[j];
            const unsigned char* p = row + (static_cast<int64_t>(plan.x.first[j]) - src.x0) *
                                               src.pixelStep;
            Row* o = out + static_cast<int64_t>(j - x0) * channels;
            for (int32_t c = 0; c < channels; ++c) {
                const unsigned char* q = p + c * src.channelStep;
                Row acc = 0;
                for (int32_t k = 0; k < n; ++k)
                    acc += static_cast<Row>(kroLoad(reinterpret_cast<const T*>(q + k * src.pixelStep))) * w[k];
                o[c] = acc;
            }
        }
    };

    int64_t next = plan.y.first[y0];
    for (int32_t i = y0; i < y1; ++i) {
        const int32_t f = plan.y.first[i], n = plan.y.count[i];
        if (next < f) next = f;
        for (; next < static_cast<int64_t>(f) + n; ++next)
            filterRow(static_cast<int32_t>(next), ring + (next % capacity) * rowValues);
        const auto* w = yw + plan.y.offset[i];
        for (int64_t v = 0; v < rowValues; ++v) sums[v] = 0;
        for (int32_t k = 0; k < n; ++k) {
            const Row* r = ring + ((static_cast<int64_t>(f) + k) % capacity) * rowValues;
            const Column wk = w[k];
            for (int64_t v = 0; v < rowValues; ++v) sums[v] += static_cast<Column>(r[v]) * wk;
        }
        const uint8_t* mask =
            plan.maskBits ? plan.maskBits + static_cast<int64_t>(i) * plan.maskStep : nullptr;
        unsigned char* out = dstBase + (static_cast<int64_t>(plan.dstY0) + i - dst.y0) * dst.rowStep;
        for (int32_t j = x0; j < x1; ++j) {
            if (mask) {
                const int64_t bit = static_cast<int64_t>(plan.maskBit) + j;
                if (!((mask[bit >> 3] >> (7 - (bit & 7))) & 1)) continue;
            }
            unsigned char* p = out + (static_cast<int64_t>(plan.dstX0) + j - dst.x0) * dst.pixelStep;
            const Column* s = sums + static_cast<int64_t>(j - x0) * channels;
            for (int32_t c = 0; c < channels; ++c)
                kroStore(reinterpret_cast<T*>(p + c * dst.channelStep), A::result(s[c]));
        }
    }
    kroFree(ring);
    kroFree(sums);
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
