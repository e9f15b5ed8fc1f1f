// kroDecimate end to end over plain images: the argument checks and their order, the channel
// rules, the plan (mode lowering, phases, sizes) and the geometry helpers it rests on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decim/plan/block.h"
#include "decim/images.h"
#include "support/recording.h"

namespace {
// Fills every element with a value that tells its position: 10 x + y + 100 c (mod the depth).
void fillPattern(TestImage& image) {
    // The value wraps at 256 for deep images too. Up to ten rows of one channel without wrapping
    // hold no value twice: in an 8 by 8 image pixel (2, 3) holds 23 and the largest value is 77,
    // so a pixel taken from the wrong place shows as a wrong number.
    for (int32_t c = 0; c < image->nChannels; ++c)
        for (int32_t y = 0; y < image->height; ++y)
            for (int32_t x = 0; x < image->width; ++x)
                image.put(x, y, c, (10 * x + y + 100 * c) % 256);
}

// The two parts of a report that differ between the checks; the function and file names are the
// same for every report and are compared in expectReports itself.
struct ExpectedReport {
    int status;
    std::string context;
};

// Compares the whole list in order, so a missing, extra or swapped report fails. ASSERT_EQ on the
// sizes keeps the loop from indexing past the shorter list, but it leaves only this helper: the
// calling test runs on after it.
void expectReports(const std::vector<ExpectedReport>& expected) {
    const auto& got = RecordingHandler::reports();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].status, expected[i].status) << i;
        EXPECT_EQ(got[i].context, expected[i].context) << i;
        EXPECT_EQ(got[i].func, "Decimate");
        EXPECT_EQ(got[i].file, "krodecim");
    }
}
}  // namespace

// Runs a table of calls with bad arguments and looks at the first report of each, the bytes of the
// destination and the status left behind.
TEST(DecimateChecks, EachFailedCheckReportsOnceAndStopsTheCall) {
    // Fields that a row does not set, such as the source's origin and data order, keep the value
    // the image is built with, so a 1 in dstOrigin or dstOrder is what makes the two images
    // differ.
    struct Case {
        const char* name;
        int32_t srcDepth, dstDepth, dstOrigin, dstOrder, interpolate, xDst, xSrc, yDst, ySrc;
        ExpectedReport report;
    } cases[] = {
        {"depths differ", KRO_DEPTH_8U, KRO_DEPTH_16U, 0, 0, 0, 1, 2, 1, 2,
         {KRO_STATUS_BAD_DEPTH, "srcImage->depth != dstImage->depth"}},
        {"origins differ", KRO_DEPTH_8U, KRO_DEPTH_8U, 1, 0, 0, 1, 2, 1, 2,
         {KRO_STATUS_BAD_ORIGIN, "srcImage->origin != dstImage->origin"}},
        {"orders differ", KRO_DEPTH_8U, KRO_DEPTH_8U, 0, 1, 0, 1, 2, 1, 2,
         {KRO_STATUS_BAD_ORDER, "srcImage->dataOrder != dstImage->dataOrder"}},
        {"interpolation", KRO_DEPTH_8U, KRO_DEPTH_8U, 0, 0, 5, 1, 2, 1, 2,
         {KRO_STATUS_BAD_ARG,
          "interpolate != KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC or KRO_INTER_SUPER"}},
        {"negative interpolation", KRO_DEPTH_8U, KRO_DEPTH_8U, 0, 0, -1, 1, 2, 1, 2,
         {KRO_STATUS_BAD_ARG,
          "interpolate != KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC or KRO_INTER_SUPER"}},
        {"xDst", KRO_DEPTH_8U, KRO_DEPTH_8U, 0, 0, 0, 0, 2, 1, 2,
         {KRO_STATUS_BAD_ARG, "xDst <= 0"}},
        {"xSrc", KRO_DEPTH_8U, KRO_DEPTH_8U, 0, 0, 0, 1, 0, 1, 2,
         {KRO_STATUS_BAD_ARG, "xSrc <= 0"}},
        {"yDst", KRO_DEPTH_8U, KRO_DEPTH_8U, 0, 0, 0, 1, 2, 0, 2,
         {KRO_STATUS_BAD_ARG, "yDst <= 0"}},
        {"ySrc", KRO_DEPTH_8U, KRO_DEPTH_8U, 0, 0, 0, 1, 2, 1, 0,
         {KRO_STATUS_BAD_ARG, "ySrc <= 0"}},
        {"x enlarges", KRO_DEPTH_8U, KRO_DEPTH_8U, 0, 0, 0, 3, 2, 1, 2,
         {KRO_STATUS_BAD_ARG, "xDst > xSrc"}},
        {"y enlarges", KRO_DEPTH_8U, KRO_DEPTH_8U, 0, 0, 0, 1, 2, 2, 1,
         {KRO_STATUS_BAD_ARG, "yDst > ySrc"}},
    };
    // Each case makes its own handler, because reading reports()[0] as this case's first report
    // needs a list that starts empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHandler handler;
        TestImage src(c.srcDepth, 1, 8, 8), dst(c.dstDepth, 1, 8, 8, c.dstOrder);
        dst->origin = c.dstOrigin;
        fillPattern(src);
        // Taken after the origin is changed and before the call, so the comparison below shows any
        // byte written in spite of the failed check.
        std::vector<unsigned char> before = dst.bytes();
        kroDecimate(src.header(), dst.header(), c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate);
        // Cases that break two checks at once list only their first report here.
        ASSERT_FALSE(RecordingHandler::reports().empty());
        // The rows "xSrc" and "ySrc" break two rules: with xDst = 1 and xSrc = 0 the ratio also
        // enlarges, since 1 > 0. The table names the check that must come first, which is the one
        // on the sign.
        EXPECT_EQ(RecordingHandler::reports()[0].status, c.report.status);
        EXPECT_EQ(RecordingHandler::reports()[0].context, c.report.context);
        EXPECT_EQ(dst.bytes(), before);
        // The status left behind is that of the last report, not the first, which matters in the
        // rows that give two.
        EXPECT_EQ(kroGetErrStatus(), RecordingHandler::reports().back().status);
    }
}

