// The region reader on worked border cases, over plain and tiled images alike.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "support/tiled_image.h"
#include "tile/tile.h"

namespace {

// Reads the rectangle from the plain and from the tiled header; both must agree.
std::vector<unsigned char> readBoth(TiledImage& image, int32_t x, int32_t y, int32_t w, int32_t h,
                                    int32_t* step) {
    // Index 0 holds the plain result and index 1 the tiled one, in the order of the headers below.
    std::vector<unsigned char> results[2];
    ImageHeader* headers[2] = {image.plain(), image.tiled()};
    for (int i = 0; i < 2; ++i) {
        // The returned buffer belongs to the caller and goes back through kroFreeRegion once its
        // bytes are copied. The call also sets the row step, which is needed to know how many
        // bytes to copy.
        unsigned char* buffer = kroReadRegion(headers[i], x, y, w, h, step);
        EXPECT_NE(buffer, nullptr);
        // A failed read gives an empty vector, so a test that indexes the result directly has to
        // assert its size first.
        if (!buffer) return {};
        results[i].assign(buffer, buffer + *step * h);
        kroFreeRegion(buffer);
    }
    EXPECT_EQ(image.protocolProblems(), "");
    // The vectors cover step * h bytes, so this compares row padding too, and two different steps
    // show up as different sizes.
    EXPECT_EQ(results[0], results[1]) << "plain and tiled results differ";
    return results[1];
}

// An 8-bit one-channel image whose pixel (x, y) is 10 * y + x + 1, in 8 x 8 tiles.
struct Gray {
    TiledImage image;
    // Rows are padded to multiples of 4 bytes, so a 5-pixel row takes 8. The last two arguments
    // are the tile size.
    Gray(int32_t width, int32_t height) : image(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, width, height, 8, 8) {
        // Pixels are addressed through widthStep() because a row can be longer than its width.
        // Values start at 1, which keeps the small images distinguishable from a constant border
        // of 0.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.pixels()[y * image.widthStep() + x] = static_cast<unsigned char>(10 * y + x + 1);
    }
    void borders(int32_t top, int32_t bottom, int32_t left, int32_t right) {
        // Both arrays run top, bottom, left, right, the order setBorders takes.
        const int32_t modes[4] = {top, bottom, left, right}, constants[4] = {0, 0, 0, 0};
        image.setBorders(modes, constants);
    }
    std::vector<unsigned char> read(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* step) {
        return readBoth(image, x, y, w, h, step);
    }
    // The first w pixels of buffer row k (nothing when the read failed).
    std::vector<unsigned char> row(const std::vector<unsigned char>& buffer, int32_t step, int32_t k,
                                   int32_t w) {
        // The last byte needed is k * step + w - 1. Checking it first turns a failed read into a
        // plain mismatch instead of an access past the end.
        if (buffer.size() < static_cast<size_t>(k * step + w)) return {};
        return std::vector<unsigned char>(buffer.begin() + k * step, buffer.begin() + k * step + w);
    }
};

// The same formula as in Gray's constructor; the two must change together.
unsigned char px(int x, int y) { return static_cast<unsigned char>(10 * y + x + 1); }

// Builds an expected row from source column numbers, so a test states where each pixel comes from
// rather than its value.
std::vector<unsigned char> columnsOfRow(std::initializer_list<int> columns, int y) {
    std::vector<unsigned char> out;
    for (int c : columns) out.push_back(px(c, y));
    return out;
}

}  // namespace

TEST(ReadRegion, InsideTheImageIgnoresBorders) {
    Gray g(20, 12);
    // The sides get four different modes, so one applied by mistake would disturb the copy.
    g.borders(1, 2, 3, 0);
    int32_t step = 0;
    // Columns 5 to 13 and rows 3 to 9 both cross the tile edge at 8, so the tiled read has to join
    // four tiles.
    std::vector<unsigned char> buffer = g.read(5, 3, 9, 7, &step);
    // Nine bytes are padded to 12. The assertion also guards the indexing below against an empty
    // result.
    ASSERT_EQ(buffer.size(), 12u * 7);
    for (int k = 0; k < 7; ++k)
        for (int c = 0; c < 9; ++c) EXPECT_EQ(buffer[k * step + c], px(5 + c, 3 + k));
}

