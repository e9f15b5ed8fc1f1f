// Each decimation family's vector code at a level, from the level table.
#include "decim/kernels/simd.h"

const DecimateXYOps* kroDecimateXYOps(SimdLevel level) {
    return kroSimdLevelTable(level).decimateXY;
}

const DecimateSuperOps* kroDecimateSuperOps(SimdLevel level) {
    return kroSimdLevelTable(level).decimateSuper;
}

DecimateTakeEven* kroDecimateTakeEven(SimdLevel level) {
    return kroSimdLevelTable(level).decimateTakeEven;
}
