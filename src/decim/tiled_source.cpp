// Block workers over a tiled source. Reading source pixels tile by tile is not available yet:
// both workers report the call as unsupported and write nothing.
#include "../frame/frame.h"
#include "block.h"

namespace {
int32_t unsupportedTiledSource() {
    kroReportError(KRO_STATUS_UNSUPPORTED, "kroDecimate", "tiled source images", "krodecim",
                   __LINE__);
    return 1;
}
}  // namespace

int32_t kroDecimateTiledSource(DecimateKernel, int32_t, int32_t, ImageHeader*, unsigned char*,
                               int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float,
                               float, float*, float*) {
    return unsupportedTiledSource();
}

int32_t kroDecimateTiledMargin(DecimateKernel, int32_t, int32_t, ImageHeader*, unsigned char*,
                               int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float,
                               float, float*, float*) {
    return unsupportedTiledSource();
}
