// How kro-resize and kro-pyramid end a run that fails: the progress bar cleared, one line on
// standard error starting with the tool's name ("kro-resize: "), and the exit code (2 a bad
// argument or file, 1 a library failure, 3 an output that could not be written).
#pragma once

#include <string>

namespace kro_tools {

class Progress;

// The name the messages start with (kro-resize when none is set).
void setProgramName(const char* name);

// The progress bar to clear before a message (or null).
void setExitProgress(Progress* progress);

// Says why the run stops and gives the code to return.
int stop(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A refused argument or file: says why and exits with 2.
[[noreturn]] void fail(const std::string& message);

}  // namespace kro_tools
