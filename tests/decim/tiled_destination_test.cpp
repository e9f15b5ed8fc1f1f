// Decimation into a tiled destination: the tile walk, the per-tile limits and offsets, the
// phases carried across tile borders, and a destination tile that cannot be obtained.
#include <gtest/gtest.h>

#include <vector>

#include "decim/images.h"
#include "support/recording.h"

namespace {
using Call = TiledTestImage::Call;

// The fetch and release of each tile of rows r0..r1 and columns c0..c1, row by row.
std::vector<Call> tileWalk(int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
    std::vector<Call> calls;
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            calls.push_back({c, r, KRO_TILE_WRITE});
            calls.push_back({c, r, KRO_TILE_RELEASE});
        }
    return calls;
}
}  // namespace

TEST(TiledDestination, RoiInsideATileIsWrittenFromItsStartAcrossTiles) {
    for (int32_t depth : {KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_32F}) {
        SCOPED_TRACE(depth);
        int32_t channels = depth == KRO_DEPTH_1U ? 1 : 2;
        TestImage src(depth, channels, 40, 24);
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t y = 0; y < 24; ++y)
                for (int32_t x = 0; x < 40; ++x)
                    src.put(x, y, c, depth == KRO_DEPTH_1U ? (x * 7 + y * 3) % 5 < 2
                                                           : (5 * x + y + 50 * c) % 200);
        TiledTestImage dst(depth, channels, 40, 24, 8, 8);
        const double fill = depth == KRO_DEPTH_1U ? 1 : 222;
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t y = 0; y < 24; ++y)
                for (int32_t x = 0; x < 40; ++x) dst.put(x, y, c, fill);
        dst.setRoi(0, 5, 3, 20, 12);
        RecordingHandler handler;
        kroDecimate(src.header(), dst.header(), 2, 3, 2, 3, KRO_INTER_NN);
        EXPECT_TRUE(RecordingHandler::reports().empty());
        // The block is 20 x 12 from (5, 3): tile columns 0 to 3, tile rows 0 and 1.
        EXPECT_EQ(dst.calls(), tileWalk(0, 3, 0, 1));
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t y = 0; y < 24; ++y)
                for (int32_t x = 0; x < 40; ++x) {
                    bool inside = x >= 5 && x < 25 && y >= 3 && y < 15;
                    // Positions 0.5 + 1.5 i continue across tile borders.
                    double expected =
                        inside ? src.at(static_cast<int32_t>(0.5 + 1.5 * (x - 5)),
                                        static_cast<int32_t>(0.5 + 1.5 * (y - 3)), c)
                               : fill;
                    ASSERT_EQ(dst.at(x, y, c), expected) << x << "," << y << "," << c;
                }
    }
}

TEST(TiledDestination, TileThatCannotBeObtainedEndsTheCall) {
    TestImage src(KRO_DEPTH_8U, 1, 32, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) src.put(x, y, 0, 1 + x);
    TiledTestImage dst(KRO_DEPTH_8U, 1, 16, 16, 8, 8);
    dst.failWriteFetchAt(2);
    RecordingHandler handler;
    kroDecimate(src.header(), dst.header(), 1, 2, 1, 2, KRO_INTER_NN);
    ASSERT_EQ(RecordingHandler::reports().size(), 1u);
    const Report& r = RecordingHandler::reports()[0];
    EXPECT_EQ(r.status, KRO_STATUS_INTERNAL);
    EXPECT_EQ(r.context, "dstImage->tileInfo->callBack crash");
    EXPECT_EQ(r.func, "kroDecimate");
    EXPECT_EQ(r.file, "krodecim");
    // The third fetch came back null and is not given back; the first tile row stays written.
    std::vector<Call> expected = tileWalk(0, 1, 0, 0);
    expected.push_back({0, 1, KRO_TILE_WRITE});
    EXPECT_EQ(dst.calls(), expected);
    EXPECT_EQ(dst.at(15, 7), 31);
    EXPECT_EQ(dst.at(0, 8), 0);
}
