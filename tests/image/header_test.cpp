// Header creation: the fields it writes, the row geometry, and the faults it reports.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "image/image.h"
#include "support/recording.h"

namespace {
// Pins down what kroCreateImageHeader writes and what it refuses. Most tests go through create,
// while those that need a mask, a region or bad texts call the function directly. Row steps and
// sizes are compared with tables worked out by hand, and faults are read from a RecordingHandler,
// which has to exist before the call because the default handler ends the process. Running out of
// memory is different: it gives null with no report and leaves the status alone. The empty noTiles
// serves as a non-null callback in tile descriptions.
void noTiles(ImageHeader*, int32_t, int32_t, int32_t) {}

// Fixes the arguments that the geometry does not depend on: no alpha channel, gray texts, top-left
// origin, and no region, mask or id.
ImageHeader* create(int32_t nChannels, int32_t depth, int32_t order, int32_t align, int32_t width,
                    int32_t height, TileInfo* tiles = nullptr) {
    return kroCreateImageHeader(nChannels, 0, depth, "GRAY", "GRAY", order, KRO_ORIGIN_TL, align,
                                width, height, nullptr, nullptr, nullptr, tiles);
}
}  // namespace

TEST(CreateHeader, RowStepAndSizeFollowTheAlignmentRule) {
    // The bits of a row are width times bits per value, times the channels in pixel order but not
    // in plane order. They are rounded up to a multiple of align times 8. The size is the row step
    // times the height, and times the channels again for planes. The last row shows it: 17 pixels
    // of 8 bits are 136 bits, rounded up to 256, so 32 bytes. A row that already fits, such as 4
    // pixels of two 32-bit channels, stays at 32 bytes.
    const struct {
        int32_t nChannels, depth, order, align, width, height, widthStep, imageSize;
    } cases[] = {
        // 1 bit rounded up to 32 bits.
        {1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, 1, 3, 4, 12},
        // 33 bits rounded up to 64.
        {1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 8, 33, 1, 8, 8},
        // Planes of 48 bits rounded up to 64, two planes of 5 rows.
        {2, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE, 8, 3, 5, 8, 80},
        {1, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, 32, 8, 2, 32, 64},
        // 120 bits rounded up to 128.
        {3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 5, 2, 16, 32},
        // Planes of 40 bits rounded up to 64, three planes of 2 rows.
        {3, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE, 4, 5, 2, 8, 48},
        // 192 bits rounded up to 256.
        {4, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 16, 3, 1, 32, 32},
        {2, KRO_DEPTH_32S, KRO_DATA_ORDER_PIXEL, 32, 4, 3, 32, 96},
        {1, KRO_DEPTH_8S, KRO_DATA_ORDER_PIXEL, 16, 17, 1, 32, 32},
    };
    for (const auto& c : cases) {
        ImageHeader* h = create(c.nChannels, c.depth, c.order, c.align, c.width, c.height);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->widthStep, c.widthStep) << c.nChannels << " " << c.depth << " " << c.width;
        EXPECT_EQ(h->imageSize, c.imageSize) << c.nChannels << " " << c.depth << " " << c.width;
        kroDeallocate(h, KRO_FREE_ALL);
    }
}

TEST(CreateHeader, FillsEveryField) {
    RecordingHandler recording;
    // A status no check here would produce, so the comparison near the end can tell that a
    // successful creation left it alone.
    kroSetErrStatus(-7);
    ImageRoi roi = {-1, -5, 0, 0, 0};  // not checked at creation
    ImageHeader* mask = create(1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, 8, 8);
    ASSERT_NE(mask, nullptr);
    unsigned char maskBits[32];
    mask->imageData = maskBits;
    int id = 0;
    ImageHeader* h =
        kroCreateImageHeader(4, 4, KRO_DEPTH_16U, "RGBA and more", "BGRA..", KRO_DATA_ORDER_PLANE,
                             KRO_ORIGIN_BL, 16, 7, 9, &roi, mask, &id, nullptr);
    ASSERT_NE(h, nullptr);
    // The header itself must start on a 32-byte boundary, like other blocks from kroMalloc.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 32, 0u);
    EXPECT_EQ(h->headerSize, static_cast<int32_t>(sizeof(ImageHeader)));
    EXPECT_EQ(h->headerId, 0);
    EXPECT_EQ(h->nChannels, 4);
    EXPECT_EQ(h->alphaChannel, 4);
    EXPECT_EQ(h->depth, KRO_DEPTH_16U);
    // The source texts are longer than four characters. Only the first four are compared, byte by
    // byte, so nothing is assumed about a terminator after them.
    EXPECT_EQ(memcmp(h->colorModel, "RGBA", 4), 0);
    EXPECT_EQ(memcmp(h->channelSeq, "BGRA", 4), 0);
    EXPECT_EQ(h->dataOrder, KRO_DATA_ORDER_PLANE);
    EXPECT_EQ(h->origin, KRO_ORIGIN_BL);
    EXPECT_EQ(h->align, 16);
    EXPECT_EQ(h->width, 7);
    EXPECT_EQ(h->height, 9);
    EXPECT_EQ(h->roi, &roi);
    EXPECT_EQ(h->maskRoi, mask);
    EXPECT_EQ(h->imageId, &id);
    EXPECT_EQ(h->tileInfo, nullptr);
    EXPECT_EQ(h->imageData, nullptr);
    EXPECT_EQ(h->imageDataOrigin, nullptr);
    EXPECT_EQ(h->widthStep, 16);       // 112 bits of a plane rounded up to 128
    EXPECT_EQ(h->imageSize, 16 * 36);  // 9 rows in each of 4 planes
    for (int side = 0; side < 4; ++side) {
        EXPECT_EQ(h->borderMode[side], 0);
        EXPECT_EQ(h->borderConst[side], 0);
    }
    EXPECT_EQ(kroGetErrStatus(), -7);  // success stores nothing
    EXPECT_TRUE(RecordingHandler::reports().empty());
    // maskBits is on the stack, so the pointer is cleared before a release that also covers pixel
    // data.
    mask->imageData = nullptr;
    kroDeallocate(mask, KRO_FREE_ALL);
    // The header still points at the mask just released, so only the header's own memory is freed
    // here.
    kroDeallocate(h, KRO_FREE_HEADER);
}

