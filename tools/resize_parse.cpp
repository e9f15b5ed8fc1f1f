// kro-resize's command line through CLI11. CLI11 splits the arguments and binds the values; the
// rules it does not have (an option given twice is refused, not taken twice) and the one-line
// messages of the tool are applied here.
#include "resize_parse.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <tiffio.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "jpeg_file.h"
#include "kro_resize_help.h"
#include "resize_exit.h"
#include "webp_file.h"

namespace kro_tools {
namespace {

const char kVersion[] = "kro-resize 0.1.0";

// The version of libtiff: the number from the first line of its banner ("LIBTIFF, Version
// 4.5.0\nCopyright ...").
std::string tiffVersion() {
    std::string banner = TIFFGetVersion();
    banner = banner.substr(0, banner.find('\n'));
    const size_t at = banner.find("Version ");
    return at == std::string::npos ? banner : banner.substr(at + 8);
}

void printVersion() {
    printf("%s\n", kVersion);
    printf("libpng %s, libtiff %s, libjpeg-turbo %s, libwebp %s, CLI11 %s\n",
           png_get_libpng_ver(nullptr), tiffVersion().c_str(), jpegVersion(),
           webpVersion().c_str(), CLI11_VERSION);
}

// The first word of a CLI11 message names the option it is about ("--scale: 1 required TEXT
// missing", "float was given a disallowed flag override").
std::string optionOf(const std::string& message) {
    std::string name = message.substr(0, message.find_first_of(": "));
    return name.compare(0, 1, "-") == 0 ? name : "--" + name;
}

}  // namespace

const char* usageText() { return kKroResizeHelp; }

Options parseOptions(int argc, char** argv) {
    Options o;
    CLI::App app("kro-resize", "kro-resize");
    app.set_help_flag();  // the tool's own text, below
    app.allow_extras();   // unknown options are refused below with the tool's message
    std::vector<std::string> files;
    std::string method;
    struct Flag {
        const char* names;
        bool* value;
    };
    bool help = false, version = false, zoom = false, decimate = false;
    const Flag flags[] = {
        {"-h,--help", &help},           {"--version", &version},
        {"--zoom", &zoom},              {"--decimate", &decimate},
        {"--float", &o.toFloat},        {"--premultiply", &o.premultiply},
        {"--strips", &o.strips},        {"--bigtiff", &o.bigTiff},
        {"--quiet", &o.quiet},          {"-v,--verbose", &o.verbose},
        {"--raw-orientation", &o.rawOrientation},
    };
    struct Value {
        const char* names;
        std::string* value;
        bool* given;
    };
    bool methodGiven = false;
    const Value values[] = {
        {"--scale", &o.scale, &o.scaleGiven},
        {"--size", &o.size, &o.sizeGiven},
        {"--width", &o.width, &o.widthGiven},
        {"--height", &o.height, &o.heightGiven},
        {"--method", &method, &methodGiven},
        {"--roi", &o.roi, &o.roiGiven},
        {"--coi", &o.coi, &o.coiGiven},
        {"--mask", &o.mask, &o.maskGiven},
        {"--tile", &o.tile, &o.tileGiven},
        {"--compression", &o.compression, &o.compressionGiven},
        {"--threads", &o.threads, &o.threadsGiven},
        {"-q,--quality", &o.quality, &o.qualityGiven},
    };
    std::vector<CLI::Option*> all, valued;
    for (const Flag& f : flags)
        all.push_back(app.add_flag(f.names, *f.value)->disable_flag_override());
    for (const Value& v : values) {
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
    if (help) {
        fputs(usageText(), stdout);
        exit(0);
    }
    if (version) {
        printVersion();
        exit(0);
    }
    for (CLI::Option* option : all)
        if (option->count() > 1)
            fail("option " + option->get_name() + " is given twice");
    for (size_t i = 0; i < valued.size(); ++i) *values[i].given = valued[i]->count() > 0;
    // CLI11 hands back the "--" that ended the options among the arguments it did not take.
    for (const std::string& extra : app.remaining())
        if (extra != "--") fail("unknown option '" + extra + "' (see --help)");
    if (zoom && decimate) fail("give at most one of --zoom and --decimate");
    if (zoom || decimate) {
        o.op = zoom ? Operation::Zoom : Operation::Decimate;
        o.opGiven = true;
    }
    if (methodGiven) {
        o.method = methodFromName(method);
        if (o.method < 0)
            fail("unknown method '" + method + "' (use nearest, linear, cubic or super)");
    }
    if (files.size() != 2) {
        fail(files.size() < 2 ? "give an input and an output file (see --help)"
                              : "too many file names: give one input and one output");
    }
    o.input = files[0];
    o.output = files[1];
    const int ways = int(o.scaleGiven) + int(o.sizeGiven) + int(o.widthGiven || o.heightGiven);
    if (ways != 1) {
        fail(ways ? "give one of --scale, --size and --width/--height, not both"
                  : "no size change: give --scale XD/XS[xYD/YS], --size WxH, --width W or "
                    "--height H");
    }
    return o;
}

}  // namespace kro_tools
