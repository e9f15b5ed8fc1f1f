// The reference's decimation against numbers worked by hand from the documented rules: every
// method's arithmetic, the lowering to nearest, the destination extent, channels, the checks,
// 1-bit rows and the tiled walks.
#include <gtest/gtest.h>

#include <vector>

#include "reference/decim_rules.h"
#include "reference/decim_test_images.h"
#include "reference/reference.h"
#include "support/tiled_image.h"

namespace {

using kro_ref_test::PlainImage;
using Row = std::vector<double>;

// A source of `rows` rows, every one holding `values`.
void fillRows(PlainImage& img, const Row& values, int32_t c = 0) {
    for (int32_t y = 0; y < img.h.height; ++y) img.setRow(y, c, values);
}

TEST(ReferenceDecimation, SuperSamplingMeans) {
    // Ratio 2 on both axes: the 2 x 2 blocks 1, 2, 3, 4 (mean 2.5, rounded half up to 3) and
    // 1, 1, 1, 2 (1.25, to 1).
    PlainImage src(1, KRO_DEPTH_8U, 4, 4), dst(1, KRO_DEPTH_8U, 2, 2);
    src.setRow(0, 0, {1, 2, 1, 1});
    src.setRow(1, 0, {3, 4, 1, 2});
    ASSERT_EQ(kro_ref::decimate(&src.h, &dst.h, 1, 2, 1, 2, KRO_INTER_SUPER), 0);
    EXPECT_EQ(dst.row(0), (Row{3, 1}));
    EXPECT_EQ(dst.row(1), (Row{0, 0}));

    // x ratio 1.5: windows [0, 1.5), [1.5, 3), [3, 4.5), and the last, which would end at 6,
    // moved to end at W = 6: (10 + 0.5 x 20) / 1.5 = 13.33, (0.5 x 20 + 30) / 1.5 = 26.67.
    for (int32_t depth : {KRO_DEPTH_8U, KRO_DEPTH_32F}) {
        PlainImage s(1, depth, 6, 4), d(1, depth, 4, 4);
        fillRows(s, {10, 20, 30, 10, 20, 30});
        ASSERT_EQ(kro_ref::decimate(&s.h, &d.h, 2, 3, 1, 1, KRO_INTER_SUPER), 0);
        const Row want = depth == KRO_DEPTH_8U
                             ? Row{13, 27, 13, 27}
                             : Row{13.333333f, 26.666666f, 13.333333f, 26.666666f};
        for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(d.row(y), want) << depth << " row " << y;
    }
}

TEST(ReferenceDecimation, LinearAlongOneAndTwoAxes) {
    // Along x only (y ratio 1): the first pixel copied, then 0.5 x 200 + 0.5 x 100 = 150; and
    // 10, 11 at fraction 0.5 truncate to 10.
    PlainImage src(1, KRO_DEPTH_8U, 4, 4), dst(1, KRO_DEPTH_8U, 2, 4);
    src.setRow(0, 0, {0, 100, 200, 250});
    src.setRow(1, 0, {5, 10, 11, 12});
    ASSERT_EQ(kro_ref::decimate(&src.h, &dst.h, 2, 3, 1, 1, KRO_INTER_LINEAR), 0);
    EXPECT_EQ(dst.row(0), (Row{0, 150}));
    EXPECT_EQ(dst.row(1), (Row{5, 10}));

    // Both axes at 1.5: (0, 0) = 0, (1, 0) = 15, (0, 1) = 150, (1, 1) = trunc(0.25 x (110 + 120 +
    // 210 + 220)) = 165.
    PlainImage s2(1, KRO_DEPTH_8U, 4, 4), d2(1, KRO_DEPTH_8U, 2, 2);
    s2.setRow(0, 0, {0, 10, 20, 30});
    s2.setRow(1, 0, {100, 110, 120, 130});
    s2.setRow(2, 0, {200, 210, 220, 230});
    ASSERT_EQ(kro_ref::decimate(&s2.h, &d2.h, 2, 3, 2, 3, KRO_INTER_LINEAR), 0);
    EXPECT_EQ(d2.row(0), (Row{0, 15}));
    EXPECT_EQ(d2.row(1), (Row{150, 165}));

    // 32F keeps the fraction: 1 and 2 at fraction 0.25 (position 2.25 of ratio 1.125 = 9/8).
    PlainImage s3(1, KRO_DEPTH_32F, 9, 4), d3(1, KRO_DEPTH_32F, 8, 4);
    fillRows(s3, {0, 0, 1, 2, 0, 0, 0, 0, 0});
    ASSERT_EQ(kro_ref::decimate(&s3.h, &d3.h, 8, 9, 1, 1, KRO_INTER_LINEAR), 0);
    EXPECT_EQ(d3.get(2, 0), 1.25);
}

TEST(ReferenceDecimation, CubicWindowsShiftsAndClamps) {
    // Along x at 1.5 over 10 .. 60 (W = 6): 10 copied, 25 (c = 1, t = 0.5), 40 (t = 0), and 55
    // from c = 4, not below W - 2, so c = 3 and t = 1.5 over 30, 40, 50, 60.
    PlainImage src(1, KRO_DEPTH_8U, 6, 4), dst(1, KRO_DEPTH_8U, 4, 4);
    fillRows(src, {10, 20, 30, 40, 50, 60});
    ASSERT_EQ(kro_ref::decimate(&src.h, &dst.h, 2, 3, 1, 1, KRO_INTER_CUBIC), 0);
    EXPECT_EQ(dst.row(3), (Row{10, 25, 40, 55}));

    // Overshoot at t = 0.5: 0, 255, 255, 0 gives 286.875 (8U: 255), 255, 0, 0, 255 gives
    // -31.875 (8U: 0); 32F keeps both.
    for (int32_t depth : {KRO_DEPTH_8U, KRO_DEPTH_32F}) {
        PlainImage s(1, depth, 6, 4), d(1, depth, 4, 4);
        s.setRow(0, 0, {0, 255, 255, 0, 0, 0});
        s.setRow(1, 0, {255, 0, 0, 255, 255, 255});
        ASSERT_EQ(kro_ref::decimate(&s.h, &d.h, 2, 3, 1, 1, KRO_INTER_CUBIC), 0);
        EXPECT_EQ(d.get(1, 0), depth == KRO_DEPTH_8U ? 255 : 286.875);
        EXPECT_EQ(d.get(1, 1), depth == KRO_DEPTH_8U ? 0 : -31.875);
    }

    // A 3-column ROI ending at the image's right edge (W = 3): x = 1.5 is computed from c = 0,
    // t = 1.5 over the column left of the ROI and its three columns, 20, 40, 80, 160:
    // (240 + 1.5 x 160 + 2.25 x 60 + 3.375 x 20) / 6 = 113.75.
    PlainImage s4(1, KRO_DEPTH_8U, 6, 4), d4(1, KRO_DEPTH_8U, 2, 4);
    fillRows(s4, {0, 10, 20, 40, 80, 160});
    s4.setRoi(0, 3, 0, 3, 4);
    ASSERT_EQ(kro_ref::decimate(&s4.h, &d4.h, 2, 3, 1, 1, KRO_INTER_CUBIC), 0);
    EXPECT_EQ(d4.row(0), (Row{40, 113}));
}

TEST(ReferenceDecimation, NearestAndTheLoweringToIt) {
    // Nearest at 2/3 starts at phase 0.5: positions 0.5, 2, 3.5, 5, 6.5, 8 take columns 0, 2, 3,
    // 5, 6, 8.
    PlainImage src(1, KRO_DEPTH_8U, 9, 4), dst(1, KRO_DEPTH_8U, 6, 4);
    fillRows(src, {0, 10, 20, 30, 40, 50, 60, 70, 80});
    ASSERT_EQ(kro_ref::decimate(&src.h, &dst.h, 2, 3, 1, 1, KRO_INTER_NN), 0);
    EXPECT_EQ(dst.row(2), (Row{0, 20, 30, 50, 60, 80}));

    // Linear and cubic by whole factors on both axes are nearest with phases 0: (2i, 2j).
    for (int32_t method : {KRO_INTER_LINEAR, KRO_INTER_CUBIC}) {
        PlainImage s(1, KRO_DEPTH_16U, 8, 8), d(1, KRO_DEPTH_16U, 4, 4);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) s.set(x, y, 0, x + 100 * y);
        ASSERT_EQ(kro_ref::decimate(&s.h, &d.h, 1, 2, 1, 2, method), 0);
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(d.get(i, j), 2 * i + 200 * j);
    }

