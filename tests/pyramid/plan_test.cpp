// The pyramid planner: level sizes and factors worked by hand, the source rectangle of a tile
// against the window companion on real images, and the plan checks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/recording.h"
#include "zoom/test_image.h"

namespace {

// Compares what kroPyramidLevelSize, kroPyramidFactor and kroPyramidTileSource return with values
// found another way. Sizes and factors are set against numbers worked by hand, through helpers
// that walk a plan from level 0, the base, to level count. Tile rectangles are set against
// kroDecimateWindowSource on images of the same level sizes, over random plans from a fixed seed.
// Broken plans and arguments must make the call return 0 and leave the expected status and context
// in a RecordingHandler.
struct Size {
    int32_t width, height;
};

// Returns count + 1 sizes, since level 0 is the base. The check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::vector<Size> sizes(const KroPyramidPlan& plan) {
    std::vector<Size> out;
    for (int32_t k = 0; k <= plan.count; ++k) {
        Size s{-1, -1};
        EXPECT_EQ(kroPyramidLevelSize(&plan, k, &s.width, &s.height), 1);
        out.push_back(s);
    }
    return out;
}

// The list in want starts with the base, so three levels need four entries. The ASSERT keeps
// got[k] in range and leaves only this helper, not the calling test.
void expectSizes(const KroPyramidPlan& plan, const std::vector<Size>& want) {
    const std::vector<Size> got = sizes(plan);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].width, want[k].width) << "level " << k;
        EXPECT_EQ(got[k].height, want[k].height) << "level " << k;
    }
}

// Compares the four terms one by one and not as quotients, so 2/6 does not pass for 1/3.
void expectFactor(const KroPyramidPlan& plan, int32_t level, KroRatio want) {
    KroRatio f{0, 0, 0, 0};
    ASSERT_EQ(kroPyramidFactor(&plan, level, &f), 1);
    EXPECT_EQ(f.xDst, want.xDst);
    EXPECT_EQ(f.xSrc, want.xSrc);
    EXPECT_EQ(f.yDst, want.yDst);
    EXPECT_EQ(f.ySrc, want.ySrc);
}

TEST(PyramidPlan, LevelSizesAndFactorsWorkedByHand) {
    // Halving 1000 x 750: 500 x 375, 250 x 187 (375 / 2 rounded down), 125 x 93.
    const KroRatio half[] = {{1, 2, 1, 2}, {1, 2, 1, 2}, {1, 2, 1, 2}};
    KroPyramidPlan plan{1000, 750, KRO_DEPTH_8U, KRO_INTER_SUPER, KRO_PYRAMID_FROM_ABOVE, 3, half};
    expectSizes(plan, {{1000, 750}, {500, 375}, {250, 187}, {125, 93}});
    // From the base, halving thrice is 1/8: 125 x 93 as well (750 / 8 = 93.75).
    plan.source = KRO_PYRAMID_FROM_BASE;
    expectSizes(plan, {{1000, 750}, {500, 375}, {250, 187}, {125, 93}});
    expectFactor(plan, 3, {1, 8, 1, 8});

    // Where the two ways part: 7 x 10 by 2/3 twice is 4 x 6 then 2 x 4 from the level above
    // (8/3, 12/3), but 3 x 4 from the base by 4/9 (28/9, 40/9).
    const KroRatio twoThirds[] = {{2, 3, 2, 3}, {2, 3, 2, 3}};
    KroPyramidPlan thirds{7, 10, KRO_DEPTH_16U, KRO_INTER_LINEAR, KRO_PYRAMID_FROM_ABOVE, 2,
                          twoThirds};
    expectSizes(thirds, {{7, 10}, {4, 6}, {2, 4}});
    // From the level above, the factor is the level's own step, not its product with the step
    // before.
    expectFactor(thirds, 2, {2, 3, 2, 3});
    thirds.source = KRO_PYRAMID_FROM_BASE;
    expectSizes(thirds, {{7, 10}, {4, 6}, {3, 4}});
    expectFactor(thirds, 2, {4, 9, 4, 9});

    // Products in lowest terms, per axis: x 1/2 * 2/3 = 2/6 = 1/3, y 3/4 * 2/3 = 6/12 = 1/2.
    const KroRatio mixed[] = {{1, 2, 3, 4}, {2, 3, 2, 3}};
    const KroPyramidPlan lowest{90, 80, KRO_DEPTH_32F, KRO_INTER_CUBIC, KRO_PYRAMID_FROM_BASE, 2,
                                mixed};
    expectFactor(lowest, 2, {1, 3, 1, 2});
    expectSizes(lowest, {{90, 80}, {45, 60}, {30, 40}});
}

