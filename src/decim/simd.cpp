// The choice of the decimation families' vector code from the level in force.
#include "decim/simd.h"

namespace {

// AVX-512 takes the AVX2 tables until it has tables of its own; NEON (none yet) takes none.
template <typename Ops>
Ops* pick(SimdLevel level, Ops* (*sse2)(), Ops* (*avx2)()) {
    level = kroSimdAllowed(level);
    if (kroSimdIncludes(level, kSimdAvx2) && avx2()) return avx2();
    if (kroSimdIncludes(level, kSimdSse2) && sse2()) return sse2();
    return nullptr;
}

}  // namespace

const DecimateXYOps* kroDecimateXYOps(SimdLevel level) {
    return pick<const DecimateXYOps>(level, kroDecimateXYOpsSse2, kroDecimateXYOpsAvx2);
}

const DecimateSuperOps* kroDecimateSuperOps(SimdLevel level) {
    return pick<const DecimateSuperOps>(level, kroDecimateSuperOpsSse2, kroDecimateSuperOpsAvx2);
}

DecimateTakeEven* kroDecimateTakeEven(SimdLevel level) {
    if (!kroSimdIncludes(kroSimdAllowed(level), kSimdSse2)) return nullptr;
    return kroDecimateTakeEvenSse2();
}
