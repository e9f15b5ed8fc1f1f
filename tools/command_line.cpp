// The tools' command lines through CLI11.
#include "command_line.h"

#include <stdio.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>

#include "tool_exit.h"

namespace kro_tools {
namespace {

// The first word of a CLI11 message names the option it is about ("--scale: 1 required TEXT
// missing", "float was given a disallowed flag override").
std::string optionOf(const std::string& message) {
    std::string name = message.substr(0, message.find_first_of(": "));
    return name.compare(0, 1, "-") == 0 ? name : "--" + name;
}

}  // namespace

std::vector<std::string> parseCommandLine(int argc, char** argv, const char* name,
                                          const std::vector<FlagOption>& flags,
                                          const std::vector<ValueOption>& values,
                                          const char* help, void (*printVersion)()) {
    CLI::App app(name, name);
    app.set_help_flag();  // the tool's own text, below
    app.allow_extras();   // unknown options are refused below with the tool's message
    std::vector<std::string> files;
    bool helpWanted = false, versionWanted = false;
    std::vector<CLI::Option*> all, valued;
    all.push_back(app.add_flag("-h,--help", helpWanted)->disable_flag_override());
    all.push_back(app.add_flag("--version", versionWanted)->disable_flag_override());
    for (const FlagOption& f : flags)
        all.push_back(app.add_flag(f.names, *f.value)->disable_flag_override());
    for (const ValueOption& v : values) {
        valued.push_back(app.add_option(v.names, *v.value)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast));
        all.push_back(valued.back());
    }
    app.add_option("files", files);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string message = e.what();
        if (message.find("flag override") != std::string::npos)
            fail(optionOf(message) + " takes no value");
        fail(optionOf(message) + " needs a value (see --help)");
    } catch (const CLI::ParseError& e) {
        fail(std::string(e.what()) + " (see --help)");
    }
    if (helpWanted) {
        fputs(help, stdout);
        exit(0);
    }
    if (versionWanted) {
        printVersion();
        exit(0);
    }
    for (CLI::Option* option : all)
        if (option->count() > 1) fail("option " + option->get_name() + " is given twice");
    for (size_t i = 0; i < valued.size(); ++i) *values[i].given = valued[i]->count() > 0;
    // CLI11 hands back the "--" that ended the options among the arguments it did not take.
    for (const std::string& extra : app.remaining())
        if (extra != "--") fail("unknown option '" + extra + "' (see --help)");
    return files;
}

}  // namespace kro_tools
