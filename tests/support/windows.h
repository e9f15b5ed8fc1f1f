// Checks of the destination-window calls: a random call is made whole, then again window by
// window over a random grid, once with the whole images and once with each window computed
// from a copy of just the source rectangle the companion reports into a buffer of just the
// window; every byte of the destination must be the whole call's.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "kro.h"
#include "zoom/test_image.h"

typedef void (*WholeCall)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                          int32_t);
typedef void (*WindowCall)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                           int32_t, const KroWindow*);
typedef int32_t (*WindowSource)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                                int32_t, const KroWindow*, KroRect*);

struct WindowOps {
    WholeCall whole;
    WindowCall window;
    WindowSource source;
};

// Random cuts of [0, extent) into at most `parts` pieces, as a list of edges.
inline std::vector<int32_t> randomCuts(std::mt19937& rng, int32_t extent, int32_t parts) {
    if (extent < 1) return {0};  // a region outside its image: no window
    std::vector<int32_t> edges{0, extent};
    std::uniform_int_distribution<int32_t> at(1, extent > 1 ? extent - 1 : 1);
    for (int32_t i = 1; i < parts && extent > 1; ++i) edges.push_back(at(rng));
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

// A plain image of the same kind as `like` holding its rectangle (x, y, w, h); with `fill`
// the pixels are copied in.
inline std::unique_ptr<TestImage> partOf(const TestImage& like, int32_t x, int32_t y, int32_t w,
                                         int32_t h, bool fill) {
    const ImageHeader* l = like.get();
    std::unique_ptr<TestImage> part(
        new TestImage(l->nChannels, l->alphaChannel, l->depth, l->dataOrder, w, h, l->align));
    if (fill) {
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
                if (l->depth == KRO_DEPTH_1U) {
                    part->setBit(c, r, like.bit(x + c, y + r));
                    continue;
                }
                for (int32_t k = 0; k < l->nChannels; ++k)
                    memcpy(part->data() + part->offset(c, r, k), like.data() + like.offset(x + c, y + r, k),
                           l->depth / 8);
            }
    }
    // The whole call's region, channel of interest and mask.
    part->get()->roi = l->roi;
    part->get()->maskRoi = l->maskRoi;
    return part;
}

// Copies a part's pixels back into the whole image at (x, y).
inline void putPart(const TestImage& part, TestImage* whole, int32_t x, int32_t y) {
    const ImageHeader* p = part.get();
    for (int32_t r = 0; r < p->height; ++r)
        for (int32_t c = 0; c < p->width; ++c) {
            if (p->depth == KRO_DEPTH_1U) {
                whole->setBit(x + c, y + r, part.bit(c, r));
                continue;
            }
            for (int32_t k = 0; k < p->nChannels; ++k)
                memcpy(whole->data() + whole->offset(x + c, y + r, k), part.data() + part.offset(c, r, k),
                       p->depth / 8);
        }
}

// The destination region's size, as the calls clip it.
inline void regionSize(const ImageHeader* image, int32_t* w, int32_t* h) {
    const ImageRoi* r = image->roi;
    const int32_t x = r ? r->xOffset : 0, y = r ? r->yOffset : 0;
    *w = std::min(r ? r->width : image->width, image->width - x);
    *h = std::min(r ? r->height : image->height, image->height - y);
}

