// Decimation windows: for random calls (every depth, order and interpolation, regions and
// channels of interest, integral and fractional ratios) the windows of random grids give the
// whole call's bytes, with the whole images and with parts holding only what each window needs;
// kroResize with super-sampling reaches the same windows.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/windows.h"
#include "zoom/test_image.h"

namespace {

const WindowOps kDecimate{kroDecimate, kroDecimateWindow, kroDecimateWindowSource};
const WindowOps kResize{kroResize, kroResizeWindow, kroResizeWindowSource};

struct Case {
    const char* name;
    int32_t depth, order, channels;
};

class DecimateWindows : public ::testing::TestWithParam<Case> {};

TEST_P(DecimateWindows, UnionOfWindowsIsTheWholeCall) {
    const Case c = GetParam();
    std::mt19937 rng(777u + c.depth * 5u + c.order * 11u + c.channels);
    for (int32_t round = 0; round < 32; ++round) {
        const int32_t method = round % 4;
        const int32_t sw = 4 + rng() % 60, sh = 4 + rng() % 50;
        // Ratios from 1 to 8, integral and not.
        const int32_t xDst = 1 + rng() % 4, yDst = 1 + rng() % 4;
        const int32_t xSrc = xDst + rng() % (xDst * 7 + 1), ySrc = yDst + rng() % (yDst * 7 + 1);
        TestImage src(c.channels, 0, c.depth, c.order, sw, sh);
        src.randomize(rng);
        const int32_t coi = c.channels > 1 && rng() % 4 == 0 ? 1 + rng() % c.channels : 0;
        if (coi || rng() % 3 == 0)
            src.setRoi(coi, rng() % 4, rng() % 4, 1 + rng() % sw, 1 + rng() % sh);
        const int32_t dw = 1 + rng() % 40, dh = 1 + rng() % 40;
        const int32_t dChannels = coi ? 1 : c.channels;
        WindowDestinations dst(rng, dChannels, c.depth, c.order, dw, dh);
        if (rng() % 3 == 0) dst.setRandomRoi(rng, 0);
        SCOPED_TRACE(testing::Message() << "round " << round << " method " << method << " "
                                        << sw << "x" << sh << " by " << xDst << "/" << xSrc
                                        << ", " << yDst << "/" << ySrc);
        const WindowOps& ops = method == KRO_INTER_SUPER && round % 8 == 3 ? kResize : kDecimate;
        checkWindows(ops, rng, src, dst, xDst, xSrc, yDst, ySrc, method);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DecimateWindows,
    ::testing::Values(Case{"bits", KRO_DEPTH_1U, 0, 1}, Case{"u8gray", KRO_DEPTH_8U, 0, 1},
                      Case{"u8rgb", KRO_DEPTH_8U, 0, 3}, Case{"u8rgba", KRO_DEPTH_8U, 0, 4},
                      Case{"u16plane", KRO_DEPTH_16U, 1, 3}, Case{"u16pixel", KRO_DEPTH_16U, 0, 2},
                      Case{"f32pixel", KRO_DEPTH_32F, 0, 3}, Case{"f32plane", KRO_DEPTH_32F, 1, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
