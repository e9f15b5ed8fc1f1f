// kroZoom end to end: the mapping, clipping, output size, channels, masks, the argument checks
// and their reports.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/recording.h"
#include "zoom/test_image.h"
#include "zoom/zoom.h"

namespace {

// Copies the image's whole buffer, row padding included, so comparing two results also notices
// bytes changed outside the pixels. The copy is detached from the image, and a snapshot taken
// before a zoom stays valid after it.
std::vector<uint8_t> bytes(const TestImage& image) {
    return std::vector<uint8_t>(image.data(), image.data() + image.size());
}

// Row y of an 8U one-channel image.
std::vector<int> row8u(const TestImage& image, int y, int width) {
    std::vector<int> v;
    // Values are widened to int so that expected rows can be written as plain numbers and a
    // mismatch prints numbers instead of characters. With no channel given, the first one is read.
    for (int x = 0; x < width; ++x) v.push_back(image.get<uint8_t>(x, y));
    return v;
}

TEST(Zoom, NearestByTwoRepeatsColumns) {
    // 3 x 1 by 2/1: step 0.4, source columns 0, 0, 1, 1, 2, 2.
    TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 3, 1);
    TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 6, 2);
    for (int x = 0; x < 3; ++x) src.set<uint8_t>(x, 0, 0, static_cast<uint8_t>(10 + x));
    RecordingHandler rec;
    kroZoom(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_LINEAR);  // one row: nearest
    EXPECT_TRUE(rec.reports().empty());
    // Nearest truncates the position plus 0.5: 0.5, 0.9, 1.3, 1.7, 2.1 and 2.5 pick columns 0, 0,
    // 1, 1, 2, 2. Without the half the result would be 0, 0, 0, 1, 1, 2.
    EXPECT_EQ(row8u(dst, 0, 6), (std::vector<int>{10, 10, 11, 11, 12, 12}));
    // The source has a single row, so the vertical step is (1 - 1) / (2 - 1) = 0 and both
    // destination rows repeat it.
    EXPECT_EQ(row8u(dst, 1, 6), (std::vector<int>{10, 10, 11, 11, 12, 12}));
}

TEST(Zoom, LinearTwoByTwo) {
    // Step 1/3 both ways; weights 0, 1/3, 2/3 and the last column from the first with weight 1.
    TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 2, 2);
    TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
    src.set<uint8_t>(0, 0, 0, 0);
    src.set<uint8_t>(1, 0, 0, 30);
    src.set<uint8_t>(0, 1, 0, 60);
    src.set<uint8_t>(1, 1, 0, 90);
    kroZoom(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_LINEAR);
    // The source values lie on the plane 30x + 60y, which linear interpolation reproduces. With a
    // step of 1/3 each destination column adds 10 and each row adds 20, so row 3 reads 60, 70, 80,
    // 90.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(row8u(dst, y, 4), (std::vector<int>{20 * y, 20 * y + 10, 20 * y + 20, 20 * y + 30}));
}

TEST(Zoom, CubicOnFourByFourIsExactOnSamplePositions) {
    // 4/4 with 4 columns: step 1 and factor 1 keep every sample; 16U plane order, two planes.
    TestImage src(2, 0, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE, 4, 4);
    TestImage dst(2, 0, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE, 4, 4);
    std::mt19937 rng(5);
    src.randomize(rng);
    // Equal numerator and denominator mean factor 1 whatever the numbers are: the step is (4 - 1)
    // / (4 x 3/3 - 1) = 1. Each position then falls on a sample with fraction 0, where the cubic
    // weights leave that sample alone. Four columns and rows are also enough for cubic not to fall
    // back to linear.
    kroZoom(src.get(), dst.get(), 3, 3, 5, 5, KRO_INTER_CUBIC);
    EXPECT_EQ(bytes(dst), bytes(src));
}

