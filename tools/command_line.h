// The command line of the kro tools through CLI11: flags and valued options bound to the tool's
// variables, and the rules CLI11 does not have (an option given twice is refused, not taken
// twice; an unknown option is refused with the tool's one-line message).
#pragma once

#include <string>
#include <vector>

namespace kro_tools {

struct FlagOption {
    const char* names;  // CLI11 names, e.g. "-v,--verbose"
    bool* value;
};

struct ValueOption {
    const char* names;
    std::string* value;
    bool* given;
};

// Reads the arguments into the options and returns the file names among them. -h/--help prints
// `help` and --version calls `printVersion`, each then exiting with 0; a malformed command line
// is refused with one line and exit code 2.
std::vector<std::string> parseCommandLine(int argc, char** argv, const char* name,
                                          const std::vector<FlagOption>& flags,
                                          const std::vector<ValueOption>& values,
                                          const char* help, void (*printVersion)());

}  // namespace kro_tools