    // A source 3 pixels wide is reduced by nearest even for super-sampling: 10, 30 (not the
    // means 13 and 27).
    PlainImage narrow(1, KRO_DEPTH_8U, 3, 4), out(1, KRO_DEPTH_8U, 2, 4);
    fillRows(narrow, {10, 20, 30});
    ASSERT_EQ(kro_ref::decimate(&narrow.h, &out.h, 2, 3, 1, 1, KRO_INTER_SUPER), 0);
    EXPECT_EQ(out.row(0), (Row{10, 30}));
}

TEST(ReferenceDecimation, DestinationExtentAndChannels) {
    // Source width 100 at 1/2: a destination ROI 30 wide gets 30 columns, one 80 wide gets 50.
    for (int32_t roiWidth : {30, 80}) {
        PlainImage src(1, KRO_DEPTH_8U, 100, 4), dst(1, KRO_DEPTH_8U, 80, 4);
        fillRows(src, Row(100, 7));
        dst.setRoi(0, 0, 0, roiWidth, 4);
        ASSERT_EQ(kro_ref::decimate(&src.h, &dst.h, 1, 2, 1, 1, KRO_INTER_NN), 0);
        const int32_t written = roiWidth == 30 ? 30 : 50;
        for (int32_t x = 0; x < 80; ++x) EXPECT_EQ(dst.get(x, 1), x < written ? 7 : 0) << x;
    }
    // Both COIs: source channel 3 into destination channel 1, whatever the counts; the
    // destination's other channel keeps its value.
    PlainImage src(3, KRO_DEPTH_8U, 4, 4, KRO_DATA_ORDER_PLANE), dst(2, KRO_DEPTH_8U, 4, 4, KRO_DATA_ORDER_PLANE);
    fillRows(src, {1, 2, 3, 4}, 2);
    fillRows(dst, {9, 9, 9, 9}, 1);
    src.setRoi(3, 0, 0, 4, 4);
    dst.setRoi(1, 0, 0, 4, 4);
    ASSERT_EQ(kro_ref::decimate(&src.h, &dst.h, 1, 1, 1, 1, KRO_INTER_NN), 0);
    EXPECT_EQ(dst.row(2, 0), (Row{1, 2, 3, 4}));
    EXPECT_EQ(dst.row(2, 1), (Row{9, 9, 9, 9}));
    // A 4-channel source with alpha into 3 channels without: 3 colour channels each, and the
    // three channels are processed.
    PlainImage rgba(4, KRO_DEPTH_8U, 4, 4), rgb(3, KRO_DEPTH_8U, 4, 4);
    rgba.h.alphaChannel = 4;
    for (int32_t c = 0; c < 4; ++c) fillRows(rgba, Row(4, 10 + c), c);
    ASSERT_EQ(kro_ref::decimate(&rgba.h, &rgb.h, 1, 1, 1, 1, KRO_INTER_NN), 0);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(rgb.get(3, 3, c), 10 + c);
}

