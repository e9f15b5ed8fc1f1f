// The end of a kro-resize run: the result's last rows written, the output committed over its
// target, and the --verbose report.
#pragma once

#include "resize_plan.h"
#include "resize_run.h"
#include "safe_output.h"

namespace kro_tools {

class Progress;

// Finishes the file and puts it in place. Returns 0, or 3 with the reason reported (the old
// output stays as it was).
int writeResult(Plan& plan, Input& input, SafeOutput& out, Progress& progress, Run& run);

}  // namespace kro_tools
