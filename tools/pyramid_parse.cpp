// kro-pyramid's command line, read as kro-resize's is (command_line).
#include "pyramid_parse.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "command_line.h"
#include "kro_pyramid_help.h"
#include "resample.h"
#include "tool_exit.h"

namespace kro_tools {

namespace {

// Handed to parseCommandLine as a callback, so the text is printed only when the parser asks for
// it.
void printVersion() { printf("kro-pyramid 0.1.0\n"); }

}  // namespace

const char* pyramidUsageText() { return kKroPyramidHelp; }

PyramidOptions parsePyramidOptions(int argc, char** argv) {
    PyramidOptions o;
    std::string method;
    bool methodGiven = false, factorGiven = false;
    const std::vector<FlagOption> flags = {
        {"--subifd", &o.subIfd}, {"--quiet", &o.quiet}, {"-v,--verbose", &o.verbose}};
    // Each value stays text here, and makePyramidPlan turns it into a number and checks its range.
    // The flag beside it tells a value that was typed from a default, which the plan needs to
    // refuse options that don't fit the output.
    const std::vector<ValueOption> values = {
        {"--factor", &o.factor, &factorGiven},
        {"--method", &method, &methodGiven},
        {"--levels", &o.levels, &o.levelsGiven},
        {"--min-size", &o.minSize, &o.minSizeGiven},
        {"--tile", &o.tile, &o.tileGiven},
        {"--mask", &o.mask, &o.maskGiven},
        {"--tile-format", &o.tileFormat, &o.tileFormatGiven},
        {"-q,--quality", &o.quality, &o.qualityGiven},
        {"--threads", &o.threads, &o.threadsGiven},
    };
    // The two tables hold pointers into `o` and the locals above, so the checks below mean
    // something only after this call.
    const std::vector<std::string> files = parseCommandLine(
        argc, argv, "kro-pyramid", flags, values, pyramidUsageText(), printVersion);
    if (methodGiven) {
        o.method = methodFromName(method);
        if (o.method < 0)
            fail("unknown method '" + method + "' (use nearest, linear, cubic, super or lanczos)");
    }
    // Both settle where the pyramid ends, by count or by size.
    if (o.levelsGiven && o.minSizeGiven)
        fail("give at most one of --levels and --min-size");
    // Must come before the indexing below, which relies on exactly two names; fail() does not
    // return.
    if (files.size() != 2)
        fail(files.size() < 2 ? "give an input and an output file (see --help)"
                              : "too many file names: give one input and one output");
    o.input = files[0];
    o.output = files[1];
    return o;
}

}  // namespace kro_tools
