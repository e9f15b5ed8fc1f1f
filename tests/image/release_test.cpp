// Releasing header parts by flag, filling tile info, and the border words with their clamping.
#include <gtest/gtest.h>
#include <string.h>

#include "image/image.h"
#include "support/recording.h"

namespace {
// Releases the parts of an image header flag by flag or all together, and checks which pointers
// become null and which stay. FullImage supplies the fully loaded image; it has no destructor, so
// a test using it must release both the image and, separately, the mask of the mask. The other
// tests call the setters for tile info and borders and read the stored fields back.
void noTiles(ImageHeader*, int32_t, int32_t, int32_t) {}

// Makes a 16 x 4 single-channel header without pixels. An 8-bit row takes 16 bytes; a 1-bit row
// takes 2, padded to 4 by the alignment. A given mask ends up in maskRoi.
ImageHeader* create(int32_t depth, ImageHeader* mask = nullptr) {
    return kroCreateImageHeader(1, 0, depth, "GRAY", "GRAY", KRO_DATA_ORDER_PIXEL, KRO_ORIGIN_TL, 4,
                                16, 4, nullptr, mask, nullptr, nullptr);
}

// The ROI comes from kroMalloc because kroDeallocate releases it later; a stack or static ROI must
// not be attached to an image released with KRO_FREE_ROI or KRO_FREE_ALL.
ImageRoi* newRoi() {
    ImageRoi* roi = static_cast<ImageRoi*>(kroMalloc(sizeof(ImageRoi)));
    *roi = ImageRoi{0, 0, 0, 1, 1};
    return roi;
}

// An 8-bit image with library data and a ROI, whose mask has data, a ROI, tile info and a
// mask of its own: every part that a flag can release.
struct FullImage {
    // Outlives the release of image and mask, so the test has to release it itself.
    ImageHeader* maskOfMask;
    ImageHeader* mask;
    ImageHeader* image;
    // Copy of image->tileInfo, kept for comparing after other parts have been released.
    TileInfo* tiles;
    FullImage() {
        maskOfMask = create(KRO_DEPTH_1U);
        kroAllocateImage(maskOfMask, 0, 0);
        mask = create(KRO_DEPTH_1U, maskOfMask);
        kroAllocateImage(mask, 0, 0);
        mask->roi = newRoi();
        image = create(KRO_DEPTH_8U, mask);
        kroAllocateImage(image, 1, 7);
        // A tiled mask would fail the checks above.
        mask->tileInfo = static_cast<TileInfo*>(kroMalloc(sizeof(TileInfo)));
        image->roi = newRoi();
        tiles = static_cast<TileInfo*>(kroMalloc(sizeof(TileInfo)));
        image->tileInfo = tiles;
    }
};
}  // namespace

// The parts go one after another on the same image, so each step also shows that the parts not yet
// named are untouched. The header must go last, since the checks read its fields.
TEST(Deallocate, EachFlagReleasesItsPart) {
    RecordingHandler recording;
    FullImage full;
    ImageHeader* image = full.image;
    // Kept so that later steps can tell that the data is still the same block, not merely
    // non-null.
    unsigned char* data = image->imageData;
    ASSERT_NE(data, nullptr);

    kroDeallocate(image, 0);
    EXPECT_NE(image->roi, nullptr);
    EXPECT_EQ(image->imageData, data);

    kroDeallocate(image, KRO_FREE_ROI);
    EXPECT_EQ(image->roi, nullptr);
    EXPECT_EQ(image->maskRoi, full.mask);
    EXPECT_EQ(image->tileInfo, full.tiles);
    EXPECT_EQ(image->imageData, data);

    kroDeallocate(image, KRO_FREE_TILE);
    EXPECT_EQ(image->tileInfo, nullptr);
    EXPECT_EQ(image->maskRoi, full.mask);

    // The mask goes with its data, ROI and tile info; its own mask stays.
    kroDeallocate(image, KRO_FREE_MASK);
    EXPECT_EQ(image->maskRoi, nullptr);
    EXPECT_EQ(image->imageData, data);
    EXPECT_EQ(full.maskOfMask->widthStep, 4);  // still readable
    EXPECT_EQ(kroValidateHeader(full.maskOfMask), 0);

    kroDeallocate(image, KRO_FREE_DATA);
    EXPECT_EQ(image->imageData, nullptr);
    EXPECT_EQ(image->imageDataOrigin, nullptr);

    // By now only the bare header is left, and image must not be read after this call.
    kroDeallocate(image, KRO_FREE_HEADER);
    kroDeallocate(full.maskOfMask, KRO_FREE_ALL);
    EXPECT_TRUE(RecordingHandler::reports().empty());
}

// The image's release takes the mask along but not the mask's mask, hence the second call. Nothing
// is recorded here, so an error report would reach the default handler.
TEST(Deallocate, AllReleasesEverythingAtOnce) {
    FullImage full;
    kroDeallocate(full.image, KRO_FREE_ALL);
    kroDeallocate(full.maskOfMask, KRO_FREE_ALL);
    kroDeallocate(nullptr, KRO_FREE_ALL);  // nothing to do
}

