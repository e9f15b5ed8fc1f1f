// Row lengths of plain rows and of tile data.
#include <gtest/gtest.h>

#include "support/tiled_image.h"
#include "tile/tile.h"

TEST(RowLength, AlignmentRule) {
    struct Case {
        // The expected length is the row's bits rounded up to a multiple of align * 8, in bytes: 3
        // channels * 8 bits * 5 pixels = 120, up to 128, gives 16.
        int32_t order, depth, align, channels, width, expected;
    } cases[] = {
        {KRO_DATA_ORDER_PIXEL, KRO_DEPTH_8U, 4, 3, 5, 16},    // 120 bits -> 128
        {KRO_DATA_ORDER_PLANE, KRO_DEPTH_1U, 4, 1, 8, 4},     // 8 bits -> 32
        {KRO_DATA_ORDER_PIXEL, KRO_DEPTH_32F, 32, 1, 9, 64},  // 288 bits -> 512
        {KRO_DATA_ORDER_PLANE, KRO_DEPTH_16U, 8, 3, 5, 16},   // channels do not count in planes
        {KRO_DATA_ORDER_PIXEL, KRO_DEPTH_16S, 4, 2, 3, 12},   // the sign bit is not a size
        {KRO_DATA_ORDER_PIXEL, KRO_DEPTH_1U, 16, 1, 129, 32}, // 129 bits -> 256
    };
    for (const Case& c : cases)
        EXPECT_EQ(kroRowLength(c.order, c.depth, c.align, c.channels, c.width), c.expected)
            << "depth " << c.depth << " width " << c.width;
}

TEST(RowLength, TileRowLengthUsesTheTileWidth) {
    // 8 pixels * 3 bytes give 24; the image width of 100 would give 300.
    TiledImage rgb(3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 100, 10, 8, 16);
    EXPECT_EQ(kroTileRowLength(rgb.tiled()), 24);
    // Counting both channels would give 768 bits, or 96 bytes.
    TiledImage planes(2, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE, 32, 7, 7, 24, 8);
    EXPECT_EQ(kroTileRowLength(planes.tiled()), 64);  // 384 bits -> 512
    TiledImage bits(1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, 50, 3, 40, 8);
    EXPECT_EQ(kroTileRowLength(bits.tiled()), 8);  // 40 bits -> 64
}

TEST(RowLength, TileRowLengthIsZeroWithoutValidTiles) {
    EXPECT_EQ(kroTileRowLength(nullptr), 0);
    TiledImage image(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 20, 20, 16, 16);
    EXPECT_EQ(kroTileRowLength(image.plain()), 0);

    // Cleared first, so the status read below can only stem from this call.
    kroSetErrStatus(0);
    // 12 is not a multiple of 8, unlike the tile widths accepted above.
    image.tiled()->tileInfo->width = 12;
    EXPECT_EQ(kroTileRowLength(image.tiled()), 0);
    EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_BAD_TILE_SIZE);  // stored by the header check
    // The status outlives the call, so it is reset for the tests that follow.
    kroSetErrStatus(0);
}
