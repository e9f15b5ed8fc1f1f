// kro-resize's command line, read with CLI11 into the options of one run. Only the form of each
// argument is checked here; what they mean for the input is settled by the plan.
#pragma once

#include <stdint.h>

#include <string>

#include "resample.h"

namespace kro_tools {

struct Options {
    Operation op = Operation::Resize;
    bool opGiven = false;
    std::string scale, size, width, height, roi, coi, mask, tile, compression, quality, threads;
    bool scaleGiven = false, sizeGiven = false, widthGiven = false, heightGiven = false,
         roiGiven = false, coiGiven = false, maskGiven = false, tileGiven = false,
         compressionGiven = false, qualityGiven = false, threadsGiven = false;
    int32_t method = KRO_INTER_LINEAR;
    bool toFloat = false, verbose = false, quiet = false, premultiply = false, strips = false,
         bigTiff = false, rawOrientation = false;
    std::string input, output;
};

// Reads the arguments. --help and --version print their text and exit with 0; a malformed
// command line is refused with one line and exit code 2.
Options parseOptions(int argc, char** argv);

// The text of --help (the man page is made from the same text).
const char* usageText();

}  // namespace kro_tools
