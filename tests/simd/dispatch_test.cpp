// The dispatch layer: the level in force is the highest the processor has (capped by KRO_SIMD),
// and at every level each algorithm runs the widest code this build has for it. Built with GCC
// and with clang, this fails when a build leaves out a level the processor has.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "decim/kernels/simd.h"
#include "simd/level_table.h"
#include "support/simd_levels.h"
#include "zoom/kernels/kernels.h"
#include "zoom/kernels/simd.h"

namespace {

// The processor's level asked of the compiler's own probe.
SimdLevel processorLevel() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("sse2")) return kSimdPlain;
    if (!__builtin_cpu_supports("avx2")) return kSimdSse2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return kSimdAvx512;
    return kSimdAvx2;
#elif defined(__aarch64__)
    return kSimdNeon;
#else
    return kSimdPlain;
#endif
}

// Whether the processor has SSSE3 and SSE4.1, which the SSE2 level runs where it can.
bool processorHasSse41() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3") &&
           __builtin_cpu_supports("sse4.1");
#else
    return false;
#endif
}

// The level the processor and this build allow, capped by KRO_SIMD where it names a level.
SimdLevel expectedLevel() {
    SimdLevel level = processorLevel();
    const char* cap = getenv("KRO_SIMD");
    const bool x86 = level != kSimdNeon;
    // The x86 levels rank in this order; a cap from the other processor family leaves plain.
    const struct {
        const char* name;
        SimdLevel level;
        bool x86;
    } kCaps[] = {{"plain", kSimdPlain, x86}, {"sse2", kSimdSse2, true}, {"avx2", kSimdAvx2, true},
                 {"avx512", kSimdAvx512, true}, {"neon", kSimdNeon, false}};
    for (const auto& c : kCaps) {
        if (!cap || strcmp(cap, c.name) != 0) continue;
        if (c.x86 != x86) level = kSimdPlain;
        else if (c.level < level) level = c.level;
    }
    return level;
}

TEST(SimdDispatch, TheLevelInForceIsTheHighestTheProcessorAndTheSettingAllow) {
    const char* cap = getenv("KRO_SIMD");
    if (cap && !*cap) cap = nullptr;  // set but empty: no cap
    SimdLevel parsed;
    // A setting the scripts pass must name a level, or they would test the same level twice.
    if (cap) {
        ASSERT_TRUE(kroSimdParse(cap, &parsed)) << "KRO_SIMD=" << cap;
    }
    EXPECT_EQ(kroSimdProcessorLevel(), processorLevel());
    EXPECT_EQ(kroSimdLevel(), expectedLevel())
        << "in force " << kroSimdName(kroSimdLevel()) << ", processor "
        << kroSimdName(processorLevel()) << ", KRO_SIMD " << (cap ? cap : "(unset)");
}

// The entries one unit sets in a table of its own.
SimdLevelTable partOf(void (*fill)(SimdLevelTable*)) {
    SimdLevelTable part;
    fill(&part);
    return part;
}

