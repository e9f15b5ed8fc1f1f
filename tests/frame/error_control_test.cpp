// The error controls a host sets for its own thread: the mode of the default handler, its own
// handler, the line the default handler writes before it ends the process, and their isolation
// between threads. Everything here goes through the public functions only.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kro.h"

namespace {

// A plain 8-bit gray image over a buffer of its own, every byte 0x5A.
struct Gray {
    explicit Gray(int32_t size) {
        header = kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY", KRO_DATA_ORDER_PIXEL,
                                      KRO_ORIGIN_TL, KRO_ALIGN_4BYTES, size, size, nullptr, nullptr,
                                      nullptr, nullptr);
        pixels.assign(static_cast<size_t>(header->imageSize), 0x5A);
        header->imageData = pixels.data();
    }
    ~Gray() { kroDeallocate(header, KRO_FREE_HEADER); }
    ImageHeader* header;
    std::vector<unsigned char> pixels;
};

struct Seen {
    int32_t status;
    std::string func, context, file;
    int32_t statusWhenCalled;
};
thread_local std::vector<Seen> t_seen;

int32_t recordReport(int32_t status, const char* func, const char* context, const char* file,
                     int32_t) {
    t_seen.push_back({status, func, context, file, kroGetErrStatus()});
    return status;
}

// Counts reports only: the worker threads of a test keep nothing with a destructor in
// thread-local storage (MinGW's thread-local destructors at thread exit are not reliable).
thread_local int t_count;
int32_t countReport(int32_t status, const char*, const char*, const char*, int32_t) {
    ++t_count;
    return status;
}

// Restores the thread's defaults after a test changed them.
struct Defaults {
    ~Defaults() {
        kroSetErrMode(KRO_ERRMODE_EXIT);
        kroRedirectError(nullptr);
        kroSetErrStatus(0);
        t_seen.clear();
    }
};

// A thread's view of its own settings when it starts.
struct FreshView {
    int32_t mode;
    bool defaultHandler;  // the handler it starts with is the one a null redirect installs
};
FreshView viewOfFreshThread() {
    FreshView v{};
    std::thread([&v] {
        v.mode = kroGetErrMode();
        const ErrorHandler first = kroRedirectError(nullptr);
        v.defaultHandler = kroRedirectError(nullptr) == first;
    }).join();
    return v;
}

}  // namespace

TEST(ErrorControl, SetModeGivesThePreviousMode) {
    Defaults restore;
    EXPECT_EQ(kroGetErrMode(), KRO_ERRMODE_EXIT);
    const int32_t modes[] = {KRO_ERRMODE_RETURN, 7, -3, KRO_ERRMODE_EXIT, KRO_ERRMODE_RETURN};
    int32_t previous = KRO_ERRMODE_EXIT;
    for (int32_t mode : modes) {
        EXPECT_EQ(kroSetErrMode(mode), previous) << mode;
        EXPECT_EQ(kroGetErrMode(), mode);
        previous = mode;
    }
}

TEST(ErrorControl, ReturningModesLetAFailedCallReturnWithItsStatus) {
    // Any non-zero mode returns; the bad factor leaves -5 and the destination as it was.
    for (int32_t mode : {KRO_ERRMODE_RETURN, 2, -1}) {
        Defaults restore;
        Gray src(4), dst(8);
        const std::vector<unsigned char> before = dst.pixels;
        kroSetErrMode(mode);
        kroZoom(src.header, dst.header, 1, 2, 1, 2, KRO_INTER_LINEAR);
        EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_BAD_ARG) << mode;
        EXPECT_EQ(dst.pixels, before) << mode;
    }
}

TEST(ErrorControl, RedirectedHandlerReceivesEveryReport) {
    Defaults restore;
    Gray src(4), dst(8);
    const std::vector<unsigned char> before = dst.pixels;
    const ErrorHandler original = kroRedirectError(recordReport);
    EXPECT_NE(original, nullptr);
    // Mode 0 stays: a host handler that returns is enough for the call to return.
    EXPECT_EQ(kroGetErrMode(), KRO_ERRMODE_EXIT);
    // A bad interpolation code and a zero factor: both checks report, in order, then the call
    // returns; kroResize adds its backtrace without storing it.
    kroResize(src.header, dst.header, 0, 1, 2, 1, 7);
    ASSERT_EQ(t_seen.size(), 3u);
    EXPECT_EQ(t_seen[0].status, KRO_STATUS_BAD_ARG);
    EXPECT_EQ(t_seen[0].func, "kroZoom");
    EXPECT_EQ(t_seen[0].context,
              "interpolate != KRO_INTER_NN && interpolate != KRO_INTER_LINEAR && interpolate != "
              "KRO_INTER_CUBIC");
    EXPECT_EQ(t_seen[0].file, "kroZoom");
    EXPECT_EQ(t_seen[0].statusWhenCalled, KRO_STATUS_BAD_ARG);
    EXPECT_EQ(t_seen[1].context, "xDst <= 0 || xSrc <= 0");
    EXPECT_EQ(t_seen[2].status, KRO_STATUS_BACKTRACE);
    EXPECT_EQ(t_seen[2].func, "kroResize");
    EXPECT_EQ(t_seen[2].context, "");
    EXPECT_EQ(t_seen[2].file, "kroresiz");
    EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_BAD_ARG);
    EXPECT_EQ(dst.pixels, before);
    EXPECT_STREQ(kroStatusMessage(t_seen[0].status), "Bad argument");

    // The redirect hands back what it replaced; null puts the original back.
    EXPECT_EQ(kroRedirectError(nullptr), recordReport);
    EXPECT_EQ(kroRedirectError(original), original);
    // With the original handler in a returning mode nothing more is recorded.
    kroSetErrMode(KRO_ERRMODE_RETURN);
    t_seen.clear();
    kroZoom(src.header, dst.header, 1, 2, 1, 1, KRO_INTER_NN);
    EXPECT_TRUE(t_seen.empty());
    EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_BAD_ARG);
}