// The argument checks do not stop at the first failure: each broken rule adds a report, and the
// list fixes their order.
TEST(DecimateChecks, SeveralBadArgumentsReportInTableOrder) {
    RecordingHandler handler;
    TestImage src(KRO_DEPTH_8U, 3, 8, 8), dst(KRO_DEPTH_8U, 1, 8, 8);
    dst->origin = KRO_ORIGIN_BL;
    // xDst = 0 and xSrc = -1 break three rules, as 0 > -1 also counts as enlarging. yDst = 5 and
    // ySrc = 2 are both positive, so the y axis gives one report, for 5 > 2.
    kroDecimate(src.header(), dst.header(), 0, -1, 5, 2, 9);
    expectReports({{KRO_STATUS_BAD_ORIGIN, "srcImage->origin != dstImage->origin"},
                   {KRO_STATUS_BAD_CHANNELS, "srcImage->nChannels != dstImage->nChannels"},
                   {KRO_STATUS_BAD_ARG,
                    "interpolate != KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC or "
                    "KRO_INTER_SUPER"},
                   {KRO_STATUS_BAD_ARG, "xDst <= 0"},
                   {KRO_STATUS_BAD_ARG, "xSrc <= 0"},
                   {KRO_STATUS_BAD_ARG, "xDst > xSrc"},
                   {KRO_STATUS_BAD_ARG, "yDst > ySrc"}});
    // Three kinds of status were reported; the one that stays is that of the last report.
    EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_BAD_ARG);
}

// One call gives two reports with the same status: the depths differ, and 16S is not a depth that
// can be reduced. Their contexts tell them apart and fix the order.
TEST(DecimateChecks, SignedDepthsAreRefusedAfterTheDepthComparison) {
    RecordingHandler handler;
    TestImage src(KRO_DEPTH_16S, 1, 8, 8), dst(KRO_DEPTH_8U, 1, 8, 8);
    kroDecimate(src.header(), dst.header(), 1, 2, 1, 2, 0);
    expectReports({{KRO_STATUS_BAD_DEPTH, "srcImage->depth != dstImage->depth"},
                   {KRO_STATUS_BAD_DEPTH, "depth != 1U, 8U, 16U or 32F"}});
}