TEST(SimdDispatch, EveryAlgorithmRunsTheWidestCodeOfEachLevel) {
    const SimdLevelTable plain = partOf(kroZoomFillPlain);
    const SimdLevelTable sse2Zoom = partOf(kroZoomFillSse2), sse2Decim = partOf(kroDecimateFillSse2);
    const SimdLevelTable sse41 = partOf(kroDecimateFillSse41);
    const SimdLevelTable avx2Zoom = partOf(kroZoomFillAvx2), avx2Decim = partOf(kroDecimateFillAvx2);
    const SimdLevelTable avx512Zoom = partOf(kroZoomFillAvx512);
    const SimdLevelTable avx512XY = partOf(kroDecimateFillAvx512);
    const SimdLevelTable avx512Super = partOf(kroDecimateFillSuperAvx512);
    const SimdLevelTable neonZoom = partOf(kroZoomFillNeon), neonDecim = partOf(kroDecimateFillNeon);
    EXPECT_EQ(plain.zoom, &kroZoomScalarOps);
    for (SimdLevel level : kroTestLevels()) {
        SCOPED_TRACE(kroSimdName(level));
        const bool avx2 = kroSimdIncludes(level, kSimdAvx2);
        const bool sse2 = kroSimdIncludes(level, kSimdSse2);
        const bool neon = level == kSimdNeon;
        ASSERT_EQ(avx2, level == kSimdAvx2 || level == kSimdAvx512);
        // Each level the machine has is complete in this build: its units fill what they have.
        if (neon) {
            ASSERT_NE(neonZoom.zoom, nullptr);
            ASSERT_NE(neonDecim.decimateXY, nullptr);
            ASSERT_NE(neonDecim.decimateSuper, nullptr);
            ASSERT_NE(neonDecim.decimateTakeEven, nullptr);
        }
        if (avx2) {
            ASSERT_NE(avx2Zoom.zoom, nullptr);
            ASSERT_NE(avx2Decim.decimateXY, nullptr);
            ASSERT_NE(avx2Decim.decimateSuper, nullptr);
            // No nearest decimation of its own: it takes the SSE2 level's (below).
            ASSERT_EQ(avx2Decim.decimateTakeEven, nullptr);
        }
        if (sse2) {
            ASSERT_NE(sse2Zoom.zoom, nullptr);
            ASSERT_NE(sse2Decim.decimateXY, nullptr);
            ASSERT_NE(sse2Decim.decimateSuper, nullptr);
            ASSERT_NE(sse2Decim.decimateTakeEven, nullptr);
        }
        const bool avx512 = kroSimdIncludes(level, kSimdAvx512);
        if (avx512) {
            ASSERT_NE(avx512Zoom.zoom, nullptr);
            ASSERT_NE(avx512XY.decimateXY, nullptr);
            ASSERT_NE(avx512Super.decimateSuper, nullptr);
        }
        const SimdLevel zoomLevel = neon     ? kSimdNeon
                                    : avx512 ? kSimdAvx512
                                    : avx2   ? kSimdAvx2
                                    : sse2   ? kSimdSse2
                                             : kSimdPlain;
        EXPECT_EQ(kroZoomPathLevel(level), zoomLevel);
        EXPECT_EQ(kroZoomSimdOps(level), neon     ? neonZoom.zoom
                                         : avx512 ? avx512Zoom.zoom
                                         : avx2   ? avx2Zoom.zoom
                                         : sse2   ? sse2Zoom.zoom
                                                  : &kroZoomScalarOps);
        // The SSE2 level runs its SSSE3 and SSE4.1 tables where the processor has those
        // (unless a test turns them off), else its own.
        // (kroSimdHasSse41 tells it of the level in force, the highest of these levels.)
        const bool hasSse41 = processorHasSse41() && kroSimdIncludes(kroSimdLevel(), kSimdSse2);
        EXPECT_EQ(kroSimdHasSse41(), hasSse41);
        EXPECT_EQ(kroSimdProcessorHasSse41(), processorHasSse41());
        ASSERT_EQ(sse41.decimateXY != nullptr, processorHasSse41());
        ASSERT_EQ(sse41.decimateSuper != nullptr, processorHasSse41());
        EXPECT_EQ(sse41.decimateTakeEven, nullptr);
        const bool withSse41Code = sse2 && hasSse41;
        for (bool allow : {true, false}) {
            SCOPED_TRACE(allow ? "with SSE4.1" : "without SSE4.1");
            KroTestSse41Scope scope(allow);
            const bool withSse41 = withSse41Code && allow;
            EXPECT_EQ(kroDecimateXYOps(level), neon         ? neonDecim.decimateXY
                                               : avx512     ? avx512XY.decimateXY
                                               : avx2       ? avx2Decim.decimateXY
                                               : withSse41  ? sse41.decimateXY
                                               : sse2       ? sse2Decim.decimateXY
                                                            : nullptr);
            EXPECT_EQ(kroDecimateSuperOps(level), neon        ? neonDecim.decimateSuper
                                                  : avx512    ? avx512Super.decimateSuper
                                                  : avx2      ? avx2Decim.decimateSuper
                                                  : withSse41 ? sse41.decimateSuper
                                                  : sse2      ? sse2Decim.decimateSuper
                                                              : nullptr);
            // The same table whichever accessor asks.
            const SimdLevelTable& table = kroSimdLevelTable(level);
            EXPECT_EQ(table.decimateXY, kroDecimateXYOps(level));
            EXPECT_EQ(table.decimateSuper, kroDecimateSuperOps(level));
            EXPECT_EQ(table.zoom, kroZoomSimdOps(level));
        }
        EXPECT_EQ(kroDecimateTakeEven(level), neon   ? neonDecim.decimateTakeEven
                                              : sse2 ? sse2Decim.decimateTakeEven
                                                     : nullptr);
    }
    // What the library runs by default is the level in force.
    EXPECT_EQ(kroZoomKernelFor(KRO_INTER_CUBIC, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL),
              kroZoomKernelFor(KRO_INTER_CUBIC, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL,
                               kroZoomPathLevel(expectedLevel())));
}

TEST(SimdDispatch, ATestCapLowersTheLevelInForceAndLiftsAgain) {
    const SimdLevel inForce = kroSimdLevel();
    for (SimdLevel cap : kroTestLevels()) {
        kroSimdCapForTesting(cap);
        EXPECT_EQ(kroSimdLevel(), cap);
        EXPECT_EQ(kroZoomKernelFor(KRO_INTER_LINEAR, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL),
                  kroZoomKernelFor(KRO_INTER_LINEAR, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, cap));
        // A level above the cap is given the cap's table.
        EXPECT_EQ(&kroSimdLevelTable(inForce), &kroSimdLevelTable(cap));
    }
    kroSimdCapForTesting(kSimdLevelCount);
    EXPECT_EQ(kroSimdLevel(), inForce);
}

TEST(SimdDispatch, SettingNamesAndLevels) {
    const struct {
        const char* name;
        bool known;
        SimdLevel level;
    } kCases[] = {{"plain", true, kSimdPlain}, {"sse2", true, kSimdSse2},
                  {"avx2", true, kSimdAvx2},   {"avx512", true, kSimdAvx512},
                  {"neon", true, kSimdNeon},   {"AVX2", false, kSimdPlain},
                  {"", false, kSimdPlain},     {"sse", false, kSimdPlain}};
    for (const auto& c : kCases) {
        SimdLevel level = kSimdPlain;
        EXPECT_EQ(kroSimdParse(c.name, &level), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(level, c.level) << c.name;
            EXPECT_STREQ(kroSimdName(level), c.name);
        }
    }
    // The x86 levels include those below them; NEON only plain and itself.
    EXPECT_TRUE(kroSimdIncludes(kSimdAvx512, kSimdSse2));
    EXPECT_FALSE(kroSimdIncludes(kSimdSse2, kSimdAvx2));
    EXPECT_FALSE(kroSimdIncludes(kSimdNeon, kSimdSse2));
    EXPECT_FALSE(kroSimdIncludes(kSimdAvx512, kSimdNeon));
    EXPECT_TRUE(kroSimdIncludes(kSimdNeon, kSimdPlain));
}

}  // namespace
