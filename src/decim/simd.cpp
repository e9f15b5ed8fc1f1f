// The instruction level of the vector paths: SSE2 wherever the build targets it (every
// x86-64 build and the 32-bit builds with -msse2), nothing elsewhere.
#include "fast.h"

SimdLevel kroSimdLevel() {
#if defined(__SSE2__)
    return kSimdSse2;
#else
    return kSimdScalar;
#endif
}