TEST(Zoom, DriverReducesThroughTheSameMapping) {
    // Factor 1/2 on a 4 wide region by nearest neighbour (the path of a resize): Wd = 2,
    // step 3, source columns 0 and 3; two columns are written.
    TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 1);
    TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 1);
    for (int x = 0; x < 4; ++x) src.set<uint8_t>(x, 0, 0, static_cast<uint8_t>(5 + x));
    // The driver is called directly because kroZoom reports an error when a destination factor is
    // below its source factor. Here 1/2 gives the step (4 - 1) / (2 - 1) = 3, and positions 0.5
    // and 3.5 pick columns 0 and 3, with values 5 and 8.
    kroZoomDriver(src.get(), dst.get(), 1, 2, 1, 1, KRO_INTER_NN);
    // The destination is 4 wide but the scaled source only 2, so the last two columns keep the
    // zeros the image was created with.
    EXPECT_EQ(row8u(dst, 0, 4), (std::vector<int>{5, 8, 0, 0}));
}

TEST(Zoom, SmallSourcesFallBackToSimplerInterpolation) {
    std::mt19937 rng(11);
    {
        // Width 3: cubic is zoomed linearly.
        TestImage src(2, 0, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 3, 6);
        TestImage cubic(2, 0, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 9, 18);
        TestImage linear(2, 0, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 9, 18);
        src.randomize(rng);
        kroZoom(src.get(), cubic.get(), 3, 1, 3, 1, KRO_INTER_CUBIC);
        // Both calls get the same source and factors, so the linear result serves as the
        // reference. The height of 6 would do for cubic, yet the width of 3 alone moves the whole
        // zoom to linear.
        kroZoom(src.get(), linear.get(), 3, 1, 3, 1, KRO_INTER_LINEAR);
        EXPECT_EQ(bytes(cubic), bytes(linear));
        // Guards against a false pass: two zooms that wrote nothing would also compare equal.
        EXPECT_NE(bytes(cubic), std::vector<uint8_t>(cubic.size(), 0));
    }
    {
        // Width 1: nearest neighbour with step 0, the one column repeated.
        TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 1, 2);
        TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 3, 4);
        src.set<uint8_t>(0, 0, 0, 10);
        src.set<uint8_t>(0, 1, 0, 90);
        // Width 1 turns off interpolation for the rows as well. The vertical step is (2 - 1) / (4
        // - 1) = 1/3, so positions 0.5, 0.83, 1.17 and 1.5 pick rows 0, 0, 1, 1. Linear rows would
        // show values between 10 and 90.
        kroZoom(src.get(), dst.get(), 3, 1, 2, 1, KRO_INTER_LINEAR);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(row8u(dst, y, 3), std::vector<int>(3, y < 2 ? 10 : 90)) << y;
    }
    {
        // 1-bit with linear: nearest neighbour, no report.
        TestImage src(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 2, 2);
        TestImage dst(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, 4);
        src.setBit(1, 0, true);
        src.setBit(0, 1, true);
        RecordingHandler rec;
        kroZoom(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_LINEAR);
        EXPECT_TRUE(rec.reports().empty());
        // The two set source bits lie on one diagonal and each becomes a 2 x 2 block: a
        // destination bit is set in the top right and bottom left quarters, which is where exactly
        // one of x < 2 and y < 2 holds.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.bit(x, y), (x < 2) == (y >= 2)) << x << "," << y;
    }
}

