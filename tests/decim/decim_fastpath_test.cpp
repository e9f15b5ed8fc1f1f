// The fast decimation kernels against the plain templates: on random data, block sizes,
// ratios, phases, channel layouts (interleaved, a channel of interest, planes) and destination
// strides, at every instruction level the machine has (the SSE2 level with and without the
// SSSE3 and SSE4.1 code it runs where the processor has them), the destination bytes (the
// written elements and the untouched ones between them) and the phases left behind must be
// identical.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decim/kernels/fast.h"
#include "decim/kernels/kernels.h"
#include "decim/kernels/taps.h"
#include "image/image.h"
#include "support/random_bytes.h"
#include "support/simd_levels.h"

namespace {

using FastKernel = std::function<int32_t(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS)>;

// Which elements around a sample the family reads, so that blocks stay inside the source.
enum Family { kNearestFamily, kLinearFamily, kCubicFamily, kSuperFamily };

// What the source holds: random elements (32F: ordinary values and negative zeros), one value
// everywhere, runs of the smallest and largest values, or values at the edges of the depth
// (integers: 0, 1 and the two largest; 32F: NaNs, infinities, the largest and smallest
// magnitudes, subnormals, zeros of both signs and values too far apart to be summed exactly).
enum Pattern { kRandomData, kFlatData, kStepData, kEdgeData };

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
    Pattern pattern;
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

// `rng` is the fast filler engine: a draw of the Mersenne twister per element would cost most
// of these tests' time.
template <class Engine>
void fillSource(std::vector<unsigned char>& src, int32_t e, Pattern pattern, Engine& rng) {
    const uint32_t top = e == 1 ? 0xFF : 0xFFFF;
    const uint32_t flat = rng() % (top + 1);
    const float flatFloat = std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng);
    const float edges[] = {NAN, -NAN, INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, FLT_MIN,
                           -FLT_MIN, 1e-45f, -1e-45f, 3e-39f, 0.0f, -0.0f, 1e30f, 1e-30f, 1.0f};
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (size_t at = 0; at < src.size(); at += e) {
        const size_t i = at / e;
        const bool high = (i / 5) % 2 == 1;
        uint32_t u = rng() & top;
        // Some negative zeros among random floats: the order of the plain sums decides the
        // sign of a zero sum.
        float f = rng() % 8 == 0 ? -0.0f : value(rng);
        switch (pattern) {
            case kRandomData: break;
            case kFlatData: u = flat, f = flatFloat; break;
            case kStepData: u = high ? top : 0, f = high ? FLT_MAX : -1e-38f; break;
            case kEdgeData: {
                const uint32_t ints[] = {0, 1, top - 1, top};
                u = ints[rng() % 4];
                f = rng() % 4 == 0 ? value(rng) : edges[rng() % 16];
                // A NaN of another payload.
                if (rng() % 16 == 0) {
                    const uint32_t bits = 0x7FC00000u | (rng() & 0x3FFFFF);
                    memcpy(&f, &bits, 4);
                }
                break;
            }
        }
        if (e == 4) memcpy(&src[at], &f, 4);
        else if (e == 2) { const uint16_t v = static_cast<uint16_t>(u); memcpy(&src[at], &v, 2); }
        else src[at] = static_cast<unsigned char>(u);
    }
}

// Where both results are NaN, the plain one's bits in the fast one: when two NaNs of other
// bits meet in a sum, which one comes out is not fixed (the compiler may swap the operands of
// an addition, in the plain loops and in the vector ones), so only NaN against NaN is compared
// there, and every other value to the bit.
void sameNaNs(const std::vector<unsigned char>& plain, std::vector<unsigned char>& fast) {
    for (size_t at = 0; at + 4 <= plain.size(); at += 4) {
        float p, f;
        memcpy(&p, &plain[at], 4);
        memcpy(&f, &fast[at], 4);
        if (isnan(p) && isnan(f)) memcpy(&fast[at], &p, 4);
    }
}

