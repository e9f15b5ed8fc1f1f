// Result sizes as people write them: "800x600" fits inside the box keeping the aspect ratio,
// "800x600!" is exactly that size, "800x600^" fills the box (the smaller side reaches it), "50%"
// scales both sides, "800x" and "x600" set one side and keep the aspect ratio; a trailing ">"
// only shrinks (an image that already fits is left at its size) and "<" only enlarges.
#pragma once

#include <stdint.h>

#include <string>

#include "resample.h"

namespace kro_tools {

struct SizeRequest {
    enum class Fit { Inside, Exact, Fill };
    enum class Only { Any, Shrink, Enlarge };
    int32_t width = 0, height = 0;  // the box; 0 where a side is not given
    int32_t percent = 0;            // N% when not 0 (then no box)
    Fit fit = Fit::Inside;
    Only only = Only::Any;
};

// Reads a --size text; false with a one-line reason.
bool parseSize(const std::string& text, SizeRequest& size, std::string& error);

// The factors that take a region of regionWidth x regionHeight to the size asked for. Every form
// but "!" uses one factor on both axes (the side that decides gets exactly its length, the other
// the library's rounding of the same factor); "!" uses each side's own.
Factors sizeFactors(const SizeRequest& size, int32_t regionWidth, int32_t regionHeight);

// How the size was asked for, for --verbose ("fits inside 800x600", "50%", ...).
std::string describeSize(const SizeRequest& size);

}  // namespace kro_tools
