// The decimation kernels called directly on small one-channel blocks: the worked numbers of
// each family, the edge rules, and what a kernel leaves in the phases.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "decim/kernels/kernels.h"

namespace {
// Runs a kernel over a one-channel source of srcW x srcH elements (rows packed) into a packed
// destination of dstW x dstH elements that starts out as `fill`.
template <typename T>
std::vector<T> runKernel(DecimateKernel kernel, const std::vector<T>& src, int32_t srcW,
                         int32_t srcH, int32_t dstW, int32_t dstH, float xRatio, float yRatio,
                         double& xPhase, double& yPhase, T fill = T()) {
    std::vector<T> dst(static_cast<size_t>(dstW) * dstH, fill);
    kernel(reinterpret_cast<const unsigned char*>(src.data()),
           reinterpret_cast<unsigned char*>(dst.data()), 1, 1, 1, dstW, dstW, dstW * dstH, 1, 1,
           srcW, srcW, srcW * srcH, xRatio, yRatio, &xPhase, &yPhase);
    return dst;
}

template <typename T>
std::vector<T> runRow(DecimateKernel kernel, const std::vector<T>& row, int32_t dstW,
                      float xRatio, double xPhase = 0) {
    double yPhase = 0;
    return runKernel(kernel, row, static_cast<int32_t>(row.size()), 1, dstW, 1, xRatio, 1.0f,
                     xPhase, yPhase);
}

using U8 = std::vector<uint8_t>;
using U16 = std::vector<uint16_t>;
using F32 = std::vector<float>;
}  // namespace

TEST(LinearKernels, AlongXCopiesAZeroPhaseSampleAndInterpolatesTheRest) {
    double xPhase = 0, yPhase = 0;
    U8 out = runKernel(kroDecimateLinearX8u, U8{0, 100, 200}, 3, 1, 2, 1, 1.5f, 1.0f, xPhase,
                       yPhase);
    EXPECT_EQ(out, (U8{0, 150}));
    EXPECT_EQ(xPhase, 3.0f);
    EXPECT_EQ(yPhase, 1.0f);
    // A continued block (phase 0.75) interpolates its first sample instead of copying it.
    EXPECT_EQ(runRow(kroDecimateLinearX8u, U8{0, 100, 200}, 1, 1.5f, 0.75f), (U8{75}));
}

TEST(LinearKernels, IntegerResultsTruncateAndFloatResultsStayFractional) {
    EXPECT_EQ(runRow(kroDecimateLinearX8u, U8{10, 11}, 1, 1.5f, 0.5f), (U8{10}));
    EXPECT_EQ(runRow(kroDecimateLinearX16u, U16{1000, 1001}, 1, 1.5f, 0.5f), (U16{1000}));
    EXPECT_EQ(runRow(kroDecimateLinearX32f, F32{1.0f, 2.0f}, 1, 1.5f, 0.25f), (F32{1.25f}));
}

TEST(LinearKernels, TwoAxisExampleWithItsPhases) {
    double xPhase = 0, yPhase = 0;
    U8 src{0, 10, 20, 100, 110, 120, 200, 210, 220};
    EXPECT_EQ(runKernel(kroDecimateLinear8u, src, 3, 3, 2, 2, 1.5f, 1.5f, xPhase, yPhase),
              (U8{0, 15, 150, 165}));
    EXPECT_EQ(xPhase, 3.0f);
    EXPECT_EQ(yPhase, 3.0f);
}

TEST(LinearKernels, AlongYMirrorsAlongX) {
    double xPhase = 0, yPhase = 0;
    // A column 0, 100, 200 (with a second column that x ratio 2 skips).
    U8 src{0, 9, 100, 9, 200, 9};
    EXPECT_EQ(runKernel(kroDecimateLinearY8u, src, 2, 3, 1, 2, 2.0f, 1.5f, xPhase, yPhase),
              (U8{0, 150}));
    EXPECT_EQ(xPhase, 2.0f);
    EXPECT_EQ(yPhase, 3.0f);
}

