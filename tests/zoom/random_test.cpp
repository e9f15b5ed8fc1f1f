// Randomized zoom against a straightforward reference of the position mapping: random
// depths, orders, channels, sizes, regions on either side, destination masks, factors up to
// 7/1 and every interpolation. Every byte of the destination is compared, so pixels outside
// the written region must keep their values; the images' pixel data are exactly imageSize
// bytes, so the sanitizer build sees any read or write past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/recording.h"
#include "zoom/test_image.h"

namespace {

// `index` counts from the region's origin, so it can be -1 when a region starts in the image's
// last column. `weight` is the fraction towards the next sample for linear. For cubic it runs from
// about -1 to 2, because the four-sample window may be shifted at the edges.
struct Pick {
    int32_t index;
    float weight;
};

// Source index and weight of each destination column (row) as the zoom maps them: the
// position accumulated from 0 by the step.
std::vector<Pick> picks(int32_t method, double step, int32_t count, int32_t last, int32_t origin,
                        int32_t size) {
    std::vector<Pick> out;
    // Nearest starts half a source pixel in. With 4 source pixels and step 3/7, the positions 0.5,
    // 0.93, 1.36, 1.79, 2.21, 2.64, 3.07, 3.5 pick 0, 0, 1, 1, 2, 2, 3, 3.
    double p = method == KRO_INTER_NN ? 0.5 : 0.0;
    // The step is summed rather than computed as i * step, which could round differently and
    // change a float result that is compared byte for byte.
    for (int32_t i = 0; i < count; ++i, p += step) {
        // The small addition lets a sum that ends just short of a whole number, such as
        // 2.9999999999, count as 3. The weight is taken from p without it and can therefore be a
        // tiny negative number.
        int32_t r = static_cast<int32_t>(p + 0.0000001);
        float w = 0.0f;
        if (method == KRO_INTER_NN) {
            r = std::min(r, last);
        } else if (method == KRO_INTER_LINEAR) {
            // Linear reads r and r + 1, so at the image's end the pair moves back by one and
            // weight 1 selects the last pixel. For a region starting at column 5 of 6, last is 0
            // and r becomes -1: columns 4 and 5 are read and 5 wins.
            if (r >= last) {
                r = last - 1;
                w = 1.0f;
                if (origin + r < 0) r = 0, w = 0.0f;
            } else {
                w = static_cast<float>(p - r);
            }
        } else {
            // Cubic reads r - 1 to r + 2, and all four must lie in the image. With size 10 and
            // origin 0, position 0.4 gives r = 1 and weight -0.6, 8.3 gives r = 7 and weight 1.3,
            // and 9 gives r = 7 and weight 2, which is sample 9 itself.
            if (origin + r >= size - 1) {
                r = size - 1 - origin - 2;
                w = 2.0f;
            } else {
                if (origin + r == 0) r += 1;
                else if (origin + r == size - 2) r -= 1;
                w = static_cast<float>(p - r);
            }
        }
        out.push_back({r, w});
    }
    return out;
}

// Evaluates the cubic through samples at -1, 0, 1 and 2 from forward differences. For 0, 255, 255,
// 0 at t = 0.5, u = 1.5, w = 0.375, d1 = 255, d2 = -255 and d3 = 0, giving 382.5 - 95.625 =
// 286.875. The casts to float fix where precision is dropped, so moving one can change the last
// bits of a float pixel.
double cubicAt(double p0, double p1, double p2, double p3, float t) {
    const float u = static_cast<float>(t + 1.0);
    const float w = static_cast<float>(u * (0.5 * t));
    const float z = static_cast<float>((t - 1.0) * w * static_cast<double>(1.0f / 3.0f));
    const double d1 = p1 - p0, d2 = (p2 - p1) - d1, d3 = (p3 - 2 * p2 + p1) - d2;
    return p0 + u * static_cast<double>(static_cast<float>(d1)) +
           w * static_cast<double>(static_cast<float>(d2)) +
           z * static_cast<double>(static_cast<float>(d3));
}

struct Area {
    bool inside;
    int32_t x0, y0, w, h, first, count;
};

// Clips the region to the image: offset 7 and width 6 in a 10 pixel wide image leave w = 3. When
// `inside` is false, w or h may be zero or negative, so callers test it first.
Area area(const ImageHeader* im) {
    Area a{};
    const ImageRoi* roi = im->roi;
    a.x0 = roi ? roi->xOffset : 0;
    a.y0 = roi ? roi->yOffset : 0;
    a.inside = a.x0 < im->width && a.y0 < im->height;
    a.w = std::min(roi ? roi->width : im->width, im->width - a.x0);
    a.h = std::min(roi ? roi->height : im->height, im->height - a.y0);
    // `coi` is 1-based, and 0 stands for no selection. A selected channel may be the alpha
    // channel; without a selection alpha is left out of the count.
    if (roi && roi->coi > 0) {
        a.first = roi->coi - 1;
        a.count = 1;
    } else {
        a.first = 0;
        a.count = im->nChannels - (im->alphaChannel ? 1 : 0);
    }
    return a;
}

// Maps the first and last output positions onto the first and last source pixels: extent 4 at 2/1
// zooms to 8 and steps by 3/7. The early returns keep an unscaled axis at exactly 1 and avoid
// dividing by zero when the zoomed extent is 1.
double stepFor(int32_t dstFactor, int32_t srcFactor, int32_t extent) {
    const double scale = static_cast<double>(srcFactor) / dstFactor;
    const double zoomed = dstFactor * (static_cast<double>(extent) / srcFactor);
    if (scale == 1.0) return 1.0;
    if (zoomed <= 1.0) return 0.0;
    return (extent - 1) / (zoomed - 1);
}

// A fractional size is truncated: 5 pixels at 3/2 give 7.5, hence 7, or 4 if `dest` is 4. The
// minimum of 1 applies only below `dest`, so a zero or negative `dest` comes back unchanged and
// the caller must check for it.
int32_t outSize(int32_t source, int32_t srcFactor, int32_t dstFactor, int32_t dest) {
    const int32_t n = static_cast<int32_t>(source / (static_cast<double>(srcFactor) / dstFactor) +
                                           0.0000001);
    return n >= dest ? dest : std::max(n, 1);
}

// Writes into `out` (the destination as it was) what the zoom must make of it; returns the
// status the call must report (0 or -2).
int32_t reference(const TestImage& src, const TestImage& dst, const TestImage* mask,
                  int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate,
                  TestImage& out) {
    const ImageHeader* s = src.get();
    const ImageHeader* d = dst.get();
    // The step comes from the region's requested size, before clipping to the image, whereas the
    // output size further down uses the clipped one.
    const int32_t W = s->roi ? s->roi->width : s->width;
    const int32_t H = s->roi ? s->roi->height : s->height;
    const double xStep = stepFor(xDst, xSrc, W), yStep = stepFor(yDst, ySrc, H);
    int32_t method = interpolate;
    // The limits test the whole image, not the region, since interpolation may take neighbours
    // from outside the region.
    if (s->depth == KRO_DEPTH_1U || s->width < 2 || s->height < 2) method = KRO_INTER_NN;
    else if ((s->width < 4 || s->height < 4) && method == KRO_INTER_CUBIC) method = KRO_INTER_LINEAR;
    if ((s->alphaChannel && s->nChannels == 1) || (d->alphaChannel && d->nChannels == 1)) return 0;

    const Area sa = area(s);
    if (!sa.inside) return 0;
    Area da = area(d);
    if (!da.inside) return 0;
    int32_t mx = 0, my = 0;
    if (mask) {
        const ImageHeader* m = mask->get();
        mx = m->roi ? m->roi->xOffset : 0;
        my = m->roi ? m->roi->yOffset : 0;
        // The mask's region shrinks the written area too. If its offset equals the mask's width or
        // height, the result is 0 and the call writes nothing.
        da.w = std::min({da.w, m->roi ? m->roi->width : m->width, m->width - mx});
        da.h = std::min({da.h, m->roi ? m->roi->height : m->height, m->height - my});
    }
    const int32_t outW = outSize(sa.w, xSrc, xDst, da.w);
    const int32_t outH = outSize(sa.h, ySrc, yDst, da.h);
    if (outW < 1 || outH < 1) return 0;
    // Reached only when there is something to write, so an empty area returns 0 even if the
    // channels differ. A source with channel 2 selected fits a one-channel destination, but not a
    // three-channel one without a selection.
    const bool agree = (sa.first == 0 && da.first == 0) ? sa.count == da.count
                                                        : sa.count == 1 && da.count == 1;
    if (!agree) return KRO_STATUS_ERROR;

    // `last` is the image's final column relative to the region, so samples may come from beyond
    // the region's right edge but not beyond the image.
    const std::vector<Pick> cols =
        picks(method, xStep, outW, s->width - sa.x0 - 1, sa.x0, s->width);
    const std::vector<Pick> rows =
        picks(method, yStep, outH, s->height - sa.y0 - 1, sa.y0, s->height);
    const int32_t e = s->depth / 8;
    for (int32_t i = 0; i < outH; ++i)
        for (int32_t j = 0; j < outW; ++j) {
            if (mask && !mask->bit(mx + j, my + i)) continue;
            const int32_t x = sa.x0 + cols[j].index, y = sa.y0 + rows[i].index;
            const int32_t dx = da.x0 + j, dy = da.y0 + i;
            if (s->depth == KRO_DEPTH_1U) {
                out.setBit(dx, dy, src.bit(x, y));
                continue;
            }
            for (int32_t k = 0; k < sa.count; ++k) {
                const int32_t sc = sa.first + k, dc = da.first + k;
                if (method == KRO_INTER_NN) {
                    // Copying bytes keeps a float's exact bit pattern, including NaN payloads.
                    memcpy(out.data() + out.offset(dx, dy, dc), src.data() + src.offset(x, y, sc), e);
                    continue;
                }
                const float tx = cols[j].weight, ty = rows[i].weight;
                double v;
                bool clamp = false;
                if (method == KRO_INTER_LINEAR) {
                    // Rows are interpolated first and rounded to float, then blended vertically in
                    // double. Swapping the two passes or keeping double in between could change
                    // the result.
                    auto along = [&](int32_t yy) {
                        const double a = src.value(x, yy, sc), b = src.value(x + 1, yy, sc);
                        return static_cast<float>(a + (b - a) * tx);
                    };
                    const float upper = along(y), lower = along(y + 1);
                    v = upper * (1.0 - ty) + static_cast<double>(lower) * ty;
                } else {
                    auto along = [&](int32_t yy) {
                        return static_cast<float>(cubicAt(src.value(x - 1, yy, sc),
                                                          src.value(x, yy, sc),
                                                          src.value(x + 1, yy, sc),
                                                          src.value(x + 2, yy, sc), tx));
                    };
                    v = cubicAt(along(y - 1), along(y), along(y + 1), along(y + 2), ty);
                    // Only cubic can overshoot its samples, for example to 286.875 or -31.875,
                    // which become 255 and 0 in 8 bits.
                    clamp = true;
                }
                if (s->depth == KRO_DEPTH_32F) {
                    out.set<float>(dx, dy, dc, static_cast<float>(v));
                    continue;
                }
                // Truncates rather than rounds: 10.5 becomes 10, while 106.99999999 still becomes
                // 107.
                double n = std::trunc(v + 0.0000001);
                const double top = s->depth == KRO_DEPTH_8U ? 255 : 65535;
                if (clamp) n = std::min(std::max(n, 0.0), top);
                if (s->depth == KRO_DEPTH_8U)
                    out.set<uint8_t>(dx, dy, dc, static_cast<uint8_t>(n));
                else
                    out.set<uint16_t>(dx, dy, dc, static_cast<uint16_t>(n));
            }
        }
    return 0;
}

// Both bounds are included.
int32_t pick(std::mt19937& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

// Offsets may equal the image's size, which puts the region outside, and sizes may exceed the
// image by 3, which exercises clipping. The mask passes 0 channels so that none is ever selected.
void maybeRoi(std::mt19937& rng, TestImage& image, int32_t channels) {
    if (pick(rng, 0, 1) == 0) return;
    const ImageHeader* h = image.get();
    image.setRoi(pick(rng, 0, 4) == 0 ? pick(rng, 0, channels) : 0, pick(rng, 0, h->width),
                 pick(rng, 0, h->height), pick(rng, 1, h->width + 3), pick(rng, 1, h->height + 3));
}

TEST(ZoomRandom, MatchesTheReferenceAndWritesOnlyTheRegion) {
    // The fixed seed repeats the same draws on each run with a given standard library, so a
    // reported iteration can be reproduced.
    std::mt19937 rng(20240607);
    const int32_t depths[] = {KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F};
    int written = 0;
    for (int iteration = 0; iteration < 8000; ++iteration) {
        const int32_t depth = depths[pick(rng, 0, 3)];
        const int32_t order = pick(rng, 0, 1);
        const bool bits = depth == KRO_DEPTH_1U;
        const int32_t sc = bits ? 1 : pick(rng, 1, 4);
        const int32_t dc = bits ? 1 : (pick(rng, 0, 2) ? sc : pick(rng, 1, 4));
        // Returns the last channel's number as alpha, or 0 for none. The rare second draw also
        // applies to n = 1 and produces alpha-only images.
        auto alpha = [&](int32_t n) { return (n > 1 && pick(rng, 0, 2) == 0) || pick(rng, 0, 40) == 0 ? n : 0; };
        const int32_t sw = pick(rng, 1, 40), sh = pick(rng, 1, 40);
        const int32_t xSrc = pick(rng, 1, 3), ySrc = pick(rng, 1, 3);
        // The destination factor is at least the source factor, so cases enlarge or keep the size
        // but never shrink.
        const int32_t xDst = pick(rng, xSrc, 7 * xSrc), yDst = pick(rng, ySrc, 7 * ySrc);
        // Up to 4 pixels more than the zoomed size, so some destinations are left partly uncovered
        // and others cut the result short.
        const int32_t dw = pick(rng, 1, std::min(160, sw * xDst / xSrc + 4));
        const int32_t dh = pick(rng, 1, std::min(160, sh * yDst / ySrc + 4));
        const int32_t interpolate = pick(rng, 0, 2);

        TestImage src(sc, alpha(sc), depth, order, sw, sh, 4 << pick(rng, 0, 1));
        TestImage dst(dc, alpha(dc), depth, order, dw, dh, 4 << pick(rng, 0, 1));
        src.randomize(rng);
        dst.randomize(rng);
        maybeRoi(rng, src, sc);
        maybeRoi(rng, dst, dc);
        std::unique_ptr<TestImage> mask;
        if (pick(rng, 0, 3) == 0) {
            mask.reset(new TestImage(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, pick(rng, 1, dw + 4),
                                     pick(rng, 1, dh + 4)));
            mask->randomize(rng);
            maybeRoi(rng, *mask, 0);
            dst.setMask(*mask);
        }

        // Built with the destination's layout and filled with its bytes, so whatever the reference
        // leaves alone must also survive the zoom.
        TestImage want(dc, dst.get()->alphaChannel, depth, order, dw, dh, dst.get()->align);
        memcpy(want.data(), dst.data(), dst.size());
        const std::vector<uint8_t> before(dst.data(), dst.data() + dst.size());
        const int32_t status =
            reference(src, dst, mask.get(), xDst, xSrc, yDst, ySrc, interpolate, want);

        RecordingHandler rec;
        kroZoom(src.get(), dst.get(), xDst, xSrc, yDst, ySrc, interpolate);
        const std::string what = "iteration " + std::to_string(iteration) + " depth " +
                                 std::to_string(depth) + " order " + std::to_string(order) +
                                 " interpolate " + std::to_string(interpolate);
        if (status == 0) {
            EXPECT_TRUE(rec.reports().empty()) << what << ": " << rec.firstContext();
        } else {
            // An assertion that ends the test, because the next line indexes the first report.
            ASSERT_EQ(rec.reports().size(), 1u) << what;
            EXPECT_EQ(rec.reports()[0].status, status) << what;
        }
        const bool same = memcmp(want.data(), dst.data(), dst.size()) == 0;
        EXPECT_TRUE(same) << what;
        // Stops at the first differing image instead of reporting thousands of follow-on failures.
        if (!same) break;
        // Counts the cases that changed the destination, so that the test cannot pass with mostly
        // empty calls.
        written += memcmp(before.data(), dst.data(), dst.size()) != 0;
    }
    // Most cases write something (the others have a region outside its image, an alpha-only
    // image, a mask region outside its mask, or disagreeing channels).
    EXPECT_GT(written, 3200);
}

}  // namespace