// Unlike the argument checks, a bad header ends the call with a single report, although the zero
// factors and the interpolation 9 passed here are wrong as well.
TEST(DecimateChecks, HeaderFaultsStopAtOnce) {
    RecordingHandler handler;
    TestImage good(KRO_DEPTH_8U, 1, 8, 8);
    kroDecimate(nullptr, good.header(), 0, 0, 0, 0, 9);
    expectReports({{KRO_STATUS_NULL_HEADER, "Incorrect Image"}});
    // Both calls share one handler, so the list is emptied for the second expectReports to count
    // from zero.
    RecordingHandler::reports().clear();
    TestImage bad(KRO_DEPTH_8U, 1, 8, 8);
    bad->widthStep = 0;
    // The faulty header is now the destination, which shows that both headers are checked, not
    // just the source.
    kroDecimate(good.header(), bad.header(), 0, 0, 0, 0, 9);
    expectReports({{KRO_STATUS_BAD_WIDTH_STEP, "Incorrect Image"}});
}

// The two headers agree in depth, origin, order and channels and the ratio is valid, so the report
// can come only from their being the same image.
TEST(DecimateChecks, SameHeaderIsRefusedAndLeftUnchanged) {
    RecordingHandler handler;
    TestImage image(KRO_DEPTH_8U, 1, 8, 8);
    fillPattern(image);
    std::vector<unsigned char> before = image.bytes();
    kroDecimate(image.header(), image.header(), 1, 2, 1, 2, 0);
    expectReports({{KRO_STATUS_BAD_ARG, "srcImage == dstImage"}});
    EXPECT_EQ(image.bytes(), before);
}

// A negative status set before the call makes it return without writing and without a report of
// its own. The same call works once the status is back at 0, which shows that the arguments were
// not the cause.
TEST(DecimateChecks, NegativeStatusFromBeforeStopsACorrectCall) {
    RecordingHandler handler;
    TestImage src(KRO_DEPTH_8U, 1, 8, 8), dst(KRO_DEPTH_8U, 1, 4, 4);
    fillPattern(src);
    std::vector<unsigned char> before = dst.bytes();
    kroSetErrStatus(KRO_STATUS_BAD_ARG);
    kroDecimate(src.header(), dst.header(), 1, 2, 1, 2, 0);
    EXPECT_TRUE(RecordingHandler::reports().empty());
    EXPECT_EQ(dst.bytes(), before);
    kroSetErrStatus(0);
    kroDecimate(src.header(), dst.header(), 1, 2, 1, 2, 0);
    // The pattern gives 22 at (2, 2), a value that a destination left at zero cannot match.
    EXPECT_EQ(dst.at(1, 1), src.at(2, 2));
}

// No RecordingHandler is made, so the failed check on xDst reaches the default handler.
// EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the test
// program.
TEST(DecimateChecks, DefaultHandlerEndsTheProcess) {
    TestImage src(KRO_DEPTH_8U, 1, 8, 8), dst(KRO_DEPTH_8U, 1, 4, 4);
    EXPECT_EXIT(kroDecimate(src.header(), dst.header(), 0, 2, 1, 2, 0),
                ::testing::ExitedWithCode(1), "");
}