TEST(CubicKernels, RowWithEdgeShift) {
    double xPhase = 0, yPhase = 0;
    U8 out = runKernel(kroDecimateCubicX8u, U8{10, 20, 30, 40, 50, 60}, 6, 1, 4, 1, 1.5f, 1.0f,
                       xPhase, yPhase);
    EXPECT_EQ(out, (U8{10, 25, 40, 55}));
    EXPECT_EQ(xPhase, 6.0f);
}

TEST(CubicKernels, OvershootIsClampedForIntegersOnly) {
    struct Case {
        F32 taps;
        double value;
    };
    for (const Case& c : {Case{{0, 255, 255, 0}, 286.875}, Case{{255, 0, 0, 255}, -31.875}}) {
        U8 bytes(c.taps.begin(), c.taps.end());
        U8 out8 = runRow(kroDecimateCubicX8u, bytes, 1, 1.5f, 1.5f);
        EXPECT_EQ(out8[0], c.value > 0 ? 255 : 0);
        F32 outF = runRow(kroDecimateCubicX32f, c.taps, 1, 1.5f, 1.5f);
        // The 1/6 is the float constant, slightly above 1/6.
        EXPECT_EQ(outF[0], static_cast<float>(c.value * 6 * static_cast<double>(1.0f / 6.0f)));
        EXPECT_NEAR(outF[0], c.value, 1e-4);
    }
}

TEST(CubicKernels, ThreeReadableColumnsUseTheColumnLeftOfTheBlock) {
    // The block starts at column 1 of the row 10, 20, 40, 80 and may read three columns; the
    // second sample (x = 1.5) is the cubic through all four at 1.5 from the first: 56.875.
    U8 row{10, 20, 40, 80};
    U8 dst(2, 0);
    double xPhase = 0, yPhase = 0;
    kroDecimateCubicX8u(row.data() + 1, dst.data(), 1, 1, 1, 2, 2, 2, 1, 1, 3, 4, 4, 1.5f, 1.0f,
                        &xPhase, &yPhase);
    EXPECT_EQ(dst, (U8{20, 56}));
}

TEST(CubicKernels, EdgeSampleShiftsBothWindows) {
    // s(c, r) = 100 (c^3 + r^2) is reproduced by the cubic on both axes; at (2.5, 2.5) in a
    // 4 x 4 block both windows shift to columns and rows 0 to 3: 100 (15.625 + 6.25) = 2187.5.
    U16 src(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) src[r * 4 + c] = static_cast<uint16_t>(100 * (c * c * c + r * r));
    double xPhase = 2.5f, yPhase = 2.5f;
    U16 out = runKernel(kroDecimateCubic16u, src, 4, 4, 1, 1, 1.5f, 1.5f, xPhase, yPhase);
    EXPECT_EQ(out, (U16{2187}));
    EXPECT_EQ(xPhase, 4.0f);
    EXPECT_EQ(yPhase, 4.0f);
}

TEST(SuperKernels, BlockMeansRoundHalfUp) {
    double xPhase = 0, yPhase = 0;
    U8 src{1, 2, 1, 1, 3, 4, 1, 2};
    EXPECT_EQ(runKernel(kroDecimateSuper8u, src, 4, 2, 2, 1, 2.0f, 2.0f, xPhase, yPhase),
              (U8{3, 1}));
}

TEST(SuperKernels, FractionalWindowsAlongARow) {
    EXPECT_EQ(runRow(kroDecimateSuper8u, U8{10, 20, 30}, 2, 1.5f), (U8{13, 27}));
    EXPECT_EQ(runRow(kroDecimateSuper16u, U16{10, 20, 30}, 2, 1.5f), (U16{13, 27}));
    EXPECT_EQ(runRow(kroDecimateSuper32f, F32{10, 20, 30}, 2, 1.5f),
              (F32{static_cast<float>(20 / 1.5), static_cast<float>(40 / 1.5)}));
}

