// The Lanczos call over tiled images.
#pragma once

#include <stdint.h>

#include "kro.h"
#include "lanczos/plan.h"

// What went wrong in a tiled walk, for the entry to report (status 0: nothing).
struct LanczosTileFailure {
    int32_t status;
    const char* context;
    int32_t line;
};

// Computes the plan's output when the source or the destination is tiled, the callbacks on the
// calling thread (the pool shares each window's work when the images have opted in to tile
// parallelism): destination tiles one at a time (obtained for writing and given back), or blocks of
// a plain destination, each from the source rectangle it reads (through the tile reader when
// the source is tiled). `decimation` picks the decimation's failure texts over the zoom's.
LanczosTileFailure kroLanczosTiled(const LanczosPlan& plan, ImageHeader* src, ImageHeader* dst,
                                   bool decimation);