// The header points at a stack array that the library did not allocate. Neither KRO_FREE_DATA nor
// the final KRO_FREE_ALL may free it, and the pointer itself stays in place.
TEST(Deallocate, CallerDataIsLeftAlone) {
    unsigned char pixels[64];
    ImageHeader* image = create(KRO_DEPTH_8U);
    ASSERT_NE(image, nullptr);
    image->imageData = pixels;
    kroDeallocate(image, KRO_FREE_DATA);
    EXPECT_EQ(image->imageData, pixels);
    EXPECT_EQ(image->imageDataOrigin, nullptr);
    kroDeallocate(image, KRO_FREE_ALL);
}

TEST(SetTileInfo, StoresWithoutChecking) {
    TileInfo tiles;
    // The non-zero fill makes the null tileData below a proof that the call wrote it.
    memset(&tiles, 0xEE, sizeof(tiles));
    // Width 12 and height -3 would fail kroValidateHeader with -23; the setter stores them as
    // given.
    kroSetTileInfo(&tiles, noTiles, 77, 12, -3);
    EXPECT_EQ(tiles.callBack, &noTiles);
    EXPECT_EQ(tiles.tileId, 77);
    EXPECT_EQ(tiles.tileData, nullptr);
    EXPECT_EQ(tiles.width, 12);
    EXPECT_EQ(tiles.height, -3);
    kroSetTileInfo(nullptr, noTiles, 1, 8, 8);  // ignored
}

// Clamping differs from cutting off high bits: 300 at 8U becomes 255, where keeping the low byte
// would give 44, and -1 at 1U becomes 0, not 1. For 32F and 32S the constant is stored unchanged.
TEST(SetBorders, ConstantsAreClampedToTheDepth) {
    const struct {
        int32_t depth, constant, stored;
    } cases[] = {
        {KRO_DEPTH_1U, 5, 1},
        {KRO_DEPTH_1U, -1, 0},
        {KRO_DEPTH_1U, 1, 1},
        {KRO_DEPTH_8U, 300, 255},
        {KRO_DEPTH_8U, -5, 0},
        {KRO_DEPTH_8U, 17, 17},
        {KRO_DEPTH_8S, -200, -128},
        {KRO_DEPTH_8S, 128, 127},
        {KRO_DEPTH_8S, -128, -128},
        {KRO_DEPTH_16U, 70000, 65535},
        {KRO_DEPTH_16U, -1, 0},
        {KRO_DEPTH_16S, -40000, -32768},
        {KRO_DEPTH_16S, 32768, 32767},
        {KRO_DEPTH_16S, -32768, -32768},
        {KRO_DEPTH_32F, 1000, 1000},
        {KRO_DEPTH_32F, -1000000, -1000000},
        {KRO_DEPTH_32S, INT32_MIN, INT32_MIN},
        {KRO_DEPTH_32S, INT32_MAX, INT32_MAX},
    };
    for (const auto& c : cases) {
        ImageHeader* image = create(c.depth);
        ASSERT_NE(image, nullptr);
        // 15 is 1 | 2 | 4 | 8, so one call sets the four sides.
        kroSetBorders(image, KRO_BORDER_REFLECT, 15, c.constant);
        for (int side = 0; side < 4; ++side) {
            EXPECT_EQ(image->borderMode[side], KRO_BORDER_REFLECT);
            EXPECT_EQ(image->borderConst[side], c.stored) << c.depth << " " << c.constant;
        }
        kroDeallocate(image, KRO_FREE_ALL);
    }
}

// Bit values 1, 2, 4 and 8 select array indexes 0 to 3. The calls build on each other: sides not
// selected keep what an earlier call, or the header's creation, left there.
TEST(SetBorders, SideBitsSelectTopBottomLeftRight) {
    ImageHeader* image = create(KRO_DEPTH_8U);
    ASSERT_NE(image, nullptr);
    kroSetBorders(image, 1, 1 | 4, 10);  // top and left
    const int32_t modes1[4] = {1, 0, 1, 0}, consts1[4] = {10, 0, 10, 0};
    for (int side = 0; side < 4; ++side) {
        EXPECT_EQ(image->borderMode[side], modes1[side]) << side;
        EXPECT_EQ(image->borderConst[side], consts1[side]) << side;
    }
    kroSetBorders(image, 7, 2 | 8 | 16, 20);  // bottom and right; bit 16 selects nothing
    const int32_t modes2[4] = {1, 7, 1, 7}, consts2[4] = {10, 20, 10, 20};
    for (int side = 0; side < 4; ++side) {
        EXPECT_EQ(image->borderMode[side], modes2[side]) << side;
        EXPECT_EQ(image->borderConst[side], consts2[side]) << side;
    }
    // Mode 3 has not been used before, so finding it on a side would mean that an empty selection
    // wrote something.
    kroSetBorders(image, 3, 0, 30);  // no side
    for (int side = 0; side < 4; ++side) EXPECT_NE(image->borderMode[side], 3);
    kroDeallocate(image, KRO_FREE_ALL);
}