TEST(PyramidPlan, TileSourceIsTheWindowCompanionOnTheRealImages) {
    // The planner works on stand-ins of depth alone; the companion on full images of any format
    // with the same sizes gives the same rectangle, and it holds the tile's own footprint.
    std::mt19937 rng(31);
    const int32_t depths[] = {KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F};
    for (int32_t round = 0; round < 64; ++round) {
        // The depth changes every round and the method every four, so 16 rounds meet each pair
        // once. The parity of round also picks the source below: 1U and 16U plans go from the
        // level above, 8U and 32F plans from the base.
        const int32_t depth = depths[round % 4];
        const int32_t method = (round / 4) % 4;
        const KroRatio f[] = {{1, 2, 1, 2},
                              {1 + static_cast<int32_t>(rng() % 3), 0, 1 + static_cast<int32_t>(rng() % 3), 0}};
        KroRatio factors[2] = {f[0], f[1]};
        // Adding 0 to 6 keeps xDst <= xSrc, which the planner demands, and makes 1/7 the strongest
        // step.
        factors[1].xSrc = factors[1].xDst + static_cast<int32_t>(rng() % 7);
        factors[1].ySrc = factors[1].yDst + static_cast<int32_t>(rng() % 7);
        // Sides run from 16 to 315. The lower end keeps both levels at one pixel or more: 16 / 2 =
        // 8, then 8 / 7 = 1, or 16 / 14 = 1 from the base.
        const int32_t width = 16 + static_cast<int32_t>(rng() % 300);
        const int32_t height = 16 + static_cast<int32_t>(rng() % 300);
        const KroPyramidPlan plan{width, height, depth, method,
                                  round % 2 ? KRO_PYRAMID_FROM_BASE : KRO_PYRAMID_FROM_ABOVE, 2,
                                  factors};
        for (int32_t level = 1; level <= 2; ++level) {
            int32_t w, h, sw, sh;
            ASSERT_EQ(kroPyramidLevelSize(&plan, level, &w, &h), 1);
            const int32_t from = plan.source == KRO_PYRAMID_FROM_BASE ? 0 : level - 1;
            ASSERT_EQ(kroPyramidLevelSize(&plan, from, &sw, &sh), 1);
            KroRatio g;
            ASSERT_EQ(kroPyramidFactor(&plan, level, &g), 1);
            const int32_t channels = depth == KRO_DEPTH_1U ? 1 : 3;
            TestImage src(channels, 0, depth, KRO_DATA_ORDER_PIXEL, sw, sh);
            TestImage dst(channels, 0, depth, KRO_DATA_ORDER_PIXEL, w, h);
            const int32_t tx = static_cast<int32_t>(rng() % w), ty = static_cast<int32_t>(rng() % h);
            // The extents are drawn from what the corner leaves, so the tile is never empty and
            // ends within the level: with w = 50 and tx = 47 the width is 1 to 3.
            const KroRect tile{tx, ty, 1 + static_cast<int32_t>(rng() % (w - tx)),
                               1 + static_cast<int32_t>(rng() % (h - ty))};
            KroRect planned{}, direct{};
            ASSERT_EQ(kroPyramidTileSource(&plan, level, &tile, &planned), 1);
            // KroWindow takes the far corner, x + width and y + height, where KroRect takes
            // extents.
            const KroWindow window{tile.x, tile.y, tile.x + tile.width, tile.y + tile.height,
                                   nullptr, nullptr};
            ASSERT_EQ(kroDecimateWindowSource(src.get(), dst.get(), g.xDst, g.xSrc, g.yDst, g.ySrc,
                                              method, &window, &direct),
                      1);
            EXPECT_EQ(planned.x, direct.x);
            EXPECT_EQ(planned.y, direct.y);
            EXPECT_EQ(planned.width, direct.width);
            EXPECT_EQ(planned.height, direct.height);
            // The tile's area in the source, tile * src / dst, lies inside the rectangle, and the
            // rectangle inside the source level.
            const int64_t ax0 = static_cast<int64_t>(tile.x) * g.xSrc / g.xDst;
            const int64_t ay0 = static_cast<int64_t>(tile.y) * g.ySrc / g.yDst;
            // The end is rounded down, so a source pixel only partly covered at the far edge is
            // not demanded. For x 3, width 2 and factor 2/3 the start is 9 / 2 = 4 and the end 15
            // / 2 = 7.
            const int64_t ax1 = std::min<int64_t>(sw, (static_cast<int64_t>(tile.x) + tile.width) * g.xSrc / g.xDst);
            const int64_t ay1 = std::min<int64_t>(sh, (static_cast<int64_t>(tile.y) + tile.height) * g.ySrc / g.yDst);
            // These bounds are one-sided because an interpolation may need pixels around the
            // footprint.
            EXPECT_LE(planned.x, ax0);
            EXPECT_LE(planned.y, ay0);
            EXPECT_GE(planned.x + planned.width, ax1);
            EXPECT_GE(planned.y + planned.height, ay1);
            EXPECT_GE(planned.x, 0);
            EXPECT_GE(planned.y, 0);
            EXPECT_LE(planned.x + planned.width, sw);
            EXPECT_LE(planned.y + planned.height, sh);
            // 1-bit sources are read in whole rows: from the first column on, up to the
            // footprint of the level's last column.
            if (depth == KRO_DEPTH_1U) {
                EXPECT_EQ(planned.x, 0);
                EXPECT_GE(planned.width, std::min<int64_t>(sw, static_cast<int64_t>(w) * g.xSrc / g.xDst));
            }
        }
    }
}

