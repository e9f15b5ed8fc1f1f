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

#include "command_line.h"
#include "jpeg_file.h"
#include "kro_resize_help.h"
#include "tool_exit.h"
#include "webp_file.h"

namespace kro_tools {
namespace {

const char kVersion[] = "kro-resize 0.1.0";

// The version of libtiff: the number from the first line of its banner ("LIBTIFF, Version
// 4.5.0\nCopyright ...").
std::string tiffVersion() {
    std::string banner = TIFFGetVersion();
    // A banner without a line break survives whole: find then gives npos, and substr up to npos
    // takes everything.
    banner = banner.substr(0, banner.find('\n'));
    const size_t at = banner.find("Version ");
    // The 8 is the length of "Version ". In "LIBTIFF, Version 4.5.0" the word starts at 9, so the
    // text from 17 on, "4.5.0", is returned. Without the word the whole first line serves as the
    // version.
    return at == std::string::npos ? banner : banner.substr(at + 8);
}

void printVersion() {
    printf("%s\n", kVersion);
    // The strings made by tiffVersion and webpVersion are temporaries; their c_str pointers stay
    // valid because the temporaries live until the printf call ends.
    printf("libpng %s, libtiff %s, libjpeg-turbo %s, libwebp %s, CLI11 %s\n",
           png_get_libpng_ver(nullptr), tiffVersion().c_str(), jpegVersion(),
           webpVersion().c_str(), CLI11_VERSION);
}

}  // namespace

const char* usageText() { return kKroResizeHelp; }

Options parseOptions(int argc, char** argv) {
    Options o;
    std::string method;
    bool zoom = false, decimate = false, methodGiven = false;
    // Both tables hold addresses of fields of o and of the locals above, which parseCommandLine
    // fills in, so these must stay in place until it returns. The separate given flags tell an
    // option that was left out from one whose text is empty.
    const std::vector<FlagOption> flags = {
        {"--zoom", &zoom},              {"--decimate", &decimate},
        {"--float", &o.toFloat},        {"--premultiply", &o.premultiply},
        {"--strips", &o.strips},        {"--bigtiff", &o.bigTiff},
        {"--quiet", &o.quiet},          {"-v,--verbose", &o.verbose},
        {"--raw-orientation", &o.rawOrientation},
    };
    const std::vector<ValueOption> values = {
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
    const std::vector<std::string> files =
        parseCommandLine(argc, argv, "kro-resize", flags, values, usageText(), printVersion);
    if (zoom && decimate) fail("give at most one of --zoom and --decimate");
    // With neither flag, op keeps its default, Resize, and opGiven stays false.
    if (zoom || decimate) {
        o.op = zoom ? Operation::Zoom : Operation::Decimate;
        o.opGiven = true;
    }
    // Looked up only when given; otherwise the default, linear, stands and the empty string is
    // never taken for a method name.
    if (methodGiven) {
        o.method = methodFromName(method);
        if (o.method < 0)
            fail("unknown method '" + method + "' (use nearest, linear, cubic, super or lanczos)");
    }
    // fail must not return here: the two lines after this check index files without looking again.
    if (files.size() != 2) {
        fail(files.size() < 2 ? "give an input and an output file (see --help)"
                              : "too many file names: give one input and one output");
    }
    o.input = files[0];
    o.output = files[1];
    // Counts the ways of asking for a size. --width and --height together are one way, so "--width
    // 800 --height 600" gives 1, while --scale with --size gives 2 and no option at all gives 0.
    // makePlan relies on exactly one, as --size and --width/--height fill the same plan.size.
    const int ways = int(o.scaleGiven) + int(o.sizeGiven) + int(o.widthGiven || o.heightGiven);
    if (ways != 1) {
        fail(ways ? "give one of --scale, --size and --width/--height, not both"
                  : "no size change: give --scale XD/XS[xYD/YS], --size WxH, --width W or "
                    "--height H");
    }
    return o;
}

}  // namespace kro_tools
