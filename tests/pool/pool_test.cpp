// The worker pool: the thread setting, the tasks of a call (each run once, on several threads
// when there are several), and the cut of a region into pieces.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdlib.h>
#include <thread>
#include <vector>

#include "pool/pool.h"
#include "support/recording.h"

namespace {

class Pool : public testing::Test {
protected:
    void TearDown() override {
        kroSetNumThreads(1);
        kroTestSetPieceMinimum(0, 0);
    }
};

TEST_F(Pool, SettingIsProcessWideAndRefusesNegativeCounts) {
    kroSetNumThreads(5);
    EXPECT_EQ(kroGetNumThreads(), 5);
    int32_t seenElsewhere = 0;
    std::thread([&] { seenElsewhere = kroGetNumThreads(); }).join();
    EXPECT_EQ(seenElsewhere, 5);

    RecordingHandler rec;
    kroSetNumThreads(-2);
    EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_BAD_ARG);
    EXPECT_EQ(RecordingHandler::reports().size(), 1u);
    EXPECT_EQ(kroGetNumThreads(), 5);

    kroSetNumThreads(100000);
    EXPECT_EQ(kroGetNumThreads(), 256);
    // 0: the processors the process may run on, at least one and no more than the machine has.
    kroSetNumThreads(0);
    const int32_t all = kroGetNumThreads();
    EXPECT_GE(all, 1);
    const unsigned machine = std::thread::hardware_concurrency();
    if (machine > 0) {
        EXPECT_LE(all, static_cast<int32_t>(machine));
    }
}

#if GTEST_HAS_DEATH_TEST
void setVariable(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

// The environment variable is read at the first use of the setting: in a fresh process.
TEST(PoolEnvironment, ReadOnceFromKroNumThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* value;
        int32_t threads;
    };
    const Row rows[] = {{"3", 3}, {"0x4", 1}, {"-2", 1}, {"", 1}, {"12", 12}};
    for (const Row& r : rows)
        EXPECT_EXIT(
            {
                setVariable("KRO_NUM_THREADS", r.value);
                const int32_t first = kroGetNumThreads();
                setVariable("KRO_NUM_THREADS", "9");  // read once: no effect any more
                exit(first == kroGetNumThreads() ? first : 100);
            },
            testing::ExitedWithCode(r.threads), "")
            << r.value;
}
#endif

// Each task records the thread it ran on and how often it ran. With `together` set, the first
// task waits (up to two seconds) for a second one to start: only another thread can start it.
struct Tally {
    std::vector<std::atomic<int32_t>> runs;
    std::atomic<int32_t> started{0};
    bool together;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    Tally(int32_t n, bool together) : runs(n), together(together) {}
    static void task(void* context, int32_t index) {
        Tally& t = *static_cast<Tally*>(context);
        t.runs[index].fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            t.threads.insert(std::this_thread::get_id());
        }
        if (t.started.fetch_add(1) == 0 && t.together) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (t.started.load() < 2 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // From inside a task, work is not handed on: it runs here, in order.
        EXPECT_EQ(kroCallThreads(), 1);
    }
};

TEST_F(Pool, EveryTaskRunsOnceOnUpToTheThreadsAsked) {
    const struct {
        int32_t tasks, threads;
    } rows[] = {{1, 4}, {7, 1}, {40, 2}, {40, 4}, {3, 16}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.tasks << " tasks, " << r.threads << " threads");
        const int32_t most = r.tasks < r.threads ? r.tasks : r.threads;
        Tally tally(r.tasks, most > 1);
        kroRunTasks(r.tasks, r.threads, &Tally::task, &tally);
        for (int32_t i = 0; i < r.tasks; ++i) EXPECT_EQ(tally.runs[i].load(), 1) << i;
        EXPECT_LE(static_cast<int32_t>(tally.threads.size()), most);
        if (most > 1) {
            EXPECT_GT(tally.threads.size(), 1u);
        }
    }
}

// Every pixel of the region in exactly one piece.
std::string coverage(const PieceGrid& g) {
    std::vector<int32_t> hits(static_cast<size_t>(g.width) * g.height, 0);
    for (int32_t i = 0; i < g.count(); ++i) {
        int32_t x0, x1, y0, y1;
        g.piece(i, &x0, &x1, &y0, &y1);
        if (x0 % g.quantum != 0) return "column cut off the quantum";
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) ++hits[static_cast<size_t>(y) * g.width + x];
    }
    for (int32_t h : hits)
        if (h != 1) return "a pixel in " + std::to_string(h) + " pieces";
    return "";
}

TEST_F(Pool, PiecesCoverTheRegionOnce) {
    const struct {
        int32_t width, height, threads, quantum;
        double weight;
        int32_t columns, rows;  // expected cut
    } rows[] = {
        {1000, 1000, 1, 1, 1.0, 1, 1},     // one thread: whole
        {500, 500, 8, 1, 1.0, 1, 1},       // below 2^18 pixels: whole
        {500, 500, 8, 1, 4.0, 1, 15},      // four source pixels a pixel: 10^6 / 2^16 pieces
        {1000, 1000, 4, 1, 1.0, 1, 15},    // no piece below 2^16 pixels
        {4000, 3000, 4, 1, 1.0, 1, 32},    // 8 bands a thread
        {1000, 300, 64, 1, 1.0, 1, 4},     // no piece below 2^16 pixels
        {20000, 20, 4, 1, 1.0, 1, 6},
        {100000, 4, 4, 1, 1.0, 2, 4},      // too few rows for 6 pieces: cut across too
        {100000, 4, 4, 8, 1.0, 2, 4},
        {100000, 4, 4, 0, 1.0, 1, 4},      // whole rows only
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height << ", " << r.threads
                                        << " threads, quantum " << r.quantum);
        const PieceGrid g = kroPieceGrid(r.width, r.height, r.threads, r.quantum, r.weight);
        EXPECT_EQ(g.columns, r.columns);
        EXPECT_EQ(g.rows, r.rows);
        if (static_cast<int64_t>(r.width) * r.height <= 4000000) {
            EXPECT_EQ(coverage(g), "");
        }
    }
    // Small pieces by the test hook, with column cuts on a quantum of 8.
    kroTestSetPieceMinimum(64, 16);
    for (int32_t width : {9, 40, 77})
        for (int32_t height : {1, 2, 5, 30}) {
            const PieceGrid g = kroPieceGrid(width, height, 7, 8);
            EXPECT_EQ(coverage(g), "") << width << " x " << height;
        }
}

}  // namespace
