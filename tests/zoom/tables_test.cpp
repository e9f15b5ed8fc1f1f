// Offset and weight tables: positions accumulated from the start by the step, the chosen
// indexes and weights, and the edge rules that keep every read inside the image.
#include <gtest/gtest.h>

#include <vector>

#include "zoom/plan/tables.h"

namespace {

struct Table {
    std::vector<int32_t> offsets;
    std::vector<float> weights;
};

// axis: start, step, count, last, origin, size, scale
Table nearest(const ZoomAxis& axis) {
    Table t{std::vector<int32_t>(axis.count), {}};
    kroZoomNearestTable(axis, t.offsets.data());
    return t;
}
Table linear(const ZoomAxis& axis) {
    Table t{std::vector<int32_t>(axis.count), std::vector<float>(axis.count)};
    kroZoomLinearTable(axis, t.offsets.data(), t.weights.data());
    return t;
}
Table cubic(const ZoomAxis& axis) {
    Table t{std::vector<int32_t>(axis.count), std::vector<float>(axis.count)};
    kroZoomCubicTable(axis, t.offsets.data(), t.weights.data());
    return t;
}

TEST(ZoomTables, NearestTakesTheRoundedPosition) {
    // Three columns by 2/1: step 0.4, positions 0.5, 0.9, 1.3, 1.7, 2.1, 2.5.
    EXPECT_EQ(nearest({0.0, 0.4, 6, 2, 0, 3, 1}).offsets, (std::vector<int32_t>{0, 0, 1, 1, 2, 2}));
    // Two by 2/1: step 1/3, positions 0.5, 0.83, 1.17, 1.5; offsets scaled by the pixel step.
    EXPECT_EQ(nearest({0.0, 1.0 / 3.0, 4, 1, 0, 2, 3}).offsets, (std::vector<int32_t>{0, 0, 3, 3}));
    // A step of 0 repeats the one source column.
    EXPECT_EQ(nearest({0.0, 0.0, 3, 0, 0, 1, 1}).offsets, (std::vector<int32_t>{0, 0, 0}));
}

TEST(ZoomTables, NearestStaysWithinTheLastReadableColumn) {
    // Width 12, ROI from column 10 and 12 wide, 4/1: the step comes from the unclipped 12
    // columns (11/47) while only columns 10 and 11 are readable; column 7 lands on 2.138.
    const Table t = nearest({0.0, 11.0 / 47.0, 8, 1, 10, 12, 1});
    EXPECT_EQ(t.offsets, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, 1}));
}

TEST(ZoomTables, LinearWeightsAndTheLastColumn) {
    // Two columns by 2/1: step 1/3; the last position falls on the last column, which is read
    // from the column before with weight 1.
    const Table t = linear({0.0, 1.0 / 3.0, 4, 1, 0, 2, 1});
    EXPECT_EQ(t.offsets, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(t.weights, (std::vector<float>{0.0f, static_cast<float>(1.0 / 3.0),
                                             static_cast<float>(2.0 / 3.0), 1.0f}));
    // Offsets are index times the scale (the row step here).
    const Table rows = linear({0.0, 0.75, 5, 3, 0, 4, 16});
    EXPECT_EQ(rows.offsets, (std::vector<int32_t>{0, 0, 16, 32, 32}));
    EXPECT_EQ(rows.weights, (std::vector<float>{0.0f, 0.75f, 0.5f, 0.25f, 1.0f}));
}

TEST(ZoomTables, LinearWithOneReadableColumn) {
    // A source mask one column wide lowers the last readable column to 0. At the image's first
    // column there is no column before it: the column and the next are read with weight 0.
    const Table first = linear({0.0, 0.5, 3, 0, 0, 8, 1});
    EXPECT_EQ(first.offsets, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(first.weights, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // Further in, the column before exists and carries the rule as usual.
    const Table inner = linear({0.0, 0.5, 2, 0, 3, 8, 1});
    EXPECT_EQ(inner.offsets, (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(inner.weights, (std::vector<float>{1.0f, 1.0f}));
}

TEST(ZoomTables, CubicKeepsFourSamplesInsideTheImage) {
    // Region at x0 = 0 of an 8 wide image, step 0.5 up to the last column.
    const Table t = cubic({0.0, 0.5, 15, 7, 0, 8, 1});
    EXPECT_EQ(t.offsets, (std::vector<int32_t>{1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 5}));
    EXPECT_EQ(t.weights, (std::vector<float>{-1.0f, -0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f,
                                             0.0f, 0.5f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f}));
    // The rule looks at the image, not the region: a region starting at column 3 of the same
    // image moves nothing until the image's last but one column (absolute 6).
    const Table inner = cubic({0.0, 1.0, 5, 4, 3, 8, 2});
    EXPECT_EQ(inner.offsets, (std::vector<int32_t>{0, 2, 4, 4, 4}));
    EXPECT_EQ(inner.weights, (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f, 2.0f}));
}

}  // namespace
