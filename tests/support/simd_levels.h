// The instruction levels a test runs the fast paths at: every level at or below the level in
// force (all the machine has, unless KRO_SIMD caps it), lowest (plain) first.
#pragma once

#include <vector>

#include "simd/simd.h"

// The ways a test runs the SSE2 level: with the SSSE3 and SSE4.1 code the processor allows
// it (true) and, where that code runs, also without it (false); one way at the other levels.
inline std::vector<bool> kroTestSse41Ways(SimdLevel level) {
    if (level == kSimdSse2 && kroSimdHasSse41()) return {true, false};
    return {true};
}

// Allows or forbids the SSE2 level its SSSE3 and SSE4.1 code while in scope.
struct KroTestSse41Scope {
    explicit KroTestSse41Scope(bool allow) { kroSimdSse41ForTesting(allow); }
    ~KroTestSse41Scope() { kroSimdSse41ForTesting(true); }
};

inline std::vector<SimdLevel> kroTestLevels() {
    SimdLevel levels[kSimdLevelCount];
    const int32_t n = kroSimdLevelsUpTo(kroSimdLevel(), levels);
    std::vector<SimdLevel> list;
    for (int32_t i = 0; i < n; ++i) list.push_back(levels[i]);
    return list;
}
