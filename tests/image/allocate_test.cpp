// Pixel-data allocation: argument faults, alignment inside the block, and the fill patterns.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <thread>

#include "image/image.h"
#include "support/recording.h"

namespace {
// Tests kroAllocateImage on headers made by create, which start without pixel data. A test spoils
// or adjusts the header, allocates, then checks the data pointers, the stored status and the
// recorded reports. Where a fault is expected, a RecordingHandler must be in place before the
// call, because the default handler would end the process. kroTestFailAllocationAfter makes one
// later allocation of the calling thread fail, so what is allocated between arming it and the call
// under test matters.
ImageHeader* create(int32_t depth, int32_t width, int32_t height, int32_t align,
                    int32_t nChannels = 1, int32_t order = KRO_DATA_ORDER_PIXEL) {
    return kroCreateImageHeader(nChannels, 0, depth, "GRAY", "GRAY", order, KRO_ORIGIN_TL, align,
                                width, height, nullptr, nullptr, nullptr, nullptr);
}

// Checks the recorded report and the thread's stored status together. The ASSERT guards the access
// to element 0, but it leaves only this helper, so the calling test carries on.
void expectOneReport(int32_t status, const char* context, const char* what) {
    ASSERT_EQ(RecordingHandler::reports().size(), 1u) << what;
    const Report& r = RecordingHandler::reports()[0];
    EXPECT_EQ(r.status, status) << what;
    EXPECT_EQ(r.func, "kroAllocateImage") << what;
    EXPECT_EQ(r.context, context) << what;
    EXPECT_EQ(r.file, "kroalloc") << what;
    EXPECT_EQ(kroGetErrStatus(), status) << what;
}
}  // namespace

TEST(AllocateImage, ArgumentFaultsInTheirOrder) {
    // The change functions are lambdas without captures, as the plain function pointer in the
    // table requires, so the objects they use must be static.
    static unsigned char data[16];
    static TileInfo tiles = {nullptr, 0, nullptr, 8, 8};
    static ImageHeader mask8u;
    const struct {
        const char* name;
        void (*change)(ImageHeader*);
        int32_t status;
        const char* context;
    } cases[] = {
        {"data before tiles",
         [](ImageHeader* h) {
             // Three faults at once: existing data, tiles and float depth. The context must name
             // imageData, which shows that it is checked first. The next two cases drop one fault
             // each to pin down the rest of the order.
             h->imageData = data;
             h->tileInfo = &tiles;
             h->depth = KRO_DEPTH_32F;
         },
         -5, "( image->imageData != ((void *)0) )"},
        {"tiles before float",
         [](ImageHeader* h) {
             h->tileInfo = &tiles;
             h->depth = KRO_DEPTH_32F;
         },
         -5, "( image->tileInfo != ((void *)0) )"},
        {"float before the fields",
         [](ImageHeader* h) {
             h->depth = KRO_DEPTH_32F;
             h->width = 0;
         },
         -5, "( image->depth == 32 )"},
        {"width 0", [](ImageHeader* h) { h->width = 0; }, -10, "Incorrect data-ins"},
        {"align 12", [](ImageHeader* h) { h->align = 12; }, -21, "Incorrect data-ins"},
        {"depth 7", [](ImageHeader* h) { h->depth = 7; }, -17, "Incorrect data-ins"},
        {"8-bit mask",
         [](ImageHeader* h) {
             // Copied before maskRoi is set, so the mask is a sound 8-bit image without a mask of
             // its own, and its depth is what gets refused: -17 in the mask range, -117.
             mask8u = *h;
             h->maskRoi = &mask8u;
         },
         -117, "Incorrect data-ins"},
        {"row past 32 bits", [](ImageHeader* h) { h->width = (1 << 29) + 1; }, -10,
         "Incorrect data-ins"},
        {"data past 32 bits",
         [](ImageHeader* h) {
             // One row of 65536 bytes fits, but 65536 such rows make 2^32 bytes, one more than 32
             // bits can hold.
             h->width = 65536;
             h->height = 65536;
         },
         -10, "Incorrect data-ins"},
    };
    for (const auto& c : cases) {
        RecordingHandler recording;
        // The header is created valid and spoiled afterwards, since creation refuses bad fields
        // itself and would return null.
        ImageHeader* h = create(KRO_DEPTH_8U, 4, 4, 4);
        ASSERT_NE(h, nullptr);
        c.change(h);
        // Compared with its earlier value rather than with null, because the first case sets the
        // pointer itself and a refused call must leave it alone.
        unsigned char* dataBefore = h->imageData;
        kroAllocateImage(h, 1, 0);
        expectOneReport(c.status, c.context, c.name);
        EXPECT_EQ(h->imageData, dataBefore) << c.name;
        EXPECT_EQ(h->imageDataOrigin, nullptr) << c.name;
        // In the first case this points at the static array, which did not come from the library's
        // heap, so it is cleared before the header is released.
        h->imageData = nullptr;
        kroDeallocate(h, KRO_FREE_HEADER);
    }
    RecordingHandler recording;
    kroAllocateImage(nullptr, 0, 0);
    expectOneReport(-5, "( image == ((void *)0) )", "null image");
}