TEST(CreateHeader, TiledHeaderKeepsItsTileInfoUnchecked) {
    TileInfo tiles = {nullptr, 0, nullptr, 12, 0};  // checked only by the header check
    ImageHeader* h = create(3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 8, 10, 4, &tiles);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->tileInfo, &tiles);
    EXPECT_EQ(h->widthStep, 32);  // 240 bits rounded up to 256
    // The contiguous size, 32 bytes times 4 rows, is filled in for a tiled image too, as long as
    // it fits.
    EXPECT_EQ(h->imageSize, 128);
    kroDeallocate(h, KRO_FREE_HEADER);
}

TEST(CreateHeader, FaultsAreReportedInTheirOrder) {
    // This description has a callback and a 16 by 16 tile, so the mask that uses it is refused for
    // being tiled.
    static TileInfo tiles = {noTiles, 0, nullptr, 16, 16};
    static unsigned char bits[32];
    // Most rows carry two faults, and the status tells which check came first: width 0 with no
    // channels must give -10, not -15. Read together, the later rows fix the order colour model,
    // depth, alpha, data order, origin, align and finally the mask. An alpha channel of 3 in a
    // 3-channel image passes, while 2 is refused.
    const struct {
        const char* name;
        int32_t nChannels, alpha, depth;
        const char *colorModel, *channelSeq;
        int32_t order, origin, align, width, height;
        int maskKind;  // 0 none, 1 8-bit mask, 2 tiled mask, 3 mask of width 0
        int32_t status;
    } cases[] = {
        {"width 0 and no channels", 0, 0, 8, "GRAY", "GRAY", 0, 0, 4, 0, 1, 0, -10},
        {"height 0", 1, 0, 8, "GRAY", "GRAY", 0, 0, 4, 1, 0, 0, -10},
        {"negative width", 1, 0, 8, "GRAY", "GRAY", 0, 0, 4, -3, 1, 0, -10},
        {"no channels", 0, 0, 8, "GRAY", "GRAY", 0, 0, 4, 1, 1, 0, -15},
        {"1U with 3 channels and align 2", 3, 0, 1, "GRAY", "GRAY", 0, 0, 2, 1, 1, 0, -16},
        {"1U with align 2", 1, 0, 1, "GRAY", "GRAY", 0, 0, 2, 1, 1, 0, -21},
        {"no colour model before the depth", 1, 0, 9, nullptr, "GRAY", 0, 0, 4, 1, 1, 0, -14},
        {"no channel sequence", 1, 0, 8, "GRAY", nullptr, 0, 0, 4, 1, 1, 0, -14},
        {"depth 9 before alpha", 1, 5, 9, "GRAY", "GRAY", 0, 0, 4, 1, 1, 0, -17},
        {"alpha 2 of 3 before order", 3, 2, 8, "GRAY", "GRAY", 2, 0, 4, 1, 1, 0, -18},
        {"order 2 before origin", 3, 3, 8, "GRAY", "GRAY", 2, 2, 4, 1, 1, 0, -19},
        {"origin 2 before align", 1, 0, 8, "GRAY", "GRAY", 1, 2, 3, 1, 1, 0, -20},
        {"align 0 before the mask", 1, 0, 8, "GRAY", "GRAY", 0, 0, 0, 1, 1, 1, -21},
        {"8-bit mask", 1, 0, 8, "GRAY", "GRAY", 0, 0, 4, 1, 1, 1, -117},
        {"tiled mask", 1, 0, 8, "GRAY", "GRAY", 0, 0, 4, 1, 1, 2, -26},
        {"mask of width 0", 1, 0, 8, "GRAY", "GRAY", 0, 0, 4, 1, 1, 3, -110},
    };
    for (const auto& c : cases) {
        RecordingHandler recording;
        ImageHeader mask;
        // Leaves the mask's own region, mask and id pointers null. The fields set next describe a
        // sound 1-bit mask: 8 pixels round up to a 4-byte row, and 8 rows give 32 bytes.
        memset(&mask, 0, sizeof(mask));
        mask.nChannels = 1;
        // Each maskKind spoils one property of that sound mask, so the status can be traced to a
        // single cause.
        mask.depth = c.maskKind == 1 ? KRO_DEPTH_8U : KRO_DEPTH_1U;
        mask.align = 4;
        mask.width = c.maskKind == 3 ? 0 : 8;
        mask.height = 8;
        mask.widthStep = 4;
        mask.imageSize = 32;
        mask.imageData = c.maskKind == 2 ? nullptr : bits;
        mask.tileInfo = c.maskKind == 2 ? &tiles : nullptr;
        ImageHeader* h = kroCreateImageHeader(
            c.nChannels, c.alpha, c.depth, c.colorModel, c.channelSeq, c.order, c.origin, c.align,
            c.width, c.height, nullptr, c.maskKind ? &mask : nullptr, nullptr, nullptr);
        EXPECT_EQ(h, nullptr) << c.name;
        // Stops the test here if the count is wrong, since the next line reads element 0.
        ASSERT_EQ(RecordingHandler::reports().size(), 1u) << c.name;
        const Report& r = RecordingHandler::reports()[0];
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.func, "kroCreateImageHeader");
        EXPECT_EQ(r.context, "Incorrect data-ins");
        EXPECT_EQ(r.file, "kroalloc");
        // The status is also stored for the thread, not merely handed to the handler.
        EXPECT_EQ(kroGetErrStatus(), c.status) << c.name;
    }
}