TEST(SuperKernels, WindowEndingOnAWholeColumnDoesNotReadIt) {
    // The second window is [1.5, 3.0): column 3 gets weight 0 and its NaN is never read.
    F32 out = runRow(kroDecimateSuper32f, F32{1, 2, 3, NAN}, 2, 1.5f);
    EXPECT_EQ(out[1], static_cast<float>(4 / 1.5));
}

TEST(SuperKernels, WindowPastTheLastColumnMovesBackInside) {
    double xPhase = 0, yPhase = 0;
    U8 out = runKernel(kroDecimateSuper8u, U8{10, 20, 30, 40, 50}, 5, 1, 3, 1, 2.5f, 1.0f,
                       xPhase, yPhase);
    // [0, 2.5) = 18, [2.5, 5) = 42, and the third window moved to [2.5, 5) again.
    EXPECT_EQ(out, (U8{18, 42, 42}));
    EXPECT_EQ(xPhase, 5.0f);
    xPhase = 0;
    runKernel(kroDecimateSuper8u, U8{1, 2, 3, 4, 5, 6, 7}, 7, 1, 4, 1, 1.5f, 1.0f, xPhase,
              yPhase);
    EXPECT_EQ(xPhase, 6.0f);
}

TEST(SuperKernels, WindowPastTheLastRowMovesUp) {
    // Rows 0..4 of one column with y ratio 2.5: the third window is moved to [2.5, 5).
    double xPhase = 0, yPhase = 0;
    U8 out = runKernel(kroDecimateSuper8u, U8{10, 20, 30, 40, 50}, 1, 5, 1, 3, 1.0f, 2.5f,
                       xPhase, yPhase);
    EXPECT_EQ(out, (U8{18, 42, 42}));
    EXPECT_EQ(yPhase, 5.0f);
}

namespace {
// Runs a 1-bit kernel over one source row of bits into one destination row of `dstBytes`
// bytes starting as `fill`, with destination bit offset d and width w.
std::vector<uint8_t> runBits(DecimateKernel kernel, std::vector<uint8_t> src, int32_t srcRowBytes,
                             int32_t srcRows, int32_t d, int32_t w, int32_t rows, float xRatio,
                             float yRatio, uint8_t fill, int32_t dstRowBytes = 4) {
    std::vector<uint8_t> dst(static_cast<size_t>(dstRowBytes) * rows, fill);
    double xPhase = 0, yPhase = 0;
    kernel(src.data(), dst.data(), d, 1, 1, w, dstRowBytes * 8, dstRowBytes * 8 * rows, 0, 1,
           srcRowBytes * 8, srcRowBytes * 8, srcRowBytes * 8 * srcRows, xRatio, yRatio, &xPhase,
           &yPhase);
    return dst;
}
}  // namespace

TEST(BitKernels, PartialBytesKeepTheirOtherBits) {
    // d = 5, 10 pixels wide: bits 2..0 of byte 0 and 7..1 of byte 1 are written.
    EXPECT_EQ(runBits(kroDecimate1u, {0xFF, 0xFF, 0xFF, 0xFF}, 4, 1, 5, 10, 1, 1.0f, 1.0f, 0x00),
              (std::vector<uint8_t>{0x07, 0xFE, 0x00, 0x00}));
    EXPECT_EQ(runBits(kroDecimate1u, {0x00, 0x00, 0x00, 0x00}, 4, 1, 5, 10, 1, 1.0f, 1.0f, 0xFF),
              (std::vector<uint8_t>{0xF8, 0x01, 0xFF, 0xFF}));
    // Inside one byte: bits 5..3 (d = 2, three pixels).
    EXPECT_EQ(runBits(kroDecimate1u, {0xFF, 0, 0, 0}, 4, 1, 2, 3, 1, 1.0f, 1.0f, 0x00),
              (std::vector<uint8_t>{0x38, 0x00, 0x00, 0x00}));
}

