// Rectangle copies: directions and mirroring, the set-only 1-bit copy, and the tile
// sequences of copies out of tiled images.
#include <gtest/gtest.h>

#include <vector>

#include "support/tiled_image.h"
#include "tile/tile.h"

namespace {

int32_t towards(int32_t from, int32_t to) { return to < from ? -1 : 1; }
int32_t span(int32_t from, int32_t to) { return (to < from ? from - to : to - from) + 1; }

// A distinct value for every byte of an 8-bit image (plane p, row y, byte b).
unsigned char byteValue(int p, int y, int b) { return static_cast<unsigned char>(p * 97 + y * 31 + b * 7 + 1); }

struct Corners {
    int32_t x1, y1, x2, y2;
};

}  // namespace

TEST(CopyRect, VisitsSourceFromFirstCornerInBothDirections) {
    // Two planes of 6 x 4 two-byte pixels; the destination has its own steps and an offset.
    const int32_t srcStep = 16, srcPlane = 16 * 4, pixel = 2, planes = 2;
    std::vector<unsigned char> src(srcPlane * planes);
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < 4; ++y)
            for (int b = 0; b < srcStep; ++b) src[p * srcPlane + y * srcStep + b] = byteValue(p, y, b);
    const Corners cases[] = {{1, 0, 4, 2}, {4, 0, 1, 2}, {1, 3, 4, 1}, {5, 3, 0, 0}, {2, 2, 2, 2}};
    for (const Corners& c : cases) {
        const int32_t dstStep = 20, dstPlane = 20 * 6, dstCol = 3, dstRow = 1;
        std::vector<unsigned char> dst(dstPlane * planes, 0xEE), expected(dst);
        for (int p = 0; p < planes; ++p)
            for (int k = 0; k < span(c.y1, c.y2); ++k)
                for (int n = 0; n < span(c.x1, c.x2); ++n)
                    for (int b = 0; b < pixel; ++b) {
                        int sy = c.y1 + k * towards(c.y1, c.y2), sx = c.x1 + n * towards(c.x1, c.x2);
                        expected[p * dstPlane + (dstRow + k) * dstStep + (dstCol + n) * pixel + b] =
                            byteValue(p, sy, sx * pixel + b);
                    }
        kroCopyRect(src.data(), c.x1, c.y1, c.x2, c.y2, srcStep, srcPlane, dst.data(), dstCol,
                    dstRow, dstStep, dstPlane, pixel, planes);
        EXPECT_EQ(dst, expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST(CopyRect, BitCopyOnlySetsBitsAndMirrors) {
    // Source row 0: bits 0..15 = 1011 0000 0000 0011; row 1: all zero.
    const unsigned char src[] = {0xB0, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Destination already has bits set where the source has zeros.
    unsigned char dst[8] = {0x00, 0x0F, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00};
    // Columns 14 down to 0 of rows 0..1 into destination column 3 of rows 0..1.
    kroCopyRect(src, 14, 0, 0, 1, 4, 0, dst, 3, 0, 4, 0, 0, 1);
    // Mirrored row 0 (cols 14..0): 1 0 0 0 0 0 0 0 0 0 0 1 1 0 1 lands at bits 3..17, so
    // bits 3, 14, 15, 17 are set on top of the 0x0F already in byte 1.
    const unsigned char expected[8] = {0x10, 0x0F | 0x03, 0x40, 0x00, 0xFF, 0x00, 0x00, 0x00};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], expected[i]) << "byte " << i;
}

namespace {

// 40 x 24 image of 8 x 8 tiles (5 x 3 tiles); pixel (x, y) = x + 40 * y (low byte), one channel.
struct Grid {
    TiledImage image{1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 40, 24, 8, 8};
    Grid() {
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                image.pixels()[y * image.widthStep() + x] = static_cast<unsigned char>(x + 40 * y);
    }
    unsigned char at(int x, int y) { return image.pixels()[y * image.widthStep() + x]; }
};

std::vector<TileCall> runCalls(int32_t first, int32_t last, int32_t row) {
    std::vector<TileCall> calls;
    for (int32_t i = first;; i += towards(first, last)) {
        calls.push_back({i, row, KRO_TILE_READ});
        if (i == last) break;
    }
    for (int32_t n = static_cast<int32_t>(calls.size()) - 1; n >= 0; --n)
        calls.push_back({calls[n].column, row, KRO_TILE_RELEASE});
    return calls;
}

}  // namespace

TEST(CopyImageRect, TileSequencesAndContents) {
    struct Case {
        Corners c;
        int32_t firstTileColumn, lastTileColumn, firstTileRow, lastTileRow;
    } cases[] = {
        {{11, 10, 27, 21}, 1, 3, 1, 2},  // 3 x 2 tiles, left to right, top to bottom
        {{27, 10, 11, 21}, 3, 1, 1, 2},  // the same right to left
        {{11, 21, 27, 10}, 1, 3, 2, 1},  // bottom to top
        {{9, 9, 14, 12}, 1, 1, 1, 1},    // inside one tile
        {{39, 23, 0, 0}, 4, 0, 2, 0},    // the whole image, both axes mirrored
    };
    for (const Case& t : cases) {
        Grid grid;
        const Corners& c = t.c;
        const int32_t dstStep = 48, dstCol = 2, dstRow = 1;
        std::vector<unsigned char> dst(dstStep * 27, 0), expected(dst);
        for (int k = 0; k < span(c.y1, c.y2); ++k)
            for (int n = 0; n < span(c.x1, c.x2); ++n)
                expected[(dstRow + k) * dstStep + dstCol + n] =
                    grid.at(c.x1 + n * towards(c.x1, c.x2), c.y1 + k * towards(c.y1, c.y2));
        ASSERT_EQ(kroCopyImageRect(grid.image.tiled(), c.x1, c.y1, c.x2, c.y2, dst.data(), dstCol,
                                   dstRow, dstStep, 0, 1, 1),
                  0);
        EXPECT_EQ(dst, expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
        std::vector<TileCall> calls;
        for (int32_t j = t.firstTileRow;; j += towards(t.firstTileRow, t.lastTileRow)) {
            std::vector<TileCall> run = runCalls(t.firstTileColumn, t.lastTileColumn, j);
            calls.insert(calls.end(), run.begin(), run.end());
            if (j == t.lastTileRow) break;
        }
        EXPECT_EQ(grid.image.calls(), calls);
        EXPECT_EQ(grid.image.protocolProblems(), "");
    }
}

TEST(CopyImageRect, PiecesOfARowAcrossATileEdge) {
    Grid grid;
    unsigned char dst[8] = {};
    ASSERT_EQ(kroCopyImageRect(grid.image.tiled(), 5, 0, 10, 0, dst, 0, 0, 8, 0, 1, 1), 0);
    const unsigned char expected[8] = {5, 6, 7, 8, 9, 10, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], expected[i]);
    const std::vector<TileCall> calls = {{0, 0, 1}, {1, 0, 1}, {1, 0, 4}, {0, 0, 4}};
    EXPECT_EQ(grid.image.calls(), calls);
}

TEST(CopyImageRect, PlainImageCopiesDirectly) {
    Grid grid;
    unsigned char dst[4] = {};
    ASSERT_EQ(kroCopyImageRect(grid.image.plain(), 20, 3, 17, 3, dst, 0, 0, 4, 0, 1, 1), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[i], grid.at(20 - i, 3));
}

TEST(CopyImageRect, MissingTileFailsAndGivesBackItsRun) {
    Grid grid;
    grid.image.failTile(2, 2);
    const int32_t dstStep = 20;
    std::vector<unsigned char> dst(dstStep * 12, 0);
    EXPECT_EQ(kroCopyImageRect(grid.image.tiled(), 11, 10, 27, 21, dst.data(), 0, 0, dstStep, 0, 1, 1),
              1);
    // The first tile row was copied and given back; in the second the tiles on both sides of
    // the missing one were obtained and are given back too, the missing one is not.
    std::vector<TileCall> calls = runCalls(1, 3, 1);
    const std::vector<TileCall> failing = {{1, 2, 1}, {2, 2, 1}, {3, 2, 1}, {3, 2, 4}, {1, 2, 4}};
    calls.insert(calls.end(), failing.begin(), failing.end());
    EXPECT_EQ(grid.image.calls(), calls);
    EXPECT_EQ(grid.image.protocolProblems(), "");
    for (int k = 0; k < 6; ++k)
        for (int n = 0; n < 17; ++n) EXPECT_EQ(dst[k * dstStep + n], grid.at(11 + n, 10 + k));
}

TEST(CopyImageRect, InvalidTileLayoutFails) {
    Grid grid;
    grid.image.tiled()->tileInfo->height = 12;
    unsigned char dst[4] = {};
    EXPECT_EQ(kroCopyImageRect(grid.image.tiled(), 0, 0, 1, 0, dst, 0, 0, 4, 0, 1, 1), 1);
    EXPECT_TRUE(grid.image.calls().empty());
    kroSetErrStatus(0);
}
