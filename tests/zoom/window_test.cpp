// Zoom windows: for random calls (every depth, order and interpolation, regions, channels of
// interest, source and destination masks) the windows of random grids give the whole call's
// bytes, with the whole images and with parts holding only what each window needs.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/windows.h"
#include "zoom/test_image.h"

namespace {

const WindowOps kZoom{kroZoom, kroZoomWindow, kroZoomWindowSource};
const WindowOps kResize{kroResize, kroResizeWindow, kroResizeWindowSource};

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
        // Enlargements (equal sizes among them), and every fourth round a resize that reduces
        // one axis or both through the zoom machinery.
        const bool reduce = round % 4 == 3;
        int32_t xSrc = 1 + rng() % 4, ySrc = 1 + rng() % 4;
        int32_t xDst = xSrc + rng() % 9, yDst = ySrc + rng() % 9;
        if (reduce) std::swap(xSrc, xDst);
        if (reduce && rng() % 2) std::swap(ySrc, yDst);
        TestImage src(c.channels, 0, c.depth, c.order, sw, sh);
        src.randomize(rng);
        const int32_t rx = rng() % 3 == 0 ? rng() % sw : 0, ry = rng() % 3 == 0 ? rng() % sh : 0;
        const int32_t coi = c.channels > 1 && rng() % 4 == 0 ? 1 + rng() % c.channels : 0;
        if (rx || ry || coi) src.setRoi(coi, rx, ry, 1 + rng() % sw, 1 + rng() % sh);
        const int32_t dw = 1 + rng() % 90, dh = 1 + rng() % 80;
        const int32_t dChannels = coi ? 1 + rng() % 3 : c.channels;
        WindowDestinations dst(rng, dChannels, c.depth, c.order, dw, dh);
        const int32_t dcoi = coi ? 1 + rng() % dChannels : 0;
        if (dcoi || rng() % 3 == 0) dst.setRandomRoi(rng, dcoi);
        std::unique_ptr<TestImage> srcMask, dstMask;
        if (c.masks) {
            if (round % 2 == 0) {
                srcMask = randomMask(rng, 1 + rng() % (sw + 2), 1 + rng() % (sh + 2));
                src.setMask(*srcMask);
            }
            if (round % 3 != 1) {
                dstMask = randomMask(rng, 1 + rng() % (dw + 2), 1 + rng() % (dh + 2));
                dst.setMask(*dstMask);
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " method " << method << " "
                                        << sw << "x" << sh << " by " << xDst << "/" << xSrc
                                        << ", " << yDst << "/" << ySrc);
        checkWindows(reduce ? kResize : kZoom, rng, src, dst, xDst, xSrc, yDst, ySrc, method);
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

namespace {

// The one exception to the window calls' equal bytes (kro.h): with NaN and infinite 32F samples,
// a linear or cubic window gives NaN exactly where the whole call does, possibly of another sign
// or payload, and every other byte of the whole call. Sources hold NaNs of both signs and of
// several payloads and infinities of both signs; windows of 3 x 2 and 5 x 7 pixels.
TEST(ZoomWindows, NotANumberIsTheOnlyByteAWindowMayChange) {
    std::mt19937 rng(77);
    const uint32_t nans[] = {0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0xFFD00001u};
    int32_t nanResults = 0;
    for (int32_t round = 0; round < 40; ++round) {
        const int32_t method = round % 2 ? KRO_INTER_CUBIC : KRO_INTER_LINEAR;
        const int32_t channels = round % 3 == 0 ? 3 : 1;
        const int32_t sw = 4 + rng() % 20, sh = 4 + rng() % 20;
        const int32_t xSrc = 1 + rng() % 4, ySrc = 1 + rng() % 4;
        const int32_t xDst = xSrc + rng() % 6, yDst = ySrc + rng() % 6;
        TestImage src(channels, 0, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, sw, sh);
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x)
                for (int32_t k = 0; k < channels; ++k) {
                    const uint32_t r = rng() % 12;
                    float v = static_cast<float>(rng() % 2001) / 8.0f - 125.0f;
                    if (r < 4) memcpy(&v, &nans[r], 4);
                    if (r == 4 || r == 5)
                        v = (r == 4 ? 1 : -1) * std::numeric_limits<float>::infinity();
                    src.set<float>(x, y, k, v);
                }
        const int32_t dw = sw * xDst / xSrc, dh = sh * yDst / ySrc;
        TestImage whole(channels, 0, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, dw, dh);
        TestImage windows(channels, 0, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, dw, dh);
        const WindowOps& ops = round % 4 < 2 ? kZoom : kResize;
        ops.whole(src.get(), whole.get(), xDst, xSrc, yDst, ySrc, method);
        const int32_t ww = round % 2 ? 3 : 5, wh = round % 2 ? 2 : 7;
        for (int32_t y = 0; y < dh; y += wh)
            for (int32_t x = 0; x < dw; x += ww) {
                const KroWindow w{x, y, x + ww, y + wh, nullptr, nullptr};
                ops.window(src.get(), windows.get(), xDst, xSrc, yDst, ySrc, method, &w);
            }
        ASSERT_EQ(kroGetErrStatus(), 0);
        SCOPED_TRACE(testing::Message()
                     << "round " << round << " method " << method << " " << sw << "x" << sh);
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x)
                for (int32_t k = 0; k < channels; ++k) {
                    const float a = whole.get<float>(x, y, k), b = windows.get<float>(x, y, k);
                    if (std::isnan(a)) ++nanResults;
                    ASSERT_EQ(std::isnan(a), std::isnan(b)) << x << ", " << y << ", " << k;
                    if (!std::isnan(a)) {
                        ASSERT_EQ(memcmp(&a, &b, 4), 0) << x << ", " << y << ", " << k;
                    }
                }
    }
    EXPECT_GT(nanResults, 0);
}

// Refused windows: the status and that the destination is left as it was.
TEST(WindowRefusals, ReportAndWriteNothing) {
    struct Refusal {
        const char* what;
        int32_t status;
        bool nullWindow;
        KroWindow window;
        KroImagePart srcPart;  // used when its width is not 0
        int32_t partWidth;     // width of the source part header
    };
    // A 16 x 8 8U source zoomed by 2 into 32 x 16; the window [4, 12) x [2, 6) reads columns 1
    // to 6 and rows 0 to 3 (positions 15/31 apart, one more for linear).
    const Refusal cases[] = {
        {"no window", KRO_STATUS_NULL_POINTER, true, {}, {}, 0},
        {"negative start", KRO_STATUS_BAD_ARG, false, {-1, 0, 4, 4, nullptr, nullptr}, {}, 0},
        {"part outside the whole image", KRO_STATUS_BAD_ARG, false, {4, 2, 12, 6, nullptr, nullptr},
         {10, 0, 16, 8}, 8},
        {"part without the first column read", KRO_STATUS_BAD_ARG, false,
         {4, 2, 12, 6, nullptr, nullptr}, {2, 0, 16, 8}, 8},
        {"part without the last column read", KRO_STATUS_BAD_ARG, false,
         {4, 2, 12, 6, nullptr, nullptr}, {1, 0, 16, 8}, 5},
    };
    const int32_t mode = kroSetErrMode(KRO_ERRMODE_RETURN);
    std::mt19937 rng(3);
    for (const Refusal& c : cases) {
        for (const WindowOps* ops : {&kZoom, &kResize}) {
            SCOPED_TRACE(c.what);
            TestImage src(1, 0, KRO_DEPTH_8U, 0, 16, 8);
            src.randomize(rng);
            TestImage dst(1, 0, KRO_DEPTH_8U, 0, 32, 16);
            dst.randomize(rng);
            const std::vector<uint8_t> before(dst.data(), dst.data() + dst.size());
            std::unique_ptr<TestImage> part;
            KroWindow window = c.window;
            ImageHeader* from = src.get();
            if (c.partWidth) {
                part = partOf(src, c.srcPart.xOffset, 0, c.partWidth, 8, false);
                window.srcPart = &c.srcPart;
                from = part->get();
            }
            kroSetErrStatus(0);
            ops->window(from, dst.get(), 2, 1, 2, 1, KRO_INTER_LINEAR,
                        c.nullWindow ? nullptr : &window);
            EXPECT_EQ(kroGetErrStatus(), c.status);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), dst.data()));
        }
    }
    // The companion of the window: the columns and rows named above.
    TestImage src(1, 0, KRO_DEPTH_8U, 0, 16, 8), dst(1, 0, KRO_DEPTH_8U, 0, 32, 16);
    KroWindow window{4, 2, 12, 6, nullptr, nullptr};
    KroRect rect;
    kroSetErrStatus(0);
    EXPECT_EQ(kroZoomWindowSource(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_LINEAR, &window,
                                  &rect), 1);
    EXPECT_EQ(rect.x, 1);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 6);
    EXPECT_EQ(rect.height, 4);
    // A window past the output writes nothing.
    window = KroWindow{32, 0, 40, 4, nullptr, nullptr};
    EXPECT_EQ(kroZoomWindowSource(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_LINEAR, &window,
                                  &rect), 0);
    EXPECT_EQ(rect.width, 0);
    kroSetErrStatus(0);
    kroSetErrMode(mode);
}

}  // namespace
