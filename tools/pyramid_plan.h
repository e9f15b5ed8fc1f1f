// The plan of a kro-pyramid run: the options checked against the input, the levels' factor and
// sizes, and the output's settings, all settled before anything is written.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "image_io.h"
#include "kro.h"
#include "kro_image.h"
#include "pyramid_mask.h"
#include "pyramid_parse.h"
#include "tiff_file.h"

namespace kro_tools {

class Progress;

// The base as the plan opened it: a TIFF served by pieces, or an image held whole.
struct PyramidInput {
    TiffReader reader;
    KroImage whole;
    FileImage info;
    bool streamed = false;  // a TIFF, read by its tiles or strips
};

struct PyramidPlan {
    PyramidOptions options;
    bool deepZoom = false;  // a .dzi output (else a TIFF)
    int32_t tile = 256;
    KroRatio factor = {1, 2, 1, 2};
    std::vector<KroRatio> factors;      // `factor` for each of the reduced levels
    int32_t count = 0;                  // reduced levels beyond the base
    std::vector<int32_t> widths, heights;  // of levels 0 (the base) to count
    int32_t depth = 0, channels = 0;
    Sample sample = Sample::U8;
    FileFormat tileFormat = FileFormat::Png;  // Deep Zoom tiles
    std::string tileExt = "png";
    OutputOptions output;
    int32_t threads = 0;
    // With --mask, the tiles of levels 0 to count to write (else empty: every tile).
    std::vector<TileSelection> masked;
};

// Checks the options, opens or reads the input and settles the run. A refusal ends the process
// with exit code 2 before anything is written.
void makePyramidPlan(const PyramidOptions& options, PyramidInput& input, Progress& progress,
                     PyramidPlan& plan);

// The library's plan of the levels (it points into plan.factors).
KroPyramidPlan pyramidPlanOf(const PyramidPlan& plan);

// The --verbose lines of the plan.
void printPyramidPlan(const PyramidPlan& plan, const PyramidInput& input);

}  // namespace kro_tools
