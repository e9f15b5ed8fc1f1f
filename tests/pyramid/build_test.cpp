// kroPyramidBuild: every level holds the bytes of the plain kroDecimate call that defines it,
// at random sizes, factors, methods, depths, orders, masks, tilings and thread counts; a tiled
// base is read once and each tile of a tiled level written once; each level holds about one
// tile row; failures are reported and stop the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>

#include "pyramid/pyramid.h"
#include "pyramid/pyramid_images.h"
#include "support/recording.h"

namespace {

struct Depth {
    const char* name;
    int32_t depth;
};

class PyramidBuild : public ::testing::TestWithParam<Depth> {};

// Each tile obtained for `mode` exactly once and given back before the next is obtained,
// and every tile of the grid obtained.
void expectEachTileOnce(const TiledImage& image, int32_t mode, const std::string& what) {
    std::map<std::pair<int32_t, int32_t>, int> seen;
    const std::vector<TileCall>& calls = image.calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        const TileCall& c = calls[i];
        EXPECT_EQ(c.mode, i % 2 ? KRO_TILE_RELEASE : mode) << what << " call " << i;
        if (i % 2) {
            EXPECT_TRUE(c.column == calls[i - 1].column && c.row == calls[i - 1].row) << what;
        }
        if (c.mode == mode) ++seen[{c.column, c.row}];
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(image.tileColumns() * image.tileRows())) << what;
    for (const auto& s : seen) EXPECT_EQ(s.second, 1) << what << " tile " << s.first.first << ", " << s.first.second;
    EXPECT_EQ(image.protocolProblems(), "") << what;
}

