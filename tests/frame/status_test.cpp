// Per-thread status: isolation between threads, lazy creation and the report rules.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <future>
#include <thread>
#include <vector>

#include "support/recording.h"

namespace {
// Checks that the error status belongs to the calling thread and that kroReportError stores a
// status and passes it to the handler by fixed rules. hasContext reads the platform slot directly,
// so asking does not itself create a context. The tests on the main thread share one context, so
// those that change its handler or error mode put the old value back. What the default handler
// does in error mode 0 ends the process, so it is tested in death tests.
bool hasContext() { return kro_platform::slotGet(kroSlotIndex()) != nullptr; }
}  // namespace

TEST(Status, SetAndGetStayOnTheirThread) {
    kroSetErrStatus(-5);
    EXPECT_EQ(kroGetErrStatus(), -5);
    // Starts at a value the thread must overwrite, so the 0 expected below can only come from its
    // own fresh status.
    int other = 1;
    std::thread([&] {
        other = kroGetErrStatus();
        kroSetErrStatus(-17);
    }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(kroGetErrStatus(), -5);  // the other thread's store stayed there
    kroSetErrStatus(0);
}

TEST(Status, ThreadGetsItsContextOnItsFirstCall) {
    // The thread runs before main sets a status and only calls in afterwards.
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    bool before = true, after = false;
    int seen = 1;
    std::thread thread([&] {
        // Read before any status call on this thread, while the slot must still be empty.
        before = hasContext();
        started.wait();
        seen = kroGetErrStatus();
        after = hasContext();
    });
    // Stored before the thread is released: a status shared between threads would reach it as -9
    // instead of 0.
    kroSetErrStatus(-9);
    go.set_value();
    thread.join();
    EXPECT_FALSE(before);
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(after);
    kroSetErrStatus(0);
}

TEST(Status, ThreadsStoreTheirOwnStatusAtTheSameTime) {
    constexpr int kThreads = 8;
    int results[kThreads] = {};
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Holds the threads back until all of them exist, so their stores overlap.
            start.wait();
            // Each thread writes its own range of values, so a foreign store is recognisable.
            // Thread 2 runs from -3000 to -3999 and must read back -3999.
            for (int round = 0; round < 1000; ++round) kroSetErrStatus(-(i + 1) * 1000 - round);
            results[i] = kroGetErrStatus();
        });
    }
    go.set_value();
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], -(i + 1) * 1000 - 999) << i;
}

TEST(Report, StatusZeroIsStoredAndCallsNoHandler) {
    RecordingHandler recording;
    // A nonzero status first, so that reading 0 afterwards proves the report stored it.
    kroSetErrStatus(-5);
    EXPECT_EQ(kroReportError(0, "kroZoom", "ok", "kroZoom", 1), 0);
    EXPECT_EQ(kroGetErrStatus(), 0);
    EXPECT_TRUE(RecordingHandler::reports().empty());
}

TEST(Report, TraceEventsAreNotStoredButReachTheHandler) {
    for (int trace : {KRO_STATUS_BACKTRACE, KRO_STATUS_AUTOTRACE}) {
        RecordingHandler recording;
        // A status unlike either trace code, so an unwanted store would show.
        kroSetErrStatus(KRO_STATUS_BAD_ALIGN);
        EXPECT_EQ(kroReportError(trace, "kroResize", "", "kroresiz", 7), trace);
        EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_BAD_ALIGN) << trace;
        ASSERT_EQ(RecordingHandler::reports().size(), 1u);
        const Report& r = RecordingHandler::reports()[0];
        EXPECT_EQ(r.status, trace);
        EXPECT_EQ(r.func, "kroResize");
        EXPECT_EQ(r.context, "");
        EXPECT_EQ(r.file, "kroresiz");
    }
}

namespace {
// A handler that notes the stored status at the moment it runs and returns a value of its own.
thread_local int g_statusSeen;
thread_local int g_line;
// The return value 42 equals none of the statuses reported below, so getting it back from
// kroReportError shows that the handler's result is passed through.
int32_t noteStatus(int32_t, const char*, const char*, const char*, int32_t line) {
    g_statusSeen = kroGetErrStatus();
    g_line = line;
    return 42;
}
}  // namespace

TEST(Report, OtherStatusesAreStoredBeforeTheHandlerRuns) {
    ThreadContext* ctx = kroThreadContext();
    ErrorHandler saved = ctx->handler;
    // Replaces the handler of this thread's context only. The EXPECT checks below do not leave the
    // test on failure, so the restore at the end is still reached.
    ctx->handler = noteStatus;
    for (int status : {-2, -5, -110, -200, 1, 7}) {
        // -9 is not among the reported statuses, so noteStatus can see the right value only if the
        // store came before the call.
        kroSetErrStatus(-9);
        g_statusSeen = 0;
        EXPECT_EQ(kroReportError(status, "kroDecimate", "xDst <= 0", "krodecim", 123), 42);
        EXPECT_EQ(g_statusSeen, status);
        EXPECT_EQ(g_line, 123);
        EXPECT_EQ(kroGetErrStatus(), status);
    }
    ctx->handler = saved;
    kroSetErrStatus(0);
}

TEST(Report, DefaultHandlerReturnsTheStatusOutsideErrorModeZero) {
    ThreadContext* ctx = kroThreadContext();
    EXPECT_EQ(ctx->handler, &kroDefaultErrorHandler);
    EXPECT_EQ(kroGetErrMode(), 0);
    // Must be set before the direct call, since in mode 0 the handler would end the test process
    // instead of returning -5.
    ctx->errorMode = 2;
    EXPECT_EQ(kroDefaultErrorHandler(-5, "kroZoom", "", "kroZoom", 1), -5);
    ctx->errorMode = 0;
}

namespace {
void sayExitRan() { fputs("exit processing ran\n", stderr); }

void reportWithDefaultHandler(int status) {
    // Registered so that its text appears only on a normal exit. _Exit skips atexit functions, so
    // a handler that returned would fail twice: exit code 3 instead of 1, and no such text.
    atexit(sayExitRan);
    kroReportError(status, "kroZoom", "Incorrect Image", "kroZoom", 1);
    fputs("handler returned\n", stderr);
    _Exit(3);
}
}  // namespace

TEST(ReportDeathTest, DefaultHandlerEndsTheProcessWithExitCodeOne) {
    // The two trace codes are included because they end the process as well, although they are not
    // stored as the status.
    for (int status : {KRO_STATUS_BAD_ARG, KRO_STATUS_BACKTRACE, KRO_STATUS_AUTOTRACE, 5}) {
        EXPECT_EXIT(reportWithDefaultHandler(status), ::testing::ExitedWithCode(1),
                    "exit processing ran")
            << status;
    }
}

// The new thread has made no earlier call, so the report itself has to find the default handler
// for it. _Exit(3) is reached only if the thread comes back.
TEST(ReportDeathTest, DefaultHandlerEndsAThreadsFirstReport) {
    EXPECT_EXIT(
        {
            std::thread([] { kroReportError(-4, "kroAllocateImage", "", "kroalloc", 1); }).join();
            _Exit(3);
        },
        ::testing::ExitedWithCode(1), "");
}