TEST(BitKernels, NoRowWritesNothing) {
    std::vector<uint8_t> src{0xFF, 0xFF, 0xFF, 0xFF}, dst{0x00, 0x00};
    double xPhase = 0.5f, yPhase = 0.25f;
    for (DecimateKernel k : {kroDecimate1u, kroDecimateSuper1u}) {
        k(src.data(), dst.data(), 0, 1, 1, 8, 32, 7, 0, 1, 32, 32, 32, 1.0f, 1.0f, &xPhase, &yPhase);
        EXPECT_EQ(dst, (std::vector<uint8_t>{0x00, 0x00}));
        EXPECT_EQ(xPhase, 0.5f);
        EXPECT_EQ(yPhase, 0.25f);
    }
}

TEST(BitKernels, SuperSamplingMajorityOfWeightedWindows) {
    // 2 x 2 windows over rows 1110 and 0000: two set bits of four give 1, one gives 0.
    EXPECT_EQ(runBits(kroDecimateSuper1u, {0xE0, 0, 0, 0, 0x00, 0, 0, 0}, 4, 2, 0, 2, 1, 2.0f,
                      2.0f, 0x00)[0],
              0x80);
    // Ratio 1.5 along a row 0 1 1: the first window takes column 1 at half weight (1/3 -> 0),
    // the second takes it at half weight and column 2 whole (1 -> 1).
    EXPECT_EQ(runBits(kroDecimateSuper1u, {0x60, 0, 0, 0}, 4, 1, 0, 2, 1, 1.5f, 1.0f, 0x00)[0],
              0x40);
    // Rows 0, 1, 1, 0, 0 of one column with y ratio 2.5: windows [0, 2.5) (1.5 / 2.5 -> 1),
    // [2.5, 5) (0.5 / 2.5 -> 0) and the third moved up to [2.5, 5) again.
    std::vector<uint8_t> column{0x00, 0x80, 0x80, 0x00, 0x00};
    EXPECT_EQ(runBits(kroDecimateSuper1u, column, 1, 5, 0, 1, 3, 1.0f, 2.5f, 0x00, 1),
              (std::vector<uint8_t>{0x80, 0x00, 0x00}));
}

TEST(AllKernels, AnEmptyBlockWritesNothingAndLeavesThePhases) {
    std::vector<float> src(64, 7.0f), dst(64, 0.0f);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src.data());
    unsigned char* d = reinterpret_cast<unsigned char*>(dst.data());
    for (int32_t depth : {KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F}) {
        for (int32_t mode = 0; mode < 4; ++mode) {
            for (int32_t flags = 0; flags < 4; ++flags) {
                DecimateKernel k = kroDecimateKernelFor(depth, mode, flags & 1, flags >> 1);
                ASSERT_NE(k, nullptr);
                // Width 0 with rows; rows 0 with width; channels 0 (not for 1-bit).
                struct Limits {
                    int32_t channel, width, height;
                } cases[] = {{1, 0, 64}, {1, 4, 0}, {0, 4, 64}};
                for (const Limits& l : cases) {
                    if (depth == KRO_DEPTH_1U && l.channel == 0) continue;
                    double xPhase = 0.0f, yPhase = 0.0f;
                    k(s, d, depth == KRO_DEPTH_1U ? 0 : 1, l.channel, 1, l.width, 16, l.height,
                      depth == KRO_DEPTH_1U ? 0 : 1, 1, 4, 16, 64, 1.5f, 1.5f, &xPhase, &yPhase);
                    EXPECT_EQ(xPhase, 0.0f) << depth << " " << mode << " " << flags;
                    EXPECT_EQ(yPhase, 0.0f) << depth << " " << mode << " " << flags;
                }
            }
        }
    }
    EXPECT_EQ(dst, std::vector<float>(64, 0.0f));
}
