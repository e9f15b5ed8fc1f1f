// The reference's image model against the worked examples of the image records' rules: row
// lengths, sample places in both orders and in 1-bit rows, tiles, and the border rules.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "reference/image_model.h"
#include "reference/plain_image.h"

namespace {

using kro_compare::plainHeader;
using kro_ref::Image;

TEST(ReferenceImageModel, RowLengthsOfTheWorkedExamples) {
    // 3 channels, 8U, pixel order, width 5, align 4: 120 bits rounded up to 128, 16 bytes.
    EXPECT_EQ(kro_ref::rowBytes(KRO_DATA_ORDER_PIXEL, KRO_DEPTH_8U, 4, 3, 5), 16);
    // 1 channel, 1U, width 1, align 4: 4 bytes; 2 channels 16U plane width 3 align 8: 8 bytes.
    EXPECT_EQ(kro_ref::rowBytes(KRO_DATA_ORDER_PIXEL, KRO_DEPTH_1U, 4, 1, 1), 4);
    EXPECT_EQ(kro_ref::rowBytes(KRO_DATA_ORDER_PLANE, KRO_DEPTH_16U, 8, 2, 3), 8);
    // 1 channel 32F, width 8, align 32: 32 bytes; width 9: 64.
    EXPECT_EQ(kro_ref::rowBytes(KRO_DATA_ORDER_PIXEL, KRO_DEPTH_32F, 32, 1, 8), 32);
    EXPECT_EQ(kro_ref::rowBytes(KRO_DATA_ORDER_PIXEL, KRO_DEPTH_32F, 32, 1, 9), 64);
}

TEST(ReferenceImageModel, SamplesInBothOrdersAndBitRows) {
    // 16U, two channels, plane order, 3 x 2, step 8: plane 1 starts 16 bytes in.
    uint16_t plane[16] = {1, 2, 3, 0, 4, 5, 6, 0, 11, 12, 13, 0, 14, 15, 16, 0};
    ImageHeader h = plainHeader(2, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE, 3, 2,
                                reinterpret_cast<unsigned char*>(plane), 8);
    Image a(&h);
    EXPECT_EQ(a.bits(2, 1, 0), 6u);
    EXPECT_EQ(a.bits(0, 1, 1), 14u);
    // 1U: pixel x is bit 7 - (x mod 8) of byte x / 8.
    unsigned char bitsRow[4] = {0x50, 0x01, 0, 0};  // pixels 1, 3 and 15 set
    ImageHeader b = plainHeader(1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 16, 1, bitsRow, 4);
    Image m(&b);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(m.bit(x, 0), x == 1 || x == 3 || x == 15) << x;
    // Writing back changes the marked bits only.
    m.setBits(1, 0, 0, 0);
    m.setBits(6, 0, 0, 1);
    ASSERT_TRUE(m.store(&b));
    EXPECT_EQ(bitsRow[0], 0x12);
    EXPECT_EQ(bitsRow[1], 0x01);
}

// A tiled 8U image of two channels in pixel order, tiles of 8 x 8 served from one buffer per
// tile, holding the value 10 x + y + 100 c.
struct Tiled {
    static constexpr int kTile = 8;
    int32_t width = 11, height = 9;
    std::vector<std::vector<unsigned char>> tiles;
    TileInfo info{};
    ImageHeader header{};
    int obtained = 0, released = 0;
    Tiled() {
        info.callBack = &serve;
        info.width = info.height = kTile;
        header = plainHeader(2, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, width, height, nullptr, 24);
        header.imageData = nullptr;
        header.tileInfo = &info;
        header.imageId = this;
        tiles.assign(4, std::vector<unsigned char>(kTile * 16, 0xA5));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 2; ++c)
                    tile(x / kTile, y / kTile)[(y % kTile) * 16 + (x % kTile) * 2 + c] =
                        static_cast<unsigned char>(10 * x + y + 100 * c);
    }
    std::vector<unsigned char>& tile(int i, int j) { return tiles[j * 2 + i]; }
    static void serve(ImageHeader* image, int32_t i, int32_t j, int32_t mode) {
        Tiled* self = static_cast<Tiled*>(image->imageId);
        if (mode == KRO_TILE_RELEASE) {
            ++self->released;
            return;
        }
        ++self->obtained;
        image->tileInfo->tileData = self->tile(i, j).data();
    }
};

TEST(ReferenceImageModel, TiledImagesThroughTheirCallbacks) {
    Tiled t;
    Image a(&t.header);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(t.obtained, 4);
    EXPECT_EQ(t.released, 4);
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            ASSERT_EQ(a.bits(x, y, 1), static_cast<uint32_t>(10 * x + y + 100)) << x << "," << y;
    // One sample set in tile (1, 1): that tile alone is obtained for writing.
    a.setBits(9, 8, 0, 7);
    ASSERT_TRUE(a.store(&t.header));
    EXPECT_EQ(t.obtained, 5);
    EXPECT_EQ(t.tile(1, 1)[0 * 16 + 1 * 2 + 0], 7);
    EXPECT_EQ(t.tile(1, 1)[0 * 16 + 1 * 2 + 1], 10 * 9 + 8 + 100);
}

