// The reference Lanczos method: what kroZoom, kroResize (through the zoom driver) and
// kroDecimate do with KRO_INTER_LANCZOS after their own checks, written from the documented
// rule (docs/exactness.md) with no code of the library's.
#pragma once

#include <stdint.h>

#include <vector>

#include "kro.h"

namespace kro_ref {

// `zoomMasks`: the images' masks govern the writes as in the zoom (kroZoom, kroResize);
// otherwise they are not read (kroDecimate). Returns 0 or the call's failure status.
int32_t lanczos(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                int32_t yDst, int32_t ySrc, bool zoomMasks);

// The kernel sinc(x) sinc(x / 3) as the rule evaluates it.
double lanczosKernel(double x);

// The taps of destination index j along one axis: source pixel indexes (in the image) and
// their weights, normalised, and the same quantised at 2^16.
struct LanczosTap {
    int32_t index;
    double weight;
    int64_t fixed;
};
std::vector<LanczosTap> lanczosTaps(int32_t j, int32_t origin, int32_t extent, int32_t dst,
                                    int32_t src);

}  // namespace kro_ref