TEST(ReferenceDecimation, ChecksEndWithTheLastFailure) {
    PlainImage a(1, KRO_DEPTH_8U, 8, 8), b(1, KRO_DEPTH_8U, 4, 4), plane(1, KRO_DEPTH_8U, 4, 4, KRO_DATA_ORDER_PLANE);
    PlainImage three(3, KRO_DEPTH_8U, 4, 4), wide(1, KRO_DEPTH_16U, 4, 4);
    fillRows(a, Row(8, 5));
    fillRows(b, Row(4, 1));
    struct Case {
        ImageHeader *src, *dst;
        int32_t xDst, xSrc, interpolate, status;
    } cases[] = {
        {&a.h, &a.h, 1, 2, KRO_INTER_NN, KRO_STATUS_BAD_ARG},           // the same header
        {&a.h, &wide.h, 1, 2, KRO_INTER_NN, KRO_STATUS_BAD_DEPTH},      // depths differ
        {&a.h, &plane.h, 1, 2, KRO_INTER_NN, KRO_STATUS_BAD_ORDER},     // orders differ
        {&a.h, &three.h, 1, 2, KRO_INTER_NN, KRO_STATUS_BAD_CHANNELS},  // colour channels differ
        {&a.h, &b.h, 1, 2, 7, KRO_STATUS_BAD_ARG},                      // unknown method
        {&a.h, &b.h, 2, 1, KRO_INTER_NN, KRO_STATUS_BAD_ARG},           // xDst > xSrc
        {&a.h, &wide.h, 0, 2, 9, KRO_STATUS_BAD_ARG},  // depth, method, xDst: the last stays
        {&a.h, &three.h, 1, 2, 9, KRO_STATUS_BAD_ARG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kro_ref::decimate(c.src, c.dst, c.xDst, c.xSrc, 1, 2, c.interpolate), c.status);
        EXPECT_EQ(b.get(0, 0), 1) << "a refused call writes nothing";
    }
    // A source COI into a destination of three colour channels.
    a.setRoi(1, 0, 0, 8, 8);
    EXPECT_EQ(kro_ref::decimate(&a.h, &three.h, 1, 2, 1, 2, KRO_INTER_NN), KRO_STATUS_BAD_COI);
    // A header fault ends the checks with the header's status.
    b.h.align = 3;
    EXPECT_EQ(kro_ref::decimate(&a.h, &b.h, 0, 2, 1, 2, KRO_INTER_NN), KRO_STATUS_BAD_ALIGN);
}

