// The chain of the instruction levels: the parts of every unit, lowest level first.
#include "simd/level_table.h"

namespace {

struct Part {
    SimdLevel level;
    bool sse41;  // the SSSE3 and SSE4.1 part, run only where kroSimdHasSse41() allows it
    void (*fill)(SimdLevelTable*);
};

// In the order they are laid over each other: a later part replaces the entries it has.
const Part kParts[] = {
    {kSimdPlain, false, kroZoomFillPlain},
    {kSimdSse2, false, kroZoomFillSse2},
    {kSimdSse2, false, kroDecimateFillSse2},
    {kSimdSse2, true, kroDecimateFillSse41},
    {kSimdSse2, false, kroLanczosFillSse2},
    {kSimdAvx2, false, kroZoomFillAvx2},
    {kSimdAvx2, false, kroDecimateFillAvx2},
    {kSimdAvx2, false, kroLanczosFillAvx2},
    {kSimdAvx512, false, kroZoomFillAvx512},
    {kSimdAvx512, false, kroDecimateFillAvx512},
    {kSimdAvx512, false, kroDecimateFillSuperAvx512},
    {kSimdNeon, false, kroZoomFillNeon},
    {kSimdNeon, false, kroDecimateFillNeon},
    {kSimdNeon, false, kroLanczosFillNeon},
};

SimdLevelTable chain(SimdLevel level, bool sse41) {
    SimdLevelTable table;
    for (const Part& part : kParts) {
        if (!kroSimdIncludes(level, part.level) || (part.sse41 && !sse41)) continue;
        const ZoomSimdOps* const zoom = table.zoom;
        part.fill(&table);
        if (table.zoom != zoom) table.zoomLevel = part.level;
    }
    return table;
}

template <SimdLevel kLevel, bool kSse41>
const SimdLevelTable& built() {
    static const SimdLevelTable table = chain(kLevel, kSse41);
    return table;
}

template <bool kSse41>
const SimdLevelTable& builtAt(SimdLevel level) {
    switch (level) {
        case kSimdSse2:
            return built<kSimdSse2, kSse41>();
        case kSimdAvx2:
            return built<kSimdAvx2, kSse41>();
        case kSimdAvx512:
            return built<kSimdAvx512, kSse41>();
        case kSimdNeon:
            return built<kSimdNeon, false>();
        default:
            return built<kSimdPlain, false>();
    }
}

}  // namespace

const SimdLevelTable& kroSimdLevelTable(SimdLevel level) {
    level = kroSimdAllowed(level);
    return kroSimdHasSse41() ? builtAt<true>(level) : builtAt<false>(level);
}
