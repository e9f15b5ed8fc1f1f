// Tiled decimations where the documented tile split needs care, with the library's result
// beside the reference's: the cubic first sample whose window is moved back at the image's far
// edge, and the library faults the randomized comparison found (kept disabled until mended, so
// that each shows as a skipped test with its reproducer).
#include <gtest/gtest.h>
#include <string.h>

#include "reference/decim_rules.h"
#include "support/tiled_image.h"

namespace {

// The library's and the reference's result of one call into two destinations of the same
// starting content; empty when they agree.
std::string compare(ImageHeader* src, TiledImage& lib, TiledImage& ref, bool tiledDst,
                    int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t method,
                    kro_ref::decim::Outcome* outcome) {
    kroSetErrMode(KRO_ERRMODE_RETURN);
    kroSetErrStatus(KRO_STATUS_OK);
    kroDecimate(src, tiledDst ? lib.tiled() : lib.plain(), xDst, xSrc, yDst, ySrc, method);
    const int32_t status = kroGetErrStatus();
    kroSetErrStatus(KRO_STATUS_OK);
    kroSetErrMode(KRO_ERRMODE_EXIT);
    *outcome = kro_ref::decim::decimateWithOutcome(src, tiledDst ? ref.tiled() : ref.plain(),
                                                   xDst, xSrc, yDst, ySrc, method);
    std::string problems;
    if (status != outcome->status) problems += "statuses differ; ";
    const kro_ref::Image a(lib.plain()), b(ref.plain());
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            for (int32_t c = 0; c < a.channels(); ++c)
                if (a.bits(x, y, c) != b.bits(x, y, c))
                    problems += "(" + std::to_string(x) + ", " + std::to_string(y) + "): library " +
                                std::to_string(a.bits(x, y, c)) + ", reference " +
                                std::to_string(b.bits(x, y, c)) + "; ";
    return problems;
}

void ramp(TiledImage& img, int32_t perColumn, int32_t perRow) {
    kro_ref::Image s(img.plain());
    for (int32_t y = 0; y < s.height(); ++y)
        for (int32_t x = 0; x < s.width(); ++x) s.setBits(x, y, 0, (x * perColumn + y * perRow) % 256);
    s.store(img.plain());
}

TEST(ReferenceDecimationTiles, CubicFirstSampleMovedBackAtTheFarEdge) {
    // Source 19 pixels wide in 8 x 8 tiles, so its last tile column (origin 16) holds 3 pixels;
    // cubic 4/5 across (ratio 1.25). The destination ROI starts at column 2, so its second tile
    // begins at block column 14, sampled at x = 17.5: in tile column 2 (17.5 - 1.25 = 16.25) at
    // 1.5 from its origin, where the window is moved back (column 1 is not below 3 - 2) to
    // columns 15 .. 18. The region from tile column 2 would not hold column 15, so the piece is
    // served from tile column 1. On the ramp 10 x every cubic value is the ramp's: 175.
    TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 19, 4, 8, 8);
    TiledImage lib(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 24, 4, 8, 8);
    TiledImage ref(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 24, 4, 8, 8);
    ramp(src, 10, 0);
    ImageRoi roi{0, 2, 0, 15, 4};
    for (TiledImage* d : {&lib, &ref}) d->tiled()->roi = d->plain()->roi = &roi;
    kro_ref::decim::Outcome out;
    EXPECT_EQ(compare(src.tiled(), lib, ref, true, 4, 5, 1, 1, KRO_INTER_CUBIC, &out), "");
    EXPECT_EQ(out.fault, "");
    EXPECT_EQ(out.note, "");
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(kro_ref::Image(ref.plain()).value(16, y, 0), 175);
}