// Without a coi the colour channels of both images must match in number, with alpha left out: 4
// channels with alpha go into 3. A coi on one side alone needs a single colour channel on the
// other, and a coi on both sides lifts the rule on the counts.
TEST(DecimateChannels, CoiRules) {
    struct Case {
        // A coi or alpha of 0 means none and channels count from 1, so an alpha of 4 is the last
        // of four channels. A status of 0 means that no report is expected.
        int32_t srcChannels, srcAlpha, srcCoi, dstChannels, dstAlpha, dstCoi;
        int status;
        const char* context;
    } cases[] = {
        {3, 0, 2, 1, 0, 0, 0, ""},
        {3, 0, 2, 2, 2, 0, 0, ""},  // one colour channel and alpha
        {3, 0, 2, 3, 0, 0, KRO_STATUS_BAD_COI, "srcImage->roi->coi > 0 && dstImage->roi->coi == 0"},
        {1, 0, 0, 3, 0, 1, 0, ""},
        {2, 0, 0, 3, 0, 3, KRO_STATUS_BAD_COI, "dstImage->roi->coi > 0 && srcImage->roi->coi == 0"},
        {4, 4, 0, 3, 0, 0, 0, ""},
        {3, 0, 0, 4, 0, 0, KRO_STATUS_BAD_CHANNELS, "srcImage->nChannels != dstImage->nChannels"},
        {4, 0, 3, 2, 0, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcChannels << "/" << c.srcCoi << " -> "
                                        << c.dstChannels << "/" << c.dstCoi);
        RecordingHandler handler;
        TestImage src(KRO_DEPTH_8U, c.srcChannels, 8, 8, 0, 4, c.srcAlpha);
        TestImage dst(KRO_DEPTH_8U, c.dstChannels, 4, 4, 0, 4, c.dstAlpha);
        src.setRoi(c.srcCoi, 0, 0, 8, 8);
        dst.setRoi(c.dstCoi, 0, 0, 4, 4);
        kroDecimate(src.header(), dst.header(), 1, 2, 1, 2, 0);
        if (c.status == 0) {
            EXPECT_TRUE(RecordingHandler::reports().empty());
        } else {
            expectReports({{c.status, c.context}});
        }
    }
}

// setRoi counts the coi from 1 while at() counts channels from 0, so coi 3 into coi 2 is channel
// index 2 into index 1. Channel 0 of the destination must stay at its initial zero.
TEST(DecimateChannels, BothCoisMoveOneChannelBetweenTheGivenChannels) {
    RecordingHandler handler;
    TestImage src(KRO_DEPTH_16U, 4, 8, 8, KRO_DATA_ORDER_PLANE), dst(KRO_DEPTH_16U, 2, 4, 4,
                                                                     KRO_DATA_ORDER_PLANE);
    fillPattern(src);
    src.setRoi(3, 0, 0, 8, 8);
    dst.setRoi(2, 0, 0, 4, 4);
    kroDecimate(src.header(), dst.header(), 1, 2, 1, 2, KRO_INTER_NN);
    EXPECT_TRUE(RecordingHandler::reports().empty());
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(dst.at(x, y, 0), 0);
            EXPECT_EQ(dst.at(x, y, 1), src.at(2 * x, 2 * y, 2));
        }
}

// The fourth source channel is alpha and the destination has no place for it; the first three are
// reduced in their own order.
TEST(DecimateChannels, AlphaSourceIntoThreeChannelsProcessesThree) {
    RecordingHandler handler;
    TestImage src(KRO_DEPTH_8U, 4, 8, 8, 0, 4, 4), dst(KRO_DEPTH_8U, 3, 4, 4);
    fillPattern(src);
    kroDecimate(src.header(), dst.header(), 1, 2, 1, 2, KRO_INTER_NN);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y, c), src.at(2 * x, 2 * y, c));
}

// Nearest replaces the asked mode when both factors are whole (except for super), when the image
// is under 4 pixels on a side, or when the ROI scales below one pixel. A ROI 2 wide at 1/3 gives
// 2/3 of a column and is lowered; at 2/3 it gives 4/3 and keeps linear, since the limit of 4
// applies to the image and not to the ROI.
TEST(DecimatePlan, ModeLowering) {
    struct Case {
        int32_t width, height, roiW, roiH, xDst, xSrc, yDst, ySrc, interpolate, mode;
    } cases[] = {
        {8, 8, 8, 8, 1, 2, 1, 2, KRO_INTER_LINEAR, KRO_INTER_NN},  // whole factors
        {8, 8, 8, 8, 1, 2, 1, 2, KRO_INTER_CUBIC, KRO_INTER_NN},
        {8, 8, 8, 8, 1, 2, 1, 2, KRO_INTER_SUPER, KRO_INTER_SUPER},
        {8, 8, 8, 8, 2, 3, 1, 2, KRO_INTER_LINEAR, KRO_INTER_LINEAR},
        {3, 8, 3, 8, 2, 3, 2, 3, KRO_INTER_SUPER, KRO_INTER_NN},  // image under 4 wide
        {8, 3, 8, 3, 2, 3, 2, 3, KRO_INTER_CUBIC, KRO_INTER_NN},
        {8, 8, 2, 8, 1, 3, 2, 3, KRO_INTER_CUBIC, KRO_INTER_NN},  // ROI scales below 1 column
        {8, 8, 8, 2, 2, 3, 1, 3, KRO_INTER_LINEAR, KRO_INTER_NN},
        {8, 8, 2, 2, 2, 3, 2, 3, KRO_INTER_LINEAR, KRO_INTER_LINEAR},
    };
    for (const Case& c : cases) {
        TestImage src(KRO_DEPTH_8U, 1, c.width, c.height);
        src.setRoi(0, 0, 0, c.roiW, c.roiH);
        int32_t ix, iy, mx, my;
        EXPECT_EQ(kroDecimateClassify(src.header(), c.xDst, c.xSrc, c.yDst, c.ySrc,
                                      c.interpolate, &ix, &iy, &mx, &my),
                  c.mode)
            << c.width << "x" << c.height << " " << c.interpolate;
        // These flags are set for each axis from its own factors, whatever mode comes out: 1/2 is
        // whole and 2/3 is not.
        EXPECT_EQ(ix, c.xSrc % c.xDst == 0);
        EXPECT_EQ(iy, c.ySrc % c.yDst == 0);
        // An image without tiles needs no margin in any mode.
        EXPECT_EQ(mx, 0);
        EXPECT_EQ(my, 0);
    }
}