TEST(Zoom, FactorOneCopiesTheRegion) {
    // (A float cubic is not exact on the samples: its differences are rounded to single
    // precision.)
    struct Case {
        int32_t depth, order, channels, interpolate;
    } cases[] = {
        {KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, KRO_INTER_NN},
        {KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 3, KRO_INTER_LINEAR},
        {KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE, 2, KRO_INTER_CUBIC},
        {KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE, 3, KRO_INTER_CUBIC},
        {KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, 1, KRO_INTER_NN},
        {KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE, 3, KRO_INTER_LINEAR},
    };
    std::mt19937 rng(1);
    for (const Case& c : cases) {
        TestImage src(c.channels, 0, c.depth, c.order, 9, 7);
        TestImage dst(c.channels, 0, c.depth, c.order, 8, 8);
        src.randomize(rng);
        // Random destination contents, saved in before, let the loop below tell a pixel that was
        // left alone from one that was overwritten.
        dst.randomize(rng);
        src.setRoi(0, 2, 1, 5, 4);
        // The two regions differ in height on purpose: the source gives 5 x 4 pixels at factor 1
        // while the destination allows 5 x 6, so its last two rows must stay as they were.
        dst.setRoi(0, 3, 2, 5, 6);
        const std::vector<uint8_t> before = bytes(dst);
        kroZoom(src.get(), dst.get(), 3, 3, 2, 2, c.interpolate);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                for (int ch = 0; ch < c.channels; ++ch) {
                    // The destination region runs from column 3 to the right edge (3 + 5 = 8), so
                    // x needs no upper bound. Its written rows are 2 to 5. Pixel (x, y) comes from
                    // source (x - 3 + 2, y - 2 + 1), hence the (x - 1, y - 1) below.
                    const bool inside = x >= 3 && y >= 2 && y < 6;
                    const size_t at = dst.offset(x, y, ch);
                    // Depth divided by 8 is the element size in bytes. This would be 0 for a 1-bit
                    // image, so a 1-bit case cannot simply be added to the table.
                    const size_t e = static_cast<size_t>(c.depth / 8);
                    const std::vector<uint8_t> want =
                        inside ? std::vector<uint8_t>(src.data() + src.offset(x - 1, y - 1, ch),
                                                      src.data() + src.offset(x - 1, y - 1, ch) + e)
                               : std::vector<uint8_t>(before.begin() + at, before.begin() + at + e);
                    // Compares raw bytes, not values, because random bytes in a float image may
                    // form a NaN, which is unequal to itself.
                    EXPECT_EQ(std::vector<uint8_t>(dst.data() + at, dst.data() + at + e), want)
                        << c.depth << " " << c.order << " " << x << "," << y << "," << ch;
                }
    }
}

TEST(Zoom, SourceRoiPastTheImageIsClippedAndReadsStayInside) {
    // Width 12, ROI from column 10 and 12 wide, 4/1 by nearest: the step 11/47 comes from the
    // 12 given columns; 8 columns are written, the last chosen on column 11 (not 12, which lies
    // past the last row's data).
    TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 12, 1);
    TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 48, 1);
    for (int x = 0; x < 12; ++x) src.set<uint8_t>(x, 0, 0, static_cast<uint8_t>(x));
    src.setRoi(0, 10, 0, 12, 1);
    kroZoom(src.get(), dst.get(), 4, 1, 1, 1, KRO_INTER_NN);
    // Within the clipped two columns the positions are 0.5 + c x 11/47. Columns 0 to 2 stay below
    // 1 and pick source column 10; from c = 3 (1.20) they pick 11. The last, c = 7, is at 2.14 and
    // would pick column 12 but for the limit.
    std::vector<int> want{10, 10, 10, 11, 11, 11, 11, 11};
    // Only 2 clipped columns x 4 = 8 are written; the other 40 keep their initial zeros.
    want.resize(48, 0);
    EXPECT_EQ(row8u(dst, 0, 48), want);
}

TEST(Zoom, FitToSourceCutsToTheSmallerExtent) {
    // 3 x 2 source by 2/1: scaled size 6 x 4.
    TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 3, 2);
    for (int x = 0; x < 3; ++x) {
        src.set<uint8_t>(x, 0, 0, static_cast<uint8_t>(1 + x));
        src.set<uint8_t>(x, 1, 0, static_cast<uint8_t>(4 + x));
    }
    {
        // A smaller destination ROI: the output is cut to it.
        TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 8, 8);
        dst.setRoi(0, 1, 1, 3, 2);
        kroZoom(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_NN);
        // Columns 0, 0, 1 and rows 0, 0 (positions 0.5, 0.9, 1.3 and 0.5, 0.8333).
        EXPECT_EQ(row8u(dst, 0, 8), (std::vector<int>(8, 0)));
        // Cutting the output does not change the step: it stays (3 - 1) / (6 - 1) = 0.4 from the
        // full scaled width, so the three columns show the start of the zoom and not the whole
        // source squeezed into them.
        EXPECT_EQ(row8u(dst, 1, 8), (std::vector<int>{0, 1, 1, 2, 0, 0, 0, 0}));
        EXPECT_EQ(row8u(dst, 2, 8), (std::vector<int>{0, 1, 1, 2, 0, 0, 0, 0}));
        EXPECT_EQ(row8u(dst, 3, 8), (std::vector<int>(8, 0)));
    }
    {
        // A larger destination: only the scaled 6 x 4 is written.
        TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 9, 6);
        kroZoom(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_NN);
        const std::vector<int> top{1, 1, 2, 2, 3, 3, 0, 0, 0}, bottom{4, 4, 5, 5, 6, 6, 0, 0, 0};
        // Four scaled rows from two: the step 1/3 gives positions 0.5, 0.83, 1.17 and 1.5, so each
        // source row appears twice.
        EXPECT_EQ(row8u(dst, 0, 9), top);
        EXPECT_EQ(row8u(dst, 1, 9), top);
        EXPECT_EQ(row8u(dst, 2, 9), bottom);
        EXPECT_EQ(row8u(dst, 3, 9), bottom);
        EXPECT_EQ(row8u(dst, 4, 9), (std::vector<int>(9, 0)));
    }
}

