// Randomized decimation of plain sources into plain and tiled destinations, compared element
// by element with a straightforward reference that works each destination pixel out on its
// own: the mode, the phases, the sample positions (rounded to float where a tile
// border hands them on), the sampling of each family, and the block that may be written.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "decim/images.h"
#include "support/recording.h"

namespace {
// One image side of a case: its geometry and the optional ROI that bounds the block. Without a ROI
// the helpers fall back to the whole image, so callers never test hasRoi themselves.
struct Side {
    int32_t channels, alpha, width, height, align;
    bool hasRoi;
    ImageRoi roi;
    int32_t coi() const { return hasRoi ? roi.coi : 0; }
    // A COI of 0 means every channel, alpha included; a nonzero COI counts from 1 and narrows the
    // side to that single channel, so COI 3 gives firstChannel() 2.
    int32_t channelCount() const { return coi() != 0 ? 1 : channels; }
    int32_t firstChannel() const { return coi() > 0 ? coi() - 1 : 0; }
    int32_t x0() const { return hasRoi ? roi.xOffset : 0; }
    int32_t y0() const { return hasRoi ? roi.yOffset : 0; }
    int32_t roiWidth() const { return hasRoi ? roi.width : width; }
    int32_t roiHeight() const { return hasRoi ? roi.height : height; }
    // A ROI that reaches or passes the right edge is cut there. The result can be 0 or negative:
    // width 10 with xOffset 11 gives -1, which later makes the block empty. roiWidth() stays uncut
    // because the choice of mode uses that value.
    int32_t clippedWidth() const {
        return hasRoi && roi.xOffset + roi.width >= width ? width - roi.xOffset : roiWidth();
    }
    int32_t clippedHeight() const {
        return hasRoi && roi.yOffset + roi.height >= height ? height - roi.yOffset : roiHeight();
    }
};

// One random call: depth and channel order are shared by both sides, and each axis scales by
// xDst/xSrc or yDst/ySrc. tileW and tileH count only when tiled is set.
struct Case {
    int32_t depth, order;
    Side src, dst;
    int32_t xDst, xSrc, yDst, ySrc, interpolate;
    bool tiled;
    int32_t tileW, tileH;
};

// The positions of one axis: sample start (and, for super-sampling, window end) per
// destination index.
struct Axis {
    // end is filled for the other modes too, but only the super-sampling functions read it.
    std::vector<double> at, end;
    std::vector<int32_t> left;  // 1-bit super-sampling: the left column carried between bits
};

// Both constants are float values widened to double. Results are compared bit for bit, so writing
// them as double literals would change borderline weights and the last digits of cubic sums.
const double kEps = 0.0001f;
// As a float this lies slightly above 1/6, so a sample hit exactly, say 6 * 10 * kC6, stays just
// above 10 and still truncates to 10.
const double kC6 = 1.0f / 6.0f;

// The cubic through pm, p0, p1, p2 at t = -1, 0, 1, 2. It stays valid for t between 1 and 2, which
// the edge shift relies on. Taps 0, 255, 255, 0 at t = 0.5 give about 286.875, so the result can
// overshoot its inputs.
double cubic(double pm, double p0, double p1, double p2, double t) {
    return (6 * p0 + t * (-2 * pm - 3 * p0 + 6 * p1 - p2) + t * t * (3 * pm - 6 * p0 + 3 * p1) +
            t * t * t * (-pm + 3 * p0 - 3 * p1 + p2)) *
           kC6;
}

// Works out what decimation should give for one case. The constructor settles the mode, ratios,
// block size and sample positions without reading pixels; value() then samples the source for one
// destination pixel at a time. It keeps references to the case and the source, so both must
// outlive it.
class Reference {
public:
    Reference(const Case& c, const TestImage& src) : c_(c), src_(src) {
        // An axis is integral when its step is a whole number of source pixels, as 6/3 = 2; its
        // samples then fall on whole columns or rows and need no interpolation.
        integralX_ = c.xSrc % c.xDst == 0;
        integralY_ = c.ySrc % c.yDst == 0;
        mode_ = c.interpolate;
        // Nearest replaces the requested mode for a source under 4 pixels on either axis, for
        // linear or cubic when both steps are whole, and when the uncut ROI scales to less than
        // one pixel. The later cubic code depends on the 4-pixel minimum.
        if (c.src.width < 4 || c.src.height < 4 ||
            (c.interpolate != KRO_INTER_SUPER && integralX_ && integralY_) ||
            c.xDst * c.src.roiWidth() / c.xSrc < 1 || c.yDst * c.src.roiHeight() / c.ySrc < 1)
            mode_ = KRO_INTER_NN;
        // The quotient is rounded to float once and then added up, so the error of a ratio such as
        // 7/3 builds up along the axis and must be reproduced here.
        xRatio_ = static_cast<float>(static_cast<double>(c.xSrc) / c.xDst);
        yRatio_ = static_cast<float>(static_cast<double>(c.ySrc) / c.yDst);
        // Nearest with a fractional step starts half a pixel in: ratio 1.5 gives 0.5, 2.0, 3.5 and
        // so columns 0, 2, 3. Every other combination starts at 0.
        float xPhase = mode_ == KRO_INTER_NN && !integralX_ ? 0.5f : 0.0f;
        float yPhase = mode_ == KRO_INTER_NN && !integralY_ ? 0.5f : 0.0f;
        // The scaled source size rounds down and is then limited by the destination: 10 columns at
        // 2/3 give 6, and a destination with 5 left makes it 5. Zero or negative values mean an
        // empty block.
        width_ = std::min(c.xDst * c.src.clippedWidth() / c.xSrc, c.dst.clippedWidth());
        height_ = std::min(c.yDst * c.src.clippedHeight() / c.ySrc, c.dst.clippedHeight());
        // If only one side has an alpha channel, the smaller count leaves it out; on the
        // destination it must then keep its old bytes.
        channels_ = std::min(c.src.channelCount(), c.dst.channelCount());
        // Sampling may read past the ROI up to the image edge: width 40 with xOffset 10 leaves 30
        // readable columns even for a ROI 5 wide.
        readW_ = c.src.width - c.src.x0();
        readH_ = c.src.height - c.src.y0();
        // 1-bit columns count from the first bit of the byte holding the ROI start: x0 = 13 gives
        // base 8 and offset 5.
        bitBase_ = c.src.x0() / 8 * 8;
        bitOffset_ = c.src.x0() % 8;
        bool bits = c.depth == KRO_DEPTH_1U;
        bool super = mode_ == KRO_INTER_SUPER;
        // The positions are built last because they need the mode, ratios, block size, readable
        // size and bit offset set above.
        xs_ = bits ? (super ? bitSuperX(xPhase) : bitNearestX(xPhase))
                   : positions(xPhase, xRatio_, width_, c.dst.x0(), c.tileW, super, readW_);
        ys_ = positions(yPhase, yRatio_, height_, c.dst.y0(), c.tileH, super, readH_);
    }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t channels() const { return channels_; }