struct Buffers {
    std::vector<unsigned char> src, dstPlain, dstFast;
};

// Runs the plain and the fast kernel (at one level) on the same call and compares.
void compare(const Call& c, DecimateKernel plain, const FastKernel& fast, SimdLevel level,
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
    // sanitizer.
    b.src.resize(static_cast<size_t>(srcRowStep) * c.srcH * planes * e);
    FillerRandom filler(rng);
    fillSource(b.src, e, c.pattern, filler);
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
    const std::vector<unsigned char> untouched = b.dstFast;
    for (bool sse41 : kroTestSse41Ways(level)) {
        KroTestSse41Scope scope(sse41);
        b.dstFast = untouched;
        xp2 = c.xPhase;
        yp2 = c.yPhase;
        fast(level, s, b.dstFast.data() + dstFirst * e, dstChannelStep,
             dstChannelStep * c.processed, dstPixelStep, dstPixelStep * c.dstW, dstRowStep,
             dstRowStep * c.dstH, srcChannelStep, srcPixelStep, srcWidthLimit, srcRowStep,
             srcHeightLimit, c.xRatio, c.yRatio, &xp2, &yp2);
        if (e == 4) sameNaNs(b.dstPlain, b.dstFast);
        const char* way = sse41 ? "" : " without SSE4.1";
        ASSERT_TRUE(b.dstPlain == b.dstFast) << "level " << level << way << ": " << describe(c);
        ASSERT_EQ(memcmp(&xp1, &xp2, sizeof xp1), 0)
            << "x phase, level " << level << way << ": " << describe(c);
        ASSERT_EQ(memcmp(&yp1, &yp2, sizeof yp1), 0)
            << "y phase, level " << level << way << ": " << describe(c);
    }
}

