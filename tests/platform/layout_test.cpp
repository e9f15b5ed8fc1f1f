// Layout of the caller-visible records and the thread context: field order and offsets worked
// out from the field list and the pointer size. Every field sits at the next multiple of its own
// size, so with 4-byte pointers the records have no padding at all and the image header takes
// 112 bytes.
#include <gtest/gtest.h>

#include <stddef.h>

#include <vector>

#include "frame/frame.h"
#include "kro.h"

namespace {

constexpr size_t kPtr = sizeof(void*);

struct Field {
    const char* name;
    size_t size;    // bytes of the field
    size_t actual;  // offsetof as compiled
};

// Expected offsets and record size: each field placed at the next offset aligned to its element
// size (4 for 32-bit words and the 4-character names, the pointer size for pointers).
void expectLayout(const char* record, const std::vector<Field>& fields, size_t recordSize) {
    size_t offset = 0;
    size_t widest = 4;
    for (const Field& f : fields) {
        size_t alignment = f.size == kPtr ? kPtr : 4;
        if (alignment > widest) widest = alignment;
        offset = (offset + alignment - 1) / alignment * alignment;
        EXPECT_EQ(f.actual, offset) << record << "." << f.name;
        offset += f.size;
    }
    offset = (offset + widest - 1) / widest * widest;
    EXPECT_EQ(recordSize, offset) << record;
}

#define KRO_FIELD(type, field, size) Field{#field, size, offsetof(type, field)}

}  // namespace

TEST(Layout, ImageHeader) {
    expectLayout("ImageHeader",
                 {
                     KRO_FIELD(ImageHeader, headerSize, 4),
                     KRO_FIELD(ImageHeader, headerId, 4),
                     KRO_FIELD(ImageHeader, nChannels, 4),
                     KRO_FIELD(ImageHeader, alphaChannel, 4),
                     KRO_FIELD(ImageHeader, depth, 4),
                     KRO_FIELD(ImageHeader, colorModel, 4),
                     KRO_FIELD(ImageHeader, channelSeq, 4),
                     KRO_FIELD(ImageHeader, dataOrder, 4),
                     KRO_FIELD(ImageHeader, origin, 4),
                     KRO_FIELD(ImageHeader, align, 4),
                     KRO_FIELD(ImageHeader, width, 4),
                     KRO_FIELD(ImageHeader, height, 4),
                     KRO_FIELD(ImageHeader, roi, kPtr),
                     KRO_FIELD(ImageHeader, maskRoi, kPtr),
                     KRO_FIELD(ImageHeader, imageId, kPtr),
                     KRO_FIELD(ImageHeader, tileInfo, kPtr),
                     KRO_FIELD(ImageHeader, imageSize, 4),
                     KRO_FIELD(ImageHeader, imageData, kPtr),
                     KRO_FIELD(ImageHeader, widthStep, 4),
                     KRO_FIELD(ImageHeader, borderMode, 16),
                     KRO_FIELD(ImageHeader, borderConst, 16),
                     KRO_FIELD(ImageHeader, imageDataOrigin, kPtr),
                 },
                 sizeof(ImageHeader));
    if (kPtr == 4) {
        // 28 words back to back: the pointers are the words 13 to 16, 18 and 28.
        EXPECT_EQ(sizeof(ImageHeader), 112u);
        EXPECT_EQ(offsetof(ImageHeader, roi), 12u * 4);
        EXPECT_EQ(offsetof(ImageHeader, imageData), 17u * 4);
        EXPECT_EQ(offsetof(ImageHeader, borderConst), 23u * 4);
        EXPECT_EQ(offsetof(ImageHeader, imageDataOrigin), 27u * 4);
    }
}

TEST(Layout, CreatedHeaderStatesItsOwnSize) {
    ImageHeader* image = kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY", KRO_DATA_ORDER_PIXEL,
                                              KRO_ORIGIN_TL, KRO_ALIGN_4BYTES, 4, 4, nullptr, nullptr,
                                              nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->headerSize, kPtr == 4 ? 112 : static_cast<int32_t>(sizeof(ImageHeader)));
    kroDeallocate(image, KRO_FREE_ALL);
}

TEST(Layout, RoiAndTileInfo) {
    expectLayout("ImageRoi",
                 {
                     KRO_FIELD(ImageRoi, coi, 4),
                     KRO_FIELD(ImageRoi, xOffset, 4),
                     KRO_FIELD(ImageRoi, yOffset, 4),
                     KRO_FIELD(ImageRoi, width, 4),
                     KRO_FIELD(ImageRoi, height, 4),
                 },
                 sizeof(ImageRoi));
    EXPECT_EQ(sizeof(ImageRoi), 20u);
    expectLayout("TileInfo",
                 {
                     KRO_FIELD(TileInfo, callBack, kPtr),
                     KRO_FIELD(TileInfo, tileId, 4),
                     KRO_FIELD(TileInfo, tileData, kPtr),
                     KRO_FIELD(TileInfo, width, 4),
                     KRO_FIELD(TileInfo, height, 4),
                 },
                 sizeof(TileInfo));
    if (kPtr == 4) {
        EXPECT_EQ(sizeof(TileInfo), 20u);
    }
}

TEST(Layout, ThreadContextLeadingWords) {
    expectLayout("ThreadContext",
                 {
                     KRO_FIELD(ThreadContext, status, 4),
                     KRO_FIELD(ThreadContext, errorMode, 4),
                     KRO_FIELD(ThreadContext, handler, kPtr),
                     KRO_FIELD(ThreadContext, reserved0, 4),
                     KRO_FIELD(ThreadContext, reserved1, 20),
                 },
                 sizeof(ThreadContext));
    // The record is the head of the larger zero-filled block every thread gets.
    EXPECT_LE(sizeof(ThreadContext), static_cast<size_t>(kroContextSize()));
    if (kPtr == 4) {
        EXPECT_EQ(sizeof(ThreadContext), 9u * 4);
    }
}
