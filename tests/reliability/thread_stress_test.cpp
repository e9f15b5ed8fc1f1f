// Many threads zooming and decimating their own images at once: every result must equal the
// one a single thread computes, and each thread's status and reports stay its own. Threads
// that call in once and end give their context back (a leak shows under LeakSanitizer and
// valgrind, which scripts/test-tsan runs).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "reliability/pictures.h"
#include "support/recording.h"

namespace {

// The work of one thread: a zoom (with a source mask for some) and a decimation (into a tiled
// destination for some), each of its own images.
struct Work {
    explicit Work(int32_t t)
        : zoomSrc(Geometry{KRO_DEPTH_8U, 3, KRO_DATA_ORDER_PIXEL, 20 + t, 16, 0, 0, false, {},
                           t % 3 == 0 ? kHalfMask : kNoMask},
                  100 + t),
          zoomDst(Geometry{KRO_DEPTH_8U, 3, KRO_DATA_ORDER_PIXEL, 50, 40}, 200 + t),
          decSrc(Geometry{KRO_DEPTH_16U, 1, KRO_DATA_ORDER_PLANE, 48, 40 + t}, 300 + t),
          decDst(Geometry{KRO_DEPTH_16U, 1, KRO_DATA_ORDER_PLANE, 24, 24, t % 2 ? 8 : 0,
                          t % 2 ? 16 : 0},
                 400 + t),
          zoomInterpolate(t % 3),
          decimateInterpolate(t % 4) {}

    void run() {
        zoomDst.restore();
        decDst.restore();
        kroZoom(zoomSrc.header(), zoomDst.header(), 5, 2, 5, 2, zoomInterpolate);
        kroDecimate(decSrc.header(), decDst.header(), 2, 5, 1, 2, decimateInterpolate);
    }

    Picture zoomSrc, zoomDst, decSrc, decDst;
    int32_t zoomInterpolate, decimateInterpolate;
};

// Each worker counts its own reports in plain thread-local words (thread-local objects with
// destructors are not safe at thread exit on every platform the tests run on).
thread_local int32_t t_reports = 0;
thread_local int32_t t_lastReport = 0;

int32_t countReport(int32_t status, const char*, const char*, const char*, int32_t) {
    ++t_reports;
    t_lastReport = status;
    return status;
}

// Installs countReport on the calling thread, so that reports return.
void countReportsOnThisThread() {
    ThreadContext* context = kroThreadContext();
    context->handler = countReport;
    context->errorMode = 1;
}

const int kThreads = 8;
const int kRounds = 12;

TEST(Threads, ConcurrentCallsKeepResultsAndStatusApart) {
    // What each thread's calls must produce, computed one thread at a time.
    std::vector<std::unique_ptr<Work>> work;
    std::vector<std::vector<unsigned char>> zoomed, decimated;
    for (int t = 0; t < kThreads; ++t) {
        work.emplace_back(new Work(t));
        RecordingHandler rec;
        work[t]->run();
        ASSERT_EQ(kroGetErrStatus(), 0) << "thread " << t << ": " << RecordingHandler::firstContext();
        zoomed.push_back(work[t]->zoomDst.pixels());
        decimated.push_back(work[t]->decDst.pixels());
    }

    std::vector<std::string> problems(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::ostringstream out;
            countReportsOnThisThread();
            const int32_t mine = -1000 - t;
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                if (round > 0 && kroGetErrStatus() != mine)
                    out << "round " << round << ": status " << kroGetErrStatus() << " not own; ";
                kroSetErrStatus(0);
                t_reports = 0;
                work[t]->run();
                if (kroGetErrStatus() != 0 || t_reports != 0)
                    out << "round " << round << ": status " << kroGetErrStatus() << "; ";
                if (work[t]->zoomDst.pixels() != zoomed[t]) out << "round " << round << ": zoom differs; ";
                if (work[t]->decDst.pixels() != decimated[t])
                    out << "round " << round << ": decimation differs; ";
                if (!work[t]->decDst.protocolProblems().empty())
                    out << work[t]->decDst.protocolProblems();
                // A refused call reports on this thread only.
                kroZoom(work[t]->zoomSrc.header(), work[t]->zoomDst.header(), 1, 2, 1, 1, 0);
                if (kroGetErrStatus() != KRO_STATUS_BAD_ARG || t_reports != 1 ||
                    t_lastReport != KRO_STATUS_BAD_ARG)
                    out << "round " << round << ": refused call left status " << kroGetErrStatus()
                        << " and " << t_reports << " reports; ";
                kroSetErrStatus(mine);
                std::this_thread::yield();
            }
            problems[t] = out.str();
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(problems[t], "") << "thread " << t;
    // The main thread's status is untouched by all of it.
    EXPECT_EQ(kroGetErrStatus(), 0);
}

TEST(Threads, ShortLivedThreadsEachGetAFreshContext) {
    const int kShort = 64;
    std::vector<int32_t> seen(kShort, 1);
    for (int batch = 0; batch < kShort; batch += 8) {
        std::vector<std::thread> threads;
        for (int t = batch; t < batch + 8; ++t)
            threads.emplace_back([&seen, t] {
                // A new thread starts with status 0, whatever threads before it left.
                seen[t] = kroGetErrStatus();
                kroSetErrStatus(-t - 1);
            });
        for (std::thread& th : threads) th.join();
    }
    for (int t = 0; t < kShort; ++t) EXPECT_EQ(seen[t], 0) << "thread " << t;
}

}  // namespace
