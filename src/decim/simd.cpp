// The choice of the decimation families' vector code from the level in force.
#include "decim/simd.h"

namespace {

// A family without code of a level passes null for it; AVX-512 takes the AVX2 code of a
// family that has none of its own.
template <typename Ops>
Ops* pick(SimdLevel level, Ops* (*sse2)(), Ops* (*avx2)(), Ops* (*neon)(),
          Ops* (*avx512)() = nullptr) {
    level = kroSimdAllowed(level);
    if (kroSimdIncludes(level, kSimdNeon) && neon()) return neon();
    if (avx512 && kroSimdIncludes(level, kSimdAvx512) && avx512()) return avx512();
    if (avx2 && kroSimdIncludes(level, kSimdAvx2) && avx2()) return avx2();
    if (kroSimdIncludes(level, kSimdSse2) && sse2()) return sse2();
    return nullptr;
}

}  // namespace

const DecimateXYOps* kroDecimateXYOps(SimdLevel level) {
    return pick<const DecimateXYOps>(level, kroDecimateXYOpsSse2, kroDecimateXYOpsAvx2,
                                     kroDecimateXYOpsNeon, kroDecimateXYOpsAvx512);
}

const DecimateSuperOps* kroDecimateSuperOps(SimdLevel level) {
    return pick<const DecimateSuperOps>(level, kroDecimateSuperOpsSse2, kroDecimateSuperOpsAvx2,
                                        kroDecimateSuperOpsNeon, kroDecimateSuperOpsAvx512);
}

DecimateTakeEven* kroDecimateTakeEven(SimdLevel level) {
    return pick<DecimateTakeEven>(level, kroDecimateTakeEvenSse2, nullptr,
                                  kroDecimateTakeEvenNeon);
}
