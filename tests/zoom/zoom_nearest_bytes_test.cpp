// The byte-block nearest rows against the plain nearest kernels: enlargements by whole and
// fractional ratios (the driver's steps, which drift from the exact ratio, and exact ones),
// phases, region offsets, widths around the block length, one-channel pixel rows and planes,
// on every path. The block plan itself is checked against the column table it comes from.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kro.h"
#include "zoom/kernels/kernels.h"
#include "zoom/kernels/simd.h"
#include "support/simd_levels.h"
#include "zoom/plan/tables.h"

namespace {

struct Ratio {
    int32_t dst, src;
};

// The column table of a region of `regionW` source columns starting at x0 of an image
// `srcW` wide, enlarged to `outW` columns with the driver's step, or with the exact inverse
// ratio when `exact`, from `start`.
std::vector<int32_t> nearestColumns(int32_t srcW, int32_t x0, int32_t outW, Ratio r,
                                    bool exact, double start) {
    const int32_t regionW = srcW - x0;
    const double step = exact ? static_cast<double>(r.src) / r.dst
                        : outW > 1 ? static_cast<double>(regionW - 1) / (outW - 1)
                                   : 0.0;
    std::vector<int32_t> cols(outW);
    const ZoomAxis axis{start, step, outW, regionW - 1, x0, srcW, 1};
    kroZoomNearestTable(axis, cols.data());
    return cols;
}

// A random enlargement of one row: a ratio of `ratios`, a region of a source up to `maxW`
// wide, an output width near the ratio's, a phase, the driver's or the exact step.
struct RandomRow {
    Ratio r;
    int32_t srcW, srcH, x0, outW, outH;
    double start;
    std::vector<int32_t> cols;

