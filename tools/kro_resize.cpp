// kro-resize: resamples a PNG or netpbm image with the kro library.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "image_io.h"
#include "kro_image.h"
#include "resample.h"
#include "safe_output.h"

using namespace kro_tools;

namespace {

const char kUsage[] =
    "Usage: kro-resize [options] INPUT OUTPUT\n"
    "Resamples the image INPUT into OUTPUT with the kro library.\n"
    "\n"
    "Operation (default: resize, in either direction on each axis):\n"
    "  --zoom                 enlarge: every factor at least 1 (nearest, linear, cubic)\n"
    "  --decimate             reduce: every factor at most 1 (nearest, linear, cubic, super)\n"
    "\n"
    "Size change (exactly one):\n"
    "  --scale XD/XS[xYD/YS]  factor XD/XS across and YD/YS down, e.g. 3/2 or 2/1x1/2;\n"
    "                         one factor serves both axes, a missing /XS means /1\n"
    "  --size WxH             the result's size in pixels (the factors become W/width and\n"
    "                         H/height of the source region)\n"
    "\n"
    "Options:\n"
    "  --method M             nearest, linear, cubic or super (super-sampling, reduction\n"
    "                         only); default linear\n"
    "  --roi X,Y,W,H          resample only this region of the source; it must lie inside\n"
    "                         the image\n"
    "  --coi N                resample only channel N of the source (1 to its channel count);\n"
    "                         the result has one channel\n"
    "  --mask FILE            a 1-bit image (PBM or 1-bit gray PNG) of the source's size used\n"
    "                         as the source mask: destination pixels are written only where\n"
    "                         the zoomed mask is white, the others stay black (zoom, and resize\n"
    "                         with nearest, linear or cubic; decimation does not use masks)\n"
    "  --float                convert to 32-bit float, resample, convert back (rounded)\n"
    "  --tile WxH             hold source and destination as tiles of W x H pixels (multiples\n"
    "                         of 8) that the library obtains through the tile callback\n"
    "  --verbose              tell what is done\n"
    "  --help                 show this text\n"
    "\n"
    "Files: PNG (gray, gray+alpha, RGB, RGBA, 8 or 16 bits; palette images are expanded, a\n"
    "1-bit gray PNG is read as a 1-bit image) and netpbm (PBM as 1-bit, PGM, PPM). The output\n"
    "format follows OUTPUT's extension: .png, .pbm, .pgm, .ppm or .pnm. Alpha is resampled like\n"
    "any other channel.\n"
    "\n"
    "The output is written to a temporary file beside it and renamed over OUTPUT only when\n"
    "complete; an output that is the input or the mask file (also through links) is refused.\n"
    "\n"
    "Exit status: 0 done; 2 a bad argument or file (nothing is written); 1 the library\n"
    "reported a failure; 3 the output could not be written (an existing OUTPUT is kept).\n";

[[noreturn]] void fail(const std::string& message) {
    fprintf(stderr, "kro-resize: %s\n", message.c_str());
    exit(2);
}

// The library's default error handler ends the process; this says what failed.
void reportLibraryExit() {
    if (const char* op = runningOperation()) {
        int32_t status = kroGetErrStatus();
        fprintf(stderr, "kro-resize: %s failed: %s (status %d)\n", op, statusText(status),
                status);
    }
}

bool parseInt(const std::string& text, int64_t low, int64_t high, int32_t& value) {
    if (text.empty() || text.size() > 11) return false;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    value = int32_t(v);
    return true;
}

// Splits "a<sep>b<sep>..." into exactly `count` integers in [low, high].
bool parseInts(const std::string& text, char sep, size_t count, int64_t low, int64_t high,
               std::vector<int32_t>& out) {
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t end = text.find(sep, start);
        int32_t v;
        if (!parseInt(text.substr(start, end - start), low, high, v)) return false;
        out.push_back(v);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out.size() == count;
}

struct Options {
    Operation op = Operation::Resize;
    bool opGiven = false;
    std::string scale, size, roi, mask, tile;
    bool scaleGiven = false, sizeGiven = false, roiGiven = false, maskGiven = false,
         tileGiven = false;
    int32_t method = KRO_INTER_LINEAR;
    int32_t coi = 0;
    bool toFloat = false, verbose = false;
    std::vector<std::string> files;
};

Options parseArguments(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        auto takeValue = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= argc) fail(arg + " needs a value (see --help)");
            return argv[++i];
        };
        auto flag = [&]() {
            if (inlineValue) fail(arg + " takes no value");
        };
        auto setOp = [&](Operation op) {
            flag();
            if (o.opGiven && o.op != op) fail("give at most one of --zoom and --decimate");
            o.op = op;
            o.opGiven = true;
        };
        if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            exit(0);
        } else if (arg == "--zoom") {
            setOp(Operation::Zoom);
        } else if (arg == "--decimate") {
            setOp(Operation::Decimate);
        } else if (arg == "--scale") {
            o.scale = takeValue();
            o.scaleGiven = true;
        } else if (arg == "--size") {
            o.size = takeValue();
            o.sizeGiven = true;
        } else if (arg == "--method") {
            std::string name = takeValue();
            o.method = methodFromName(name);
            if (o.method < 0)
                fail("unknown method '" + name + "' (use nearest, linear, cubic or super)");
        } else if (arg == "--roi") {
            o.roi = takeValue();
            o.roiGiven = true;
        } else if (arg == "--coi") {
            std::string text = takeValue();
            if (!parseInt(text, 1, 4, o.coi))
                fail("bad channel of interest '" + text + "': expected a channel number 1 to 4");
        } else if (arg == "--mask") {
            o.mask = takeValue();
            o.maskGiven = true;
        } else if (arg == "--float") {
            flag();
            o.toFloat = true;
        } else if (arg == "--tile") {
            o.tile = takeValue();
            o.tileGiven = true;
        } else if (arg == "--verbose" || arg == "-v") {
            flag();
            o.verbose = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            fail("unknown option '" + arg + "' (see --help)");
        } else {
            o.files.push_back(arg);
        }
    }
    if (o.files.size() != 2) {
        fail(o.files.size() < 2 ? "give an input and an output file (see --help)"
                                : "too many file names: give one input and one output");
    }
    if (o.scaleGiven == o.sizeGiven) {
        fail(o.scaleGiven ? "give either --scale or --size, not both"
                          : "no size change: give --scale XD/XS[xYD/YS] or --size WxH");
    }
    return o;
}