TEST(ErrorControl, SettingsStayOnTheirThread) {
    Defaults restore;
    kroSetErrMode(KRO_ERRMODE_RETURN);
    kroRedirectError(recordReport);
    // A thread started afterwards begins with mode 0 and the default handler.
    FreshView fresh = viewOfFreshThread();
    EXPECT_EQ(fresh.mode, KRO_ERRMODE_EXIT);
    EXPECT_TRUE(fresh.defaultHandler);

    // Threads change their own settings at the same time; each keeps what it set, and this
    // thread keeps its own.
    constexpr int kThreads = 6;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    int32_t modes[kThreads] = {};
    size_t reports[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.wait();
            const bool own = i % 2 == 0;
            for (int round = 0; round < 200; ++round) {
                kroSetErrMode(100 * (i + 1) + round);
                kroRedirectError(own ? countReport : nullptr);
            }
            modes[i] = kroGetErrMode();
            kroSetErrStatus(0);
            Gray src(4), dst(8);
            kroZoom(src.header, dst.header, 1, 2, 1, 1, KRO_INTER_NN);  // returns: mode non-zero
            reports[i] = static_cast<size_t>(t_count);
            if (kroGetErrStatus() != KRO_STATUS_BAD_ARG) modes[i] = -1;
        });
    }
    go.set_value();
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(modes[i], 100 * (i + 1) + 199) << i;
        EXPECT_EQ(reports[i], i % 2 == 0 ? 1u : 0u) << i;
    }
    EXPECT_EQ(kroGetErrMode(), KRO_ERRMODE_RETURN);
    EXPECT_EQ(kroRedirectError(recordReport), recordReport);
    EXPECT_TRUE(t_seen.empty());
}

namespace {
// Runs `call` on a fresh image pair with the thread's defaults; the process is expected to end.
void failWithDefaults(int which) {
    Gray src(4), dst(8);
    switch (which) {
        case 0:
            kroZoom(src.header, dst.header, 1, 2, 1, 2, KRO_INTER_LINEAR);
            break;
        case 1:
            kroZoom(nullptr, dst.header, 1, 1, 1, 1, KRO_INTER_LINEAR);
            break;
        case 2:
            kroDecimate(src.header, dst.header, 1, 2, 1, 2, 9);
            break;
        case 3:
            // A failure left from earlier: kroResize reports its backtrace.
            kroSetErrStatus(KRO_STATUS_BAD_ALIGN);
            kroResize(src.header, dst.header, 2, 1, 2, 1, KRO_INTER_NN);
            break;
        case 4:
            // A host handler taken out again: the default one ends the process as before.
            kroRedirectError(recordReport);
            kroSetErrMode(KRO_ERRMODE_RETURN);
            kroSetErrMode(KRO_ERRMODE_EXIT);
            kroRedirectError(nullptr);
            kroZoom(src.header, src.header, 2, 1, 2, 1, KRO_INTER_NN);
            break;
    }
    _Exit(3);  // the call came back
}
}  // namespace

TEST(ErrorControlDeathTest, DefaultHandlerWritesOneLineAndExitsWithOne) {
    const struct {
        int which;
        const char* line;  // all of standard error (a Windows text stream ends lines in \r\n)
    } cases[] = {
        {0, "^kro: kroZoom: Bad argument: xDst < xSrc \\|\\| yDst < ySrc\r?\n$"},
        {1, "^kro: kroZoom: Null pointer to an image header: Incorrect Image\r?\n$"},
        {2, "^kro: Decimate: Bad argument: interpolate .*\r?\n$"},
        {3, "^kro: kroResize: Backtrace\r?\n$"},
        {4, "^kro: kroZoom: Bad argument: This function isn`t in-plase function\r?\n$"},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(failWithDefaults(c.which), ::testing::ExitedWithCode(1), c.line) << c.which;
}
