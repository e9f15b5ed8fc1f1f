// kro-resize: resamples an image file with the kro library. A run is parsed (resize_parse),
// planned against its input (resize_plan), run (resize_run) and written (resize_write).
#include "progress.h"
#include "tool_exit.h"
#include "resize_parse.h"
#include "resize_plan.h"
#include "resize_run.h"
#include "resize_write.h"
#include "safe_output.h"

using namespace kro_tools;

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    Progress progress(!options.quiet);
    setExitProgress(&progress);
    Input input;
    Plan plan;
    makePlan(options, input, progress, plan);
    if (options.verbose) printPlan(plan, input);
    SafeOutput out;
    std::string error;
    if (!out.open(options.output, error)) return stop(3, "%s", error.c_str());
    Run run;
    if (int code = runResize(plan, input, out, progress, run)) return code;
    return writeResult(plan, input, out, progress, run);
}