// Linear asks for a margin of 1 on the fractional axis and 0 on the whole one, cubic for 2. For
// super the margin is the source step rounded up and made negative: 3/2 gives -2 and 7/3 gives -3.
// A step of 9 does not fit a tile of 8, so the mode falls to nearest with no margins.
TEST(DecimatePlan, TiledSourceMargins) {
    struct Case {
        int32_t xDst, xSrc, yDst, ySrc, interpolate, tile, mode, xMargin, yMargin;
    } cases[] = {
        {2, 3, 1, 2, KRO_INTER_LINEAR, 8, KRO_INTER_LINEAR, 1, 0},
        {2, 3, 2, 5, KRO_INTER_CUBIC, 8, KRO_INTER_CUBIC, 2, 2},
        {2, 3, 1, 2, KRO_INTER_SUPER, 8, KRO_INTER_SUPER, -2, -2},
        {1, 7, 3, 7, KRO_INTER_SUPER, 8, KRO_INTER_SUPER, -7, -3},
        {1, 9, 1, 2, KRO_INTER_SUPER, 8, KRO_INTER_NN, 0, 0},  // window wider than a tile
    };
    for (const Case& c : cases) {
        TiledTestImage src(KRO_DEPTH_8U, 1, 40, 40, c.tile, c.tile);
        int32_t ix, iy, mx, my;
        EXPECT_EQ(kroDecimateClassify(src.header(), c.xDst, c.xSrc, c.yDst, c.ySrc,
                                      c.interpolate, &ix, &iy, &mx, &my),
                  c.mode);
        EXPECT_EQ(mx, c.xMargin);
        EXPECT_EQ(my, c.yMargin);
    }
}

// With whole factors linear and cubic must copy pixels rather than blend them, starting at the
// first pixel of the ROI. The ROI starts at (2, 1), so destination (3, 3) is source (8, 7).
TEST(DecimatePlan, WholeFactorLinearIsNearestFromPhaseZero) {
    for (int32_t interpolate : {KRO_INTER_LINEAR, KRO_INTER_CUBIC}) {
        TestImage src(KRO_DEPTH_8U, 1, 12, 12), dst(KRO_DEPTH_8U, 1, 4, 4);
        fillPattern(src);
        src.setRoi(0, 2, 1, 8, 8);
        kroDecimate(src.header(), dst.header(), 1, 2, 1, 2, interpolate);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), src.at(2 + 2 * x, 1 + 2 * y));
    }
}

TEST(DecimatePlan, NearestTwoThirdsStartsAtHalf) {
    TestImage src(KRO_DEPTH_8U, 1, 9, 4), dst(KRO_DEPTH_8U, 1, 8, 4);
    fillPattern(src);
    kroDecimate(src.header(), dst.header(), 2, 3, 1, 1, KRO_INTER_NN);
    // Positions start at 0.5 and advance by 3/2: 0.5, 2, 3.5, 5, 6.5 and 8, whose whole parts are
    // these columns. From a phase of 0 the second column would be 1.
    const int32_t columns[] = {0, 2, 3, 5, 6, 8};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(dst.at(i, 1), src.at(columns[i], 1));
    EXPECT_EQ(dst.at(6, 1), 0);  // six columns only
}

