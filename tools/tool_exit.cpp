// The messages that end a tool's run.
#include "tool_exit.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "progress.h"

namespace kro_tools {
namespace {

// Prints a tool's last message: stop finishes the progress bar set here, writes to standard error
// and returns its code, and fail exits with it.
Progress* g_progress = nullptr;
const char* g_name = "kro-resize";

}  // namespace

void setProgramName(const char* name) { g_name = name; }

void setExitProgress(Progress* progress) { g_progress = progress; }

int stop(int code, const char* format, ...) {
    if (g_progress) g_progress->finish();
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s: ", g_name);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    return code;
}

// The text goes in as an argument, so a percent sign in a path is printed as it is.
void fail(const std::string& message) { exit(stop(2, "%s", message.c_str())); }

}  // namespace kro_tools
