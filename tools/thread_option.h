// The --threads option of the tools: the library's thread count for the run.
#pragma once

#include <stdint.h>

#include <string>

namespace kro_tools {

// Sets the library's threads: `value` (1 to 256, or 0 for all cores) when `given`, else the
// library's KRO_NUM_THREADS setting, else every core the process may run on. Returns the count
// in use, or -1 with `error` set for a malformed value.
int32_t applyThreads(bool given, const std::string& value, std::string& error);

}  // namespace kro_tools
