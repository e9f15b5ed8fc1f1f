// Decimation of 1-bit images: a copy of the bit at each truncated position (nearest, linear and
// cubic alike) and the area-weighted majority of each box (super-sampling). Destination
// rows are written a byte at a time; bits outside the block keep their values.
#include "decim/kernels/kernels.h"

namespace {
// Entry k has the k lowest bits set.
const uint8_t kLowBits[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

// A boundary row or column whose weight does not exceed this is left out (and not read).
const float kEpsilon = 0.0001f;

int32_t bitAt(const unsigned char* line, int32_t column) {
    return (line[column >> 3] >> (7 - (column & 7))) & 1;
}

// Writes bits `offset` to `offset` + `width` - 1 of a row, from the most significant bit of
// its first byte: each byte's bits are produced in order by `nextBit`, then stored at once,
// then `byteDone` runs.
template <typename NextBit, typename ByteDone>
void writeRowBits(unsigned char* row, int32_t offset, int32_t width, NextBit nextBit,
                  ByteDone byteDone) {
    int32_t bytes = (offset + width + 7) / 8;
    int32_t lastLow = (8 - (offset + width) % 8) % 8;
    for (int32_t k = 0; k < bytes; ++k) {
        int32_t hi = k == 0 ? 7 - offset : 7;
        int32_t lo = k == bytes - 1 ? lastLow : 0;
        int32_t value = 0;
        for (int32_t bit = hi; bit >= lo; --bit) value |= nextBit() << bit;
        uint8_t mask = static_cast<uint8_t>(kLowBits[hi + 1] & ~kLowBits[lo]);
        row[k] = static_cast<unsigned char>((row[k] & ~mask) | (value & mask));
        byteDone();
    }
}
}  // namespace

int32_t kroDecimate1u(KRO_DECIMATE_KERNEL_PARAMS) {
    (void)dstChannelLimit;
    (void)dstPixelStep;
    (void)srcPixelStep;
    (void)srcWidthLimit;
    (void)srcHeightLimit;
    if (dstHeightLimit < 8 || dstWidthLimit < 1) return 1;
    const int32_t s = srcChannelStep;
    const int32_t srcStride = srcRowStep / 8, dstStride = dstRowStep / 8;
    double y = *yPhase;
    float x = 0;
    for (int32_t row = 0; row < dstHeightLimit / 8; row += dstStride) {
        const unsigned char* line = src + static_cast<int32_t>(y) * srcStride;
        x = static_cast<float>(s) + static_cast<float>(*xPhase);
        writeRowBits(
            dst + row, dstChannelStep, dstWidthLimit,
            [&] {
                int32_t bit = bitAt(line, static_cast<int32_t>(x));
                x = x + xRatio;
                return bit;
            },
            [] {});
        y += yRatio;
    }
    *yPhase = static_cast<float>(y);
    *xPhase = x - static_cast<float>(s);
    return 1;
}

int32_t kroDecimateSuper1u(KRO_DECIMATE_KERNEL_PARAMS) {
    (void)dstChannelLimit;
    (void)dstPixelStep;
    (void)srcPixelStep;
    if (dstHeightLimit < 8 || dstWidthLimit < 1) return 1;
    const int32_t s = srcChannelStep;
    const int32_t srcStride = srcRowStep / 8, dstStride = dstRowStep / 8;
    const int32_t columnEnd = s + srcWidthLimit, rowEnd = srcHeightLimit / srcRowStep;
    const float norm = static_cast<float>(1.0 / (static_cast<double>(xRatio) * yRatio));
    double y = *yPhase, x = 0;
    for (int32_t row = 0; row < dstHeightLimit / 8; row += dstStride) {
        double e = y + yRatio;
        int32_t b = static_cast<int32_t>(e);
        if (b >= rowEnd) {
            y = rowEnd - static_cast<double>(yRatio);
            e = rowEnd;
            b = rowEnd;
        }
        const int32_t t = static_cast<int32_t>(y);
        const float wT = static_cast<float>(1 - (y - t)), wB = static_cast<float>(e - b);
        x = static_cast<float>(static_cast<float>(s) + static_cast<float>(*xPhase));
        int32_t l = static_cast<int32_t>(x);
        auto nextBit = [&] {
            double xe = x + xRatio;
            int32_t r = static_cast<int32_t>(xe);
            if (r >= columnEnd) {
                x = columnEnd - static_cast<double>(xRatio);
                xe = columnEnd;
                r = columnEnd;
                l = static_cast<int32_t>(x);
            }
            const float wL = static_cast<float>(1 - (x - l)), wR = static_cast<float>(xe - r);
            auto px = [&](int32_t rr, int32_t cc) { return bitAt(src + rr * srcStride, cc); };
            auto across = [&](int32_t rr) {
                double sum = 0;
                for (int32_t cc = l + 1; cc < r; ++cc) sum += px(rr, cc);
                return sum;
            };
            auto down = [&](int32_t cc) {
                double sum = 0;
                for (int32_t rr = t + 1; rr < b; ++rr) sum += px(rr, cc);
                return sum;
            };
            double sum = 0;
            for (int32_t rr = t + 1; rr < b; ++rr) sum += across(rr);
            if (wT > kEpsilon) {
                sum += static_cast<double>(wT) * across(t);
                sum += static_cast<double>(wL) * wT * px(t, l);
                if (wR > kEpsilon) sum += static_cast<double>(wR) * wT * px(t, r);
            }
            if (wB > kEpsilon) {
                sum += static_cast<double>(wB) * across(b);
                sum += static_cast<double>(wL) * wB * px(b, l);
                if (wR > kEpsilon) sum += static_cast<double>(wR) * wB * px(b, r);
            }
            if (wL > kEpsilon) sum += static_cast<double>(wL) * down(l);
            if (wR > kEpsilon) sum += static_cast<double>(wR) * down(r);
            x = xe;
            l = r;
            return static_cast<int32_t>(static_cast<double>(norm) * sum + 0.5) != 0 ? 1 : 0;
        };
        writeRowBits(dst + row, dstChannelStep, dstWidthLimit, nextBit,
                     [&] { x = static_cast<float>(x); });
        y = e;
    }
    *yPhase = static_cast<float>(y);
    *xPhase = static_cast<float>(x - s);
    return 1;
}
