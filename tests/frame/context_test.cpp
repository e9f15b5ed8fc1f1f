// The per-thread context block and the load/unload notifications of the entry procedure.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <future>
#include <thread>
#include <vector>

#include "frame/frame.h"

namespace {
constexpr size_t kBlock = 1868;
constexpr size_t kPtr = sizeof(void*);
// status and errorMode, the handler, the -1 word and five zero words.
constexpr size_t kInitialised = 4 + 4 + kPtr + 4 + 5 * 4;

// The bytes a freshly initialised record starts with, laid out field by field; `rest` fills
// what follows the initialised words.
std::vector<unsigned char> expectedBlock(unsigned char rest) {
    std::vector<unsigned char> bytes(kBlock, rest);
    memset(bytes.data(), 0, kInitialised);
    ErrorHandler handler = kroDefaultErrorHandler;
    memcpy(bytes.data() + 8, &handler, kPtr);
    int32_t minusOne = -1;
    memcpy(bytes.data() + 8 + kPtr, &minusOne, 4);
    return bytes;
}

void* slotValue() { return kro_platform::slotGet(kroSlotIndex()); }

// Runs `body` on a thread of its own and waits for it.
template <typename F>
void onNewThread(F body) {
    std::thread(body).join();
}
}  // namespace

TEST(Context, BlockStartsWithTheInitialValuesAndIsZeroElsewhere) {
    EXPECT_EQ(kroContextSize(), 1868);
    onNewThread([] {
        ThreadContext* ctx = kroThreadContext();
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(slotValue(), ctx);
        EXPECT_EQ(kroThreadContext(), ctx);  // made once
        std::vector<unsigned char> expected = expectedBlock(0);
        EXPECT_EQ(memcmp(ctx, expected.data(), kBlock), 0);
        EXPECT_EQ(ctx->handler, &kroDefaultErrorHandler);
        EXPECT_EQ(ctx->reserved0, -1);
    });
}

TEST(Context, InitWritesOnlyTheFirstWords) {
    std::vector<unsigned char> block(kBlock, 0xAB);
    kroInitContext(reinterpret_cast<ThreadContext*>(block.data()));
    std::vector<unsigned char> expected = expectedBlock(0xAB);
    EXPECT_EQ(memcmp(block.data(), expected.data(), kBlock), 0);
    kroInitContext(nullptr);  // ignored
}

TEST(Entry, ThreadDetachFreesTheContextAndTheNextCallMakesAFreshOne) {
    onNewThread([] {
        kroSetErrStatus(-5);
        kroThreadContext()->errorMode = 3;
        EXPECT_EQ(kroEntry(KRO_THREAD_DETACH), 1);
        EXPECT_EQ(slotValue(), nullptr);
        EXPECT_EQ(kroGetErrStatus(), 0);
        ASSERT_NE(slotValue(), nullptr);
        EXPECT_EQ(kroGetErrMode(), 0);
        EXPECT_EQ(kroThreadContext()->handler, &kroDefaultErrorHandler);
    });
}

TEST(Entry, ThreadDetachWithoutAContextSucceeds) {
    onNewThread([] {
        ASSERT_EQ(slotValue(), nullptr);
        EXPECT_EQ(kroEntry(KRO_THREAD_DETACH), 1);
        EXPECT_EQ(slotValue(), nullptr);
        EXPECT_EQ(kroEntry(KRO_THREAD_DETACH), 1);
    });
}

TEST(Entry, ThreadAttachGivesTheThreadAnInitialisedContext) {
    onNewThread([] {
        ASSERT_EQ(slotValue(), nullptr);
        EXPECT_EQ(kroEntry(KRO_THREAD_ATTACH), 1);
        ThreadContext* ctx = static_cast<ThreadContext*>(slotValue());
        ASSERT_NE(ctx, nullptr);
        std::vector<unsigned char> expected = expectedBlock(0);
        EXPECT_EQ(memcmp(ctx, expected.data(), kBlock), 0);
        EXPECT_EQ(kroThreadContext(), ctx);
    });
}

TEST(Entry, CodesAboveThreeSucceedAndChangeNothing) {
    onNewThread([] {
        kroSetErrStatus(-13);
        ThreadContext* ctx = kroThreadContext();
        uint32_t slot = kroSlotIndex();
        for (int code : {4, 5, 100, 0x7FFFFFFF}) {
            EXPECT_EQ(kroEntry(code), 1) << code;
            EXPECT_EQ(kroSlotIndex(), slot);
            EXPECT_EQ(slotValue(), ctx);
            EXPECT_EQ(kroGetErrStatus(), -13);
        }
    });
}

TEST(Entry, UnloadAndLoadAgainLeaveEarlierThreadsToTheirFirstCall) {
    // A thread that exists while the library is not loaded never gets an attach notification.
    kroSetErrStatus(-5);
    ASSERT_EQ(kroEntry(KRO_PROCESS_DETACH), 1);
    EXPECT_EQ(kroSlotIndex(), kro_platform::kNoSlot);
    EXPECT_EQ(kroEntry(KRO_PROCESS_DETACH), 1);  // no slot: nothing to do
    EXPECT_EQ(kroEntry(KRO_THREAD_DETACH), 1);

    std::promise<void> loaded;
    std::shared_future<void> ready = loaded.get_future().share();
    bool before = true, after = false;
    int seen = 1;
    std::thread early([&] {
        ready.wait();
        before = slotValue() != nullptr;
        seen = kroGetErrStatus();
        after = slotValue() != nullptr;
    });

    ASSERT_EQ(kroEntry(KRO_PROCESS_ATTACH), 1);
    EXPECT_NE(kroSlotIndex(), kro_platform::kNoSlot);
    // The loading thread's context comes with the attach, fresh.
    EXPECT_NE(slotValue(), nullptr);
    EXPECT_EQ(kroGetErrStatus(), 0);
    loaded.set_value();
    early.join();
    EXPECT_FALSE(before);
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(after);
}

#if !defined(_WIN32)
// The POSIX fatal exit prints the message and aborts (Windows shows it through its own dialog
// exit, which has no signal to observe).
TEST(ContextDeathTest, FatalExitShowsItsMessageAndAborts) {
    EXPECT_EXIT(kro_platform::fatalExit("Problem to allocate memory for TLS KRO context."),
                ::testing::KilledBySignal(SIGABRT),
                "^Problem to allocate memory for TLS KRO context\\.\n$");
}
#endif