TEST(PyramidPlan, BadPlansAreReported) {
    const KroRatio half[] = {{1, 2, 1, 2}, {1, 2, 1, 2}};
    const KroPyramidPlan good{64, 48, KRO_DEPTH_8U, KRO_INTER_SUPER, KRO_PYRAMID_FROM_ABOVE, 2,
                              half};
    struct Case {
        const char* name;
        KroPyramidPlan plan;
        KroRatio factor;  // put in as the second factor when xDst is not 0
        int32_t status;
        const char* context;
    };
    // Each assignment to p starts again from good, so a row has one thing wrong and one context to
    // expect. add takes the plan by value, so later changes to p do not reach stored rows.
    KroPyramidPlan p = good;
    std::vector<Case> cases;
    auto add = [&](const char* name, KroPyramidPlan plan, KroRatio f, int32_t status,
                   const char* context) { cases.push_back({name, plan, f, status, context}); };
    p = good, p.width = 0;
    add("no width", p, {}, KRO_STATUS_BAD_IMAGE_SIZE, "plan->width < 1 || plan->height < 1");
    p = good, p.depth = KRO_DEPTH_16S;
    add("signed depth", p, {}, KRO_STATUS_BAD_DEPTH, "depth != 1U, 8U, 16U or 32F");
    p = good, p.interpolate = 5;  // past KRO_INTER_LANCZOS
    add("method", p, {}, KRO_STATUS_BAD_ARG,
        "interpolate != KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC or KRO_INTER_SUPER");
    p = good, p.source = 2;
    add("source", p, {}, KRO_STATUS_BAD_ARG,
        "source != KRO_PYRAMID_FROM_ABOVE or KRO_PYRAMID_FROM_BASE");
    p = good, p.count = 0;
    add("no level", p, {}, KRO_STATUS_BAD_ARG, "count < 1 || count > KRO_PYRAMID_MAX_LEVELS");
    // The loop below supplies two factors only, so the count has to be refused before the planner
    // reads further into the array.
    p = good, p.count = KRO_PYRAMID_MAX_LEVELS + 1;
    add("too many levels", p, {}, KRO_STATUS_BAD_ARG,
        "count < 1 || count > KRO_PYRAMID_MAX_LEVELS");
    p = good, p.factors = nullptr;
    add("no factors", p, {}, KRO_STATUS_NULL_POINTER, "factors == NULL");
    add("enlarging", good, {3, 2, 1, 2}, KRO_STATUS_BAD_ARG, "xDst > xSrc");
    add("enlarging down", good, {1, 2, 3, 2}, KRO_STATUS_BAD_ARG, "yDst > ySrc");
    add("zero source", good, {1, 2, 1, 0}, KRO_STATUS_BAD_ARG, "ySrc <= 0");
    add("zero destination", good, {0, 2, 1, 2}, KRO_STATUS_BAD_ARG, "xDst <= 0");
    // 48 / 2 = 24, then 24 / 25 = 0 rows.
    add("level under a pixel", good, {1, 2, 1, 25}, KRO_STATUS_BAD_IMAGE_SIZE,
        "a level is smaller than one pixel");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KroRatio factors[2] = {half[0], half[1]};
        KroPyramidPlan plan = c.plan;
        // Looks at all four terms, because the "zero destination" row has xDst 0 and must still
        // replace the factor. A row with {} keeps the halving.
        if (c.factor.xDst || c.factor.xSrc || c.factor.yDst || c.factor.ySrc) factors[1] = c.factor;
        // The null of the "no factors" row has to survive; the other rows get the local copy.
        if (plan.factors) plan.factors = factors;
        RecordingHandler handler;
        // -7 is no possible size, so finding it afterwards shows that the refused call left the
        // width alone.
        int32_t w = -7, h = -7;
        // Level 1 is asked for although the factor rows break only level 2: the planner must check
        // the whole plan, not just the part up to the level.
        EXPECT_EQ(kroPyramidLevelSize(&plan, 1, &w, &h), 0);
        EXPECT_EQ(w, -7);
        ASSERT_EQ(RecordingHandler::reports().size(), 1u);
        EXPECT_EQ(RecordingHandler::firstStatus(), c.status);
        EXPECT_EQ(RecordingHandler::firstContext(), c.context);
        EXPECT_EQ(RecordingHandler::reports()[0].func, "kroPyramidLevelSize");
        EXPECT_EQ(RecordingHandler::reports()[0].file, "kropyram");
    }

    // From the base, twelve levels of 1/7 from the largest size: 7^11 still fits 31 bits (and
    // leaves a pixel), 7^12 does not.
    std::vector<KroRatio> sevenths(12, KroRatio{1, 7, 1, 7});
    const KroPyramidPlan deep{INT32_MAX, INT32_MAX, KRO_DEPTH_8U, KRO_INTER_NN,
                              KRO_PYRAMID_FROM_BASE, 12, sevenths.data()};
    {
        RecordingHandler handler;
        int32_t w, h;
        // Even level 0, whose size needs no factor, is refused when a deeper level's product is
        // too large.
        EXPECT_EQ(kroPyramidLevelSize(&deep, 0, &w, &h), 0);
        EXPECT_EQ(RecordingHandler::firstStatus(), KRO_STATUS_BAD_ARG);
        EXPECT_EQ(RecordingHandler::firstContext(), "combined factor passes 2^31 - 1");
        KroPyramidPlan eleven = deep;
        eleven.count = 11;
        RecordingHandler::reports().clear();
        EXPECT_EQ(kroPyramidLevelSize(&eleven, 11, &w, &h), 1);
        EXPECT_EQ(w, 1);  // 2147483647 / 1977326743
    }

    // Level indexes and outputs.
    {
        RecordingHandler handler;
        int32_t w, h;
        KroRatio f;
        KroRect source;
        // Level 1 of good is 32 x 24. The outside tile starts within it at 30 but ends at 34, past
        // the last column.
        const KroRect inside{0, 0, 4, 4}, outside{30, 0, 4, 4};
        EXPECT_EQ(kroPyramidLevelSize(&good, 3, &w, &h), 0);
        EXPECT_EQ(kroPyramidLevelSize(&good, -1, &w, &h), 0);
        // Level 0 has a size but no factor, so here the lowest level is 1 and the context differs.
        EXPECT_EQ(kroPyramidFactor(&good, 0, &f), 0);
        EXPECT_EQ(kroPyramidLevelSize(&good, 1, nullptr, &h), 0);
        EXPECT_EQ(kroPyramidTileSource(&good, 1, &outside, &source), 0);
        EXPECT_EQ(kroPyramidTileSource(&good, 1, &inside, nullptr), 0);
        EXPECT_EQ(kroPyramidLevelSize(nullptr, 0, &w, &h), 0);
        // One context for each call above, in the same order; a call added or moved there changes
        // this list.
        const std::vector<std::string> contexts{
            "level < 0 || level > count", "level < 0 || level > count",
            "level < 1 || level > count", "width == NULL || height == NULL",
            "tile outside the level", "tile == NULL || source == NULL", "plan == NULL"};
        ASSERT_EQ(RecordingHandler::reports().size(), contexts.size());
        for (size_t i = 0; i < contexts.size(); ++i)
            EXPECT_EQ(RecordingHandler::reports()[i].context, contexts[i]);
    }
}

}  // namespace