TEST(DecimatePlan, SourceUnderFourPixelsIsReducedByNearest) {
    // A 3-wide source: super-sampling 2/3 would average, nearest takes columns 0 and 2.
    TestImage src(KRO_DEPTH_8U, 1, 3, 6), dst(KRO_DEPTH_8U, 1, 2, 4);
    fillPattern(src);
    kroDecimate(src.header(), dst.header(), 2, 3, 2, 3, KRO_INTER_SUPER);
    EXPECT_EQ(dst.at(0, 0), src.at(0, 0));
    // Rows follow the same positions as columns, 0.5, 2, 3.5 and 5, so destination rows 1 and 3
    // come from source rows 2 and 5.
    EXPECT_EQ(dst.at(1, 1), src.at(2, 2));
    EXPECT_EQ(dst.at(1, 3), src.at(2, 5));
}

// The width written is the smaller of the scaled source, 100 / 2 = 50, and the destination ROI: 30
// columns for a ROI of 30, but 50 for one of 80.
TEST(DecimatePlan, DestinationRoiLimitsTheWidth) {
    for (int32_t dstRoiWidth : {30, 80}) {
        TestImage src(KRO_DEPTH_8U, 1, 100, 4), dst(KRO_DEPTH_8U, 1, 100, 4);
        // Every value is at least 1, so counting the nonzero pixels of the row counts the columns
        // written.
        for (int32_t x = 0; x < 100; ++x) src.put(x, 0, 0, 1 + x);
        dst.setRoi(0, 0, 0, dstRoiWidth, 4);
        kroDecimate(src.header(), dst.header(), 1, 2, 1, 1, KRO_INTER_NN);
        int32_t written = 0;
        for (int32_t x = 0; x < 100; ++x) written += dst.at(x, 0) != 0;
        EXPECT_EQ(written, dstRoiWidth < 50 ? dstRoiWidth : 50);
    }
}

// The channels lie interleaved here, so each step along x must skip two whole pixels of three
// elements and keep the channels in order.
TEST(DecimatePlan, NearestThreeChannelPixelsAreCopiedWhole) {
    TestImage src(KRO_DEPTH_8U, 3, 8, 8), dst(KRO_DEPTH_8U, 3, 4, 4);
    fillPattern(src);
    kroDecimate(src.header(), dst.header(), 1, 2, 1, 2, KRO_INTER_NN);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y, c), src.at(2 * x, 2 * y, c));
}

TEST(DecimatePlan, BitRowsForNearestAndLinear) {
    const int32_t bits[] = {0, 1, 1, 0, 1, 0, 0, 1, 1};
    struct Case {
        int32_t interpolate;
        // Nearest reads columns 0, 2, 3, 5, 6 and 8. The linear row has the values of columns 0,
        // 1, 3, 4, 6 and 7. The two differ just at x = 3, where column 5 is clear and column 4 is
        // set.
        int32_t expected[6];
    } cases[] = {{KRO_INTER_NN, {0, 1, 0, 0, 0, 1}}, {KRO_INTER_LINEAR, {0, 1, 0, 1, 0, 1}}};
    for (const Case& c : cases) {
        TestImage src(KRO_DEPTH_1U, 1, 9, 4), dst(KRO_DEPTH_1U, 1, 8, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 9; ++x) src.put(x, y, 0, bits[x]);
        kroDecimate(src.header(), dst.header(), 2, 3, 1, 1, c.interpolate);
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(dst.at(x, 2), c.expected[x]) << x;
    }
}