TEST(ReadRegion, LeftAndRightModesAlongARow) {
    struct Case {
        // 6 is binary 110 and ends in 10, the same as reflect; 0x7D ends in 01, the same as
        // replicate.
        int32_t mode;
        std::initializer_list<int> columns;
    } cases[] = {
        {KRO_BORDER_REFLECT, {1, 0, 0, 1, 2, 3, 3, 2}},
        {KRO_BORDER_WRAP, {2, 3, 0, 1, 2, 3, 0, 1}},
        {KRO_BORDER_REPLICATE, {0, 0, 0, 1, 2, 3, 3, 3}},
        {6, {1, 0, 0, 1, 2, 3, 3, 2}},     // only the two low bits count
        {0x7D, {0, 0, 0, 1, 2, 3, 3, 3}},  // ... here replicate
    };
    for (const Case& t : cases) {
        Gray g(4, 4);
        g.borders(0, 0, t.mode, t.mode);
        int32_t step = 0;
        // Columns -2 to 5 leave two pixels outside on either side. Reflect repeats the edge pixel:
        // -1 gives 0 and -2 gives 1, while 4 gives 3 and 5 gives 2.
        std::vector<unsigned char> buffer = g.read(-2, 1, 8, 1, &step);
        EXPECT_EQ(g.row(buffer, step, 0, 8), columnsOfRow(t.columns, 1)) << "mode " << t.mode;
    }
}

TEST(ReadRegion, ReflectOverMoreThanOnePeriod) {
    Gray g(3, 2);
    g.borders(0, 0, KRO_BORDER_REFLECT, KRO_BORDER_REFLECT);
    // Column -8 shifted by two periods is 4, which lies in the mirrored half and gives 5 - 4 = 1.
    int32_t step = 0;
    // Columns -8 .. 9 of a 3-wide image: the mirror pattern repeats every 6 columns.
    std::vector<unsigned char> buffer = g.read(-8, 0, 18, 2, &step);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(g.row(buffer, step, k, 18),
                  columnsOfRow({1, 0, 0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0, 0, 1, 2, 2}, k));
}

TEST(ReadRegion, ReflectAndWrapDownTheRows) {
    Gray g(2, 3);
    // The left and right modes stay unused because the region spans exactly the image's two
    // columns.
    g.borders(KRO_BORDER_REFLECT, KRO_BORDER_WRAP, 0, 0);
    int32_t step = 0;
    // Rows -4 .. 6: reflect above (-4 -> 2, -3 -> 2, -2 -> 1, -1 -> 0), wrap below (3 -> 0 ...).
    std::vector<unsigned char> buffer = g.read(0, -4, 2, 11, &step);
    // Buffer row k is image row k - 4, so k = 7 is row 3, the first one below the image, and wraps
    // to 0.
    const int rows[] = {2, 2, 1, 0, 0, 1, 2, 0, 1, 2, 0};
    for (int k = 0; k < 11; ++k) EXPECT_EQ(g.row(buffer, step, k, 2), columnsOfRow({0, 1}, rows[k])) << k;
}