TEST(AllocateImage, NoMemoryIsReported) {
    RecordingHandler recording;
    ImageHeader* h = create(KRO_DEPTH_16U, 10, 10, 8);
    ASSERT_NE(h, nullptr);
    // Armed only after the header exists. Creation allocates too and would otherwise use up the
    // failure.
    kroTestFailAllocationAfter(1);
    kroAllocateImage(h, 1, 5);
    expectOneReport(-4, "for allocate image data", "no memory");
    EXPECT_EQ(h->imageData, nullptr);
    EXPECT_EQ(h->imageDataOrigin, nullptr);
    kroDeallocate(h, KRO_FREE_ALL);
}

TEST(AllocateImage, DataStartsAtTheFirstAlignedByteOfItsBlock) {
    // Row step and size in bytes follow from the other columns. In the first row 5 pixels of 3
    // bytes are 15 bytes, rounded up to 16, times 3 rows gives 48. With planes, 5 bytes round up
    // to 8, times 3 rows and 3 planes gives 72. In the third, 130 bits round up to 256 bits, or 32
    // bytes.
    const struct {
        int32_t depth, nChannels, order, align, width, height, widthStep, imageSize;
    } cases[] = {
        {KRO_DEPTH_8U, 3, KRO_DATA_ORDER_PIXEL, 4, 5, 3, 16, 48},
        {KRO_DEPTH_8U, 3, KRO_DATA_ORDER_PLANE, 8, 5, 3, 8, 72},
        {KRO_DEPTH_1U, 1, KRO_DATA_ORDER_PIXEL, 16, 130, 2, 32, 64},
        {KRO_DEPTH_16S, 2, KRO_DATA_ORDER_PIXEL, 32, 9, 1, 64, 64},
        {KRO_DEPTH_32S, 1, KRO_DATA_ORDER_PIXEL, 32, 1, 7, 32, 224},
    };
    for (int round = 0; round < 8; ++round) {
        for (const auto& c : cases) {
            RecordingHandler recording;
            ImageHeader* h = create(c.depth, c.width, c.height, c.align, c.nChannels, c.order);
            ASSERT_NE(h, nullptr);
            // Cleared so that the values checked below cannot be left over from creation.
            h->widthStep = 0;  // recomputed by the allocation
            h->imageSize = 0;
            kroAllocateImage(h, 0, 0);
            EXPECT_TRUE(RecordingHandler::reports().empty());
            ASSERT_NE(h->imageData, nullptr);
            uintptr_t data = reinterpret_cast<uintptr_t>(h->imageData);
            uintptr_t origin = reinterpret_cast<uintptr_t>(h->imageDataOrigin);
            EXPECT_EQ(data % c.align, 0u);
            EXPECT_GE(data, origin);
            // A gap of align or more would mean that an earlier aligned byte was passed over: with
            // align 16 the gap is 15 at most.
            EXPECT_LT(data - origin, static_cast<uintptr_t>(c.align));
            EXPECT_EQ(h->widthStep, c.widthStep);
            EXPECT_EQ(h->imageSize, c.imageSize);
            memset(h->imageData, 0x5A, c.imageSize);  // the whole size lies inside the block
            kroDeallocate(h, KRO_FREE_ALL);
        }
    }
}