TEST(Zoom, ChannelOfInterestAndAlpha) {
    // One handler covers all the blocks of this test. The block that provokes an error has to come
    // last: the check for no reports stands just before it, and an error status left set would
    // stop later zooms.
    RecordingHandler rec;
    {
        // A one-channel source into channel 2 (coi 3) of a three-channel destination.
        TestImage src(1, 0, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, 2, 2);
        TestImage dst(3, 0, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, 2, 2);
        for (int i = 0; i < 4; ++i) src.set<float>(i % 2, i / 2, 0, 0.5f + i);
        // The channel of interest counts from 1, with 0 for none selected, so 3 here means channel
        // index 2. A one-channel source needs no selection of its own to go into it.
        dst.setRoi(3, 0, 0, 2, 2);
        kroZoom(src.get(), dst.get(), 1, 1, 1, 1, KRO_INTER_NN);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(dst.get<float>(i % 2, i / 2, 0), 0.0f);
            EXPECT_EQ(dst.get<float>(i % 2, i / 2, 1), 0.0f);
            EXPECT_EQ(dst.get<float>(i % 2, i / 2, 2), 0.5f + i);
        }
    }
    {
        // Source coi 2 into destination coi 3 in plane order: plane 1 fills plane 2.
        TestImage src(3, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE, 2, 1);
        TestImage dst(3, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE, 2, 1);
        src.set<uint8_t>(0, 0, 1, 7);
        src.set<uint8_t>(1, 0, 1, 9);
        src.setRoi(2, 0, 0, 2, 1);
        dst.setRoi(3, 0, 0, 2, 1);
        kroZoom(src.get(), dst.get(), 1, 1, 1, 1, KRO_INTER_NN);
        EXPECT_EQ(dst.get<uint8_t>(0, 0, 2), 7);
        EXPECT_EQ(dst.get<uint8_t>(1, 0, 2), 9);
        // Plane 1 is the source's channel, not the destination's; a value here would mean the
        // destination's selection had been ignored.
        EXPECT_EQ(dst.get<uint8_t>(0, 0, 1), 0);
    }
    {
        // Four channels with alpha: channels 0 to 2 written, alpha kept, in both orders.
        for (int32_t order : {KRO_DATA_ORDER_PIXEL, KRO_DATA_ORDER_PLANE}) {
            TestImage src(4, 4, KRO_DEPTH_8U, order, 4, 4);
            TestImage dst(4, 4, KRO_DEPTH_8U, order, 8, 8);
            std::mt19937 rng(3);
            src.randomize(rng);
            // A fixed fill value marks untouched bytes, so the alpha channel can be checked
            // exactly after the zoom.
            memset(dst.data(), 0x5A, dst.size());
            kroZoom(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_CUBIC);
            int changed = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    EXPECT_EQ(dst.get<uint8_t>(x, y, 3), 0x5A);
                    for (int c = 0; c < 3; ++c) changed += dst.get<uint8_t>(x, y, c) != 0x5A;
                }
            // There are 8 x 8 x 3 = 192 colour values. A zoomed value may happen to equal 0x5A, so
            // the test asks only for a clear majority to have changed.
            EXPECT_GT(changed, 100);
        }
    }
    {
        // Two channels with alpha: the first channel only. One channel that is alpha: nothing.
        TestImage src(2, 2, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 2, 2);
        TestImage dst(2, 2, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 2, 2);
        memset(src.data(), 0x11, src.size());
        kroZoom(src.get(), dst.get(), 1, 1, 1, 1, KRO_INTER_NN);
        EXPECT_EQ(dst.get<uint8_t>(1, 1, 0), 0x11);
        EXPECT_EQ(dst.get<uint8_t>(1, 1, 1), 0);
        TestImage alphaOnly(1, 1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 2, 2);
        TestImage target(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 2, 2);
        memset(alphaOnly.data(), 0x22, alphaOnly.size());
        // The source's only channel is its alpha, which leaves no channel to zoom. The call ends
        // without a report and the target keeps its zeros.
        kroZoom(alphaOnly.get(), target.get(), 1, 1, 1, 1, KRO_INTER_NN);
        EXPECT_EQ(bytes(target), std::vector<uint8_t>(target.size(), 0));
    }
    EXPECT_TRUE(rec.reports().empty());
    {
        // Source coi 2 into all channels of a three-channel destination.
        TestImage src(3, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 2, 2);
        TestImage dst(3, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 2, 2);
        memset(src.data(), 0x33, src.size());
        src.setRoi(2, 0, 0, 2, 2);
        // The source selects one channel while the destination has three and selects none. The
        // mismatch is reported once and nothing is written.
        kroZoom(src.get(), dst.get(), 1, 1, 1, 1, KRO_INTER_NN);
        ASSERT_EQ(rec.reports().size(), 1u);
        EXPECT_EQ(rec.reports()[0].status, KRO_STATUS_ERROR);
        EXPECT_EQ(rec.reports()[0].context, "srcImage COI != dstImage COI");
        EXPECT_EQ(rec.reports()[0].func, "kroZoom");
        EXPECT_EQ(rec.reports()[0].file, "kroZoom");
        EXPECT_EQ(bytes(dst), std::vector<uint8_t>(dst.size(), 0));
    }
}

