// kroResize: super-sampling goes through kroDecimate, every other interpolation through the
// zoom driver, and a failure below is traced back with a report of its own.
#include <gtest/gtest.h>

#include "decim/images.h"
#include "support/recording.h"

TEST(Resize, SuperSamplingReducesThroughDecimation) {
    RecordingHandler handler;
    TestImage src(KRO_DEPTH_8U, 1, 4, 8), dst(KRO_DEPTH_8U, 1, 4, 4);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 4; ++x) src.put(x, y, 0, y % 2 ? 21 + x : 10 + x);
    kroResize(src.header(), dst.header(), 1, 1, 1, 2, KRO_INTER_SUPER);
    EXPECT_TRUE(RecordingHandler::reports().empty());
    // The mean of each pair of rows, rounded half up: (10 + x + 21 + x) / 2 + 0.5.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), 16 + x);
}

TEST(Resize, EnlargingSuperSamplingIsRefusedBeforeDecimation) {
    RecordingHandler handler;
    TestImage src(KRO_DEPTH_8U, 1, 4, 4), dst(KRO_DEPTH_16U, 1, 8, 4);
    kroResize(src.header(), dst.header(), 3, 2, 1, 1, KRO_INTER_SUPER);
    // Only the resize report: the depth mismatch would have been kroDecimate's.
    ASSERT_EQ(RecordingHandler::reports().size(), 1u);
    const Report& r = RecordingHandler::reports()[0];
    EXPECT_EQ(r.status, KRO_STATUS_BAD_ARG);
    EXPECT_EQ(r.context, "(xDst > xSrc || yDst > ySrc)");
    EXPECT_EQ(r.func, "kroResize");
    EXPECT_EQ(r.file, "kroresiz");
}

TEST(Resize, OtherInterpolationsGoThroughTheZoomDriver) {
    RecordingHandler handler;
    // Nearest by 1/2 on a 4-wide region: the zoom maps columns 0 and 3 (decimation would
    // take 0 and 2).
    TestImage src(KRO_DEPTH_8U, 1, 4, 4), dst(KRO_DEPTH_8U, 1, 2, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) src.put(x, y, 0, 10 * (x + 1));
    kroResize(src.header(), dst.header(), 1, 2, 1, 1, KRO_INTER_NN);
    EXPECT_TRUE(RecordingHandler::reports().empty());
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(dst.at(0, y), 10);
        EXPECT_EQ(dst.at(1, y), 40);
    }
    // Linear, halving the width and doubling the height of rows that are alike.
    TestImage rows(KRO_DEPTH_8U, 1, 4, 2), tall(KRO_DEPTH_8U, 1, 2, 4);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) rows.put(x, y, 0, 10 * (x + 1));
    kroResize(rows.header(), tall.header(), 1, 2, 2, 1, KRO_INTER_LINEAR);
    EXPECT_TRUE(RecordingHandler::reports().empty());
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(tall.at(0, y), 10);
        EXPECT_EQ(tall.at(1, y), 40);
    }
}

TEST(Resize, FailuresBelowAreTracedBack) {
    struct Case {
        int32_t dstDepth, interpolate, status;
        const char* func;
    } cases[] = {
        {KRO_DEPTH_8U, 7, KRO_STATUS_BAD_ARG, "kroZoom"},
        {KRO_DEPTH_16U, KRO_INTER_SUPER, KRO_STATUS_BAD_DEPTH, "Decimate"},
    };
    for (const Case& c : cases) {
        RecordingHandler handler;
        TestImage src(KRO_DEPTH_8U, 1, 8, 8), dst(c.dstDepth, 1, 4, 4);
        kroResize(src.header(), dst.header(), 1, 2, 1, 2, c.interpolate);
        const auto& reports = RecordingHandler::reports();
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports.front().status, c.status);
        EXPECT_EQ(reports.front().func, c.func);
        EXPECT_EQ(reports.back().status, KRO_STATUS_BACKTRACE);
        EXPECT_EQ(reports.back().context, "");
        EXPECT_EQ(reports.back().func, "kroResize");
        EXPECT_EQ(reports.back().file, "kroresiz");
        EXPECT_EQ(kroGetErrStatus(), c.status);
    }
}

TEST(Resize, NegativeStatusFromBeforeIsTracedBackWithoutWork) {
    RecordingHandler handler;
    TestImage src(KRO_DEPTH_8U, 1, 8, 8), dst(KRO_DEPTH_8U, 1, 4, 4);
    src.put(0, 0, 0, 9);
    kroSetErrStatus(KRO_STATUS_NO_MEMORY);
    kroResize(src.header(), dst.header(), 1, 2, 1, 2, KRO_INTER_SUPER);
    ASSERT_EQ(RecordingHandler::reports().size(), 1u);
    EXPECT_EQ(RecordingHandler::reports()[0].status, KRO_STATUS_BACKTRACE);
    EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_NO_MEMORY);
    EXPECT_EQ(dst.at(0, 0), 0);
}