TEST(AllocateImage, FillPatterns) {
    // Only the low bits of fillValue count. For 1-bit images that is one bit, so 2 gives zero
    // bytes and 3 gives 0xFF bytes; 0x1234 fills 8-bit data with 0x34, and 0x7FFF8001 fills 16-bit
    // data with 0x8001.
    const struct {
        int32_t depth, fillValue;
        uint32_t word;  // the 32-bit pattern: each value holds its low bits
        int valueBytes;
    } cases[] = {
        {KRO_DEPTH_1U, 2, 0x00000000u, 1},           {KRO_DEPTH_1U, 3, 0xFFFFFFFFu, 1},
        {KRO_DEPTH_1U, -1, 0xFFFFFFFFu, 1},          {KRO_DEPTH_8U, 0x1234, 0x34343434u, 1},
        {KRO_DEPTH_8S, -2, 0xFEFEFEFEu, 1},          {KRO_DEPTH_16U, 0x1234, 0x12341234u, 2},
        {KRO_DEPTH_16S, 0x7FFF8001, 0x80018001u, 2}, {KRO_DEPTH_32S, 0x12345678, 0x12345678u, 4},
        {KRO_DEPTH_32S, -3, 0xFFFFFFFDu, 4},
    };
    for (const auto& c : cases) {
        // One pixel a row leaves padding at the end of each 8-byte row, filled as well.
        ImageHeader* h = create(c.depth, 1, 5, 8);
        ASSERT_NE(h, nullptr);
        kroAllocateImage(h, 1, c.fillValue);
        ASSERT_NE(h->imageData, nullptr);
        // Even the widest pixel here takes 4 bytes, so each row rounds up to 8. The loop below
        // covers all 40 bytes, which is a multiple of each value size.
        ASSERT_EQ(h->imageSize, 8 * 5);
        for (int32_t offset = 0; offset < h->imageSize; offset += c.valueBytes) {
            const unsigned char* p = h->imageData + offset;
            uint32_t value = 0, expected = c.word;
            if (c.valueBytes == 1) {
                value = *p;
                // The word repeats its pattern, so its low byte is right at any offset; the 16-bit
                // case uses the low half in the same way.
                expected &= 0xFFu;
            } else if (c.valueBytes == 2) {
                value = *reinterpret_cast<const uint16_t*>(p);
                expected &= 0xFFFFu;
            } else {
                value = *reinterpret_cast<const uint32_t*>(p);
            }
            ASSERT_EQ(value, expected) << c.depth << " at " << offset;
        }
        kroDeallocate(h, KRO_FREE_ALL);
    }
}

TEST(AllocationHook, FailsTheNthAllocationOfItsThreadOnly) {
    RecordingHandler recording;
    ImageHeader* a = create(KRO_DEPTH_8U, 4, 4, 4);
    ImageHeader* b = create(KRO_DEPTH_8U, 4, 4, 4);
    ASSERT_TRUE(a && b);
    // Both headers exist before the count starts, so only the data allocations that follow are
    // counted.
    kroTestFailAllocationAfter(2);
    kroAllocateImage(a, 0, 0);  // the first
    EXPECT_NE(a->imageData, nullptr);
    bool otherThreadGotMemory = false;
    // Runs between the first and the second allocation. If the count were shared by all threads,
    // this block would be the second and come back null, and the allocation for b would then
    // succeed.
    std::thread([&] {
        void* block = kroMalloc(16);
        otherThreadGotMemory = block != nullptr;
        kroFree(block);
    }).join();
    EXPECT_TRUE(otherThreadGotMemory);
    kroAllocateImage(b, 0, 0);  // the second
    EXPECT_EQ(b->imageData, nullptr);
    EXPECT_EQ(RecordingHandler::firstStatus(), KRO_STATUS_NO_MEMORY);
    // The failed call left imageData null, so the same header can be used again without being
    // refused for already holding data.
    kroAllocateImage(b, 0, 0);  // spent: succeeds again
    EXPECT_NE(b->imageData, nullptr);
    kroDeallocate(a, KRO_FREE_ALL);
    kroDeallocate(b, KRO_FREE_ALL);
}
