// Aligned memory blocks and the allocation-failure test hook.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "image/image.h"
#include "support/recording.h"

TEST(Malloc, BlocksAreAlignedAndKeepTheHeapAddressJustBefore) {
    // Blocks of many sizes held at once, so that the heap hands out starts at every offset it
    // uses relative to the 32-byte grid.
    std::vector<unsigned char*> blocks;
    std::vector<int32_t> sizes;
    for (int32_t size = 0; size < 300; ++size) sizes.push_back(size);
    for (int32_t size : {4096, 100000}) sizes.push_back(size);
    for (int32_t size : sizes) {
        unsigned char* block = static_cast<unsigned char*>(kroMalloc(size));
        ASSERT_NE(block, nullptr) << size;
        uintptr_t p = reinterpret_cast<uintptr_t>(block);
        EXPECT_EQ(p % 32, 0u) << size;
        // The heap's address sits in the pointer-sized word before the block, no further back
        // than the alignment and that word require.
        uintptr_t start;
        memcpy(&start, block - sizeof(void*), sizeof(void*));
        EXPECT_GE(p - start, sizeof(void*)) << size;
        EXPECT_LE(p - start, 31 + sizeof(void*)) << size;
        memset(block, 0xC3, static_cast<size_t>(size));
        blocks.push_back(block);
    }
    for (unsigned char* block : blocks) kroFree(block);
    kroFree(nullptr);  // ignored
}

TEST(Malloc, NegativeOrOverflowingSizesGiveNull) {
    RecordingHandler recording;
    kroSetErrStatus(-3);
    for (int32_t size : {-1, -68, -69, INT32_MIN, INT32_MAX, INT32_MAX - 67})
        EXPECT_EQ(kroMalloc(size), nullptr) << size;
    EXPECT_TRUE(RecordingHandler::reports().empty());
    EXPECT_EQ(kroGetErrStatus(), -3);
}

TEST(AllocationHook, CountsTheCallsOfItsThread) {
    kroTestFailAllocationAfter(3);
    void* first = kroMalloc(8);
    void* second = kroMalloc(8);
    void* third = kroMalloc(8);
    void* fourth = kroMalloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    for (void* block : {first, second, fourth}) kroFree(block);

    kroTestFailAllocationAfter(1);
    kroTestFailAllocationAfter(0);  // off again
    void* block = kroMalloc(8);
    EXPECT_NE(block, nullptr);
    kroFree(block);

    kroTestFailAllocationAfter(-4);  // negative counts turn it off too
    block = kroMalloc(8);
    EXPECT_NE(block, nullptr);
    kroFree(block);
}
