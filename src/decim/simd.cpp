// The instruction level of the vector paths: SSE2 wherever the build targets it (every
// x86-64 build and the 32-bit builds with -msse2), AVX2 where this build has its primitives
// and the processor has it, nothing elsewhere.
#include "decim/simd.h"

SimdLevel kroSimdLevel() {
    if (kroDecimateXYOpsAvx2()) return kSimdAvx2;
#if defined(__SSE2__)
    return kSimdSse2;
#else
    return kSimdScalar;
#endif
}

const DecimateXYOps* kroDecimateXYOps(SimdLevel level) {
    switch (level) {
        case kSimdSse2:
            return kroDecimateXYOpsSse2();
        case kSimdAvx2:
            return kroDecimateXYOpsAvx2();
        default:
            return nullptr;
    }
}