// compare() with the plain and fast kernels of the family at the call's depth (nearest or
// super-sampling).
void compareOfDepth(Family family, const Call& c, SimdLevel level, std::mt19937& rng) {
    const bool near = family == kNearestFamily;
    switch (c.elementBytes) {
        case 1:
            return near ? compare(c, kroDecimateNearest<uint8_t>, kroDecimateNearestAt<uint8_t>, level, rng)
                        : compare(c, kroDecimateSuper<uint8_t>, kroDecimateSuperAt<uint8_t>, level, rng);
        case 2:
            return near ? compare(c, kroDecimateNearest<uint16_t>, kroDecimateNearestAt<uint16_t>, level, rng)
                        : compare(c, kroDecimateSuper<uint16_t>, kroDecimateSuperAt<uint16_t>, level, rng);
        default:
            return near ? compare(c, kroDecimateNearest<float>, kroDecimateNearestAt<float>, level, rng)
                        : compare(c, kroDecimateSuper<float>, kroDecimateSuperAt<float>, level, rng);
    }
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

void randomTrials(Family family, int32_t elementBytes, DecimateKernel plain, const FastKernel& fast,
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

// The two-axis kernel with one table of columns over the whole row (from the heap) for sources
// above a size that the test sets: 0 sends every call whose row needs more than one stack table
// there (rows of more than 512 entries), and the size of a call's own source puts it just
// above or just below the switch.
template <typename Taps, typename T, int32_t kStreamBytes>
int32_t alongXYStreaming(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
    return kroDecimateAlongXYStreaming<Taps, T>(level, kStreamBytes, KRO_DECIMATE_KERNEL_ARGS);
}

TEST(DecimateFastPaths, TwoAxisRowsThroughOneHeapTableMatchThePlainKernels) {
    randomTrials(kLinearFamily, 1, kroDecimateAlongXY<LinearTaps, uint8_t>,
                 alongXYStreaming<LinearTaps, uint8_t, 0>, 100);
    randomTrials(kLinearFamily, 2, kroDecimateAlongXY<LinearTaps, uint16_t>,
                 alongXYStreaming<LinearTaps, uint16_t, 0>, 60);
    randomTrials(kLinearFamily, 4, kroDecimateAlongXY<LinearTaps, float>,
                 alongXYStreaming<LinearTaps, float, 0>, 60);
    randomTrials(kCubicFamily, 1, kroDecimateAlongXY<CubicTaps, uint8_t>,
                 alongXYStreaming<CubicTaps, uint8_t, 0>, 100);
    randomTrials(kCubicFamily, 2, kroDecimateAlongXY<CubicTaps, uint16_t>,
                 alongXYStreaming<CubicTaps, uint16_t, 0>, 60);
    randomTrials(kCubicFamily, 4, kroDecimateAlongXY<CubicTaps, float>,
                 alongXYStreaming<CubicTaps, float, 0>, 60);
}

// Shapes of rows of 511 to 1537 entries (one stack table, just over one, three), interleaved,
// planar and one channel of interest, run with the switch at their source's size, one byte
// below it, and one byte below it with the heap block refused: all give the plain kernel's
// bytes. The allocation hook also shows which side of the switch a call took (at the size and
// refused): a countdown of 1 that the kernel does not use fails the test's own next
// allocation instead.
TEST(DecimateFastPaths, TwoAxisRowsOnBothSidesOfTheHeapTableSwitch) {
    std::mt19937 rng(21);
    struct Shape {
        int32_t channels, processed, srcW, dstW;
        bool plane;
    };
    // 7/3 ratios: dstW columns of srcW; entries = dstW * channels (interleaved) or dstW.
    const Shape shapes[] = {{1, 1, 1200, 511, false}, {1, 1, 1210, 513, false},
                            {3, 3, 1200, 171, false}, {4, 4, 1300, 512, false},
                            {3, 1, 1210, 513, true},  {3, 1, 3600, 1537, false}};
    for (const Shape& shape : shapes)
        for (int32_t side = 0; side < 3; ++side) {
            Call c{};
            c.channels = shape.channels;
            c.processed = shape.processed;
            c.srcChannel = shape.processed == 1 ? 1 : 0;
            c.dstChannels = shape.plane ? 1 : shape.channels;
            c.plane = shape.plane;
            c.srcW = shape.srcW;
            c.srcH = 23;
            c.srcPad = 3;
            c.xRatio = c.yRatio = ratioOf(7, 3);
            c.xPhase = c.yPhase = 1.25f;
            c.dstH = samplesInside(kCubicFamily, c.yPhase, c.yRatio, c.srcH, 9);
            c.dstW = samplesInside(kCubicFamily, c.xPhase, c.xRatio, c.srcW, shape.dstW);
            ASSERT_EQ(c.dstW, shape.dstW);
            // The bytes from the first source element to the end of the plane the kernel reads.
            const int32_t pixel = c.plane ? 1 : c.channels;
            const int32_t srcRowStep = c.srcW * pixel + c.srcPad;
            for (int32_t bytes : {1, 2, 4}) {
                c.elementBytes = bytes;
                const double source = static_cast<double>(srcRowStep) * c.srcH * bytes;
                // Side 0: the source is at the switch (not above it); 1 and 2: one byte above.
                const double at = side == 0 ? source : source - 1;
                const int32_t entries = c.dstW * (c.plane || c.processed == 1 ? 1 : c.channels);
                const bool heap = side > 0 && entries > 512;
                for (SimdLevel l : kroTestLevels()) {
                    auto fast = [&](SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
                        if (side != 1) kroTestFailAllocationAfter(1);
                        int32_t r = bytes == 1
                                        ? kroDecimateAlongXYStreaming<CubicTaps, uint8_t>(
                                              level, at, KRO_DECIMATE_KERNEL_ARGS)
                                    : bytes == 2 ? kroDecimateAlongXYStreaming<CubicTaps, uint16_t>(
                                                       level, at, KRO_DECIMATE_KERNEL_ARGS)
                                                 : kroDecimateAlongXYStreaming<CubicTaps, float>(
                                                       level, at, KRO_DECIMATE_KERNEL_ARGS);
                        if (side != 1) {
                            void* probe = kroMalloc(16);
                            // Only a vector level takes the heap table.
                            EXPECT_EQ(probe == nullptr, !(heap && level != kSimdPlain))
                                << describe(c) << " level " << level;
                            kroFree(probe);
                            kroTestFailAllocationAfter(0);
                        }
                        return r;
                    };
                    DecimateKernel plain = bytes == 1   ? kroDecimateAlongXY<CubicTaps, uint8_t>
                                           : bytes == 2 ? kroDecimateAlongXY<CubicTaps, uint16_t>
                                                        : kroDecimateAlongXY<CubicTaps, float>;
                    compare(c, plain, fast, l, rng);
                    ASSERT_FALSE(::testing::Test::HasFatalFailure());
                }
            }
        }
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
                for (SimdLevel l : kroTestLevels())
                    for (int32_t bytes : {1, 2, 4}) {
                        c.elementBytes = bytes;
                        compareOfDepth(kSuperFamily, c, l, rng);
                        ASSERT_FALSE(::testing::Test::HasFatalFailure());
                    }
            }
}

namespace {

// The channels of a call: element size, planes or pixels, channels of the source, channels
// processed (fewer: a channel of interest, the last one) and of a destination pixel.
struct Layout {
    int32_t bytes;
    bool plane;
    int32_t channels, processed, dstChannels;
};

Call callOf(const Layout& layout) {
    Call c{};
    c.elementBytes = layout.bytes;
    c.plane = layout.plane;
    c.channels = layout.channels;
    c.processed = layout.processed;
    c.srcChannel = layout.processed < layout.channels ? layout.channels - 1 : 0;
    c.dstChannels = layout.dstChannels;
    return c;
}

}  // namespace

// Whole 2 by 2 windows through the vector loops of every level, on each kind of data:
// destination widths on and beside the rounds of the loops (8U lines 16, 32 and 64 pixels,
// 16U 8 to 32, 8U of four channels 4 to 16, 8U of three channels 4 by shuffles, 32F 2 to 8,
// 32F of three channels 1, 2 (SSE2) and 8) and beyond the pieces the rows are made in (64 to
// 512 pixels, by depth and channels); rows that are whole and rows that are not
// (y ratio 3, so the general loop takes the whole columns); planes, a channel of interest and
// wider destination pixels; sources with a column to spare or none.
TEST(DecimateFastPaths, SuperSamplingWholeWindowsAtTheVectorWidths) {
    const Layout layouts[] = {{1, false, 1, 1, 1}, {1, false, 3, 3, 3}, {1, false, 4, 4, 4},
                              {1, true, 3, 3, 1},  {1, false, 3, 1, 1}, {1, false, 3, 3, 4},
                              {2, false, 1, 1, 1}, {2, true, 2, 2, 1},  {4, false, 1, 1, 1},
                              {4, false, 3, 3, 3}, {4, true, 3, 3, 1},  {4, false, 4, 4, 4}};
    const int32_t widths[] = {1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 129, 511, 512, 513, 1030};
    std::mt19937 rng(41);
    for (const Layout& layout : layouts)
        for (int32_t w = 0; w < static_cast<int32_t>(sizeof widths / sizeof widths[0]); ++w)
            for (Pattern pattern : {kRandomData, kFlatData, kStepData, kEdgeData})
                for (float yRatio : {2.0f, 3.0f}) {
                    Call c = callOf(layout);
                    c.dstW = widths[w];
                    c.srcW = 2 * c.dstW + w % 2 + (w % 3 == 0 ? 2 : 0);
                    c.dstH = 3;
                    c.srcH = 3 * static_cast<int32_t>(yRatio) + 1;
                    c.xRatio = 2.0f;
                    c.yRatio = yRatio;
                    c.xPhase = w % 3 == 0 ? 2.0f : 0.0f;
                    c.pattern = pattern;
                    for (SimdLevel l : kroTestLevels()) {
                        compareOfDepth(kSuperFamily, c, l, rng);
                        ASSERT_FALSE(::testing::Test::HasFatalFailure());
                    }
                }
}

// Nearest decimation along whole rows, through evenly spaced columns (ratios 1, 2 and 3) or a
// table (ratios 7/3 and 3/2): widths on and beside the rounds of the loops that take every
// second pixel (16 bytes of destination pixels) and beyond the 512 pixels of a piece, every
// pixel size the copies specialise (1 to 16 bytes) and planes; then rows wider than one table.
TEST(DecimateFastPaths, NearestAlongWholeRowsAndInBands) {
    const Layout layouts[] = {{1, false, 1, 1, 1}, {1, false, 3, 3, 3}, {1, false, 4, 4, 4},
                              {1, true, 3, 3, 1},  {2, false, 3, 3, 3}, {2, false, 4, 4, 4},
                              {4, false, 1, 1, 1}, {4, false, 3, 3, 3}, {4, false, 4, 4, 4},
                              {4, false, 3, 1, 2}, {1, false, 3, 3, 4}};
    const int32_t widths[] = {1, 2, 3, 4, 5, 8, 9, 16, 17, 18, 33, 511, 512, 513, 1100};
    const int32_t heights[] = {1, 7, 8, 9, 17};
    const std::pair<float, float> ratios[] = {{2.0f, 2.0f}, {1.0f, 3.0f}, {3.0f, 1.0f},
                                              {ratioOf(7, 3), ratioOf(7, 3)}, {1.5f, 2.0f}};
    std::mt19937 rng(43);
    for (const Layout& layout : layouts)
        for (int32_t w = 0; w < static_cast<int32_t>(sizeof widths / sizeof widths[0]); ++w)
            for (const auto& [xRatio, yRatio] : ratios) {
                Call c = callOf(layout);
                c.xRatio = xRatio;
                c.yRatio = yRatio;
                const bool whole = xRatio == static_cast<int32_t>(xRatio);
                c.xPhase = whole ? static_cast<float>(w % 2) : 0.5f;
                c.yPhase = yRatio == static_cast<int32_t>(yRatio) ? 0.0f : 0.5f;
                c.srcW = static_cast<int32_t>(widths[w] * xRatio) + 2 + w % 3;
                c.dstW = samplesInside(kNearestFamily, c.xPhase, xRatio, c.srcW, widths[w]);
                c.dstH = heights[w % 5];
                c.srcH = static_cast<int32_t>(c.dstH * yRatio) + 1;
                c.dstPad = w % 2;
                for (SimdLevel l : kroTestLevels()) {
                    compareOfDepth(kNearestFamily, c, l, rng);
                    ASSERT_FALSE(::testing::Test::HasFatalFailure());
                }
            }
    // Rows of two tables of 8192 columns (the second one partial), in bands of 32 rows and a
    // last band of one.
    for (const Layout& layout : {Layout{1, false, 1, 1, 1}, Layout{2, false, 3, 3, 3}}) {
        Call c = callOf(layout);
        c.xRatio = c.yRatio = ratioOf(7, 3);
        c.xPhase = c.yPhase = 0.5f;
        c.srcW = 19200;
        c.srcH = 80;
        c.dstW = samplesInside(kNearestFamily, c.xPhase, c.xRatio, c.srcW, 8200);
        c.dstH = 33;
        for (SimdLevel l : kroTestLevels()) {
            compareOfDepth(kNearestFamily, c, l, rng);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
    }
}

TEST(DecimateFastPaths, TheTableHandsOutTheFastKernels) {
    EXPECT_EQ(kroDecimateKernelFor(KRO_DEPTH_8U, KRO_INTER_NN, 0, 0), kroDecimateNearestFast<uint8_t>);
    EXPECT_EQ(kroDecimateKernelFor(KRO_DEPTH_32F, KRO_INTER_NN, 1, 1), kroDecimateNearestFast<float>);
    EXPECT_EQ(kroDecimateKernelFor(KRO_DEPTH_16U, KRO_INTER_SUPER, 1, 1), kroDecimateSuperFast<uint16_t>);
}