TEST(ReferenceDecimation, BitRows) {
    // Nearest at 2/3 (phase 0.5) picks pixels 0, 2, 3, 5, 6, 8 of 0 1 1 0 1 0 0 1 1: 0 1 0 0 0 1;
    // linear keeps phase 0 (only y is integral) and picks 0, 1, 3, 4, 6, 7: 0 1 0 1 0 1.
    const Row bits{0, 1, 1, 0, 1, 0, 0, 1, 1};
    for (int32_t method : {KRO_INTER_NN, KRO_INTER_LINEAR}) {
        PlainImage src(1, KRO_DEPTH_1U, 9, 4), dst(1, KRO_DEPTH_1U, 6, 4);
        fillRows(src, bits);
        ASSERT_EQ(kro_ref::decimate(&src.h, &dst.h, 2, 3, 1, 1, method), 0);
        EXPECT_EQ(dst.row(0), method == KRO_INTER_NN ? (Row{0, 1, 0, 0, 0, 1}) : (Row{0, 1, 0, 1, 0, 1}));
    }
    // Super-sampling at ratio 2: two set bits of a 2 x 2 block give 1, one gives 0.
    PlainImage src(1, KRO_DEPTH_1U, 4, 4), dst(1, KRO_DEPTH_1U, 2, 2);
    src.setRow(0, 0, {1, 0, 1, 0});
    src.setRow(1, 0, {0, 1, 0, 0});
    ASSERT_EQ(kro_ref::decimate(&src.h, &dst.h, 1, 2, 1, 2, KRO_INTER_SUPER), 0);
    EXPECT_EQ(dst.row(0), (Row{1, 0}));
    // At x ratio 1.5 the first window takes column 0 whole and column 1 by half, the second
    // column 1 by half and column 2 whole: 1 1 0 gives 1 (1.5 of 1.5), 0 1 1 ... (0.5 + 1) / 1.5.
    PlainImage s2(1, KRO_DEPTH_1U, 6, 4), d2(1, KRO_DEPTH_1U, 4, 4);
    fillRows(s2, {0, 1, 0, 0, 1, 0});
    ASSERT_EQ(kro_ref::decimate(&s2.h, &d2.h, 2, 3, 1, 1, KRO_INTER_SUPER), 0);
    // Windows: [0, 1.5): 0 + 0.5 = 0.5 / 1.5 = 0.33 -> 0; [1.5, 3): 0.5 + 0 -> 0; [3, 4.5):
    // 0 + 0.5 -> 0; [4.5, 6): 0.5 + 0 -> 0. With column 4 and 5 set the last is 1.
    EXPECT_EQ(d2.row(0), (Row{0, 0, 0, 0}));
    fillRows(s2, {1, 1, 0, 0, 1, 1});
    ASSERT_EQ(kro_ref::decimate(&s2.h, &d2.h, 2, 3, 1, 1, KRO_INTER_SUPER), 0);
    EXPECT_EQ(d2.row(0), (Row{1, 0, 0, 1}));

    // A destination region from bit 5 of its first byte, 10 pixels wide: bits 2 to 0 of the
    // first byte and 7 to 1 of the second are written, the others keep their values.
    PlainImage ones(1, KRO_DEPTH_1U, 20, 4), into(1, KRO_DEPTH_1U, 16, 4);
    fillRows(ones, Row(20, 1));
    into.setRoi(0, 5, 0, 10, 4);
    ASSERT_EQ(kro_ref::decimate(&ones.h, &into.h, 1, 1, 1, 1, KRO_INTER_NN), 0);
    EXPECT_EQ(into.bytes[0], 0x07);
    EXPECT_EQ(into.bytes[1], 0xFE);
}