    // The value of destination pixel (i, j) of the block in processed channel k.
    double value(int32_t i, int32_t j, int32_t k) const {
        double x = xs_.at[i], y = ys_.at[j];
        // 1-bit data has no interpolation: linear and cubic take a single bit like nearest, but
        // from phase 0, since the half-pixel start belongs to the nearest mode alone.
        if (c_.depth == KRO_DEPTH_1U) return mode_ == KRO_INTER_SUPER ? bitSuper(i, j) : bit(x, y);
        switch (mode_) {
            case KRO_INTER_NN: return s(static_cast<int32_t>(x), static_cast<int32_t>(y), k);
            case KRO_INTER_SUPER: return super(i, j, k);
            default: return interpolated(x, y, k);
        }
    }

private:
    // Start positions by repeated addition; a tile border hands the position on as a float.
    Axis positions(float phase, float ratio, int32_t n, int32_t dst0, int32_t tile, bool windows,
                   int32_t readable) const {
        Axis a;
        double p = phase;
        for (int32_t i = 0; i < n; ++i) {
            // Tiles are laid out from the image origin, not the ROI, so the border test uses the
            // absolute index: a block starting at column 5 with tiles 8 wide crosses its first
            // border at i = 3.
            if (i > 0 && c_.tiled && (dst0 + i) % tile == 0) p = static_cast<float>(p);
            double e = p + ratio;
            // A window that would reach the first unreadable index is moved back to end exactly
            // there, where its last weight is 0. With 5 readable columns and ratio 2.5 the third
            // window [5, 7.5) becomes [2.5, 5). The start cannot go negative, because a block with
            // any pixel has at least one ratio's worth of readable source.
            if (windows && static_cast<int32_t>(e) >= readable) {
                p = readable - static_cast<double>(ratio);
                e = readable;
            }
            a.at.push_back(p);
            a.end.push_back(e);
            p = windows ? e : p + ratio;
        }
        return a;
    }