TEST(DecimatePlan, BitDestinationInsideBytes) {
    // A destination ROI from pixel 5, 10 wide: the kernel writes bits 2..0 and 7..1 only.
    TestImage src(KRO_DEPTH_1U, 1, 16, 4), dst(KRO_DEPTH_1U, 1, 24, 2);
    // All source bits are set, so the bytes checked below show exactly which destination bits were
    // written.
    for (int32_t x = 0; x < 16; ++x) src.put(x, 0, 0, 1);
    dst.setRoi(0, 5, 0, 10, 1);
    kroDecimate(src.header(), dst.header(), 1, 1, 1, 1, KRO_INTER_NN);
    // Pixel 0 is the top bit of a byte. Pixels 5 to 7 fill the low three bits of the first byte, 8
    // to 14 the high seven of the second, and pixel 15, just past the ROI, keeps its 0.
    EXPECT_EQ(dst.data()[0], 0x07);
    EXPECT_EQ(dst.data()[1], 0xFE);
    EXPECT_EQ(dst.data()[2], 0x00);
}

// Mended: a plane-order 32F source of 1 x 1 pixels has channel step 1 like interleaved data;
// its planes must still be reduced plane by plane into the destination's planes.
TEST(DecimateFaults, OnePixelPlaneSourceGoesPlaneByPlane) {
    TestImage src(KRO_DEPTH_32F, 3, 1, 1, KRO_DATA_ORDER_PLANE), dst(KRO_DEPTH_32F, 3, 1, 2,
                                                                    KRO_DATA_ORDER_PLANE);
    for (int32_t c = 0; c < 3; ++c) {
        src.put(0, 0, c, 1.5 + c);
        // The destination has a second row that the one-row source does not reach; the -1 there
        // shows a value put beside its plane's first row instead of into the next plane.
        dst.put(0, 1, c, -1);
    }
    kroDecimate(src.header(), dst.header(), 1, 1, 1, 1, KRO_INTER_NN);
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(dst.at(0, 0, c), 1.5 + c);
        EXPECT_EQ(dst.at(0, 1, c), -1);
    }
}

// Mended: a two-axis kernel with no destination row writes nothing and reads nothing, even
// when the source ROI starts below the image (classification, on the unclipped ROI, keeps
// linear or cubic).
TEST(DecimateFaults, TwoAxisKernelWithoutRowsWritesNothing) {
    for (int32_t interpolate : {KRO_INTER_LINEAR, KRO_INTER_CUBIC}) {
        // Clipped to the image, the ROI has 2 rows from y = 8, which at 2/5 make 0.8 of a row, and
        // none from y = 10. Unclipped it has 10 rows, which make 4, so the mode is not lowered to
        // nearest.
        for (int32_t roiY : {8, 10}) {
            TestImage src(KRO_DEPTH_8U, 1, 10, 10), dst(KRO_DEPTH_8U, 1, 8, 8);
            fillPattern(src);
            src.setRoi(0, 0, roiY, 10, 10);
            std::vector<unsigned char> before = dst.bytes();
            kroDecimate(src.header(), dst.header(), 2, 3, 2, 5, interpolate);
            EXPECT_EQ(dst.bytes(), before) << interpolate << " " << roiY;
        }
    }
}

// Checks the ROI sizes, the scaled size, the element steps and the byte counts directly, without a
// decimation.
TEST(DecimateGeometry, Helpers) {
    TestImage wide(KRO_DEPTH_8U, 3, 40, 4);
    wide.setRoi(0, 10, 0, 5, 4);
    EXPECT_EQ(kroRoiWidth(wide.header()), 5);
    wide.setRoi(0, 10, 0, 30, 4);
    EXPECT_EQ(kroRoiWidth(wide.header()), 30);
    // The ROI passes both edges and is clipped to what remains of the image: 40 - 10 = 30 columns
    // and 4 - 1 = 3 rows.
    wide.setRoi(0, 10, 1, 50, 9);
    EXPECT_EQ(kroRoiWidth(wide.header()), 30);
    EXPECT_EQ(kroRoiHeight(wide.header()), 3);
    // The scaled source is 50, and the second argument caps it: 30 stays the limit, 80 does not.
    EXPECT_EQ(kroScaledSize(100, 30, 1, 2), 30);
    EXPECT_EQ(kroScaledSize(100, 80, 1, 2), 50);

    TestImage planes(KRO_DEPTH_16U, 3, 20, 20, KRO_DATA_ORDER_PLANE);
    // Widens the row in the header beyond the 40 bytes of its pixels, so a step computed from the
    // width would be wrong. Only the header is used afterwards.
    planes->widthStep = 64;
    ImageSteps steps = kroImageSteps(planes.header());
    // Steps count elements, not bytes: 64 bytes are 32 elements of 16U, and a plane of 20 such
    // rows is 640.
    EXPECT_EQ(steps.rowStep, 32);
    EXPECT_EQ(steps.pixelStep, 1);
    EXPECT_EQ(steps.channelStep, 640);

    TiledTestImage tiled(KRO_DEPTH_32F, 3, 50, 50, 16, 8, KRO_DATA_ORDER_PLANE);
    steps = kroImageSteps(tiled.header());
    // In a tiled image the steps stay within a tile: a row is the tile's 16 elements, and the next
    // plane is 16 * 8 = 128 further on. The image size of 50 plays no part.
    EXPECT_EQ(steps.rowStep, 16);
    EXPECT_EQ(steps.channelStep, 128);

    // Bits are counted in whole bytes, rounded down, so 13 bits give 1. A depth that decimation
    // does not take, such as 8S, gives 0.
    EXPECT_EQ(kroElementsToBytes(13, KRO_DEPTH_1U), 1);
    EXPECT_EQ(kroElementsToBytes(13, KRO_DEPTH_16U), 26);
    EXPECT_EQ(kroElementsToBytes(13, KRO_DEPTH_8S), 0);
}

