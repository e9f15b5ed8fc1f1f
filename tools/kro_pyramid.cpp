// kro-pyramid: builds an image pyramid (a pyramidal TIFF or Deep Zoom tiles) with the kro
// library. A run is parsed (pyramid_parse), planned against its input (pyramid_plan), and
// built and written (pyramid_write); the files, the safe writes, the progress bar and the
// threads are kro-resize's.
#include "progress.h"
#include "pyramid_parse.h"
#include "pyramid_plan.h"
#include "pyramid_write.h"
#include "tool_exit.h"

using namespace kro_tools;

int main(int argc, char** argv) {
    setProgramName("kro-pyramid");
    const PyramidOptions options = parsePyramidOptions(argc, argv);
    Progress progress(!options.quiet);
    setExitProgress(&progress);
    PyramidInput input;
    PyramidPlan plan;
    makePyramidPlan(options, input, progress, plan);
    if (options.verbose) printPyramidPlan(plan, input);
    return writePyramid(plan, input, progress);
}