TEST(ReferenceImageModel, BordersByTheSideRules) {
    // Image 4 x 4 with columns 0..3 holding their own index.
    unsigned char pixels[16];
    for (int i = 0; i < 16; ++i) pixels[i] = static_cast<unsigned char>(i % 4);
    ImageHeader h = plainHeader(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4, pixels, 4);
    struct Case {
        int32_t mode;
        int expected[8];  // columns -2 .. 5 of row 0
    } cases[] = {
        {KRO_BORDER_REFLECT, {1, 0, 0, 1, 2, 3, 3, 2}},
        {KRO_BORDER_WRAP, {2, 3, 0, 1, 2, 3, 0, 1}},
        {KRO_BORDER_REPLICATE, {0, 0, 0, 1, 2, 3, 3, 3}},
        {6, {1, 0, 0, 1, 2, 3, 3, 2}},  // only the two low bits count: 6 acts as reflect
    };
    for (const Case& k : cases) {
        h.borderMode[2] = h.borderMode[3] = k.mode;
        Image a(&h);
        for (int x = -2; x < 6; ++x)
            EXPECT_EQ(a.borderBits(x, 0, 0), static_cast<uint32_t>(k.expected[x + 2]))
                << "mode " << k.mode << " column " << x;
    }
    // Reflect over more than one period: with W = 3, -8 maps to 1, -7 to 0 and 9 to 2.
    unsigned char three[4] = {0, 1, 2, 0};
    ImageHeader w3 = plainHeader(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 3, 1, three, 4);
    w3.borderMode[2] = w3.borderMode[3] = KRO_BORDER_REFLECT;
    Image r(&w3);
    EXPECT_EQ(r.borderBits(-8, 0, 0), 1u);
    EXPECT_EQ(r.borderBits(-7, 0, 0), 0u);
    EXPECT_EQ(r.borderBits(9, 0, 0), 2u);
    // Constants: the low 8 bits of an 8U constant (300 reads 44); top rows follow the top side
    // along both axes, so a corner above the left edge takes the top mode.
    h.borderMode[0] = KRO_BORDER_CONSTANT;
    h.borderConst[0] = 300;
    h.borderMode[2] = KRO_BORDER_WRAP;
    Image k(&h);
    EXPECT_EQ(k.borderBits(-1, -1, 0), 44u);
    EXPECT_EQ(k.borderBits(2, -3, 0), 44u);
    h.borderMode[0] = KRO_BORDER_REPLICATE;
    Image rep(&h);
    EXPECT_EQ(rep.borderBits(-1, -1, 0), 0u);  // pixel (0, 0), not the left side's wrap
    // 32F: the integer constant converted to single precision.
    float f[4] = {1.5f, 2.5f, 0, 0};
    ImageHeader hf = plainHeader(1, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, 2, 1,
                                 reinterpret_cast<unsigned char*>(f), 8);
    hf.borderConst[2] = 5;
    EXPECT_EQ(Image(&hf).borderBits(-1, 0, 0), kro_ref::floatBits(5.0f));
}

TEST(ReferenceImageModel, HeaderChecksInTheirOrder) {
    unsigned char data[64] = {};
    ImageHeader h = plainHeader(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4, data, 4);
    EXPECT_EQ(kro_ref::checkHeader(&h), 0);
    EXPECT_EQ(kro_ref::checkHeader(nullptr), KRO_STATUS_NULL_HEADER);
    TileInfo info{};
    h.tileInfo = &info;  // both pointers set: -12 before any field check
    h.width = 0;
    EXPECT_EQ(kro_ref::checkHeader(&h), KRO_STATUS_BAD_DATA_POINTERS);
    h.tileInfo = nullptr;
    EXPECT_EQ(kro_ref::checkHeader(&h), KRO_STATUS_BAD_IMAGE_SIZE);
    h.width = 4;
    ImageRoi roi{-1, 0, 0, 1, 1};
    h.roi = &roi;
    EXPECT_EQ(kro_ref::checkHeader(&h), KRO_STATUS_BAD_COI);
    roi = {1, -1, 0, 0, 1};
    EXPECT_EQ(kro_ref::checkHeader(&h), KRO_STATUS_BAD_ROI_SIZE);
    roi = {1, -1, 0, 1, 1};
    EXPECT_EQ(kro_ref::checkHeader(&h), KRO_STATUS_BAD_ROI_OFFSET);
    h.roi = nullptr;
    // Masks: an 8U mask -117; a mask whose own width is 0: -10 - 100; a looping chain -112.
    unsigned char mdata[16] = {};
    ImageHeader m = plainHeader(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4, mdata, 4);
    h.maskRoi = &m;
    EXPECT_EQ(kro_ref::checkHeader(&h), -117);
    m.depth = KRO_DEPTH_1U;
    m.width = 0;
    EXPECT_EQ(kro_ref::checkHeader(&h), -110);
    m.width = 4;
    EXPECT_EQ(kro_ref::checkHeader(&h), 0);
    m.maskRoi = &m;
    EXPECT_EQ(kro_ref::checkHeader(&h), -112);
    m.maskRoi = nullptr;
    h.depth = KRO_DEPTH_1U;
    m.maskRoi = &h;
    EXPECT_EQ(kro_ref::checkHeader(&h), -112);
}

}  // namespace
