// The one dispatch layer of the fast paths: the instruction levels, the processor probe (run
// once) and the level in force, which every algorithm reads to pick its fast path in one
// place. The compiler gate that builds each level's code lives in simd/target.h.
//
// The level in force is the highest level that the processor has, that this build can compile
// and that the environment variable KRO_SIMD allows: KRO_SIMD=plain|sse2|avx2|avx512 (neon on
// 64-bit ARM) caps it for the whole process, read once at the first call. A value that names no
// level leaves the level uncapped.
#pragma once

#include <stdint.h>

// The x86 levels form one chain, each including the ones below it; NEON is a chain of its own
// above plain. An algorithm without code of a level it is given falls back to the highest
// level below it that it has, down to plain (no intrinsics at all).
enum SimdLevel : int32_t {
    kSimdPlain = 0,
    kSimdSse2 = 1,
    kSimdAvx2 = 2,
    kSimdAvx512 = 3,  // AVX-512 F, BW, DQ and VL
    kSimdNeon = 4,    // 64-bit ARM Advanced SIMD
    kSimdLevelCount = 5
};

// True on the processors whose intrinsics the per-instruction-set files may use.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define KRO_SIMD_X86 1
#else
#define KRO_SIMD_X86 0
#endif
#if defined(__aarch64__) && defined(__GNUC__)
#define KRO_SIMD_ARM64 1
#else
#define KRO_SIMD_ARM64 0
#endif

// True when code written for `part` may run at `level`: plain always, an x86 level on itself
// and every x86 level above it, NEON on NEON alone.
constexpr bool kroSimdIncludes(SimdLevel level, SimdLevel part) {
    return part == kSimdPlain || (part == kSimdNeon ? level == kSimdNeon
                                                    : level != kSimdNeon && level >= part);
}

// The level in force (see above).
SimdLevel kroSimdLevel();
// `level` where the level in force includes it, else the level in force: the level an
// algorithm may run when asked for `level`.
SimdLevel kroSimdAllowed(SimdLevel level);
// Caps the level in force as KRO_SIMD does, for the calls that start after it (a level that
// names no cap, such as kSimdLevelCount, lifts it); for test harnesses that compare the levels
// within one process, never called by the library itself.
void kroSimdCapForTesting(SimdLevel cap);
// The highest level the processor has, whatever the build and KRO_SIMD.
SimdLevel kroSimdProcessorLevel();
// The highest level this build compiles code for, whatever the processor.
SimdLevel kroSimdBuildLevel();
// True when the level in force includes AVX2 and the processor also has fused multiply-add.
bool kroSimdHasFma();
// True when the level in force includes SSE2 and the processor also has SSSE3 and SSE4.1 (byte
// shuffles, widening loads, unsigned 32-bit packs), and no test has turned them off
// (kroSimdSse41ForTesting).
bool kroSimdHasSse41();
// True when the processor has SSSE3 and SSE4.1, whatever the level in force and the tests.
bool kroSimdProcessorHasSse41();
// Lets the code of the SSE2 level use SSSE3 and SSE4.1 where the processor has them (true,
// the default) or not, for the calls that start after it; for test harnesses that compare the
// two within one process, never called by the library itself.
void kroSimdSse41ForTesting(bool allow);

// The levels at or below `level` in its chain, lowest (plain) first; returns their number.
int32_t kroSimdLevelsUpTo(SimdLevel level, SimdLevel out[kSimdLevelCount]);

// The name KRO_SIMD gives a level ("plain", "sse2", "avx2", "avx512", "neon").
const char* kroSimdName(SimdLevel level);
// The level of a name, or false when it names none.
bool kroSimdParse(const char* name, SimdLevel* level);
