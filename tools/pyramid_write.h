// Writing a planned kro-pyramid: the levels made by the library in one pass over the base, and
// the output (a pyramidal TIFF or Deep Zoom tiles) written and put in place.
#pragma once

#include "pyramid_plan.h"

namespace kro_tools {

class Progress;

// Returns 0, or the exit code of a failure (already reported; the old output stays).
int writePyramid(const PyramidPlan& plan, PyramidInput& input, Progress& progress);

}  // namespace kro_tools