TEST(CreateHeader, SizesBeyondThirtyTwoBitsAreRefused) {
    static TileInfo tiles = {noTiles, 0, nullptr, 64, 64};
    // The limit is the signed 32-bit range, counted in bits and including the rounding. With align
    // 4, a row of 2^28 - 4 bytes has 2^31 - 32 bits, and adding 31 to round up gives 2^31 - 1,
    // which just fits. One byte more gives 2^31 + 7 and is refused.
    const struct {
        int32_t nChannels, width, height;
        bool tiled;
        int32_t status, widthStep;
    } cases[] = {
        // 2^29 + 1 bytes a row: 2^32 + 8 bits, a 4-byte step once wrapped.
        {1, (1 << 29) + 1, 1, false, -10, 0},
        {1, (1 << 29) + 1, 1, true, -10, 0},
        // 3 x 2^27 bytes: 3 x 2^30 bits.
        {3, 1 << 27, 1, false, -10, 0},
        // The largest row whose bits and rounding fit: 2^31 - 32 bits.
        {1, (1 << 28) - 4, 1, false, 0, (1 << 28) - 4},
        {1, (1 << 28) - 3, 1, false, -10, 0},
        // 2^32 bytes of data: 0 once wrapped.
        {1, 65536, 65536, false, -10, 0},
        // A tiled image's contiguous size does not have to fit.
        {1, 65536, 65536, true, 0, 65536},
    };
    for (const auto& c : cases) {
        RecordingHandler recording;
        // Creation reserves no pixel data, so even the huge accepted sizes cost only a header.
        ImageHeader* h = create(c.nChannels, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, c.width,
                                c.height, c.tiled ? &tiles : nullptr);
        EXPECT_EQ(RecordingHandler::firstStatus(), c.status) << c.width << "x" << c.height;
        // A refused case has no header to look at, so the loop moves on after checking the
        // context.
        if (c.status != 0) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(RecordingHandler::firstContext(), "Incorrect data-ins");
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->widthStep, c.widthStep);
        // The accepted tiled case would need 2^32 bytes in one piece, so its size is stored as 0.
        // Choosing by c.tiled also keeps the product 65536 x 65536 from being computed in 32 bits
        // here.
        EXPECT_EQ(h->imageSize, c.tiled ? 0 : c.widthStep * c.height);
        kroDeallocate(h, KRO_FREE_HEADER);
    }
}

TEST(CreateHeader, NoMemoryGivesNullWithoutAReport) {
    RecordingHandler recording;
    // Set beforehand to show that the failure neither stores -4 nor clears the old status.
    kroSetErrStatus(-5);
    // The header is the first allocation that create makes, so a count of 1 hits it.
    kroTestFailAllocationAfter(1);
    EXPECT_EQ(create(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4, 4), nullptr);
    EXPECT_TRUE(RecordingHandler::reports().empty());
    EXPECT_EQ(kroGetErrStatus(), -5);
    ImageHeader* h = create(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4, 4);  // the hook is spent
    EXPECT_NE(h, nullptr);
    kroDeallocate(h, KRO_FREE_ALL);
}

TEST(CreateHeaderDeathTest, BadArgumentsEndTheProcessWithTheDefaultHandler) {
    // No RecordingHandler is installed, so the report for width 0 reaches the default handler.
    // EXPECT_EXIT runs the call in a child process, which ends with code 1 while the test itself
    // goes on.
    EXPECT_EXIT(create(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 0, 4),
                ::testing::ExitedWithCode(1), "");
}