TEST(Zoom, DestinationMaskLeavesZeroBitPixelsInEveryChannel) {
    for (int32_t interpolate : {KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC})
        for (int32_t order : {KRO_DATA_ORDER_PIXEL, KRO_DATA_ORDER_PLANE}) {
            TestImage src(3, 0, KRO_DEPTH_8U, order, 4, 4);
            TestImage dst(3, 0, KRO_DEPTH_8U, order, 8, 8);
            TestImage all(3, 0, KRO_DEPTH_8U, order, 8, 8);
            TestImage mask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 12, 10);
            std::mt19937 rng(static_cast<unsigned>(7 + interpolate + order));
            src.randomize(rng);
            dst.randomize(rng);
            // The unmasked reference starts from the same bytes as the masked destination, and the
            // mask is attached to dst only. The two results can therefore differ only where the
            // mask holds a pixel back.
            memcpy(all.data(), dst.data(), dst.size());
            mask.randomize(rng);
            // The mask ROI's offset picks the bit of the region's first pixel.
            mask.setRoi(0, 3, 1, 8, 8);
            dst.setMask(mask);
            const std::vector<uint8_t> before = bytes(dst);
            kroZoom(src.get(), dst.get(), 2, 1, 2, 1, interpolate);
            kroZoom(src.get(), all.get(), 2, 1, 2, 1, interpolate);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    for (int c = 0; c < 3; ++c) {
                        // Destination pixel (x, y) is governed by mask bit (x + 3, y + 1), because
                        // the mask's ROI starts at (3, 1). One bit decides for the three channels
                        // together, in pixel order and in plane order.
                        const uint8_t want = mask.bit(x + 3, y + 1) ? all.get<uint8_t>(x, y, c)
                                                                     : before[dst.offset(x, y, c)];
                        EXPECT_EQ(dst.get<uint8_t>(x, y, c), want) << x << "," << y << "," << c;
                    }
        }
}

