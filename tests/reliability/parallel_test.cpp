// Calls on the worker pool: every operation, interpolation, depth and data order gives the
// bytes of the one-thread call with 2, 3, 7 and 16 threads; many callers share the pool; an
// allocation that fails inside a task is reported once, by the calling thread, with the
// status of the one-thread call.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pool/pool.h"
#include "reliability/pictures.h"
#include "support/recording.h"

namespace {

// Small images are cut too, into pieces of as few as 16 pixels.
class Parallel : public testing::Test {
protected:
    void SetUp() override { kroTestSetPieceMinimum(64, 16); }
    void TearDown() override {
        kroTestSetPieceMinimum(0, 0);
        kroSetNumThreads(1);
    }
};

struct Case {
    Operation op;
    int32_t interpolate, depth, order;
};

std::string describe(const Case& c) {
    std::ostringstream out;
    out << "op " << c.op << " interpolate " << c.interpolate << " depth " << c.depth << " order "
        << c.order;
    return out.str();
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    const int32_t depths[] = {KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F};
    for (Operation op : {kZoom, kDecimate, kResize})
        for (int32_t interpolate = KRO_INTER_NN; interpolate <= KRO_INTER_SUPER; ++interpolate) {
            if (op == kZoom && interpolate == KRO_INTER_SUPER) continue;
            for (int32_t depth : depths)
                for (int32_t order : {KRO_DATA_ORDER_PIXEL, KRO_DATA_ORDER_PLANE}) {
                    if (depth == KRO_DEPTH_1U && order == KRO_DATA_ORDER_PLANE) continue;
                    cases.push_back({op, interpolate, depth, order});
                }
        }
    return cases;
}

// One random call: source and destination geometry and factors.
struct Call {
    Geometry src, dst;
    int32_t xDst, xSrc, yDst, ySrc;
};

Call randomCall(const Case& c, std::mt19937& rng) {
    auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const int32_t channels = c.depth == KRO_DEPTH_1U ? 1 : 3;
    const bool enlarge = c.op == kZoom || (c.op == kResize && c.interpolate != KRO_INTER_SUPER &&
                                           pick(0, 1));
    Call call;
    call.xSrc = pick(1, 4);
    call.ySrc = pick(1, 4);
    call.xDst = enlarge ? call.xSrc + pick(0, 2 * call.xSrc) : pick(1, call.xSrc);
    call.yDst = enlarge ? call.ySrc + pick(0, 2 * call.ySrc) : pick(1, call.ySrc);
    // Now and then a flat region: too few rows for the bands, so it is cut across as well.
    const bool flat = pick(0, 3) == 0;
    const int32_t w = pick(8, 120), h = flat ? pick(4, 6) : pick(8, 90);
    call.src = Geometry{c.depth, channels, c.order, w, h};
    if (pick(0, 2) == 0) {
        call.src.hasRoi = true;
        call.src.roi = ImageRoi{0, pick(0, w / 4), pick(0, h / 4), w - w / 4, h - h / 4};
    }
    const int32_t dw = static_cast<int32_t>(static_cast<int64_t>(w) * call.xDst / call.xSrc) + 3;
    const int32_t dh = static_cast<int32_t>(static_cast<int64_t>(h) * call.yDst / call.ySrc) + 3;
    call.dst = Geometry{c.depth, channels, c.order, dw, dh};
    if (pick(0, 2) == 0) {
        call.dst.hasRoi = true;
        call.dst.roi = ImageRoi{0, pick(0, 2), pick(0, 2), dw - 2, dh - 2};
    }
    if (c.op == kZoom && pick(0, 2) == 0) call.dst.mask = kRandomMask;
    return call;
}

// "" for equal bytes, else where they first differ.
std::string difference(const std::vector<unsigned char>& got,
                       const std::vector<unsigned char>& want) {
    if (got == want) return "";
    if (got.size() != want.size()) return "sizes differ";
    size_t i = 0;
    while (got[i] == want[i]) ++i;
    return "byte " + std::to_string(i) + " of " + std::to_string(got.size()) + ": " +
           std::to_string(got[i]) + " for " + std::to_string(want[i]);
}

// The destination after the call with `threads` threads, or a description of the failure.
std::vector<unsigned char> resultWith(int32_t threads, const Case& c, const Call& call,
                                      Picture& src, Picture& dst, std::string* failure) {
    RecordingHandler rec;
    dst.restore();
    kroSetNumThreads(threads);
    runOperation(c.op, src.header(), dst.header(), call.xDst, call.xSrc, call.yDst, call.ySrc,
                 c.interpolate);
    if (kroGetErrStatus() != 0 || !RecordingHandler::reports().empty())
        *failure = "status " + std::to_string(kroGetErrStatus()) + " " +
                   RecordingHandler::firstContext();
    return dst.pixels();
}

TEST_F(Parallel, EveryOperationGivesTheOneThreadBytes) {
    std::mt19937 rng(19);
    for (const Case& c : allCases())
        for (int trial = 0; trial < 3; ++trial) {
            const Call call = randomCall(c, rng);
            Picture src(call.src, rng()), dst(call.dst, rng());
            SCOPED_TRACE(describe(c) + " trial " + std::to_string(trial));
            std::string failure;
            const std::vector<unsigned char> expected = resultWith(1, c, call, src, dst, &failure);
            ASSERT_EQ(failure, "");
            for (int32_t threads : {2, 3, 7, 16}) {
                EXPECT_EQ(difference(resultWith(threads, c, call, src, dst, &failure), expected), "")
                    << threads << " threads";
                EXPECT_EQ(failure, "");
            }
        }
}

// At the pool's own cut sizes: an image of some hundred thousand pixels.
TEST(ParallelDefaults, LargeRegionsGiveTheOneThreadBytes) {
    const Case cases[] = {
        {kZoom, KRO_INTER_LINEAR, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL},
        {kZoom, KRO_INTER_CUBIC, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE},
        {kDecimate, KRO_INTER_SUPER, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL},
        {kDecimate, KRO_INTER_LINEAR, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL},
        {kResize, KRO_INTER_NN, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c));
        const bool enlarge = c.op == kZoom;
        Call call{Geometry{c.depth, c.depth == KRO_DEPTH_1U ? 1 : 3, c.order, 700, 560},
                  Geometry{c.depth, c.depth == KRO_DEPTH_1U ? 1 : 3, c.order, 1400, 1120},
                  enlarge ? 2 : 2, enlarge ? 1 : 3, enlarge ? 2 : 2, enlarge ? 1 : 3};
        if (!enlarge) std::swap(call.src, call.dst);
        Picture src(call.src, 5), dst(call.dst, 6);
        std::string failure;
        const std::vector<unsigned char> expected = resultWith(1, c, call, src, dst, &failure);
        ASSERT_EQ(failure, "");
        EXPECT_EQ(difference(resultWith(4, c, call, src, dst, &failure), expected), "");
        EXPECT_EQ(failure, "");
        kroSetNumThreads(1);
    }
}