TEST(ReadRegion, CornersFollowTheTopAndBottomSides) {
    Gray g(4, 4);
    // Four different modes make it visible which side decides a corner.
    g.borders(KRO_BORDER_REPLICATE, KRO_BORDER_REFLECT, KRO_BORDER_WRAP, KRO_BORDER_CONSTANT);
    int32_t step = 0;
    // Columns -3 .. 5, rows -2 .. 5.
    std::vector<unsigned char> buffer = g.read(-3, -2, 9, 8, &step);
    // Top rows: replicate on both axes, so the corners are the edge pixels.
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(g.row(buffer, step, k, 9), columnsOfRow({0, 0, 0, 0, 1, 2, 3, 3, 3}, 0));
    // Middle rows: left wraps, right is the constant 0.
    for (int k = 2; k < 6; ++k) {
        // Wrapping takes columns -3, -2, -1 to 1, 2, 3; the image's own four columns follow.
        std::vector<unsigned char> expected = columnsOfRow({1, 2, 3, 0, 1, 2, 3}, k - 2);
        expected.push_back(0);
        expected.push_back(0);
        EXPECT_EQ(g.row(buffer, step, k, 9), expected) << k;
    }
    // Bottom rows 4, 5: reflect applied to rows and columns (-3 -> 2, -2 -> 1, -1 -> 0, 4 -> 3).
    EXPECT_EQ(g.row(buffer, step, 6, 9), columnsOfRow({2, 1, 0, 0, 1, 2, 3, 3, 2}, 3));
    // Buffer row 7 is image row 5, which mirrors to row 2.
    EXPECT_EQ(g.row(buffer, step, 7, 9), columnsOfRow({2, 1, 0, 0, 1, 2, 3, 3, 2}, 2));
}

TEST(ReadRegion, AboveTheTopLeftCornerEveryPixelIsTheCorner) {
    Gray g(5, 5);
    g.borders(KRO_BORDER_REPLICATE, 0, KRO_BORDER_WRAP, 0);
    int32_t step = 0;
    // The region lies wholly outside, above and to the left. Had the left side's wrap decided, the
    // columns would run 1 to 4 instead of repeating column 0.
    std::vector<unsigned char> buffer = g.read(-4, -3, 4, 3, &step);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(g.row(buffer, step, k, 4), std::vector<unsigned char>(4, px(0, 0)));
}

TEST(ReadRegion, ConstantIsTheStoredWordsLowByte) {
    Gray g(5, 3);
    // 300 is 0x12C, and its low byte 0x2C is 44.
    const int32_t modes[4] = {0, 0, 0, 0}, constants[4] = {300, 0, 0, 0};
    g.image.setBorders(modes, constants);
    int32_t step = 0;
    std::vector<unsigned char> buffer = g.read(0, -2, 5, 3, &step);
    ASSERT_EQ(buffer.size(), 8u * 3);
    for (int i = 0; i < 2 * step; ++i) EXPECT_EQ(buffer[i], 44) << i;  // whole rows, padding too
    EXPECT_EQ(g.row(buffer, step, 2, 5), columnsOfRow({0, 1, 2, 3, 4}, 0));
}

TEST(ReadRegion, FloatConstantsAreConvertedValues) {
    TiledImage image(2, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, 4, 3, 2, 8, 8);
    float* pixels = reinterpret_cast<float*>(image.pixels());
    // A row is 3 * 2 * 4 = 24 bytes and needs no padding, so the two rows can be filled as one run
    // of 12 floats.
    for (int i = 0; i < 12; ++i) pixels[i] = 0.5f + i;
    const int32_t modes[4] = {0, 0, 0, 0}, constants[4] = {7, 0, 5, 0};
    image.setBorders(modes, constants);
    int32_t step = 0;
    std::vector<unsigned char> buffer = readBoth(image, -2, -1, 4, 3, &step);
    ASSERT_EQ(buffer.size(), 32u * 3);
    auto at = [&](int k, int c, int ch) {
        float f;
        // The buffer is a byte vector, so the float is copied out rather than read through a cast
        // pointer.
        memcpy(&f, buffer.data() + k * step + (c * 2 + ch) * 4, 4);
        return f;
    };
    // The first two columns are also left of the image, yet they take the top constant 7 and not
    // the left constant 5.
    for (int c = 0; c < 4; ++c)
        for (int ch = 0; ch < 2; ++ch) EXPECT_EQ(at(0, c, ch), 7.0f);
    // Buffer row k is image row k - 1, and buffer column 2 is image column 0. The factor 6 is the
    // number of floats in a source row.
    for (int k = 1; k < 3; ++k)
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(at(k, 0, ch), 5.0f);
            EXPECT_EQ(at(k, 1, ch), 5.0f);
            EXPECT_EQ(at(k, 2, ch), pixels[(k - 1) * 6 + ch]);
            EXPECT_EQ(at(k, 3, ch), pixels[(k - 1) * 6 + 2 + ch]);
        }
}

