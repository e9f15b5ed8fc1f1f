// The processor probe and the level in force, worked out once per process.
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "simd/simd.h"

namespace {

// `level` capped by `cap` (a level of another chain caps to plain).
SimdLevel capped(SimdLevel level, SimdLevel cap) {
    // AVX2 capped by SSE2 gives SSE2, and SSE2 capped by AVX-512 stays SSE2. NEON capped by AVX2
    // gives plain, as neither includes the other.
    if (kroSimdIncludes(cap, level)) return level;
    return kroSimdIncludes(level, cap) ? cap : kSimdPlain;
}

// processor is what the hardware offers; level is what remains after the build's limit and the
// environment's cap. fma follows level, while sse41 describes the processor alone.
struct Probe {
    SimdLevel processor = kSimdPlain;
    SimdLevel level = kSimdPlain;
    bool fma = false;
    bool sse41 = false;
};

Probe probe() {
    Probe p;
#if KRO_SIMD_X86
    // The built-in probe also asks the operating system whether it saves the wide registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) p.processor = kSimdSse2;
    // Each step requires the one before, so a level is reported only when all lower ones are
    // present.
    if (p.processor == kSimdSse2 && __builtin_cpu_supports("avx2")) p.processor = kSimdAvx2;
    // All four AVX-512 subsets are required; a processor lacking one stays at AVX2.
    if (p.processor == kSimdAvx2 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
        p.processor = kSimdAvx512;
    p.fma = __builtin_cpu_supports("fma") != 0;
    p.sse41 = p.processor != kSimdPlain && __builtin_cpu_supports("ssse3") &&
              __builtin_cpu_supports("sse4.1");
#elif KRO_SIMD_ARM64
    // Advanced SIMD is part of every 64-bit ARM processor.
    p.processor = kSimdNeon;
#endif
    p.level = p.processor;
    const SimdLevel build = kroSimdBuildLevel();
    if (!kroSimdIncludes(build, p.level)) p.level = build;
    SimdLevel cap;
    // The setting can only lower the level. An unset or unknown name changes nothing, while the
    // name of another chain's level leaves plain.
    const char* setting = getenv("KRO_SIMD");
    if (setting && kroSimdParse(setting, &cap)) p.level = capped(p.level, cap);
    p.fma = p.fma && kroSimdIncludes(p.level, kSimdAvx2);
    return p;
}

const Probe& probed() {
    // The static is initialized once, even with concurrent first callers, so later changes to the
    // environment have no effect.
    static const Probe p = probe();
    return p;
}

// The cap of kroSimdCapForTesting; kSimdLevelCount: none.
std::atomic<int32_t> gTestCap{kSimdLevelCount};
// Whether kroSimdSse41ForTesting leaves SSSE3 and SSE4.1 to the SSE2 level.
std::atomic<bool> gTestSse41{true};

const char* const kNames[kSimdLevelCount] = {"plain", "sse2", "avx2", "avx512", "neon"};

}  // namespace

SimdLevel kroSimdBuildLevel() {
#if KRO_SIMD_X86
    return kSimdAvx512;
#elif KRO_SIMD_ARM64
    return kSimdNeon;
#else
    return kSimdPlain;
#endif
}

SimdLevel kroSimdLevel() {
    // Relaxed order is enough, as the cap is a lone value that publishes no other data.
    const int32_t cap = gTestCap.load(std::memory_order_relaxed);
    // Any value outside the levels, kSimdLevelCount included, means no cap.
    if (cap < kSimdPlain || cap >= kSimdLevelCount) return probed().level;
    return capped(probed().level, static_cast<SimdLevel>(cap));
}

void kroSimdCapForTesting(SimdLevel cap) {
    gTestCap.store(cap, std::memory_order_relaxed);
}

// A level not included in the one in force is replaced by the one in force, not by the nearest
// lower level.
SimdLevel kroSimdAllowed(SimdLevel level) {
    const SimdLevel inForce = kroSimdLevel();
    return kroSimdIncludes(inForce, level) ? level : inForce;
}

SimdLevel kroSimdProcessorLevel() {
    return probed().processor;
}

// The level is checked again because a test cap can lower it after the probe has run.
bool kroSimdHasFma() {
    return probed().fma && kroSimdIncludes(kroSimdLevel(), kSimdAvx2);
}

bool kroSimdHasSse41() {
    return probed().sse41 && gTestSse41.load(std::memory_order_relaxed) &&
           kroSimdIncludes(kroSimdLevel(), kSimdSse2);
}

// Ignores the environment's cap and both test settings, unlike kroSimdHasSse41.
bool kroSimdProcessorHasSse41() {
    return probed().sse41;
}

void kroSimdSse41ForTesting(bool allow) {
    gTestSse41.store(allow, std::memory_order_relaxed);
}

// Fills out in enum order, plain first, and returns the count. Entries past the count are left
// unwritten.
int32_t kroSimdLevelsUpTo(SimdLevel level, SimdLevel out[kSimdLevelCount]) {
    int32_t n = 0;
    for (int32_t l = kSimdPlain; l < kSimdLevelCount; ++l)
        if (kroSimdIncludes(level, static_cast<SimdLevel>(l))) out[n++] = static_cast<SimdLevel>(l);
    return n;
}

const char* kroSimdName(SimdLevel level) {
    return level >= kSimdPlain && level < kSimdLevelCount ? kNames[level] : "?";
}

// The match is exact and case-sensitive. On failure *level is left untouched, so callers must test
// the result before using it.
bool kroSimdParse(const char* name, SimdLevel* level) {
    for (int32_t l = kSimdPlain; l < kSimdLevelCount; ++l)
        if (strcmp(name, kNames[l]) == 0) {
            *level = static_cast<SimdLevel>(l);
            return true;
        }
    return false;
}