    // 1-bit nearest: x counted from the source start byte, in float throughout.
    Axis bitNearestX(float phase) const {
        Axis a;
        const float s = static_cast<float>(bitOffset_);
        float x = s + phase;
        for (int32_t i = 0; i < width_; ++i) {
            if (i > 0 && c_.tiled && (c_.dst.x0() + i) % c_.tileW == 0) {
                // Subtracting and re-adding the bit offset in float can change the low bits of x,
                // so the round trip is done rather than skipped.
                float handed = x - s;
                x = s + handed;
            }
            a.at.push_back(x);
            x = x + xRatio_;
        }
        return a;
    }

    // 1-bit super-sampling: x in double within a destination byte, a float between bytes.
    Axis bitSuperX(float phase) const {
        Axis a;
        const float s = static_cast<float>(bitOffset_);
        // The end of the readable columns in the same start-byte count: x0 = 13 in a width of 20
        // gives 5 + 7 = 12, which is image column 20.
        const int32_t columnEnd = bitOffset_ + readW_;
        double x = static_cast<float>(s + phase);
        int32_t l = static_cast<int32_t>(x);
        for (int32_t i = 0; i < width_; ++i) {
            if (i > 0 && c_.tiled && (c_.dst.x0() + i) % c_.tileW == 0) {
                float handed = static_cast<float>(x - s);
                x = static_cast<float>(s + handed);
                l = static_cast<int32_t>(x);
            }
            double xe = x + xRatio_;
            if (static_cast<int32_t>(xe) >= columnEnd) {
                x = columnEnd - static_cast<double>(xRatio_);
                xe = columnEnd;
                l = static_cast<int32_t>(x);
            }
            a.at.push_back(x);
            a.end.push_back(xe);
            a.left.push_back(l);
            x = xe;
            // The left column comes from the unrounded end. If xe is 6.99999999, l is 6 while x
            // may round to 7.0; column 6 then weighs 0 and column 7 counts as an inner column.
            l = static_cast<int32_t>(xe);
            // Bytes are counted in the destination image, so a block starting at column 5 rounds
            // first after its third pixel.
            if ((c_.dst.x0() + i + 1) % 8 == 0) x = static_cast<float>(x);
        }
        return a;
    }

    // Reads a source element relative to the ROI origin. Negative indexes are allowed as far as
    // the image itself reaches, because cubic sampling may use pixels left of or above the ROI;
    // the expectations flag a reference that strays outside the image.
    double s(int32_t c, int32_t r, int32_t k) const {
        EXPECT_GE(c, -c_.src.x0());
        EXPECT_LT(c, readW_);
        EXPECT_GE(r, -c_.src.y0());
        EXPECT_LT(r, readH_);
        return src_.at(c_.src.x0() + c, c_.src.y0() + r, c_.src.firstChannel() + k);
    }
    double px(int32_t c, int32_t r) const { return src_.at(bitBase_ + c, c_.src.y0() + r); }