// The 16U cubic reduction by 1/1 x 5/6 of an 8 x 19 source into 8 x 15, sample (x x 3701 + y x
// 10103) mod 65536, with the source, the destination or both tiled in 8 x 8 tiles.
struct TiledCase {
    TiledImage src{1, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 4, 8, 19, 8, 8};
    TiledImage dst{1, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 4, 8, 15, 8, 8};
    TiledCase() {
        kro_ref::Image img(src.plain());
        for (int32_t y = 0; y < 19; ++y)
            for (int32_t x = 0; x < 8; ++x) img.setBits(x, y, 0, (x * 3701 + y * 10103) % 65536);
        img.store(src.plain());
    }
    double at(int32_t x, int32_t y) { return kro_ref::Image(dst.plain()).value(x, y, 0); }
};

TEST(ReferenceDecimation, TiledCubicPhasesAcrossTiles) {
    // Both tiled: the destination's second tile row starts at y = 9.6, which lies in source tile
    // row 1 (9.6 - 1.2 = 8.4) at 1.6 from its origin; the window is not moved back there (its
    // row 1 is far below the 11 rows the tile row's region has), so the piece is served from
    // tile row 1 with the tile-relative phase 1.6, and destination (7, 14) is 11087.
    TiledCase both;
    ASSERT_EQ(kro_ref::decimate(both.src.tiled(), both.dst.tiled(), 1, 1, 5, 6, KRO_INTER_CUBIC), 0);
    EXPECT_EQ(both.at(7, 14), 11087);
    EXPECT_EQ(both.src.protocolProblems(), "");
    EXPECT_EQ(both.dst.protocolProblems(), "");
    // The other layouts give every sample within one unit of the both-tiled result (the
    // positions differ only by the rounding of the phases at tile borders).
    for (int layout = 0; layout < 3; ++layout) {
        TiledCase other;
        ImageHeader* s = layout & 1 ? other.src.tiled() : other.src.plain();
        ImageHeader* d = layout & 2 ? other.dst.tiled() : other.dst.plain();
        ASSERT_EQ(kro_ref::decimate(s, d, 1, 1, 5, 6, KRO_INTER_CUBIC), 0);
        for (int32_t y = 0; y < 15; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_NEAR(other.at(x, y), both.at(x, y), 1) << layout << ": " << x << ", " << y;
    }
}

TEST(ReferenceDecimation, TiledDestinationHandsThePhaseOnInSinglePrecision) {
    // Linear 6/7 across (ratio 7/6 in single precision) into a destination ROI that starts at
    // column 3 of 8-wide tiles: its first tile takes 5 columns, and the next starts from the x
    // the first left, rounded to single precision. Source 0 except column 5 = 0 and column 6 =
    // 1e6, so destination column 8 (block column 5) shows the position to a millionth.
    const double ratio = static_cast<float>(7.0 / 6.0);
    double run = 0;
    for (int i = 0; i < 5; ++i) run += ratio;
    const double handed = static_cast<float>(run);
    for (bool tiled : {false, true}) {
        PlainImage src(1, KRO_DEPTH_32F, 14, 4);
        fillRows(src, {0, 0, 0, 0, 0, 0, 1e6, 0, 0, 0, 0, 0, 0, 0});
        TiledImage dst(1, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, 4, 16, 4, 8, 8);
        ImageRoi roi{0, 3, 0, 12, 4};
        dst.tiled()->roi = dst.plain()->roi = &roi;
        ASSERT_EQ(kro_ref::decimate(&src.h, tiled ? dst.tiled() : dst.plain(), 6, 7, 1, 1,
                                    KRO_INTER_LINEAR), 0);
        const double x = tiled ? handed : run;
        EXPECT_EQ(kro_ref::Image(dst.plain()).value(8, 2, 0), static_cast<float>((x - 5) * 1e6))
            << (tiled ? "tiled" : "plain");
    }
    EXPECT_NE(static_cast<float>((handed - 5) * 1e6), static_cast<float>((run - 5) * 1e6));
}

}  // namespace