// Reports on a caller thread, counted in a plain thread-local word (thread-local objects with
// destructors are not safe at thread exit on every platform the tests run on).
thread_local int32_t t_callerReports = 0;
int32_t countCallerReport(int32_t status, const char*, const char*, const char*, int32_t) {
    ++t_callerReports;
    return status;
}

TEST_F(Parallel, ManyCallersShareThePool) {
    const int kCallers = 6;
    const std::vector<Case> cases = allCases();
    std::mt19937 rng(7);
    struct Work {
        Case c;
        Call call;
        std::unique_ptr<Picture> src, dst;
        std::vector<unsigned char> expected;
    };
    std::vector<Work> work(kCallers);
    for (int t = 0; t < kCallers; ++t) {
        Work& w = work[t];
        w.c = cases[(t * 11) % cases.size()];
        w.call = randomCall(w.c, rng);
        w.src.reset(new Picture(w.call.src, rng()));
        w.dst.reset(new Picture(w.call.dst, rng()));
        std::string failure;
        w.expected = resultWith(1, w.c, w.call, *w.src, *w.dst, &failure);
        ASSERT_EQ(failure, "") << describe(w.c);
    }
    kroSetNumThreads(4);
    std::vector<std::string> problems(kCallers);
    std::vector<std::thread> threads;
    for (int t = 0; t < kCallers; ++t)
        threads.emplace_back([&, t] {
            Work& w = work[t];
            ThreadContext* context = kroThreadContext();
            context->handler = countCallerReport;
            context->errorMode = 1;
            for (int round = 0; round < 8; ++round) {
                w.dst->restore();
                runOperation(w.c.op, w.src->header(), w.dst->header(), w.call.xDst, w.call.xSrc,
                             w.call.yDst, w.call.ySrc, w.c.interpolate);
                if (kroGetErrStatus() != 0 || t_callerReports != 0)
                    problems[t] += "status " + std::to_string(kroGetErrStatus()) + "; ";
                problems[t] += difference(w.dst->pixels(), w.expected);
            }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kCallers; ++t) EXPECT_EQ(problems[t], "") << describe(work[t].c);
}

// A linear zoom takes six blocks on the calling thread (four tables, and the window's two
// offset tables) before it hands out pieces, then the fast kernel's column plans, which it can
// do without (each piece then makes its own), and each piece first takes what it needs to start
// (its row buffers, and for some a row table of its own): the first allocation after the
// column plans is one of those, whichever task makes it.
TEST_F(Parallel, AllocationFailureInATaskIsReportedOnceByTheCaller) {
    const Case c{kZoom, KRO_INTER_LINEAR, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL};
    Call call{Geometry{KRO_DEPTH_8U, 3, KRO_DATA_ORDER_PIXEL, 60, 50},
              Geometry{KRO_DEPTH_8U, 3, KRO_DATA_ORDER_PIXEL, 120, 100}, 2, 1, 2, 1};
    Picture src(call.src, 1), dst(call.dst, 2);
    std::string failure;
    const std::vector<unsigned char> expected = resultWith(1, c, call, src, dst, &failure);
    ASSERT_EQ(failure, "");

    // firstInTask: the failing allocation is the first from `failingAllocation` on that is
    // reported; the ones before it are absorbed and leave the complete result.
    struct Row {
        int32_t threads, failingAllocation;
        bool firstInTask;
        const char* context;
    };
    const Row rows[] = {
        {1, 6, false, "Cannot allocate offset and weight tables"},
        {4, 6, false, "Cannot allocate offset and weight tables"},
        {4, 7, true, "Cannot allocate row buffers"},
        {16, 7, true, "Cannot allocate row buffers"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.threads << " threads, allocation "
                                        << r.failingAllocation);
        kroSetNumThreads(r.threads);
        bool reported = false;
        for (int32_t n = r.failingAllocation; n < r.failingAllocation + 8 && !reported; ++n) {
            RecordingHandler rec;
            dst.restore();
            kroTestFailAllocationAfter(n);
            kroZoom(src.header(), dst.header(), 2, 1, 2, 1, KRO_INTER_LINEAR);
            kroTestFailAllocationAfter(0);
            if (r.firstInTask && RecordingHandler::reports().empty()) {
                EXPECT_EQ(kroGetErrStatus(), 0) << "allocation " << n;
                EXPECT_EQ(difference(dst.pixels(), expected), "") << "allocation " << n;
                continue;
            }
            reported = true;
            EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_NO_MEMORY);
            ASSERT_EQ(RecordingHandler::reports().size(), 1u);
            EXPECT_EQ(RecordingHandler::firstContext(), r.context);
        }
        EXPECT_TRUE(reported);
        EXPECT_TRUE(noLeaks());
        // The pool goes on as before.
        EXPECT_EQ(difference(resultWith(r.threads, c, call, src, dst, &failure), expected), "");
        EXPECT_EQ(failure, "");
    }
}

