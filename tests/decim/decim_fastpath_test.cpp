// The fast decimation kernels against the plain templates: on random data, block sizes,
// ratios, phases, channel layouts (interleaved, a channel of interest, planes) and destination
// strides, at every instruction level the machine has, the destination bytes (the written
// elements and the untouched ones between them) and the phases left behind must be identical.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "decim/fast.h"
#include "decim/kernels.h"
#include "decim/taps.h"
#include "support/random_bytes.h"
#include "support/simd_levels.h"

namespace {

using FastKernel = int32_t (*)(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);

// Which elements around a sample the family reads, so that blocks stay inside the source.
enum Family { kNearestFamily, kLinearFamily, kCubicFamily, kSuperFamily };

// One kernel call: layout, source extent, destination extent and the sampling.
struct Call {
    int32_t elementBytes;
    bool plane;            // one plane per channel
    int32_t channels;      // channels of the source and destination pixels (pixel order)
    int32_t processed;     // channels processed (1 with a channel of interest)
    int32_t srcChannel;    // first processed channel
    int32_t dstChannels;   // channels of a destination pixel (pixel order)
    int32_t srcW, srcH, srcPad, dstW, dstH, dstPad;
    float xRatio, yRatio, xPhase, yPhase;
};

std::string describe(const Call& c) {
    char text[256];
    snprintf(text, sizeof text,
             "bytes %d %s channels %d/%d from %d dst channels %d src %dx%d+%d dst %dx%d+%d "
             "ratios %.9g %.9g phases %.9g %.9g",
             c.elementBytes, c.plane ? "plane" : "pixel", c.processed, c.channels, c.srcChannel,
             c.dstChannels, c.srcW, c.srcH, c.srcPad, c.dstW, c.dstH, c.dstPad, c.xRatio,
             c.yRatio, c.xPhase, c.yPhase);
    return text;
}

// The number of destination positions along an axis (at most `want`) whose samples the
// family can take inside `extent` source elements, counted by the kernels' own running sum.
int32_t samplesInside(Family family, float phase, float ratio, int32_t extent, int32_t want) {
    if (family == kSuperFamily) return want;  // windows are moved inside by the kernel
    double at = phase;
    int32_t n = 0;
    for (; n < want; ++n, at += ratio) {
        int32_t c = static_cast<int32_t>(at);
        bool onWhole = n == 0 && kroPhaseIsZero(phase);
        int32_t reach = family == kNearestFamily || onWhole ? c
                        : family == kLinearFamily           ? c + 1
                                                            : (c >= extent - 2 ? c + 1 : c + 2);
        if (reach > extent - 1) break;
    }
    return n;
}

struct Buffers {
    std::vector<unsigned char> src, dstPlain, dstFast;
};

// Runs the plain and the fast kernel (at one level) on the same call and compares.
void compare(const Call& c, DecimateKernel plain, FastKernel fast, SimdLevel level,
             std::mt19937& rng) {
    const int32_t e = c.elementBytes;
    int32_t srcPixelStep = c.plane ? 1 : c.channels;
    int32_t srcRowStep = c.srcW * srcPixelStep + c.srcPad;
    int32_t srcChannelStep = c.plane ? srcRowStep * c.srcH : 1;
    int32_t dstPixelStep = c.plane ? 1 : c.dstChannels;
    int32_t dstRowStep = c.dstW * dstPixelStep + c.dstPad;
    int32_t dstChannelStep = c.plane ? dstRowStep * c.dstH : 1;
    int32_t planes = c.plane ? c.channels : 1;
    Buffers b;
    // The source ends with its last element, so that a read past it shows under the
    // sanitizer; 32F data are ordinary finite values and negative zeros.
    b.src.resize(static_cast<size_t>(srcRowStep) * c.srcH * planes * e);
    FillerRandom filler(rng);
    if (e == 4) {
        for (size_t i = 0; i < b.src.size(); i += 4) {
            // Some negative zeros: the order of the plain sums decides the sign of a zero sum.
            // The others lie in [-1000, 1000), from the top 24 bits of the draw.
            const uint64_t r = filler();
            float v = static_cast<float>(r >> 40) * (2000.0f / 16777216.0f) - 1000.0f;
            if (r % 8 == 0) v = -0.0f;
            memcpy(&b.src[i], &v, 4);
        }
    } else {
        filler.fill(b.src.data(), b.src.size());
    }
    b.dstPlain.resize(static_cast<size_t>(dstRowStep) * c.dstH * planes * e);
    filler.fill(b.dstPlain.data(), b.dstPlain.size());
    b.dstFast = b.dstPlain;
    int32_t firstChannel = c.srcChannel * (c.plane ? srcChannelStep : 1);
    int32_t dstFirst = c.plane ? 0 : (c.processed == 1 ? c.dstChannels - 1 : 0);
    const unsigned char* s = b.src.data() + static_cast<size_t>(firstChannel) * e;
    int32_t srcWidthLimit = c.srcW * srcPixelStep, srcHeightLimit = c.srcH * srcRowStep;
    double xp1 = c.xPhase, yp1 = c.yPhase, xp2 = c.xPhase, yp2 = c.yPhase;
    plain(s, b.dstPlain.data() + dstFirst * e, dstChannelStep, dstChannelStep * c.processed,
          dstPixelStep, dstPixelStep * c.dstW, dstRowStep, dstRowStep * c.dstH, srcChannelStep,
          srcPixelStep, srcWidthLimit, srcRowStep, srcHeightLimit, c.xRatio, c.yRatio, &xp1,
          &yp1);
    fast(level, s, b.dstFast.data() + dstFirst * e, dstChannelStep, dstChannelStep * c.processed,
         dstPixelStep, dstPixelStep * c.dstW, dstRowStep, dstRowStep * c.dstH, srcChannelStep,
         srcPixelStep, srcWidthLimit, srcRowStep, srcHeightLimit, c.xRatio, c.yRatio, &xp2,
         &yp2);
    ASSERT_TRUE(b.dstPlain == b.dstFast) << "level " << level << ": " << describe(c);
    ASSERT_EQ(memcmp(&xp1, &xp2, sizeof xp1), 0) << "x phase, level " << level << ": " << describe(c);
    ASSERT_EQ(memcmp(&yp1, &yp2, sizeof yp1), 0) << "y phase, level " << level << ": " << describe(c);
}

// A ratio as the driver makes it: the double quotient of two whole numbers, as a float.
float ratioOf(int32_t from, int32_t to) {
    return static_cast<float>(static_cast<double>(from) / to);
}

// A random call of the family; the ratios favour whole numbers (the fast paths) and the
// phases are 0, 0.5 or a continued position.
Call randomCall(Family family, int32_t elementBytes, std::mt19937& rng) {
    auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    Call c{};
    c.elementBytes = elementBytes;
    int32_t layout = pick(0, 3);
    c.plane = layout == 3;
    c.channels = c.plane ? pick(1, 3) : pick(1, 4);
    c.processed = layout == 2 ? 1 : c.channels;
    c.srcChannel = layout == 2 ? pick(0, c.channels - 1) : 0;
    c.dstChannels = c.plane ? 1 : (layout == 2 ? pick(1, 4) : c.channels + pick(0, 1) * pick(0, 1));
    if (c.dstChannels < c.processed) c.dstChannels = c.processed;
    auto ratio = [&]() {
        switch (pick(0, 4)) {
            case 0: return 1.0f;
            case 1: return 2.0f;
            case 2: return static_cast<float>(pick(3, 5));
            default: {
                int32_t to = pick(1, 12);
                return ratioOf(pick(to, 4 * to), to);
            }
        }
    };
    c.xRatio = ratio();
    c.yRatio = ratio();
    auto phase = [&](float r) {
        switch (pick(0, 3)) {
            case 0: return 0.0f;
            case 1: return family == kCubicFamily ? 0.0f : 0.5f;
            case 2: return static_cast<float>(pick(1, 7)) * r;
            default: return std::uniform_real_distribution<float>(1.0f, 6.0f)(rng);
        }
    };
    c.xPhase = phase(c.xRatio);
    c.yPhase = phase(c.yRatio);
    if (pick(0, 2) == 0) {
        // Whole-number ratios and phases on both axes, mostly 2.
        c.xRatio = pick(0, 3) ? 2.0f : static_cast<float>(pick(1, 4));
        c.yRatio = pick(0, 3) ? 2.0f : static_cast<float>(pick(1, 4));
        c.xPhase = static_cast<float>(pick(0, 1) * pick(0, 6));
        c.yPhase = static_cast<float>(pick(0, 1) * pick(0, 6));
    }
    c.srcW = pick(4, 700);
    c.srcH = pick(6, 24);  // at least the largest ratio: a window fits in the source
    c.srcPad = pick(0, 1) * pick(0, 9);
    c.dstPad = pick(0, 1) * pick(0, 5);
    int32_t wantW = static_cast<int32_t>(c.srcW / c.xRatio) + 1;
    int32_t wantH = static_cast<int32_t>(c.srcH / c.yRatio) + 1;
    c.dstW = samplesInside(family, c.xPhase, c.xRatio, c.srcW, pick(1, wantW));
    c.dstH = samplesInside(family, c.yPhase, c.yRatio, c.srcH, pick(1, wantH));
    return c;
}

void randomTrials(Family family, int32_t elementBytes, DecimateKernel plain, FastKernel fast,
                  int32_t trials) {
    std::mt19937 rng(1234u + static_cast<uint32_t>(family * 16 + elementBytes));
    for (int32_t t = 0; t < trials; ++t) {
        Call c = randomCall(family, elementBytes, rng);
        if (c.dstW < 1 || c.dstH < 1) continue;
        for (SimdLevel level : kroTestLevels()) {
            compare(c, plain, fast, level, rng);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace

TEST(DecimateFastPaths, NearestMatchesThePlainKernel) {
    randomTrials(kNearestFamily, 1, kroDecimateNearest<uint8_t>, kroDecimateNearestAt<uint8_t>, 400);
    randomTrials(kNearestFamily, 2, kroDecimateNearest<uint16_t>, kroDecimateNearestAt<uint16_t>, 200);
    randomTrials(kNearestFamily, 4, kroDecimateNearest<float>, kroDecimateNearestAt<float>, 200);
}

TEST(DecimateFastPaths, SuperSamplingMatchesThePlainKernel) {
    randomTrials(kSuperFamily, 1, kroDecimateSuper<uint8_t>, kroDecimateSuperAt<uint8_t>, 400);
    randomTrials(kSuperFamily, 2, kroDecimateSuper<uint16_t>, kroDecimateSuperAt<uint16_t>, 200);
    randomTrials(kSuperFamily, 4, kroDecimateSuper<float>, kroDecimateSuperAt<float>, 300);
}

TEST(DecimateFastPaths, TwoAxisLinearAndCubicMatchThePlainKernels) {
    randomTrials(kLinearFamily, 1, kroDecimateAlongXY<LinearTaps, uint8_t>,
                 kroDecimateAlongXYAt<LinearTaps, uint8_t>, 300);
    randomTrials(kLinearFamily, 2, kroDecimateAlongXY<LinearTaps, uint16_t>,
                 kroDecimateAlongXYAt<LinearTaps, uint16_t>, 150);
    randomTrials(kLinearFamily, 4, kroDecimateAlongXY<LinearTaps, float>,
                 kroDecimateAlongXYAt<LinearTaps, float>, 150);
    randomTrials(kCubicFamily, 1, kroDecimateAlongXY<CubicTaps, uint8_t>,
                 kroDecimateAlongXYAt<CubicTaps, uint8_t>, 300);
    randomTrials(kCubicFamily, 2, kroDecimateAlongXY<CubicTaps, uint16_t>,
                 kroDecimateAlongXYAt<CubicTaps, uint16_t>, 150);
    randomTrials(kCubicFamily, 4, kroDecimateAlongXY<CubicTaps, float>,
                 kroDecimateAlongXYAt<CubicTaps, float>, 150);
}

// The two-axis kernel with bands of a given number of destination rows: each band runs
// through every table of columns, so the bands' edges (rows that two bands tap, a last band
// shorter than the others, bands of one row) must leave the bytes and phases unchanged.
template <typename Taps, typename T, int32_t kBandRows>
int32_t alongXYInBands(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
    return kroDecimateAlongXYInBands<Taps, T>(level, kBandRows, KRO_DECIMATE_KERNEL_ARGS);
}

template <int32_t kBandRows>
void bandTrials() {
    randomTrials(kLinearFamily, 1, kroDecimateAlongXY<LinearTaps, uint8_t>,
                 alongXYInBands<LinearTaps, uint8_t, kBandRows>, 60);
    randomTrials(kLinearFamily, 4, kroDecimateAlongXY<LinearTaps, float>,
                 alongXYInBands<LinearTaps, float, kBandRows>, 40);
    randomTrials(kCubicFamily, 1, kroDecimateAlongXY<CubicTaps, uint8_t>,
                 alongXYInBands<CubicTaps, uint8_t, kBandRows>, 60);
    randomTrials(kCubicFamily, 2, kroDecimateAlongXY<CubicTaps, uint16_t>,
                 alongXYInBands<CubicTaps, uint16_t, kBandRows>, 40);
    // Rows of two and three tables (512 entries each, the last one partial) with 7 and 5 rows,
    // a single row and a single column, in padded source rows.
    std::mt19937 rng(7);
    const int32_t shapes[][4] = {{3, 700, 299, 7}, {4, 700, 300, 1}, {3, 700, 1, 7}, {1, 1400, 599, 5}};
    for (const auto& shape : shapes) {
        Call c{};
        c.elementBytes = 1;
        c.channels = c.processed = c.dstChannels = shape[0];
        c.srcW = shape[1];
        c.srcH = 20;
        c.srcPad = 5;
        c.xRatio = ratioOf(7, 3);
        c.yRatio = ratioOf(7, 3);
        c.xPhase = c.yPhase = 1.5f;
        c.dstW = samplesInside(kCubicFamily, c.xPhase, c.xRatio, c.srcW, shape[2]);
        c.dstH = samplesInside(kCubicFamily, c.yPhase, c.yRatio, c.srcH, shape[3]);
        for (SimdLevel l : kroTestLevels()) {
            compare(c, kroDecimateAlongXY<LinearTaps, uint8_t>,
                    alongXYInBands<LinearTaps, uint8_t, kBandRows>, l, rng);
            compare(c, kroDecimateAlongXY<CubicTaps, uint8_t>,
                    alongXYInBands<CubicTaps, uint8_t, kBandRows>, l, rng);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
    }
}

TEST(DecimateFastPaths, TwoAxisBandsMatchThePlainKernels) {
    bandTrials<1>();
    bandTrials<2>();
    bandTrials<3>();
    bandTrials<5>();
}

// The vector loops of super-sampling serve only windows of 2 by 2 whole pixels; ratios and
// phases just off those, where the windows gain weights below 1 or a right column above the
// threshold, must fall back to the general loop with the same result.
TEST(DecimateFastPaths, SuperSamplingAtTheEdgesOfTheWholeTwoByTwoWindows) {
    std::mt19937 rng(99);
    const float ratios[] = {2.0f, nextafterf(2.0f, 3.0f), nextafterf(2.0f, 1.0f), 2.0002f};
    const float phases[] = {0.0f, 1.0f, 1e-7f, 0.00015f, 3.0f};
    const int32_t layouts[][3] = {{1, 1, 0}, {3, 3, 0}, {4, 4, 0}, {3, 3, 1}, {3, 1, 0}};
    for (const auto& layout : layouts)
        for (float ratio : ratios)
            for (float phase : phases) {
                Call c{};
                c.elementBytes = 1;
                c.plane = layout[2] == 1;
                c.channels = layout[0];
                c.processed = layout[1];
                c.srcChannel = c.processed == 1 ? 1 : 0;
                c.dstChannels = c.plane ? 1 : layout[1];
                c.srcW = 131;
                c.srcH = 9;
                c.dstW = 60;
                c.dstH = 3;
                c.xRatio = ratio;
                c.yRatio = ratio == 2.0002f ? 2.0f : ratio;
                c.xPhase = phase;
                c.yPhase = phase == 3.0f ? 1.0f : phase;
                for (SimdLevel l : kroTestLevels()) {
                    compare(c, kroDecimateSuper<uint8_t>, kroDecimateSuperAt<uint8_t>, l, rng);
                    c.elementBytes = 2;
                    compare(c, kroDecimateSuper<uint16_t>, kroDecimateSuperAt<uint16_t>, l, rng);
                    c.elementBytes = 4;
                    compare(c, kroDecimateSuper<float>, kroDecimateSuperAt<float>, l, rng);
                    c.elementBytes = 1;
                    ASSERT_FALSE(::testing::Test::HasFatalFailure());
                }
            }
}

TEST(DecimateFastPaths, TheTableHandsOutTheFastKernels) {
    EXPECT_EQ(kroDecimateKernelFor(KRO_DEPTH_8U, KRO_INTER_NN, 0, 0), kroDecimateNearestFast<uint8_t>);
    EXPECT_EQ(kroDecimateKernelFor(KRO_DEPTH_32F, KRO_INTER_NN, 1, 1), kroDecimateNearestFast<float>);
    EXPECT_EQ(kroDecimateKernelFor(KRO_DEPTH_16U, KRO_INTER_SUPER, 1, 1), kroDecimateSuperFast<uint16_t>);
}
