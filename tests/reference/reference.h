// The reference operations: the library's documented rules written out again, slowly and
// plainly, with no code shared with the library itself (only the public records and constants
// of kro.h). Each call writes into the destination exactly what the library's call of the same
// name defines (through the destination's tile callback when it is tiled, under its ROI, COI
// and masks) and returns the status that call ends with: 0, or the negative status of a call
// that is refused, in which case nothing is written.
//
// The reference keeps no per-thread status and reports nothing: a caller compares the
// returned status with the library's kroGetErrStatus() after clearing it before the call.
#pragma once

#include <stdint.h>

#include "kro.h"

namespace kro_ref {

// kroZoom: enlarges the source region by xDst/xSrc across and yDst/ySrc down.
int32_t zoom(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc, int32_t yDst,
             int32_t ySrc, int32_t interpolate);

// kroDecimate: reduces the source region by xDst/xSrc across and yDst/ySrc down.
int32_t decimate(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                 int32_t yDst, int32_t ySrc, int32_t interpolate);

// kroResize: either direction per axis; super-sampling goes to decimate, the rest to the zoom's
// mapping.
int32_t resize(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc, int32_t yDst,
               int32_t ySrc, int32_t interpolate);

// The image AND (the library's internal kroAnd(srcImageA, srcImageB, dstImage)): the bitwise AND
// of the two sources' common region into the destination, under the three images' masks. The
// destination may be either source.
int32_t andImages(const ImageHeader* srcImageA, const ImageHeader* srcImageB,
                  ImageHeader* dstImage);

}  // namespace kro_ref
