// kro-pyramid's command line, read with CLI11 into the options of one run. Only the form of
// each argument is checked here; what they mean for the input is settled by the plan.
#pragma once

#include <stdint.h>

#include <string>

#include "kro.h"

namespace kro_tools {

struct PyramidOptions {
    std::string factor = "2", levels, minSize, tile, tileFormat = "png", quality, threads, mask;
    bool levelsGiven = false, minSizeGiven = false, tileGiven = false, tileFormatGiven = false,
         qualityGiven = false, threadsGiven = false, maskGiven = false;
    int32_t method = KRO_INTER_SUPER;
    bool subIfd = false, quiet = false, verbose = false;
    std::string input, output;
};

// Reads the arguments. --help and --version print their text and exit with 0; a malformed
// command line is refused with one line and exit code 2.
PyramidOptions parsePyramidOptions(int argc, char** argv);

// The text of --help (the man page is made from the same text).
const char* pyramidUsageText();

}  // namespace kro_tools
