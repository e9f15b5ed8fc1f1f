// Zoom windows: for random calls (every depth, order and interpolation, regions, channels of
// interest, source and destination masks) the windows of random grids give the whole call's
// bytes, with the whole images and with parts holding only what each window needs.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "support/windows.h"
#include "zoom/test_image.h"

namespace {

const WindowOps kZoom{kroZoom, kroZoomWindow, kroZoomWindowSource};

std::unique_ptr<TestImage> randomMask(std::mt19937& rng, int32_t width, int32_t height) {
    std::unique_ptr<TestImage> mask(new TestImage(1, 0, KRO_DEPTH_1U, 0, width, height));
    mask->randomize(rng);
    // Mostly set, so that masked-out pixels are scattered.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (rng() % 4 != 0) mask->setBit(x, y, true);
    return mask;
}

struct Case {
    const char* name;
    int32_t depth, order, channels;
    bool masks;
};

class ZoomWindows : public ::testing::TestWithParam<Case> {};

TEST_P(ZoomWindows, UnionOfWindowsIsTheWholeCall) {
    const Case c = GetParam();
    std::mt19937 rng(1234u + c.depth * 7u + c.order * 3u + c.channels);
    for (int32_t round = 0; round < 24; ++round) {
        const int32_t method = round % 3;
        const int32_t sw = 1 + rng() % 23, sh = 1 + rng() % 19;
        // Mostly enlargements; some equal sizes, and reductions through the zoom machinery
        // come from kroResize in the resize test.
        const int32_t xSrc = 1 + rng() % 4, ySrc = 1 + rng() % 4;
        const int32_t xDst = xSrc + rng() % 9, yDst = ySrc + rng() % 9;
        TestImage src(c.channels, 0, c.depth, c.order, sw, sh);
        src.randomize(rng);
        const int32_t rx = rng() % 3 == 0 ? rng() % sw : 0, ry = rng() % 3 == 0 ? rng() % sh : 0;
        const int32_t coi = c.channels > 1 && rng() % 4 == 0 ? 1 + rng() % c.channels : 0;
        if (rx || ry || coi) src.setRoi(coi, rx, ry, 1 + rng() % sw, 1 + rng() % sh);
        const int32_t dw = 1 + rng() % 90, dh = 1 + rng() % 80;
        const int32_t dChannels = coi ? 1 + rng() % 3 : c.channels;
        TestImage expected(dChannels, 0, c.depth, c.order, dw, dh);
        expected.randomize(rng);
        TestImage byWindows(dChannels, 0, c.depth, c.order, dw, dh);
        TestImage byParts(dChannels, 0, c.depth, c.order, dw, dh);
        memcpy(byWindows.data(), expected.data(), expected.size());
        memcpy(byParts.data(), expected.data(), expected.size());
        const int32_t dcoi = coi ? 1 + rng() % dChannels : 0;
        if (dcoi || rng() % 3 == 0) {
            const int32_t ox = rng() % 5, oy = rng() % 5;
            const int32_t ow = 1 + rng() % dw, oh = 1 + rng() % dh;
            for (TestImage* d : {&expected, &byWindows, &byParts}) d->setRoi(dcoi, ox, oy, ow, oh);
        }
        std::unique_ptr<TestImage> srcMask, dstMask;
        if (c.masks) {
            if (round % 2 == 0) {
                srcMask = randomMask(rng, 1 + rng() % (sw + 2), 1 + rng() % (sh + 2));
                src.setMask(*srcMask);
            }
            if (round % 3 != 1) {
                dstMask = randomMask(rng, 1 + rng() % (dw + 2), 1 + rng() % (dh + 2));
                for (TestImage* d : {&expected, &byWindows, &byParts}) d->setMask(*dstMask);
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " method " << method << " "
                                        << sw << "x" << sh << " by " << xDst << "/" << xSrc
                                        << ", " << yDst << "/" << ySrc);
        checkWindows(kZoom, rng, src, expected, byWindows, byParts, xDst, xSrc, yDst, ySrc,
                     method);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ZoomWindows,
    ::testing::Values(Case{"bits", KRO_DEPTH_1U, 0, 1, false},
                      Case{"bitsMasked", KRO_DEPTH_1U, 0, 1, true},
                      Case{"u8gray", KRO_DEPTH_8U, 0, 1, false},
                      Case{"u8rgbMasked", KRO_DEPTH_8U, 0, 3, true},
                      Case{"u8rgba", KRO_DEPTH_8U, 0, 4, false},
                      Case{"u16planeMasked", KRO_DEPTH_16U, 1, 3, true},
                      Case{"u16pixel", KRO_DEPTH_16U, 0, 2, false},
                      Case{"f32pixelMasked", KRO_DEPTH_32F, 0, 3, true},
                      Case{"f32plane", KRO_DEPTH_32F, 1, 2, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