// Found by the randomized comparison. The nearest tiled-source walk counts the samples a tile
// serves from x0 + k x ratio with a slack of 0.00001 ratios, while the kernel's running
// position, handed between tiles in single precision, can reach the next tile first: source 369
// pixels wide in tiles of 16, nearest 6/7 across (ratio 7/6 in single precision, phase 0.5).
// Destination column 315 is sampled at 368 - 1.25e-5 by the count, so tile column 22 (columns
// 352 .. 367) serves it, but its running position has become 368: the library read column 16
// of a tile 16 wide (the next tile row's first pixel in the tile's data, or past the data on a
// tile's last row). The sample takes pixel 368, from the tile that holds it. The same walk
// down a source 369 rows high reads row 16 of a tile 16 high, past the tile's data; with 8
// rows the first case reads past the data on its last row too (both seen by a sanitizer, as
// each tile is its own allocation).
TEST(ReferenceDecimationTiles, NearestSampleReachingTheNextTile) {
    struct Case {
        bool down;
        int32_t across;  // the source's extent across the walk
        int32_t depth;
    };
    for (const Case c : {Case{false, 4, KRO_DEPTH_8U}, Case{false, 8, KRO_DEPTH_8U},
                         Case{true, 8, KRO_DEPTH_8U}, Case{false, 8, KRO_DEPTH_32F}}) {
        SCOPED_TRACE(std::string(c.down ? "down" : "across") + ", " + std::to_string(c.across) +
                     " across, depth " + std::to_string(c.depth));
        const int32_t w = c.down ? c.across : 369, h = c.down ? 369 : c.across;
        const int32_t tw = c.down ? 8 : 16, th = c.down ? 16 : 8;
        const int32_t dw = c.down ? w : 316, dh = c.down ? 316 : h;
        TiledImage src(1, c.depth, KRO_DATA_ORDER_PIXEL, 4, w, h, tw, th);
        TiledImage lib(1, c.depth, KRO_DATA_ORDER_PIXEL, 4, dw, dh, 8, 8);
        TiledImage ref(1, c.depth, KRO_DATA_ORDER_PIXEL, 4, dw, dh, 8, 8);
        kro_ref::Image s(src.plain());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t along = c.down ? y : x, other = c.down ? x : y;
                if (c.depth == KRO_DEPTH_32F)
                    s.setFloat(x, y, 0, static_cast<float>(along * 7 + other * 1000));
                else
                    s.setBits(x, y, 0, (along * 7 + other * 50) % 256);
            }
        s.store(src.plain());
        kro_ref::decim::Outcome out;
        EXPECT_EQ(compare(src.tiled(), lib, ref, false, c.down ? 1 : 6, c.down ? 1 : 7,
                          c.down ? 6 : 1, c.down ? 7 : 1, KRO_INTER_NN, &out),
                  "");
        EXPECT_NE(out.note, "") << "the sample lies outside its piece's tile";
        EXPECT_EQ(src.faults(), std::vector<std::string>());
        const kro_ref::Image r(ref.plain());
        for (int32_t other = 0; other < c.across; ++other) {
            const double v = c.down ? r.value(other, 315, 0) : r.value(315, other, 0);
            EXPECT_EQ(v, c.depth == KRO_DEPTH_32F ? 368 * 7 + other * 1000
                                                  : (368 * 7 + other * 50) % 256);
        }
    }
}

// Found by the randomized comparison (and filed before): with both images tiled, a cubic
// piece whose first sample lay less than two pixels into its source tile was served from the
// tile before even where its window is not moved back, so its tile-relative positions rounded
// otherwise. Source 8 x 19 16U, (x x 3701 + y x 10103) mod 65536, cubic 1/1 x 5/6 into 8 x 15,
// both tiled 8 x 8: destination (7, 14) is 11087 (the library wrote 11088).
TEST(ReferenceDecimationTiles, CubicPieceFromItsOwnTile) {
    TiledImage src(1, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 4, 8, 19, 8, 8);
    TiledImage lib(1, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 4, 8, 15, 8, 8);
    TiledImage ref(1, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 4, 8, 15, 8, 8);
    kro_ref::Image s(src.plain());
    for (int32_t y = 0; y < 19; ++y)
        for (int32_t x = 0; x < 8; ++x) s.setBits(x, y, 0, (x * 3701 + y * 10103) % 65536);
    s.store(src.plain());
    kro_ref::decim::Outcome out;
    EXPECT_EQ(compare(src.tiled(), lib, ref, true, 1, 1, 5, 6, KRO_INTER_CUBIC, &out), "");
    EXPECT_EQ(kro_ref::Image(ref.plain()).value(7, 14, 0), 11087);
}

}  // namespace
