// Allocation failures at every point of every operation: for each scenario the n-th allocation
// fails, for n = 1, 2, ... until a call completes without an injected failure. Every failing
// run must either end in a reported negative status or, when the call can do without that
// memory, write the complete result; it must leak nothing, give back every tile, and leave
// each destination byte either as it was or as the complete call writes it. A failed call with
// a plain destination fed from a plain source touches nothing at all (all memory is obtained
// before the first pixel is written).
#include <ctype.h>
#include <gtest/gtest.h>

#include "frame/frame.h"
#include "image/image.h"
#include "pool/pool.h"
#include "reliability/pictures.h"
#include "support/recording.h"

namespace {

struct Scenario {
    const char* name;
    Operation op;
    int32_t xDst, xSrc, yDst, ySrc, interpolate;
    Geometry src, dst;
};

Geometry plain(int32_t depth, int32_t channels, int32_t order, int32_t w, int32_t h,
               MaskKind mask = kNoMask) {
    Geometry g{depth, channels, order, w, h};
    g.mask = mask;
    return g;
}

Geometry tiled(int32_t depth, int32_t channels, int32_t order, int32_t w, int32_t h,
               int32_t tw, int32_t th, MaskKind mask = kNoMask) {
    Geometry g = plain(depth, channels, order, w, h, mask);
    g.tileWidth = tw;
    g.tileHeight = th;
    return g;
}

Geometry withRoi(Geometry g, int32_t coi, int32_t x, int32_t y, int32_t w, int32_t h) {
    g.hasRoi = true;
    g.roi = ImageRoi{coi, x, y, w, h};
    return g;
}

const int32_t k1 = KRO_DEPTH_1U, k8 = KRO_DEPTH_8U, k16 = KRO_DEPTH_16U, k32 = KRO_DEPTH_32F;
const int32_t kPix = KRO_DATA_ORDER_PIXEL, kPlane = KRO_DATA_ORDER_PLANE;

const Scenario kScenarios[] = {
    {"zoom linear 8u", kZoom, 2, 1, 2, 1, KRO_INTER_LINEAR, plain(k8, 3, kPix, 5, 4),
     plain(k8, 3, kPix, 10, 8)},
    {"zoom cubic 16u planes", kZoom, 5, 2, 5, 2, KRO_INTER_CUBIC, plain(k16, 2, kPlane, 6, 6),
     plain(k16, 2, kPlane, 15, 15)},
    {"zoom nearest 32f coi", kZoom, 3, 1, 2, 1, KRO_INTER_NN,
     withRoi(plain(k32, 3, kPix, 7, 7), 2, 1, 1, 4, 4), withRoi(plain(k32, 1, kPix, 12, 8), 0, 0, 0, 12, 8)},
    {"zoom destination mask", kZoom, 2, 1, 2, 1, KRO_INTER_LINEAR, plain(k8, 1, kPix, 6, 6),
     plain(k8, 1, kPix, 12, 12, kRandomMask)},
    {"zoom source mask", kZoom, 2, 1, 2, 1, KRO_INTER_CUBIC, plain(k8, 1, kPix, 6, 6, kHalfMask),
     plain(k8, 1, kPix, 12, 12)},
    {"zoom both masks", kZoom, 3, 2, 3, 2, KRO_INTER_NN, plain(k16, 1, kPix, 8, 8, kRandomMask),
     plain(k16, 1, kPix, 12, 12, kRandomMask)},
    {"zoom chained source masks", kZoom, 2, 1, 3, 2, KRO_INTER_LINEAR,
     plain(k8, 2, kPix, 9, 8, kChainedMasks), plain(k8, 2, kPix, 18, 12, kRandomMask)},
    {"zoom tiled destination, chained source masks", kZoom, 2, 1, 2, 1, KRO_INTER_NN,
     plain(k8, 1, kPix, 12, 12, kChainedMasks), tiled(k8, 1, kPix, 24, 24, 16, 8)},
    {"zoom tiled destination", kZoom, 3, 1, 3, 1, KRO_INTER_LINEAR, plain(k8, 2, kPix, 8, 8),
     tiled(k8, 2, kPix, 24, 24, 16, 8)},
    {"zoom tiled source", kZoom, 2, 1, 2, 1, KRO_INTER_CUBIC, tiled(k16, 1, kPix, 40, 40, 16, 16),
     plain(k16, 1, kPix, 80, 80)},
    {"zoom tiled both, source mask", kZoom, 2, 1, 2, 1, KRO_INTER_NN,
     tiled(k1, 1, kPix, 24, 24, 8, 8, kHalfMask), tiled(k1, 1, kPix, 48, 48, 16, 24)},
    {"decimate super 8u", kDecimate, 2, 3, 1, 2, KRO_INTER_SUPER, plain(k8, 3, kPix, 30, 20),
     plain(k8, 3, kPix, 20, 10)},
    {"decimate cubic 32f", kDecimate, 2, 5, 2, 5, KRO_INTER_CUBIC, plain(k32, 1, kPlane, 25, 25),
     plain(k32, 1, kPlane, 10, 10)},
    {"decimate tiled destination", kDecimate, 1, 2, 2, 3, KRO_INTER_LINEAR,
     plain(k16, 2, kPlane, 40, 30), tiled(k16, 2, kPlane, 20, 20, 8, 16)},
    {"decimate tiled source super", kDecimate, 1, 3, 1, 3, KRO_INTER_SUPER,
     tiled(k8, 1, kPix, 48, 48, 16, 16), plain(k8, 1, kPix, 16, 16)},
    {"decimate tiled source nearest 1u", kDecimate, 1, 2, 1, 2, KRO_INTER_NN,
     tiled(k1, 1, kPix, 40, 40, 16, 8), plain(k1, 1, kPix, 20, 20)},
    {"resize nearest reduce with source mask", kResize, 1, 2, 1, 2, KRO_INTER_NN,
     plain(k8, 1, kPix, 16, 16, kHalfMask), plain(k8, 1, kPix, 8, 8)},
    {"resize super tiled source", kResize, 1, 2, 2, 3, KRO_INTER_SUPER,
     tiled(k32, 1, kPix, 32, 30, 8, 8), plain(k32, 1, kPix, 16, 20)},
};

class AllocationFailure : public ::testing::TestWithParam<Scenario> {};

int32_t& countdown() { return kroFailAllocationCountdown(kroThreadContext()); }

TEST_P(AllocationFailure, EveryPointFailsCleanly) {
    const Scenario& s = GetParam();
    Picture src(s.src, 11), dst(s.dst, 23);
    auto run = [&] {
        runOperation(s.op, src.header(), dst.header(), s.xDst, s.xSrc, s.yDst, s.ySrc,
                     s.interpolate);
    };

    // The complete call, for what a finished call writes.
    std::vector<unsigned char> complete;
    {
        RecordingHandler rec;
        run();
        for (const Report& r : RecordingHandler::reports())
            if (r.status == KRO_STATUS_UNSUPPORTED) GTEST_SKIP() << "not available: " << r.context;
        ASSERT_EQ(kroGetErrStatus(), 0) << RecordingHandler::firstContext();
        complete = dst.pixels();
        ASSERT_NE(complete, dst.original()) << "the call must write something";
    }
    const bool mayBePartial = s.src.tileWidth || s.dst.tileWidth;

    int32_t failures = 0;
    for (int32_t n = 1; n < 10000; ++n) {
        dst.restore();
        bool injected, absorbed = false;
        {
            RecordingHandler rec;
            kroTestFailAllocationAfter(n);
            run();
            injected = countdown() == 0;
            kroTestFailAllocationAfter(0);
            const int32_t status = kroGetErrStatus();
            if (!injected) {
                EXPECT_EQ(status, 0) << "n = " << n;
                EXPECT_EQ(dst.pixels(), complete) << "n = " << n;
                break;
            }
            ++failures;
            if (status == 0 && RecordingHandler::reports().empty()) {
                // Memory the call can do without (a faster path's tables, say): it must then
                // still write everything.
                EXPECT_EQ(dst.pixels(), complete) << "allocation " << n << " failed silently";
                absorbed = true;
            } else {
                EXPECT_LT(status, 0) << "n = " << n;
                EXPECT_FALSE(RecordingHandler::reports().empty()) << "n = " << n;
            }
        }
        const std::vector<unsigned char> now = dst.pixels();
        if (absorbed) {
            // Checked above: the complete result.
        } else if (!mayBePartial) {
            EXPECT_EQ(now, dst.original()) << "allocation " << n << " failed after writing";
        } else {
            size_t bad = 0;
            for (size_t i = 0; i < now.size(); ++i)
                if (now[i] != dst.original()[i] && now[i] != complete[i]) ++bad;
            EXPECT_EQ(bad, 0u) << "allocation " << n << " left bytes neither old nor final";
        }
        EXPECT_EQ(src.protocolProblems(), "") << "n = " << n;
        EXPECT_EQ(dst.protocolProblems(), "") << "n = " << n;
        EXPECT_TRUE(noLeaks()) << "allocation " << n << " failed with a leak";
        if (::testing::Test::HasFailure()) break;
    }
    RecordProperty("allocation_points", failures);
}

#if GTEST_HAS_DEATH_TEST
// A pool worker that could not allocate a thread context would end the process (a context is
// where a thread's failure is reported, so its own failure cannot be). Workers are started
// fresh in a new process with every new context failing: the calls, whose tasks allocate
// their row buffers on the workers, must still return with the complete result.
// The process's exit code: 0 when every threaded call wrote the one-thread result.
int32_t zoomWithWorkersWithoutContexts() {
    Picture src(plain(k8, 3, kPix, 96, 80), 5);
    Picture dst(plain(k8, 3, kPix, 192, 160), 7);
    kroSetErrMode(KRO_ERRMODE_RETURN);
    kroTestSetPieceMinimum(64, 16);
    kroZoom(src.header(), dst.header(), 2, 1, 2, 1, KRO_INTER_LINEAR);
    const std::vector<unsigned char> alone = dst.pixels();
    kroTestFailNewContexts(true);
    kroSetNumThreads(4);
    for (int32_t i = 0; i < 40; ++i) {
        dst.restore();
        kroZoom(src.header(), dst.header(), 2, 1, 2, 1, KRO_INTER_LINEAR);
        if (kroGetErrStatus() != 0) return 2;
        if (dst.pixels() != alone) return 3;
    }
    return 0;
}

TEST(AllocationFailureDeathTest, WorkersNeedNoContextOfTheirOwn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(zoomWithWorkersWithoutContexts()), ::testing::ExitedWithCode(0), "");
}
#endif

INSTANTIATE_TEST_SUITE_P(Operations, AllocationFailure, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