// The largest number of tiles held at once, and "" when every tile obtained was given back
// exactly once.
struct TileUse {
    size_t mostHeld;
    std::string problems;
};
TileUse tileUse(const std::vector<TileCall>& calls) {
    std::map<std::pair<int32_t, int32_t>, int32_t> obtained, released;
    size_t held = 0, most = 0;
    for (const TileCall& c : calls) {
        if (c.mode == KRO_TILE_RELEASE) {
            ++released[{c.column, c.row}];
            --held;
        } else {
            ++obtained[{c.column, c.row}];
            most = std::max(most, ++held);
        }
    }
    std::string problems;
    for (const auto& t : obtained)
        if (t.second != 1 || released[t.first] != 1)
            problems += "tile (" + std::to_string(t.first.first) + ", " +
                        std::to_string(t.first.second) + ") obtained " +
                        std::to_string(t.second) + " times; ";
    return {most, problems};
}

// Tiled destinations: a call whose tiled images opted in may hold several tiles at once and
// fill them on the pool (decimation from a plain source), or share the work inside each tile
// (zoom); either way the bytes are those of the one-thread call and every tile is obtained and
// given back once, by the calling thread (the test callback is not thread-safe, which the
// thread sanitizer would show). Without the opt-in the calls are the one-thread calls, in order.
TEST_F(Parallel, TiledDestinationsOptedInGiveTheOneThreadBytes) {
    std::mt19937 rng(22);
    for (const Case& c : allCases()) {
        if (c.op == kResize || c.depth == KRO_DEPTH_1U) continue;
        SCOPED_TRACE(describe(c));
        Call call = randomCall(c, rng);
        call.dst.tileWidth = 8 * std::uniform_int_distribution<int32_t>(1, 3)(rng);
        call.dst.tileHeight = 8 * std::uniform_int_distribution<int32_t>(1, 3)(rng);
        Picture src(call.src, rng()), dst(call.dst, rng());
        TiledImage& tiles = dst.tiles();
        auto run = [&](int32_t threads, bool optIn, std::string* failure) {
            kroSetTileParallel(dst.header()->tileInfo, optIn ? 1 : 0);
            tiles.clearCalls();
            std::vector<unsigned char> bytes = resultWith(threads, c, call, src, dst, failure);
            kroSetTileParallel(dst.header()->tileInfo, 0);
            return bytes;
        };
        std::string failure;
        const std::vector<unsigned char> expected = run(1, true, &failure);
        ASSERT_EQ(failure, "");
        const std::vector<TileCall> serialCalls = tiles.calls();
        ASSERT_EQ(tileUse(serialCalls).mostHeld, 1u);

        EXPECT_EQ(difference(run(4, false, &failure), expected), "");
        EXPECT_EQ(failure, "");
        EXPECT_EQ(tiles.calls(), serialCalls);

        EXPECT_EQ(difference(run(4, true, &failure), expected), "");
        EXPECT_EQ(failure, "");
        const TileUse use = tileUse(tiles.calls());
        EXPECT_EQ(use.problems, "");
        EXPECT_EQ(tiles.protocolProblems(), "");
        EXPECT_EQ(tiles.calls().size(), serialCalls.size());
        if (c.op == kDecimate && serialCalls.size() > 2) {
            EXPECT_GT(use.mostHeld, 1u);
        } else if (c.op == kZoom) {
            EXPECT_EQ(tiles.calls(), serialCalls);
        }
    }
}

TEST(ParallelTiles, OptInIsPerTileRecordAndEndsWithARefill) {
    TileInfo a{}, b{};
    kroSetTileParallel(&a, 1);
    EXPECT_EQ(kroGetTileParallel(&a), 1);
    EXPECT_EQ(kroGetTileParallel(&b), 0);
    kroSetTileInfo(&a, nullptr, 0, 8, 8);
    EXPECT_EQ(kroGetTileParallel(&a), 0);
    kroSetTileParallel(&b, 1);
    kroSetTileParallel(&b, 0);
    EXPECT_EQ(kroGetTileParallel(&b), 0);
    RecordingHandler rec;
    kroSetTileParallel(nullptr, 1);
    EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_NULL_POINTER);
}

}  // namespace