    double bit(double x, double y) const {
        return px(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }

    double alongX(double x, int32_t r, int32_t k) const {
        // The first sample is a plain copy. Cubic would otherwise need column -1, which need not
        // exist; later samples lie beyond 1 because the ratio on this axis is above 1.
        if (x == 0) return s(0, r, k);
        int32_t c = static_cast<int32_t>(x);
        double f = x - c;
        if (mode_ == KRO_INTER_LINEAR) return f * s(c + 1, r, k) + (1 - f) * s(c, r, k);
        // Near the right edge the four taps move one column left and the fraction grows to match:
        // with 6 readable columns x = 4.5 becomes c = 3, f = 1.5 over columns 2 to 5. With 3
        // readable columns the taps start at column -1, which exists because the source is at
        // least 4 wide.
        if (c >= readW_ - 2) c -= 1, f += 1;
        return cubic(s(c - 1, r, k), s(c, r, k), s(c + 1, r, k), s(c + 2, r, k), f);
    }
    double alongY(int32_t c, double y, int32_t k) const {
        if (y == 0) return s(c, 0, k);
        int32_t r = static_cast<int32_t>(y);
        double f = y - r;
        if (mode_ == KRO_INTER_LINEAR) return f * s(c, r + 1, k) + (1 - f) * s(c, r, k);
        if (r >= readH_ - 2) r -= 1, f += 1;
        return cubic(s(c, r - 1, k), s(c, r, k), s(c, r + 1, k), s(c, r + 2, k), f);
    }

    // Interpolates only along the axes that need it: a whole step on one axis, or a position of
    // exactly 0, reduces the work to a single row or column. Only the remaining pixels combine
    // both axes.
    double interpolated(double x, double y, int32_t k) const {
        double v;
        if (integralY_) {
            v = alongX(x, static_cast<int32_t>(y), k);
        } else if (integralX_) {
            v = alongY(static_cast<int32_t>(x), y, k);
        } else if (y == 0) {
            v = alongX(x, 0, k);
        } else if (x == 0) {
            v = alongY(0, y, k);
        } else {
            int32_t c = static_cast<int32_t>(x), r = static_cast<int32_t>(y);
            double fx = x - c, fy = y - r;
            if (mode_ == KRO_INTER_LINEAR) {
                v = (s(c, r, k) * (1 - fx) + s(c + 1, r, k) * fx) * (1 - fy) +
                    (s(c, r + 1, k) * (1 - fx) + s(c + 1, r + 1, k) * fx) * fy;
            } else {
                if (c >= readW_ - 2) c -= 1, fx += 1;
                if (r >= readH_ - 2) r -= 1, fy += 1;
                // Cubic on both axes first reduces rows r - 1 to r + 2 to one value each along x,
                // then runs the same cubic through those four along y.
                double h[4];
                for (int32_t n = 0; n < 4; ++n) {
                    int32_t rr = r - 1 + n;
                    h[n] = cubic(s(c - 1, rr, k), s(c, rr, k), s(c + 1, rr, k), s(c + 2, rr, k), fx);
                }
                v = cubic(h[0], h[1], h[2], h[3], fy);
            }
        }
        if (c_.depth == KRO_DEPTH_32F) return static_cast<float>(v);
        double t = trunc(v);
        // Only cubic can leave the range of its inputs, so only it is clamped: for 8-bit data
        // 286.875 becomes 255 and -31.875 becomes 0. Linear weights are never negative and add up
        // to 1.
        if (mode_ == KRO_INTER_CUBIC) {
            double top = c_.depth == KRO_DEPTH_8U ? 255 : 65535;
            t = t < 0 ? 0 : t > top ? top : t;
        }
        return t;
    }

    // Area mean of the window [x, xe) by [y, ye): whole inner pixels count fully, border rows and
    // columns by the covered fraction, corners by the product of both. The order of the additions
    // is part of the result, since 32-bit float output must match exactly.
    double super(int32_t i, int32_t j, int32_t k) const {
        double x = xs_.at[i], xe = xs_.end[i], y = ys_.at[j], ye = ys_.end[j];
        int32_t c0 = static_cast<int32_t>(x), c1 = static_cast<int32_t>(xe);
        int32_t r0 = static_cast<int32_t>(y), r1 = static_cast<int32_t>(ye);
        // For the window [1.5, 3.0) c0 = 1, left = 0.5, c1 = 3 and right = 0, so column 3 is never
        // read. That matters when the window ends on the image edge.
        double top = 1 - (y - r0), bottom = ye - r1, left = 1 - (x - c0), right = xe - c1;
        auto rowInner = [&](int32_t r) {
            double sum = 0;
            for (int32_t c = c0 + 1; c < c1; ++c) sum += s(c, r, k);
            return sum;
        };
        auto columnInner = [&](int32_t c) {
            double sum = 0;
            for (int32_t r = r0 + 1; r < r1; ++r) sum += s(c, r, k);
            return sum;
        };
        double sum = 0;
        for (int32_t r = r0 + 1; r < r1; ++r)
            for (int32_t c = c0 + 1; c < c1; ++c) sum += s(c, r, k);
        if (top > kEps) {
            sum += left * top * s(c0, r0, k) + top * rowInner(r0);
            if (right > kEps) sum += right * top * s(c1, r0, k);
        }
        if (bottom > kEps) {
            sum += left * bottom * s(c0, r1, k) + bottom * rowInner(r1);
            if (right > kEps) sum += right * bottom * s(c1, r1, k);
        }
        if (left > kEps) sum += left * columnInner(c0);
        if (right > kEps) sum += right * columnInner(c1);
        double norm = 1.0 / (static_cast<double>(yRatio_) * xRatio_);
        if (c_.depth == KRO_DEPTH_32F) return static_cast<float>(sum * norm);
        // Integer means round half up, unlike the truncation in interpolated(): 1, 2, 3, 4 average
        // 2.5 and give 3.
        return trunc(sum * norm + 0.5);
    }

    double bitSuper(int32_t i, int32_t j) const {
        double y = ys_.at[j], e = ys_.end[j], x = xs_.at[i], xe = xs_.end[i];
        int32_t t = static_cast<int32_t>(y), b = static_cast<int32_t>(e);
        int32_t l = xs_.left[i], r = static_cast<int32_t>(xe);
        // Weights and norm are rounded to float here, while super() keeps them in double; a window
        // close to half covered can turn on that difference.
        float wT = static_cast<float>(1 - (y - t)), wB = static_cast<float>(e - b);
        float wL = static_cast<float>(1 - (x - l)), wR = static_cast<float>(xe - r);
        double sum = 0;
        for (int32_t rr = t + 1; rr < b; ++rr)
            for (int32_t cc = l + 1; cc < r; ++cc) sum += px(cc, rr);
        double top = 0, bottom = 0;
        if (wT > kEps) {
            for (int32_t cc = l + 1; cc < r; ++cc) top += px(cc, t);
            sum += static_cast<double>(wT) * top;
            sum += static_cast<double>(wL) * wT * px(l, t);
            if (wR > kEps) sum += static_cast<double>(wR) * wT * px(r, t);
        }
        if (wB > kEps) {
            for (int32_t cc = l + 1; cc < r; ++cc) bottom += px(cc, b);
            sum += static_cast<double>(wB) * bottom;
            sum += static_cast<double>(wL) * wB * px(l, b);
            if (wR > kEps) sum += static_cast<double>(wR) * wB * px(r, b);
        }
        double leftSum = 0, rightSum = 0;
        for (int32_t rr = t + 1; rr < b; ++rr) leftSum += px(l, rr), rightSum += px(r, rr);
        if (wL > kEps) sum += static_cast<double>(wL) * leftSum;
        if (wR > kEps) sum += static_cast<double>(wR) * rightSum;
        float norm = static_cast<float>(1.0 / (static_cast<double>(xRatio_) * yRatio_));
        // The bit is set when at least half of the window's area is set: two of four pixels give
        // 0.5 and so 1, while half a pixel out of 1.5 gives 1/3 and so 0.
        return static_cast<int32_t>(static_cast<double>(norm) * sum + 0.5) != 0 ? 1 : 0;
    }

    const Case& c_;
    const TestImage& src_;
    bool integralX_, integralY_;
    int32_t mode_, width_, height_, channels_, readW_, readH_, bitBase_, bitOffset_;
    float xRatio_, yRatio_;
    Axis xs_, ys_;
};

// Draws a size of 1 to 40, a row alignment of 4 to 32 bytes and, two times in three, a ROI.
// Offsets may lie past the edge and sizes may overhang it, so clipping and empty blocks are
// exercised as well.
Side randomSide(std::mt19937& rng, int32_t channels, int32_t alpha) {
    auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    Side side{channels, alpha, pick(1, 40), pick(1, 40), 4 << pick(0, 3), false, {0, 0, 0, 0, 0}};
    if (pick(0, 2) > 0) {
        side.hasRoi = true;
        side.roi.xOffset = pick(0, side.width + 1);
        side.roi.yOffset = pick(0, side.height + 1);
        side.roi.width = pick(1, side.width + 2);
        side.roi.height = pick(1, side.height + 2);
    }
    return side;
}

Case randomCase(std::mt19937& rng) {
    auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const int32_t depths[] = {KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F};
    Case c;
    c.depth = depths[pick(0, 3)];
    c.order = pick(0, 1);
    bool bits = c.depth == KRO_DEPTH_1U;
    // Channel layouts that pass the channel rules: both without COI (equal colour counts),
    // both with COI, or one side with COI and the other with one colour channel.
    int32_t coiMode = bits ? 0 : pick(0, 3);
    // 1-bit images get one channel, no alpha and no COI.
    int32_t colours = bits ? 1 : pick(1, 3);
    int32_t srcColours = coiMode == 3 ? 1 : coiMode == 1 ? pick(1, 3) : colours;
    int32_t dstColours = coiMode == 2 ? 1 : coiMode == 1 ? pick(1, 3) : colours;
    int32_t srcAlpha = !bits && pick(0, 3) == 0, dstAlpha = !bits && pick(0, 3) == 0;
    // The alpha channel is placed after the colours and numbered from 1, with 0 for none: three
    // colours plus alpha give 4 channels and alpha 4.
    c.src = randomSide(rng, srcColours + srcAlpha, srcAlpha ? srcColours + 1 : 0);
    c.dst = randomSide(rng, dstColours + dstAlpha, dstAlpha ? dstColours + 1 : 0);
    if (coiMode == 1 || coiMode == 2) {
        c.src.hasRoi = true;
        // A COI lives in the ROI, so a side without one gets a ROI over the whole image. Width 0
        // marks that case, since a drawn ROI is at least 1 wide.
        if (!c.src.roi.width) c.src.roi = {0, 0, 0, c.src.width, c.src.height};
        c.src.roi.coi = pick(1, c.src.channels);
    }
    if (coiMode == 1 || coiMode == 3) {
        c.dst.hasRoi = true;
        if (!c.dst.roi.width) c.dst.roi = {0, 0, 0, c.dst.width, c.dst.height};
        c.dst.roi.coi = pick(1, c.dst.channels);
    }
    c.xSrc = pick(1, 7);
    // The destination factor never exceeds the source factor, so the ratio is at least 1 and
    // super-sampling windows span at least one pixel.
    c.xDst = pick(1, c.xSrc);
    c.ySrc = pick(1, 7);
    c.yDst = pick(1, c.ySrc);
    c.interpolate = pick(0, 3);
    c.tiled = pick(0, 1) == 1;
    // Tiles are 8 or 16 pixels wide, so a 1-bit tile border is also a byte border.
    c.tileW = 8 << pick(0, 1);
    c.tileH = 8 << pick(0, 1);
    return c;
}

double randomElement(std::mt19937& rng, int32_t depth) {
    switch (depth) {
        case KRO_DEPTH_1U: return rng() & 1;
        case KRO_DEPTH_8U: return rng() & 0xFF;
        case KRO_DEPTH_16U: return rng() & 0xFFFF;
        // Multiples of 1/64 from -1562.5 to 1562.5, each held exactly by a float, so the source
        // adds no rounding of its own.
        default: return static_cast<float>(static_cast<int32_t>(rng() % 200001) - 100000) / 64.0f;
    }
}

// The header keeps a pointer to storage, which must stay alive until the decimation call is done.
// Without a ROI the header's null pointer is left alone.
void applyRoi(ImageHeader* header, ImageRoi* storage, const Side& side) {
    if (!side.hasRoi) return;
    *storage = side.roi;
    header->roi = storage;
}
}  // namespace

TEST(DecimateRandom, MatchesTheReferenceAndWritesOnlyTheBlock) {
    // The fixed seed repeats the same cases on every run with a given standard library, so the
    // case number in the trace is enough to find a failure again.
    std::mt19937 rng(20240611);
    int32_t written = 0;
    for (int32_t n = 0; n < 4000; ++n) {
        Case c = randomCase(rng);
        SCOPED_TRACE(testing::Message()
                     << "case " << n << ": depth " << c.depth << " order " << c.order << " src "
                     << c.src.width << "x" << c.src.height << " roi " << c.src.hasRoi << " ("
                     << c.src.roi.coi << "; " << c.src.roi.xOffset << "," << c.src.roi.yOffset
                     << " " << c.src.roi.width << "x" << c.src.roi.height << ") dst "
                     << c.dst.width << "x" << c.dst.height << " roi " << c.dst.hasRoi << " ("
                     << c.dst.roi.coi << "; " << c.dst.roi.xOffset << "," << c.dst.roi.yOffset
                     << " " << c.dst.roi.width << "x" << c.dst.roi.height << ") factors "
                     << c.xDst << "/" << c.xSrc << " " << c.yDst << "/" << c.ySrc << " interp "
                     << c.interpolate << " tiled " << c.tiled << " " << c.tileW << "x"
                     << c.tileH);
        TestImage src(c.depth, c.src.channels, c.src.width, c.src.height, c.order, c.src.align,
                      c.src.alpha);
        ImageRoi srcRoi, dstRoi;
        applyRoi(src.header(), &srcRoi, c.src);
        for (int32_t k = 0; k < c.src.channels; ++k)
            for (int32_t y = 0; y < c.src.height; ++y)
                for (int32_t x = 0; x < c.src.width; ++x)
                    src.put(x, y, k, randomElement(rng, c.depth));

        // The destination, plain or tiled, starts with random bytes; the expected image is a
        // copy with the block replaced by the reference.
        std::unique_ptr<TestImage> plain, plainExpected;
        std::unique_ptr<TiledTestImage> tiled, tiledExpected;
        ImageHeader* dstHeader;
        if (c.tiled) {
            tiled.reset(new TiledTestImage(c.depth, c.dst.channels, c.dst.width, c.dst.height,
                                           c.tileW, c.tileH, c.order, c.dst.align, c.dst.alpha));
            tiledExpected.reset(new TiledTestImage(c.depth, c.dst.channels, c.dst.width,
                                                   c.dst.height, c.tileW, c.tileH, c.order,
                                                   c.dst.align, c.dst.alpha));
            // Both images get the same noise, so padding, unselected channels and pixels around
            // the block are known and any stray write shows up in the comparison.
            std::vector<unsigned char> noise = tiled->bytes();
            for (auto& b : noise) b = static_cast<unsigned char>(rng());
            tiled->load(noise);
            tiledExpected->load(noise);
            dstHeader = tiled->header();
        } else {
            plain.reset(new TestImage(c.depth, c.dst.channels, c.dst.width, c.dst.height,
                                      c.order, c.dst.align, c.dst.alpha));
            plainExpected.reset(new TestImage(c.depth, c.dst.channels, c.dst.width,
                                              c.dst.height, c.order, c.dst.align, c.dst.alpha));
            for (int32_t i = 0; i < plain->header()->imageSize; ++i)
                plain->data()[i] = plainExpected->data()[i] = static_cast<unsigned char>(rng());
            dstHeader = plain->header();
        }
        applyRoi(dstHeader, &dstRoi, c.dst);

        Reference ref(c, src);
        for (int32_t k = 0; k < ref.channels(); ++k)
            for (int32_t j = 0; j < ref.height(); ++j)
                for (int32_t i = 0; i < ref.width(); ++i) {
                    // The reference counts from the block's corner and its first processed
                    // channel; the destination ROI and COI shift that to image coordinates.
                    int32_t x = c.dst.x0() + i, y = c.dst.y0() + j, ch = c.dst.firstChannel() + k;
                    double v = ref.value(i, j, k);
                    if (c.tiled)
                        tiledExpected->put(x, y, ch, v);
                    else
                        plainExpected->put(x, y, ch, v);
                }
        if (ref.width() > 0 && ref.height() > 0) ++written;

        RecordingHandler handler;
        kroDecimate(src.header(), dstHeader, c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate);
        // Empty blocks must pass without a report too; they are valid calls that leave the
        // destination as it was.
        ASSERT_TRUE(RecordingHandler::reports().empty())
            << RecordingHandler::firstStatus() << " " << RecordingHandler::firstContext();
        // Comparing raw bytes rather than elements covers padding and tile areas beyond the image,
        // and still works where random bytes happen to form a NaN.
        if (c.tiled)
            ASSERT_EQ(tiled->bytes(), tiledExpected->bytes());
        else
            ASSERT_EQ(plain->bytes(), plainExpected->bytes());
    }
    // Most cases write a block; the rest exercise the empty ones.
    EXPECT_GT(written, 2000);
}
