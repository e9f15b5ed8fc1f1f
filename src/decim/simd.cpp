// The choice of the decimation families' vector code from the level in force.
#include "decim/simd.h"

namespace {

// A family without code of a level passes null for it; AVX-512 takes the AVX2 code of a
// family that has none of its own. The SSE2 level runs the family's SSE4.1 code (sse41, null
// where the family has none or the processor lacks SSE4.1) ahead of its own.
template <typename Ops>
Ops* pick(SimdLevel level, Ops* (*sse2)(), Ops* (*sse41)(), Ops* (*avx2)(), Ops* (*neon)(),
          Ops* (*avx512)() = nullptr) {
    level = kroSimdAllowed(level);
    if (kroSimdIncludes(level, kSimdNeon) && neon()) return neon();
    if (avx512 && kroSimdIncludes(level, kSimdAvx512) && avx512()) return avx512();
    if (avx2 && kroSimdIncludes(level, kSimdAvx2) && avx2()) return avx2();
    if (sse41 && kroSimdIncludes(level, kSimdSse2) && sse41()) return sse41();
    if (kroSimdIncludes(level, kSimdSse2) && sse2()) return sse2();
    return nullptr;
}

}  // namespace

const DecimateXYOps* kroDecimateXYOps(SimdLevel level) {
    return pick<const DecimateXYOps>(level, kroDecimateXYOpsSse2, kroDecimateXYOpsSse41,
                                     kroDecimateXYOpsAvx2,
                                     kroDecimateXYOpsNeon, kroDecimateXYOpsAvx512);
}

const DecimateSuperOps* kroDecimateSuperOps(SimdLevel level) {
    return pick<const DecimateSuperOps>(level, kroDecimateSuperOpsSse2, kroDecimateSuperOpsSse41,
                                        kroDecimateSuperOpsAvx2,
                                        kroDecimateSuperOpsNeon, kroDecimateSuperOpsAvx512);
}

DecimateTakeEven* kroDecimateTakeEven(SimdLevel level) {
    return pick<DecimateTakeEven>(level, kroDecimateTakeEvenSse2, nullptr, nullptr,
                                  kroDecimateTakeEvenNeon);
}