TEST(Zoom, DestinationMaskRoiPastTheMaskImageIsClipped) {
    // The mask is 8 wide and 3 high; its ROI from (5, 1) claims 8 x 8. Only the 3 x 2 bits the
    // mask has govern pixels; the rest of the destination stays as it was.
    TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
    TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 8, 8);
    TestImage mask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 8, 3);
    // With the padding bits set too, a zoom that followed the ROI past the mask's last column
    // would find set bits there and write pixels that the final loop expects to be 0.
    memset(mask.data(), 0xFF, mask.size());  // row padding set as well
    memset(src.data(), 0x44, src.size());
    mask.setRoi(0, 5, 1, 8, 8);
    dst.setMask(mask);
    kroZoom(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_LINEAR);
    // From (5, 1) the mask has 8 - 5 = 3 columns and 3 - 1 = 2 rows left. The source is one
    // constant value, so linear interpolation gives 0x44 wherever a pixel is written.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(dst.get<uint8_t>(x, y), (x < 3 && y < 2) ? 0x44 : 0) << x << "," << y;
}

TEST(Zoom, ChecksReportInOrderWithTheirTexts) {
    TestImage a(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
    TestImage b(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 8, 8);
    TestImage f(1, 0, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE, 8, 8);
    TestImage s(1, 0, KRO_DEPTH_16S, KRO_DATA_ORDER_PIXEL, 8, 8);
    // A second 16S image is needed because passing the same one twice would be an in-place call,
    // which has a report of its own.
    TestImage s2(1, 0, KRO_DEPTH_16S, KRO_DATA_ORDER_PIXEL, 8, 8);
    const std::string interp =
        "interpolate != KRO_INTER_NN && interpolate != KRO_INTER_LINEAR && interpolate != "
        "KRO_INTER_CUBIC";
    const std::string depths = "srcImage->depth != dstImage->depth";
    const std::string depthSet =
        "srcImage->depth != KRO_DEPTH_1U && srcImage->depth != KRO_DEPTH_8U && srcImage->depth "
        "!= KRO_DEPTH_16U && srcImage->depth != KRO_DEPTH_32F";
    const std::string orders = "srcImage->dataOrder != dstImage->dataOrder";
    const std::string xs = "xDst <= 0 || xSrc <= 0", ys = "yDst <= 0 || ySrc <= 0";
    struct Case {
        ImageHeader *src, *dst;
        int32_t xDst, xSrc, yDst, ySrc, interpolate;
        // The expected status and text of each report, in the order made. The table fixes how the
        // checks combine: a null image ends the call before the bad interpolation 9 is looked at,
        // while interpolation, depth and data order are reported together, as are both factor
        // checks.
        std::vector<std::pair<int, std::string>> want;
    } cases[] = {
        {a.get(), b.get(), 1, 2, 1, 1, 0, {{-5, "xDst < xSrc || yDst < ySrc"}}},
        {a.get(), b.get(), 1, 1, 1, 2, 0, {{-5, "xDst < xSrc || yDst < ySrc"}}},
        {nullptr, nullptr, 1, 1, 1, 1, 9, {{-9, "Incorrect Image"}}},
        {a.get(), nullptr, 1, 1, 1, 1, 9, {{-9, "Incorrect Image"}}},
        {a.get(), b.get(), 2, 1, 2, 1, 3, {{-5, interp}}},
        {a.get(), f.get(), 2, 1, 2, 1, 7, {{-5, interp}, {-5, depths}, {-5, orders}}},
        {s.get(), s2.get(), 1, 1, 1, 1, 0, {{-5, depthSet}}},
        {a.get(), b.get(), 0, 0, 0, 0, 0, {{-5, xs}, {-5, ys}}},
        {a.get(), b.get(), 2, 0, 1, 1, 0, {{-5, xs}}},
        {a.get(), a.get(), 2, 1, 2, 1, 0, {{-5, "This function isn`t in-plase function"}}},
    };
    for (const Case& c : cases) {
        // A new handler for each case keeps one call's reports apart from the next.
        RecordingHandler rec;
        kroZoom(c.src, c.dst, c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate);
        std::vector<std::pair<int, std::string>> got;
        for (const Report& r : rec.reports()) {
            got.push_back({r.status, r.context});
            EXPECT_EQ(r.func, "kroZoom");
            EXPECT_EQ(r.file, "kroZoom");
        }
        EXPECT_EQ(got, c.want) << c.want[0].second;
        // The error status outlives the call, so a caller can read it after kroZoom returns.
        EXPECT_EQ(kroGetErrStatus(), c.want.back().first);
    }
    // The failing calls above must leave both destinations untouched.
    EXPECT_EQ(bytes(b), std::vector<uint8_t>(b.size(), 0));
    EXPECT_EQ(bytes(f), std::vector<uint8_t>(f.size(), 0));
}

TEST(Zoom, AnEarlierFailureStopsTheCall) {
    TestImage a(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
    TestImage b(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 8, 8);
    memset(a.data(), 9, a.size());
    RecordingHandler rec;
    // Set after the handler is in place and before the call. Images and factors are valid, so the
    // pending status is the only reason for kroZoom to return without writing; otherwise the 9s of
    // the source would show up in b.
    kroSetErrStatus(KRO_STATUS_ERROR);
    kroZoom(a.get(), b.get(), 2, 1, 2, 1, KRO_INTER_NN);
    EXPECT_TRUE(rec.reports().empty());
    EXPECT_EQ(bytes(b), std::vector<uint8_t>(b.size(), 0));
}

TEST(Zoom, TablesThatCannotBeAllocatedAreReported) {
    // A 1-bit destination two thousand million pixels wide (its pixel data is never reached):
    // the column table would need more than the allocator's 32-bit size.
    TestImage src(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 2, 1);
    ImageHeader* wide = kroCreateImageHeader(1, 0, KRO_DEPTH_1U, "GRAY", "GRAY", 0, 0, 4,
                                             2000000000, 1, nullptr, nullptr, nullptr, nullptr);
    uint8_t dummy[4] = {};
    wide->imageData = dummy;
    RecordingHandler rec;
    // Two source columns by 1000000000/1 make exactly 2000000000, so fitting to the source does
    // not shrink the region and the full table size is requested.
    kroZoom(src.get(), wide, 1000000000, 1, 1, 1, KRO_INTER_NN);
    ASSERT_EQ(rec.reports().size(), 1u);
    EXPECT_EQ(rec.reports()[0].status, KRO_STATUS_NO_MEMORY);
    EXPECT_EQ(rec.reports()[0].func, "kroZoom");
    EXPECT_EQ(rec.reports()[0].context, "Cannot allocate offset and weight tables");
    EXPECT_EQ(dummy[0], 0);
    // Frees the header alone, since imageData points to an array on the stack.
    kroDeallocate(wide, KRO_FREE_HEADER);
}

TEST(Zoom, RowBuffersThatCannotBeAllocatedAreReported) {
    // The worker over a destination region of 600 million columns: each row buffer would need
    // 2.4e9 bytes. Its pixel data is never reached.
    TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
    // A copy of the source's header with its own width and data pointer, so no large image has to
    // exist. The scale 1/150000000 turns 4 source columns into 600 million, which keeps the region
    // from being cut to a size that could be allocated.
    ImageHeader dst = *src.get();
    dst.width = 600000000;
    uint8_t dummy[4] = {};
    dst.imageData = dummy;
    for (int32_t interpolate : {KRO_INTER_LINEAR, KRO_INTER_CUBIC}) {
        // Made anew for each interpolation, so that each pass sees exactly one report.
        RecordingHandler rec;
        kroZoomRegion(src.get(), &dst, 1.0 / 150000000, 1.0, interpolate, 0.0, 0.0, 0.0, 1.0, 1);
        ASSERT_EQ(rec.reports().size(), 1u);
        EXPECT_EQ(rec.reports()[0].status, KRO_STATUS_NO_MEMORY);
        EXPECT_EQ(rec.reports()[0].context, "Cannot allocate row buffers");
    }
    EXPECT_EQ(dummy[0], 0);
}

TEST(ZoomDeathTest, DefaultHandlerEndsTheProcess) {
    TestImage a(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
    // No recording handler is installed here, so the default one ends the process with code 1 at
    // the first error. EXPECT_EXIT runs the call in a child process, which keeps the test run
    // alive; the empty pattern accepts whatever is printed.
    EXPECT_EXIT(kroZoom(a.get(), nullptr, 2, 1, 2, 1, KRO_INTER_NN), testing::ExitedWithCode(1),
                "");
    // This call breaks two rules at once, in place and reducing, so it does not depend on which is
    // reported first.
    EXPECT_EXIT(kroZoom(a.get(), a.get(), 1, 2, 1, 1, KRO_INTER_NN), testing::ExitedWithCode(1),
                "");
}

}  // namespace