TEST_P(PyramidBuild, EveryLevelIsThePlainDecimation) {
    const int32_t depth = GetParam().depth;
    std::mt19937 rng(4242u + static_cast<uint32_t>(depth));
    const int32_t threadChoices[] = {1, 2, 5};
    for (int32_t round = 0; round < 48; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int32_t channels = depth == KRO_DEPTH_1U ? 1 : 1 + static_cast<int32_t>(rng() % 4);
        const int32_t order = depth != KRO_DEPTH_1U && rng() % 3 == 0 ? KRO_DATA_ORDER_PLANE
                                                                      : KRO_DATA_ORDER_PIXEL;
        const int32_t width = 1 + static_cast<int32_t>(rng() % 260);
        const int32_t height = 1 + static_cast<int32_t>(rng() % 260);
        KroPyramidPlan plan{width, height, depth, static_cast<int32_t>(round % 4),
                            rng() % 3 == 0 ? KRO_PYRAMID_FROM_BASE : KRO_PYRAMID_FROM_ABOVE, 0,
                            nullptr};
        // Factors p/q with q up to 4p, as many levels (up to 4) as keep a pixel.
        std::vector<KroRatio> factors;
        int64_t w = width, h = height, px = 1, qx = 1, py = 1, qy = 1;
        while (factors.size() < 4) {
            KroRatio f;
            f.xDst = 1 + static_cast<int32_t>(rng() % 3);
            f.xSrc = f.xDst + static_cast<int32_t>(rng() % (3 * f.xDst + 1));
            f.yDst = rng() % 2 ? f.xDst : 1 + static_cast<int32_t>(rng() % 3);
            f.ySrc = rng() % 2 && f.yDst == f.xDst ? f.xSrc
                                                   : f.yDst + static_cast<int32_t>(rng() % (3 * f.yDst + 1));
            int64_t nw, nh;
            if (plan.source == KRO_PYRAMID_FROM_BASE) {
                nw = width * px * f.xDst / (qx * f.xSrc);
                nh = height * py * f.yDst / (qy * f.ySrc);
            } else {
                nw = w * f.xDst / f.xSrc;
                nh = h * f.yDst / f.ySrc;
            }
            if (nw < 1 || nh < 1) break;
            factors.push_back(f);
            w = nw, h = nh, px *= f.xDst, qx *= f.xSrc, py *= f.yDst, qy *= f.ySrc;
        }
        if (factors.empty()) continue;
        plan.count = static_cast<int32_t>(factors.size());
        plan.factors = factors.data();

        const bool tiledBase = rng() % 2 == 0;
        PyramidImage base(channels, depth, order, width, height, tiledBase,
                          8 * (1 + static_cast<int32_t>(rng() % 6)),
                          8 * (1 + static_cast<int32_t>(rng() % 6)));
        fillPyramidPixels(*base.image, rng);
        // A mask on the base, which decimation leaves aside: the levels are the same bytes as
        // the plain calls on the masked base.
        std::unique_ptr<TiledImage> mask;
        if (rng() % 4 == 0) {
            mask.reset(new TiledImage(1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, KRO_ALIGN_4BYTES,
                                      width, height, 8, 8));
            fillPyramidPixels(*mask, rng);
            base.image->tiled()->maskRoi = base.image->plain()->maskRoi = mask->plain();
        }
        const auto expected = expectedLevels(plan, *base.image);

        std::vector<std::unique_ptr<PyramidImage>> levels;
        std::vector<ImageHeader*> headers;
        for (int32_t k = 1; k <= plan.count; ++k) {
            int32_t lw = 0, lh = 0;
            ASSERT_EQ(kroPyramidLevelSize(&plan, k, &lw, &lh), 1);
            const ImageHeader* e = expected[static_cast<size_t>(k) - 1]->plain();
            ASSERT_EQ(lw, e->width);
            ASSERT_EQ(lh, e->height);
            levels.emplace_back(new PyramidImage(channels, depth, order, lw, lh, rng() % 2 == 0,
                                                 8 * (1 + static_cast<int32_t>(rng() % 4)),
                                                 8 * (1 + static_cast<int32_t>(rng() % 4))));
            headers.push_back(levels.back()->header());
        }
        const int32_t threads = threadChoices[rng() % 3];
        kroSetNumThreads(threads);
        {
            RecordingHandler handler;
            kroPyramidBuild(&plan, base.header(), headers.data());
            EXPECT_EQ(RecordingHandler::firstStatus(), 0) << RecordingHandler::firstContext();
        }
        kroSetNumThreads(1);
        const std::string call = "size " + std::to_string(width) + "x" + std::to_string(height) +
                                 " method " + std::to_string(plan.interpolate) + " source " +
                                 std::to_string(plan.source) + " threads " +
                                 std::to_string(threads);
        for (int32_t k = 1; k <= plan.count; ++k) {
            PyramidImage& got = *levels[static_cast<size_t>(k) - 1];
            EXPECT_TRUE(got.bytes() == std::vector<unsigned char>(
                                           expected[static_cast<size_t>(k) - 1]->pixels(),
                                           expected[static_cast<size_t>(k) - 1]->pixels() +
                                               expected[static_cast<size_t>(k) - 1]->bytes()))
                << call << ": level " << k;
            if (got.tiled) expectEachTileOnce(*got.image, KRO_TILE_WRITE, call + ": level written");
        }
        if (tiledBase) expectEachTileOnce(*base.image, KRO_TILE_READ, call + ": base read");
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PyramidBuild,
                         ::testing::Values(Depth{"1u", KRO_DEPTH_1U}, Depth{"8u", KRO_DEPTH_8U},
                                           Depth{"16u", KRO_DEPTH_16U},
                                           Depth{"32f", KRO_DEPTH_32F}),
                         [](const ::testing::TestParamInfo<Depth>& i) { return i.param.name; });

// The most rows a band of level s may hold: one chunk of its own (the tile row being made or
// coming in) and the source rows of one row of a level made from it, which the rows before it
// may leave held when they had no use for the rows now coming in.
int32_t rowBound(const KroPyramidPlan& plan, int32_t s, int32_t chunk) {
    int32_t reach = 0;
    for (int32_t k = 1; k <= plan.count; ++k) {
        const int32_t from = plan.source == KRO_PYRAMID_FROM_BASE ? 0 : k - 1;
        if (from != s) continue;
        int32_t w = 0, h = 0;
        kroPyramidLevelSize(&plan, k, &w, &h);
        for (int32_t y = 0; y < h; ++y) {
            const KroRect row{0, y, w, 1};
            KroRect source{};
            EXPECT_EQ(kroPyramidTileSource(&plan, k, &row, &source), 1);
            reach = std::max(reach, source.height);
        }
    }
    return chunk + reach;
}

TEST(PyramidStreaming, EachLevelHoldsAboutOneTileRow) {
    // A tall base in tile rows of 16 and levels in tile rows of 8: every level's band holds its
    // tile row and the few rows the next level's rows read, not the many source rows of a whole
    // tile row of that level (24 rows of level 1 for a tile row of level 2 at 1/3, 120 of the
    // base for one of level 3 made from the base), in both ways of making the levels and with
    // every method.
    const KroRatio factors[] = {{1, 2, 1, 2}, {1, 3, 1, 3}, {2, 5, 2, 5}};
    for (int32_t source : {KRO_PYRAMID_FROM_ABOVE, KRO_PYRAMID_FROM_BASE}) {
        for (int32_t method = 0; method < 4; ++method) {
            SCOPED_TRACE("source " + std::to_string(source) + " method " + std::to_string(method));
            const KroPyramidPlan plan{96, 1200, KRO_DEPTH_8U, method, source, 3, factors};
            std::mt19937 rng(99u + static_cast<uint32_t>(method));
            PyramidImage base(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 96, 1200, true, 32, 16);
            fillPyramidPixels(*base.image, rng);
            std::vector<std::unique_ptr<PyramidImage>> levels;
            std::vector<ImageHeader*> headers;
            for (int32_t k = 1; k <= 3; ++k) {
                int32_t w = 0, h = 0;
                kroPyramidLevelSize(&plan, k, &w, &h);
                levels.emplace_back(new PyramidImage(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, w, h,
                                                     true, 16, 8));
                headers.push_back(levels.back()->header());
            }
            PyramidStats stats;
            RecordingHandler handler;
            kroPyramidRun(&plan, base.header(), headers.data(), &stats);
            ASSERT_EQ(RecordingHandler::firstStatus(), 0) << RecordingHandler::firstContext();
            for (int32_t s = 0; s <= 2; ++s) {
                EXPECT_GT(stats.peakRows[s], 0) << "level " << s;
                EXPECT_LE(stats.peakRows[s], rowBound(plan, s, s == 0 ? 16 : 8)) << "level " << s;
            }
            // The deepest level feeds none: it holds its own tile row only.
            EXPECT_EQ(stats.peakRows[3], 8);
        }
    }
}

TEST(PyramidFailures, ChecksAndTileFaultsAreReportedAndStopTheBuild) {
    const KroRatio half[] = {{1, 2, 1, 2}, {1, 2, 1, 2}};
    const KroPyramidPlan plan{40, 30, KRO_DEPTH_8U, KRO_INTER_SUPER, KRO_PYRAMID_FROM_ABOVE, 2,
                              half};
    std::mt19937 rng(5);
    struct Case {
        const char* name;
        int32_t status;
        const char* context;
    };
    // Each case spoils one thing of a good call.
    const Case cases[] = {
        {"status left negative", KRO_STATUS_BACKTRACE, ""},
        {"no memory for the base's rows", KRO_STATUS_NO_MEMORY,
         "Cannot allocate the rows of a level"},
        {"wrong level size", KRO_STATUS_BAD_IMAGE_SIZE, "image size != planned level size"},
        {"level with an ROI", KRO_STATUS_UNSUPPORTED, "Pyramid of an image with an ROI"},
        {"level of other channels", KRO_STATUS_BAD_CHANNELS,
         "srcImage->nChannels != dstImage->nChannels"},
        {"same level twice", KRO_STATUS_BAD_ARG, "levels[j] == levels[k]"},
        {"depth other than the plan's", KRO_STATUS_BAD_DEPTH, "image->depth != plan->depth"},
        {"level tile not provided", KRO_STATUS_INTERNAL, "level->tileInfo->callBack crash"},
        {"base tile not provided", KRO_STATUS_INTERNAL, "base->tileInfo->callBack crash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        PyramidImage base(3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 40, 30, true, 16, 16);
        fillPyramidPixels(*base.image, rng);
        PyramidImage one(name == "level of other channels" ? 1 : 3, KRO_DEPTH_8U,
                         KRO_DATA_ORDER_PIXEL, name == "wrong level size" ? 21 : 20, 15, false, 8, 8);
        PyramidImage two(3, name == "depth other than the plan's" ? KRO_DEPTH_16U : KRO_DEPTH_8U,
                         KRO_DATA_ORDER_PIXEL, 10, 7, name == "level tile not provided", 8, 8);
        ImageRoi roi{0, 0, 0, 20, 15};
        if (name == "level with an ROI") one.plain()->roi = &roi;
        if (name == "base tile not provided") base.image->failTile(1, 1);
        memset(one.image->pixels(), 0x5A, one.image->bytes());
        const std::vector<unsigned char> before = one.bytes();
        ImageHeader* headers[2] = {one.header(), name == "same level twice" ? one.header() : two.header()};
        if (name == "level tile not provided") two.image->failTile(0, 0);
        RecordingHandler handler;
        // Like the decimation, the build does nothing while an earlier failure is left.
        if (name == "status left negative") kroSetErrStatus(KRO_STATUS_BAD_ARG);
        // The checks allocate one probe row per level; the third allocation is the base's band.
        if (name == "no memory for the base's rows") kroTestFailAllocationAfter(3);
        kroPyramidBuild(&plan, base.header(), headers);
        ASSERT_FALSE(RecordingHandler::reports().empty());
        EXPECT_EQ(RecordingHandler::firstStatus(), c.status);
        EXPECT_EQ(RecordingHandler::firstContext(), c.context);
        EXPECT_LT(kroGetErrStatus(), 0);
        // A failed check leaves every level untouched.
        if (c.status != KRO_STATUS_INTERNAL) {
            EXPECT_TRUE(one.bytes() == before);
        }
        one.plain()->roi = nullptr;
        EXPECT_EQ(base.image->held(), 0u);
        EXPECT_EQ(two.image->held(), 0u);
    }
}

}  // namespace