TEST(ReadRegion, BitConstantsSetOrLeaveBits) {
    // 16 x 2 image; row 0 bits 1010 0000 1100 0001, row 1 all zero.
    TiledImage image(1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, 16, 2, 8, 8);
    // The leftmost pixel is the highest bit of a byte.
    image.pixels()[0] = 0xA0;
    image.pixels()[1] = 0xC1;
    struct Case {
        int32_t top, left;
        unsigned char topByte, leftBits;
    } cases[] = {{1, 1, 0xFF, 0xF8}, {0, 0, 0x00, 0x00}, {1, 0, 0xFF, 0x00}};
    for (const Case& t : cases) {
        const int32_t modes[4] = {0, 0, 0, 0}, constants[4] = {t.top, 0, t.left, 0};
        image.setBorders(modes, constants);
        int32_t step = 0;
        // Columns -5 .. 15, rows -1 .. 1.
        std::vector<unsigned char> buffer = readBoth(image, -5, -1, 21, 3, &step);
        // 21 bits are padded to 32, hence 4 bytes per row.
        ASSERT_EQ(buffer.size(), 4u * 3);
        // The top row is filled to its full step, including the 11 padding bits.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], t.topByte);
        // Row 0 of the image shifted right by 5 behind the five left bits.
        const unsigned char row0[3] = {static_cast<unsigned char>(t.leftBits | 0x05), 0x06, 0x08};
        const unsigned char row1[3] = {t.leftBits, 0x00, 0x00};
        // Three bytes hold the 21 pixels. Their bits are 00000101, 00000110 and 00001000 when the
        // left constant is 0.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(buffer[step + i], row0[i]) << "row 0 byte " << i;
            EXPECT_EQ(buffer[2 * step + i], row1[i]) << "row 1 byte " << i;
        }
    }
}

TEST(ReadRegion, MissingTileGivesNullAndBackItsTiles) {
    Gray g(30, 30);
    g.borders(KRO_BORDER_REFLECT, KRO_BORDER_WRAP, KRO_BORDER_REFLECT, KRO_BORDER_REPLICATE);
    // Tile (2, 1) covers columns 16 to 23 and rows 8 to 15, inside the region read below.
    g.image.failTile(2, 1);
    int32_t step = 0;
    // The inside copy reaches tile (2, 1); the reflected top rows before it do not.
    EXPECT_EQ(kroReadRegion(g.image.tiled(), -3, -3, 30, 20, &step), nullptr);
    EXPECT_EQ(g.image.protocolProblems(), "");
    bool askedForMissing = false;
    // Shows that the null came from the failed tile and not from an earlier refusal.
    for (const TileCall& c : g.image.calls()) askedForMissing |= c.column == 2 && c.row == 1;
    EXPECT_TRUE(askedForMissing);
}

TEST(ReadRegion, RefusesWhatItCannotLayOut) {
    Gray g(4, 4);
    // -1 is a marker: it must survive the calls below, since a refused read leaves the step alone.
    int32_t step = -1;
    EXPECT_EQ(kroReadRegion(nullptr, 0, 0, 1, 1, &step), nullptr);
    g.image.tiled()->dataOrder = 2;
    EXPECT_EQ(kroReadRegion(g.image.tiled(), 0, 0, 1, 1, &step), nullptr);
    // The previous field is put back before the next one is spoiled, so a refusal has a single
    // cause.
    g.image.tiled()->dataOrder = 0;
    g.image.tiled()->depth = 24;
    EXPECT_EQ(kroReadRegion(g.image.tiled(), 0, 0, 1, 1, &step), nullptr);
    g.image.tiled()->depth = KRO_DEPTH_8U;
    g.image.tiled()->align = 2;
    EXPECT_EQ(kroReadRegion(g.image.tiled(), 0, 0, 1, 1, &step), nullptr);
    EXPECT_EQ(step, -1);
    // The header is refused before a tile is requested.
    EXPECT_TRUE(g.image.calls().empty());
}