    template <size_t N>
    RandomRow(std::mt19937& rng, const Ratio (&ratios)[N], int32_t maxW, int32_t maxH) {
        r = ratios[rng() % N];
        srcW = 2 + static_cast<int32_t>(rng() % maxW);
        srcH = 1 + static_cast<int32_t>(rng() % maxH);
        x0 = static_cast<int32_t>(rng() % srcW);
        outW = std::max<int32_t>(1, (srcW - x0) * r.dst / r.src - static_cast<int32_t>(rng() % 3));
        outH = 1 + static_cast<int32_t>(rng() % 8);
        start = rng() % 2 ? 0.0 : std::uniform_real_distribution<double>(0.0, 0.6)(rng);
        cols = nearestColumns(srcW, x0, outW, r, rng() % 2 == 0, start);
    }
};

// The levels with primitives of their own (a level above the widest table runs that table).
std::vector<SimdLevel> fastPaths() {
    std::vector<SimdLevel> paths;
    for (SimdLevel level : kroTestLevels())
        if (kroZoomPathLevel(level) == level) paths.push_back(level);
    return paths;
}

TEST(ZoomFastPathBytes, BlocksCopyExactlyTheColumnsTheTableNames) {
    std::mt19937 rng(7310);
    const Ratio ratios[] = {{2, 1}, {3, 1}, {7, 3}, {3, 2}, {4, 1}, {5, 4}, {16, 1}, {9, 8}};
    int32_t blocks = 0, pairBlocks = 0;
    for (int32_t iteration = 0; iteration < 400; ++iteration) {
        const RandomRow row(rng, ratios, 120, 1);
        const std::vector<int32_t>& cols = row.cols;
        const int32_t outW = row.outW;
        ZoomBytePlan plan;
        if (!kroZoomBytePlan(cols.data(), outW, &plan)) continue;
        const int32_t low = *std::min_element(cols.begin(), cols.end());
        const int32_t high = *std::max_element(cols.begin(), cols.end());
        int32_t previousEnd = 0;
        for (int32_t b = 0; b < plan.count; ++b) {
            const ZoomByteBlock& k = plan.blocks[b];
            ASSERT_GE(k.column, previousEnd);
            ASSERT_LE(k.column + 16, outW);
            ASSERT_GE(k.base, low);
            ASSERT_LE(k.base + 15, high);
            bool pairs = true;
            for (int32_t q = 0; q < 16; ++q) {
                ASSERT_EQ(k.base + k.control[q], cols[k.column + q]);
                if (cols[k.column + q] != cols[k.column] + q / 2) pairs = false;
            }
            EXPECT_EQ(k.pairs != 0, pairs);
            previousEnd = k.column + 16;
            ++blocks;
            pairBlocks += k.pairs;
        }
    }
    // The enlargements above are what the blocks are for: many must be found, pairs among them.
    EXPECT_GT(blocks, 1000);
    EXPECT_GT(pairBlocks, 100);
}

TEST(ZoomFastPathBytes, TheDriversDoublingIsPairsAcrossTheRow) {
    // 960 columns to 1920 with the driver's step 959/1919: every block but the last holds eight
    // source bytes twice (the drift of the step stays below half a column), the last reaches
    // back from the row's end.
    const std::vector<int32_t> cols = nearestColumns(960, 0, 1920, {2, 1}, false, 0.0);
    ZoomBytePlan plan;
    ASSERT_TRUE(kroZoomBytePlan(cols.data(), 1920, &plan));
    ASSERT_EQ(plan.count, 120);
    for (int32_t b = 0; b + 1 < plan.count; ++b) {
        EXPECT_EQ(plan.blocks[b].column, 16 * b);
        EXPECT_EQ(plan.blocks[b].base, 8 * b);
        EXPECT_EQ(plan.blocks[b].pairs, 1) << b;
    }
    EXPECT_EQ(plan.blocks[119].base, 944);
    EXPECT_EQ(plan.blocks[119].control[0], 8);
    EXPECT_EQ(plan.blocks[119].pairs, 1);
}

TEST(ZoomFastPathBytes, RandomEnlargementsMatchThePlainKernels) {
    const std::vector<SimdLevel> paths = fastPaths();
    std::mt19937 rng(9127);
    const Ratio ratios[] = {{2, 1}, {3, 1}, {7, 3}, {3, 2}, {4, 1}, {5, 4}, {16, 1}, {1, 2}};
    for (int32_t iteration = 0; iteration < 600; ++iteration) {
        const RandomRow g(rng, ratios, 150, 6);
        const bool plane = rng() % 2;
        const int32_t planes = plane ? 1 + static_cast<int32_t>(rng() % 3) : 1;
        const int32_t srcW = g.srcW, srcH = g.srcH, x0 = g.x0, outW = g.outW, outH = g.outH;
        std::vector<int32_t> cols = g.cols;
        std::vector<int32_t> rows(outH);
        for (int32_t i = 0; i < outH; ++i)
            rows[i] = static_cast<int32_t>(rng() % srcH);  // any row, repeats included

        // Source and destination exactly as large as the call reaches, so the sanitizer build
        // sees a read or write past it.
        const int32_t srcStep = srcW + static_cast<int32_t>(rng() % 3);
        const int32_t srcPlaneStep = srcStep * srcH;
        std::vector<uint8_t> source(static_cast<size_t>(srcPlaneStep) * planes);
        for (uint8_t& v : source) v = static_cast<uint8_t>(rng());
        for (int32_t& row : rows) row *= srcStep;
        const int32_t dstStep = outW + static_cast<int32_t>(rng() % 3);
        const int32_t dstPlaneStep = dstStep * outH;
        std::vector<uint8_t> expected(static_cast<size_t>(dstPlaneStep) * planes);
        for (uint8_t& v : expected) v = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> initial = expected;

        ZoomCall call{};
        call.src = source.data() + x0;
        call.dstStep = dstStep;
        call.width = outW;
        call.height = outH;
        call.channels = planes;
        call.srcChannels = call.dstChannels = 1;
        call.srcPlaneStep = srcPlaneStep;
        call.dstPlaneStep = dstPlaneStep;
        call.rowOffsets = rows.data();
        call.colOffsets = cols.data();
        const int32_t order = plane ? KRO_DATA_ORDER_PLANE : KRO_DATA_ORDER_PIXEL;
        call.dst = expected.data();
        kroZoomPlainKernelFor(KRO_INTER_NN, KRO_DEPTH_8U, order)(call);
        for (SimdLevel path : paths) {
            std::vector<uint8_t> out = initial;
            call.dst = out.data();
            kroZoomKernelFor(KRO_INTER_NN, KRO_DEPTH_8U, order, path)(call);
            ASSERT_EQ(out, expected) << kroSimdName(path) << " ratio " << g.r.dst << "/" << g.r.src
                                     << " src " << srcW << " x0 " << x0 << " out " << outW
                                     << "x" << outH << " planes " << planes << " start "
                                     << g.start;
        }
    }
}

TEST(ZoomFastPathBytes, OneBitDoublingsMatchThePlainKernel) {
    // 1-bit enlargements around two: whole destination bytes of doubled source bits take the
    // nibble copy, at every source and destination bit phase; the others the bit-by-bit one.
    const std::vector<SimdLevel> paths = fastPaths();
    std::mt19937 rng(4411);
    const Ratio ratios[] = {{2, 1}, {2, 1}, {7, 3}, {4, 1}};
    int32_t doubledBytes = 0;
    for (int32_t iteration = 0; iteration < 500; ++iteration) {
        const RandomRow g(rng, ratios, 100, 5);
        const int32_t srcW = g.srcW, srcH = g.srcH, x0 = g.x0, outW = g.outW, outH = g.outH;
        const int32_t dstBit = static_cast<int32_t>(rng() % 17);
        const std::vector<int32_t>& cols = g.cols;
        // Whole destination bytes whose columns read four source bits twice each, counted from
        // the table here.
        for (int32_t b = (dstBit + 7) / 8; 8 * b + 8 <= dstBit + outW; ++b) {
            const int32_t j = 8 * b - dstBit;
            bool pairs = true;
            for (int32_t q = 1; q < 8; ++q) pairs = pairs && cols[j + q] == cols[j] + q / 2;
            doubledBytes += pairs;
        }
        std::vector<int32_t> rows(outH);
        const int32_t srcStep = (srcW + 7) / 8 + static_cast<int32_t>(rng() % 2);
        for (int32_t i = 0; i < outH; ++i)
            rows[i] = static_cast<int32_t>(rng() % srcH) * srcStep;
        std::vector<uint8_t> source(static_cast<size_t>(srcStep) * srcH);
        for (uint8_t& v : source) v = static_cast<uint8_t>(rng());
        const int32_t dstStep = (dstBit + outW + 7) / 8 + static_cast<int32_t>(rng() % 2);
        std::vector<uint8_t> expected(static_cast<size_t>(dstStep) * outH);
        for (uint8_t& v : expected) v = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> initial = expected;

        auto run = [&](ZoomKernelRun kernel, std::vector<uint8_t>* dst) {
            std::vector<int32_t> columns = cols;  // the kernels change their table in place
            ZoomCall call{};
            call.src = source.data();
            call.dst = dst->data();
            call.dstStep = dstStep;
            call.width = outW;
            call.height = outH;
            call.srcBit = x0;
            call.dstBit = dstBit;
            call.rowOffsets = rows.data();
            call.colOffsets = columns.data();
            kernel(call);
        };
        run(kroZoomPlainKernelFor(KRO_INTER_NN, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL), &expected);
        for (SimdLevel path : paths) {
            std::vector<uint8_t> out = initial;
            run(kroZoomKernelFor(KRO_INTER_NN, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, path), &out);
            ASSERT_EQ(out, expected) << kroSimdName(path) << " ratio " << g.r.dst << "/" << g.r.src
                                     << " src " << srcW << " x0 " << x0 << " out " << outW
                                     << "x" << outH << " dst bit " << dstBit << " start "
                                     << g.start;
        }
    }
    EXPECT_GT(doubledBytes, 500);
}

}  // namespace
