// The instruction levels a test runs the fast paths at: every level at or below the level in
// force (all the machine has, unless KRO_SIMD caps it), lowest (plain) first.
#pragma once

#include <vector>

#include "simd/simd.h"

inline std::vector<SimdLevel> kroTestLevels() {
    SimdLevel levels[kSimdLevelCount];
    const int32_t n = kroSimdLevelsUpTo(kroSimdLevel(), levels);
    std::vector<SimdLevel> list;
    for (int32_t i = 0; i < n; ++i) list.push_back(levels[i]);
    return list;
}