// The three destinations of a check, alike at the start: a random image for the whole call
// and two copies of it, for the windows over the whole images and for the windows over parts.
struct WindowDestinations {
    TestImage expected, byWindows, byParts;
    WindowDestinations(std::mt19937& rng, int32_t channels, int32_t depth, int32_t order,
                       int32_t width, int32_t height)
        : expected(channels, 0, depth, order, width, height),
          byWindows(channels, 0, depth, order, width, height),
          byParts(channels, 0, depth, order, width, height) {
        expected.randomize(rng);
        memcpy(byWindows.data(), expected.data(), expected.size());
        memcpy(byParts.data(), expected.data(), expected.size());
    }
    // The same random region, with channel of interest `coi`, on all three.
    void setRandomRoi(std::mt19937& rng, int32_t coi) {
        const int32_t ox = rng() % 5, oy = rng() % 5;
        const int32_t ow = 1 + rng() % expected.get()->width;
        const int32_t oh = 1 + rng() % expected.get()->height;
        for (TestImage* d : {&expected, &byWindows, &byParts}) d->setRoi(coi, ox, oy, ow, oh);
    }
    void setMask(const TestImage& mask) {
        for (TestImage* d : {&expected, &byWindows, &byParts}) d->setMask(mask);
    }
};

// The whole call on `dst.expected`, then the windows of a random grid on `dst.byWindows` and
// on `dst.byParts`; every byte must agree.
inline void checkWindows(const WindowOps& ops, std::mt19937& rng, TestImage& src,
                         WindowDestinations& dst, int32_t xDst, int32_t xSrc, int32_t yDst,
                         int32_t ySrc, int32_t method) {
    TestImage& expected = dst.expected;
    TestImage& byWindows = dst.byWindows;
    TestImage& byParts = dst.byParts;
    ops.whole(src.get(), expected.get(), xDst, xSrc, yDst, ySrc, method);
    ASSERT_EQ(kroGetErrStatus(), 0);
    int32_t w, h;
    regionSize(byWindows.get(), &w, &h);
    const std::vector<int32_t> xs = randomCuts(rng, w, 4), ys = randomCuts(rng, h, 4);
    const int32_t dx = byWindows.get()->roi ? byWindows.get()->roi->xOffset : 0;
    const int32_t dy = byWindows.get()->roi ? byWindows.get()->roi->yOffset : 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i)
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            KroWindow window{xs[j], ys[i], xs[j + 1], ys[i + 1], nullptr, nullptr};
            ops.window(src.get(), byWindows.get(), xDst, xSrc, yDst, ySrc, method, &window);
            ASSERT_EQ(kroGetErrStatus(), 0);

            KroRect rect;
            const int32_t found = ops.source(src.get(), byParts.get(), xDst, xSrc, yDst, ySrc,
                                             method, &window, &rect);
            ASSERT_EQ(kroGetErrStatus(), 0);
            if (!found) continue;
            ASSERT_GE(rect.x, 0);
            ASSERT_GE(rect.y, 0);
            ASSERT_LE(rect.x + rect.width, src.get()->width);
            ASSERT_LE(rect.y + rect.height, src.get()->height);
            // The window cut to the output: the part of the destination it may write.
            const int32_t x0 = dx + xs[j], y0 = dy + ys[i];
            const int32_t pw = std::min(xs[j + 1], w) - xs[j], ph = std::min(ys[i + 1], h) - ys[i];
            std::unique_ptr<TestImage> in =
                partOf(src, rect.x, rect.y, rect.width, rect.height, true);
            std::unique_ptr<TestImage> out = partOf(byParts, x0, y0, pw, ph, true);
            const KroImagePart srcPart{rect.x, rect.y, src.get()->width, src.get()->height};
            const KroImagePart dstPart{x0, y0, byParts.get()->width, byParts.get()->height};
            window.srcPart = &srcPart;
            window.dstPart = &dstPart;
            ops.window(in->get(), out->get(), xDst, xSrc, yDst, ySrc, method, &window);
            ASSERT_EQ(kroGetErrStatus(), 0);
            putPart(*out, &byParts, x0, y0);
        }
    size_t differs = 0;
    while (differs < expected.size() && expected.data()[differs] == byWindows.data()[differs])
        ++differs;
    ASSERT_EQ(differs, expected.size()) << "windows over the whole images differ at byte "
                                        << differs;
    ASSERT_EQ(0, memcmp(expected.data(), byParts.data(), expected.size()))
        << "windows over parts";
}