namespace {
// A kernel that records the block the worker hands it.
struct SeenBlock {
    const unsigned char* src;
    int32_t channelStep, pixelStep, widthLimit, rowStep, heightLimit;
};
// The kernel's parameters have no room for a pointer to the test's own data, so the block is
// handed back through this variable. Being thread_local, it is seen by the test only if the kernel
// runs on the thread that made the call.
thread_local SeenBlock seen;
int32_t recordBlock(KRO_DECIMATE_KERNEL_PARAMS) {
    (void)dst, (void)dstChannelStep, (void)dstChannelLimit, (void)dstPixelStep;
    (void)dstWidthLimit, (void)dstRowStep, (void)dstHeightLimit, (void)xRatio, (void)yRatio;
    (void)xPhase, (void)yPhase;
    // Pointers are stored and not read through, so the test may pass a null destination.
    seen = SeenBlock{src, srcChannelStep, srcPixelStep, srcWidthLimit, srcRowStep, srcHeightLimit};
    return 1;
}
}  // namespace

// The source pointer must stand at the ROI's first element, while the limits run on to the edge of
// the image and not to the edge of the ROI.
TEST(DecimateGeometry, BlockWorkerAddressesTheSourceRoi) {
    double xp = 0, yp = 0;
    TestImage pixels(KRO_DEPTH_16U, 3, 40, 20);
    pixels.setRoi(2, 10, 3, 4, 4);
    kroDecimateBlock(recordBlock, 0, 0, pixels.header(), nullptr, 1, 1, 1, 1, 1, 1, 1, 1, &xp, &yp);
    // In bytes: one 16U channel for coi 2, three rows, and ten pixels of three 16U channels.
    EXPECT_EQ(seen.src, pixels.data() + 2 * 1 + 3 * pixels->widthStep + 2 * 10 * 3);
    // From column 10 of 40 there are 30 pixels left, though the ROI is 4 wide; likewise 17 of the
    // 20 rows remain, counted in elements of two bytes.
    EXPECT_EQ(seen.widthLimit, 30 * 3);
    EXPECT_EQ(seen.heightLimit, 17 * pixels->widthStep / 2);

    TestImage bits(KRO_DEPTH_1U, 1, 40, 6);
    bits.setRoi(0, 13, 2, 4, 4);
    kroDecimateBlock(recordBlock, 0, 0, bits.header(), nullptr, 1, 1, 1, 1, 1, 1, 1, 1, &xp, &yp);
    // A pointer can address only whole bytes: bit 13 is byte 1 and bit 5 within it. The 5 is
    // passed in the channel step, and the width limit is 40 - 13 = 27 bits.
    EXPECT_EQ(seen.src, bits.data() + 1 + 2 * bits->widthStep);
    EXPECT_EQ(seen.channelStep, 5);
    EXPECT_EQ(seen.widthLimit, 27);
    EXPECT_EQ(seen.rowStep, bits->widthStep * 8);
}