int32_t gcd(int32_t a, int32_t b) {
    while (b) {
        int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

Picture readOrFail(const std::string& path, const char* role) {
    Picture picture;
    std::string error;
    if (!readPicture(path, picture, error)) fail(std::string(role) + ": " + error);
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parseArguments(argc, argv);
    const std::string& inputPath = o.files[0];
    const std::string& outputPath = o.files[1];

    Request request;
    request.op = o.op;
    request.method = o.method;
    request.coi = o.coi;
    request.toFloat = o.toFloat;
    std::string error;
    if (o.scaleGiven && !parseFactors(o.scale, request.factors, error)) fail(error);
    if (o.tileGiven) {
        std::vector<int32_t> t;
        if (!parseInts(o.tile, 'x', 2, 1, 1 << 16, t) || t[0] % 8 || t[1] % 8)
            fail("bad tile size '" + o.tile +
                 "': expected WxH, multiples of 8 up to 65536 (e.g. 64x32)");
        request.tileWidth = t[0];
        request.tileHeight = t[1];
    }
    if (o.roiGiven) {
        std::vector<int32_t> r;
        if (!parseInts(o.roi, ',', 4, INT32_MIN, INT32_MAX, r))
            fail("bad ROI '" + o.roi + "': expected X,Y,W,H (whole numbers)");
        request.hasRoi = true;
        request.roiX = r[0];
        request.roiY = r[1];
        request.roiWidth = r[2];
        request.roiHeight = r[3];
    }
    const FileFormat outFormat = formatFromName(outputPath);
    if (outFormat == FileFormat::Unknown)
        fail("cannot tell the output format from '" + outputPath +
             "' (use .png, .pbm, .pgm, .ppm or .pnm)");

    // An output that is the input (or the mask) would destroy it: refused before anything is read
    // or written, whatever path leads to the same file.
    if (sameFile(inputPath, outputPath))
        fail("the output '" + outputPath + "' is the input file; give another output");
    if (o.maskGiven && sameFile(o.mask, outputPath))
        fail("the output '" + outputPath + "' is the mask file; give another output");

    const Picture input = readOrFail(inputPath, "input");
    Picture maskPicture;
    if (o.maskGiven) {
        maskPicture = readOrFail(o.mask, "mask");
        request.mask = &maskPicture;
    }
    if (o.sizeGiven) {
        std::vector<int32_t> s;
        if (!parseInts(o.size, 'x', 2, 1, INT32_MAX, s))
            fail("bad size '" + o.size + "': expected WxH with positive whole numbers");
        const int32_t rw = o.roiGiven ? request.roiWidth : input.width;
        const int32_t rh = o.roiGiven ? request.roiHeight : input.height;
        if (rw > 0 && rh > 0) {
            const int32_t gx = gcd(s[0], rw), gy = gcd(s[1], rh);
            request.factors = Factors{s[0] / gx, rw / gx, s[1] / gy, rh / gy};
        }
    }
    int32_t outW = 0, outH = 0, outChannels = 0;
    if (!checkPictureRequest(input, request, outW, outH, outChannels, error)) fail(error);
    if (!formatCanHold(outFormat, outChannels, input.bits, error))
        fail("cannot write '" + outputPath + "': " + error);

    const Factors& f = request.factors;
    if (o.verbose) {
        printf("input   %s: %dx%d, %d channel%s, %d-bit\n", inputPath.c_str(), input.width,
               input.height, input.channels, input.channels == 1 ? "" : "s", input.bits);
        printf("request %s, %s, factors %d/%d across and %d/%d down%s\n", operationName(o.op),
               methodName(o.method), f.xDst, f.xSrc, f.yDst, f.ySrc,
               o.toFloat ? ", in 32-bit float" : "");
        if (o.roiGiven)
            printf("region  %d,%d %dx%d\n", request.roiX, request.roiY, request.roiWidth,
                   request.roiHeight);
        if (o.coi) printf("channel %d only\n", o.coi);
        if (o.maskGiven) printf("mask    %s\n", o.mask.c_str());
        if (o.tileGiven)
            printf("tiles   %dx%d through the tile callback\n", request.tileWidth,
                   request.tileHeight);
    }

    atexit(reportLibraryExit);
    Picture output;
    TileReport tiles;
    clock_t start = clock();
    if (!resamplePicture(input, request, output, tiles, error)) {
        fprintf(stderr, "kro-resize: %s\n", error.c_str());
        return 1;
    }
    const double ms = 1000.0 * double(clock() - start) / CLOCKS_PER_SEC;
    if (o.verbose && o.tileGiven)
        printf("tiles   source %lld obtained and released, result %lld\n",
               (long long)tiles.sourceObtained, (long long)tiles.resultObtained);
    if (!writePicture(outputPath, output, error)) {
        fprintf(stderr, "kro-resize: %s\n", error.c_str());
        return 3;
    }
    if (o.verbose)
        printf("output  %s: %dx%d, %d channel%s (%.1f ms)\n", outputPath.c_str(), outW, outH,
               outChannels, outChannels == 1 ? "" : "s", ms);
    return 0;
}
