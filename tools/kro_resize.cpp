// kro-resize: resamples a PNG, netpbm or TIFF image with the kro library.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "image_io.h"
#include "kro_image.h"
#include "progress.h"
#include "row_writer.h"
#include "resample.h"
#include "safe_output.h"
#include "streamed_image.h"
#include "tiff_file.h"

using namespace kro_tools;

namespace {

// Resamples one image file into another in a single pass through main. The command line becomes an
// Options, then a Request that is checked against the opened input before the output is touched.
// One library call then runs between two image headers, src and dst. Each header belongs either to
// a whole image in memory or to a streamed one, whose file reads and writes happen inside that
// call. The result reaches OUTPUT only through the final commit. Failures end in stop or fail,
// which share g_progress with the exit handler.
const char kVersion[] = "kro-resize 0.1.0";

// Rows of the bands in which a streamed result goes to a PNG or netpbm file.
constexpr int32_t kBandRows = 64;

// The defaults and limits told here are set elsewhere, such as the linear method in Options and
// the multiples of 16 and 8 in main, so both places must change together.
const char kUsage[] =
    "Usage: kro-resize [options] [--] INPUT OUTPUT\n"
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
    "                         H/height of the source region); Wx or xH keeps the aspect ratio\n"
    "\n"
    "Options:\n"
    "  --method M             nearest, linear, cubic or super (super-sampling, reduction\n"
    "                         only); default linear\n"
    "  --roi X,Y,W,H          resample only this region of the source; it must lie inside\n"
    "                         the image\n"
    "  --coi N                resample only channel N of the source (1 to its channel count);\n"
    "                         the result has one channel\n"
    "  --mask FILE            a 1-bit image (PBM, 1-bit gray PNG or TIFF) of the source's size\n"
    "                         used as the source mask: destination pixels are written only\n"
    "                         where the zoomed mask is white, the others stay black (zoom, and\n"
    "                         resize with nearest, linear or cubic; decimation does not use\n"
    "                         masks)\n"
    "  --float                convert to 32-bit float, resample, convert back (rounded)\n"
    "  --premultiply          resample gray+alpha or RGBA with the colours multiplied by alpha,\n"
    "                         then divide again, so that transparent pixels leave no fringes\n"
    "  --tile WxH             tiles of a TIFF output (multiples of 16, default 256x256; rows\n"
    "                         per strip with --strips); with PNG or netpbm input and output,\n"
    "                         hold both images in memory as tiles of W x H (multiples of 8)\n"
    "                         that the library obtains through the tile callback\n"
    "  --strips               write a TIFF output in strips of --tile's height rows\n"
    "  --compression C        TIFF output compression: none, lzw, deflate or packbits\n"
    "                         (default: the TIFF input's where it is one of these, else deflate)\n"
    "  --bigtiff              write a BigTIFF (chosen by itself for outputs near 4 GiB)\n"
    "  --quiet                no progress bar (it is shown on a terminal for runs over 1 s)\n"
    "  --verbose              tell what is done, with the read, resample and write times\n"
    "  --version              show the version\n"
    "  --help                 show this text\n"
    "  --                     ends the options (for file names that start with '-')\n"
    "\n"
    "Files: PNG (gray, gray+alpha, RGB, RGBA, 8 or 16 bits; palette images are expanded, a\n"
    "1-bit gray PNG is read as a 1-bit image), netpbm (PBM as 1-bit, PGM, PPM) and TIFF\n"
    "(tiled or striped; 1-bit, 8/16-bit or 32-bit float samples; 1 to 4 channels, interleaved\n"
    "or in planes; uncompressed, LZW, Deflate, PackBits, and JPEG for reading). The input's\n"
    "format is found from its contents, the output's from OUTPUT's extension: .png, .pbm,\n"
    ".pgm, .ppm, .pnm, .tif or .tiff. Alpha is resampled like any other channel unless\n"
    "--premultiply is given. Resolution (scaled with the image), ICC profile and texts are\n"
    "carried over to PNG and TIFF outputs.\n"
    "\n"
    "Streaming: a TIFF input is never read whole: the library's source tiles are read from\n"
    "the file as it asks for them (with a small cache), and a TIFF output is written tile by\n"
    "tile as the library finishes them, so memory stays at a few rows of tiles whatever the\n"
    "image size; from a TIFF input a PNG or netpbm output is written in bands of rows too.\n"
    "PNG and netpbm inputs are held whole (up to 2 GiB of pixel data).\n"
    "\n"
    "The output is written to a temporary file beside it and renamed over OUTPUT only when\n"
    "complete; an output that is the input or the mask file (also through links) is refused.\n"
    "\n"
    "Exit status: 0 done; 2 a bad argument or file (nothing is written); 1 the library\n"
    "reported a failure; 3 the output could not be written (an existing OUTPUT is kept).\n";

// The progress bar, cleared before a message ends the run.
Progress* g_progress = nullptr;

// Ends a run that failed after the checks: clears the progress bar, says why, gives the code.
int stop(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Hands the code back instead of exiting, so that main can return it and have its local objects
// destroyed on the way out. The bar is finished first, so that it does not mix with the message.
int stop(int code, const char* format, ...) {
    if (g_progress) g_progress->finish();
    va_list args;
    va_start(args, format);
    fputs("kro-resize: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    return code;
}

// For errors in arguments or inputs, with exit status 2. The message goes through "%s" because it
// may hold a file name with a percent sign, which must not be read as a format.
[[noreturn]] void fail(const std::string& message) { exit(stop(2, "%s", message.c_str())); }

// The library's default error handler ends the process; this says what failed.
void reportLibraryExit() {
    // An exit handler also runs when the program ends normally, so it speaks only while
    // runningOperation names an operation.
    if (const char* op = runningOperation()) {
        if (g_progress) g_progress->finish();
        int32_t status = kroGetErrStatus();
        fprintf(stderr, "kro-resize: %s failed: %s (status %d)\n", op, statusText(status),
                status);
    }
}

// Accepts text that is a number to its very end: "12x" stops strtoll at the x and is refused.
// Eleven characters are enough for -2147483648 and too few to overflow strtoll, so errno needs no
// look. The caller's low and high must lie within int32_t for the cast to keep the value. On
// failure value is left as it was.
bool parseInt(const std::string& text, int64_t low, int64_t high, int32_t& value) {
    if (text.empty() || text.size() > 11) return false;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    value = int32_t(v);
    return true;
}

// Splits "a<sep>b<sep>..." into exactly `count` integers in [low, high]; with `blanks`, an empty
// part gives 0.
bool parseInts(const std::string& text, char sep, size_t count, int64_t low, int64_t high,
               std::vector<int32_t>& out, bool blanks = false) {
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t end = text.find(sep, start);
        // For the last part end is npos; the length is then huge and substr cuts it to what
        // remains of the text.
        std::string part = text.substr(start, end - start);
        int32_t v = 0;
        // With blanks, "640x" split at x gives 640 and 0. The caller can't tell this 0 from a
        // written one and must look at the text if that matters.
        if (!(blanks && part.empty()) && !parseInt(part, low, high, v)) return false;
        out.push_back(v);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The count is compared only here, so after a false return out may hold some of the parts.
    return out.size() == count;
}

// The command line as given. Values whose rules depend on the files stay as text until main knows
// the formats and sizes; the Given flags tell an empty value, as in --scale=, from an absent
// option.
struct Options {
    Operation op = Operation::Resize;
    bool opGiven = false;
    std::string scale, size, roi, mask, tile, compression;
    bool scaleGiven = false, sizeGiven = false, roiGiven = false, maskGiven = false,
         tileGiven = false, compressionGiven = false;
    int32_t method = KRO_INTER_LINEAR;
    // 0 stands for all channels; the option itself accepts 1 to 4.
    int32_t coi = 0;
    bool toFloat = false, verbose = false, quiet = false, premultiply = false, strips = false,
         bigTiff = false;
    // Input first, output second; parseArguments returns only when there are exactly two.
    std::vector<std::string> files;
};

// Walks the arguments once, in any order of options and file names. It returns only for a usable
// combination: --help and --version exit with 0 from inside the loop, before later arguments are
// looked at, and errors leave through fail.
Options parseArguments(int argc, char** argv) {
    Options o;
    std::vector<std::string> seen;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and an empty argument count as file names, as does everything after "--".
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Splits --size=800x600 at the first equals sign, leaving the bare name in arg for the
        // comparisons below. Short options are not split.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        // The short forms are replaced before the search for repeats, so that "-v --verbose" is
        // seen as the same option twice.
        if (arg == "-h") arg = "--help";
        if (arg == "-v") arg = "--verbose";
        for (const std::string& s : seen)
            if (s == arg) fail("option " + arg + " is given twice");
        seen.push_back(arg);
        // Moves i on past the value, so that the loop does not take it for a file name. The next
        // argument is used whatever it starts with, which lets --roi take a negative number.
        auto takeValue = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= argc) fail(arg + " needs a value (see --help)");
            return argv[++i];
        };
        auto flag = [&]() {
            if (inlineValue) fail(arg + " takes no value");
        };
        // Refuses --zoom together with --decimate; without either, the operation stays Resize.
        auto setOp = [&](Operation op) {
            flag();
            if (o.opGiven && o.op != op) fail("give at most one of --zoom and --decimate");
            o.op = op;
            o.opGiven = true;
        };
        if (arg == "--help") {
            fputs(kUsage, stdout);
            exit(0);
        } else if (arg == "--version") {
            printf("%s (libtiff: %.40s)\n", kVersion, TIFFGetVersion());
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
            // Only the general range is tested here, since the input's channel count is not known
            // yet.
            if (!parseInt(text, 1, 4, o.coi))
                fail("bad channel of interest '" + text + "': expected a channel number 1 to 4");
        } else if (arg == "--mask") {
            o.mask = takeValue();
            o.maskGiven = true;
        } else if (arg == "--float") {
            flag();
            o.toFloat = true;
        } else if (arg == "--premultiply") {
            flag();
            o.premultiply = true;
        } else if (arg == "--tile") {
            o.tile = takeValue();
            o.tileGiven = true;
        } else if (arg == "--strips") {
            flag();
            o.strips = true;
        } else if (arg == "--compression") {
            o.compression = takeValue();
            o.compressionGiven = true;
        } else if (arg == "--bigtiff") {
            flag();
            o.bigTiff = true;
        } else if (arg == "--quiet" || arg == "-q") {
            flag();
            o.quiet = true;
        } else if (arg == "--verbose") {
            flag();
            o.verbose = true;
        } else {
            fail("unknown option '" + arg + "' (see --help)");
        }
    }
    // These checks wait for the end of the loop because files and options may come in any order.
    if (o.files.size() != 2) {
        fail(o.files.size() < 2 ? "give an input and an output file (see --help)"
                                : "too many file names: give one input and one output");
    }
    // Equal flags mean that both were given or neither was; either way there is no single size
    // change to follow.
    if (o.scaleGiven == o.sizeGiven) {
        fail(o.scaleGiven ? "give either --scale or --size, not both"
                          : "no size change: give --scale XD/XS[xYD/YS] or --size WxH");
    }
    return o;
}

// Euclid's algorithm: for 800 and 1200 the pairs run (1200, 800), (800, 400), (400, 0), giving
// 400. With positive arguments the result is at least 1, so it can be divided by.
int32_t gcd(int32_t a, int32_t b) {
    while (b) {
        int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Brings both factors to lowest terms: 800 pixels from 1200 become 2/3. All four numbers must be
// positive.
Factors reduced(int32_t xd, int32_t xs, int32_t yd, int32_t ys) {
    const int32_t gx = gcd(xd, xs), gy = gcd(yd, ys);
    return Factors{xd / gx, xs / gx, yd / gy, ys / gy};
}

// Names must match exactly, in lower case. Unknown ones give -1, which main tests for; the libtiff
// codes returned here are positive.
int32_t compressionCode(const std::string& name) {
    if (name == "none") return COMPRESSION_NONE;
    if (name == "lzw") return COMPRESSION_LZW;
    if (name == "deflate") return COMPRESSION_ADOBE_DEFLATE;
    if (name == "packbits") return COMPRESSION_PACKBITS;
    return -1;
}

// The steady clock does not jump when the system time is set, so differences can't turn negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* sampleName(Sample s) {
    return s == Sample::Bit ? "1-bit" : s == Sample::U8 ? "8-bit" : s == Sample::U16 ? "16-bit"
                                                                                     : "32-bit float";
}

// A whole image in another depth, row by row.
bool convertWhole(const KroImage& from, KroImage& to, int32_t depth) {
    // The copy gets the same data order, so that row r means the same samples in both images. A
    // false return means that it could not be created.
    if (!to.create(from.width(), from.height(), from.channels(), depth, 0, 0, from.dataOrder(),
                   false))
        return false;
    const bool planes = from.dataOrder() == KRO_DATA_ORDER_PLANE;
    // Planes are walked as one tall image: 100x50 with 3 channels is 150 rows of 100 samples in
    // planes, but 50 rows of 300 when interleaved.
    const int32_t rows = from.height() * (planes ? from.channels() : 1);
    const size_t count = size_t(from.width()) * (planes ? 1 : from.channels());
    // The two images have different row steps, as their samples differ in size. Widening r to
    // size_t keeps the offset from overflowing 32 bits in large images.
    for (int32_t r = 0; r < rows; ++r)
        convertSamples(from.data() + size_t(r) * from.widthStep(), sampleOf(from.depth()),
                       to.data() + size_t(r) * to.widthStep(), sampleOf(depth), count, false);
    return true;
}

// Works in place. top is the sample value of full alpha, and undo divides by alpha instead of
// multiplying. The distance between planes is one step times the height, since planes lie one
// after another.
void premultiplyWhole(KroImage& image, double top, bool undo) {
    const size_t step = size_t(image.widthStep());
    premultiplyRows(image.data(), sampleOf(image.depth()), image.channels(),
                    image.dataOrder() == KRO_DATA_ORDER_PLANE, image.width(), image.height(),
                    step, step * size_t(image.height()), top, undo);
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
    // --scale can be turned into factors at once; --size has to wait for the size of the input or
    // region.
    if (o.scaleGiven && !parseFactors(o.scale, request.factors, error)) fail(error);
    if (o.roiGiven) {
        std::vector<int32_t> r;
        // Any 32-bit numbers pass here, negative ones too, because the image they must fit is not
        // open yet.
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
             "' (use .png, .pbm, .pgm, .ppm, .pnm, .tif or .tiff)");
    const bool tiffOut = outFormat == FileFormat::Tiff;
    TiffOptions tiff;
    if (o.compressionGiven) {
        if (!tiffOut) fail("--compression sets a TIFF output's compression; the output is not TIFF");
        tiff.compression = compressionCode(o.compression);
        if (tiff.compression < 0)
            fail("unknown compression '" + o.compression + "' (use none, lzw, deflate or packbits)");
    }
    if ((o.strips || o.bigTiff) && !tiffOut)
        fail(std::string(o.strips ? "--strips" : "--bigtiff") + " is for TIFF outputs");
    tiff.strips = o.strips;
    tiff.bigTiff = o.bigTiff;

    // An output that is the input (or the mask) would destroy it: refused before anything is read
    // or written, whatever path leads to the same file.
    if (sameFile(inputPath, outputPath))
        fail("the output '" + outputPath + "' is the input file; give another output");
    if (o.maskGiven && sameFile(o.mask, outputPath))
        fail("the output '" + outputPath + "' is the mask file; give another output");

    const FileFormat inFormat = formatOfFile(inputPath, error);
    if (inFormat == FileFormat::Unknown) fail("input: " + error);
    const bool streamIn = inFormat == FileFormat::Tiff;
    // Results are streamed to every TIFF, and to PNG and netpbm files from a streamed source
    // (the whole-image path keeps its plain result).
    const bool streamOut = tiffOut || streamIn;
    if (o.tileGiven) {
        std::vector<int32_t> t;
        // TIFF requires tile sides in multiples of 16, while tiles in memory need only multiples
        // of 8: 24x24 is fine for PNG to PNG but refused for a TIFF output. The lower limit of 1
        // keeps out 0, which would pass the remainder test.
        const int32_t unit = tiffOut ? 16 : 8;
        if (!parseInts(o.tile, 'x', 2, 1, 1 << 16, t) || t[0] % unit || t[1] % unit)
            fail("bad tile size '" + o.tile + "': expected WxH, multiples of " +
                 std::to_string(unit) + " up to 65536 (e.g. " + (tiffOut ? "256x128" : "64x32") +
                 ")");
        if (tiffOut) {
            tiff.tileWidth = t[0];
            tiff.tileHeight = t[1];
        } else if (streamIn) {
            fail("--tile: a TIFF input is served in the file's own tiles; --tile sets a TIFF "
                 "output's tiles");
        } else {
            request.tileWidth = t[0];
            request.tileHeight = t[1];
        }
    }

    Progress progress(!o.quiet);
    // The object lives in main, yet the exit handler may use it: exit() does not destroy main's
    // locals when the library ends the process during the run.
    g_progress = &progress;
    const auto readStart = std::chrono::steady_clock::now();
    TiffReader reader;
    KroImage whole;
    FileImage info;
    // For a TIFF this only opens the file and fills info; its pixels are read later, during
    // runOperation. Other formats are read whole here.
    if (streamIn ? !reader.open(inputPath, info, error)
                 : !readImage(inputPath, whole, info, error, &progress))
        fail("input: " + error);
    double readSeconds = secondsSince(readStart);
    KroImage mask;
    FileImage maskInfo;
    // The mask is read whole even when the source is streamed.
    if (o.maskGiven && !readImage(o.mask, mask, maskInfo, error)) fail("mask: " + error);

    // --size is measured against the region, not the image: with a region 400 wide, 800x means a
    // factor of 2/1.
    const int32_t rw = o.roiGiven ? request.roiWidth : info.width;
    const int32_t rh = o.roiGiven ? request.roiHeight : info.height;
    if (o.sizeGiven) {
        std::vector<int32_t> s;
        // parseInts gives 0 for a blank side and for a written 0, so the first and last characters
        // decide: "x600" is accepted, "0x600" and "x" are not. An empty text already fails in
        // parseInts, before front() and back() are reached.
        if (!parseInts(o.size, 'x', 2, 0, INT32_MAX, s, true) || (s[0] == 0 && s[1] == 0) ||
            (o.size.front() != 'x' && s[0] == 0) || (o.size.back() != 'x' && s[1] == 0))
            fail("bad size '" + o.size + "': expected WxH, Wx or xH with positive whole numbers");
        // A region may have been given with a zero or negative side, which reduced can't take. The
        // factors are then left alone and the request goes on to checkShapeRequest.
        if (rw > 0 && rh > 0) {
            // A missing side takes the other's factor.
            if (s[1] == 0) request.factors = reduced(s[0], rw, s[0], rw);
            else if (s[0] == 0) request.factors = reduced(s[1], rh, s[1], rh);
            else request.factors = reduced(s[0], rw, s[1], rh);
        }
    }
    // The depth in which the library works. The files keep info.sample, so with --float samples
    // are converted on the way in and back on the way out.
    const int32_t depth = o.toFloat ? KRO_DEPTH_32F : depthOf(info.sample);
    const Shape inShape{info.width, info.height, info.channels, depth};
    const Shape maskShape{maskInfo.width, maskInfo.height, maskInfo.channels,
                          depthOf(maskInfo.sample)};
    int32_t outW = 0, outH = 0, outChannels = 0;
    // Needs the final factors and the working depth, so it comes after both; it also supplies the
    // result's size and channel count used from here on.
    if (!checkShapeRequest(inShape, o.maskGiven ? &maskShape : nullptr, request, streamIn,
                           streamOut, outW, outH, outChannels, error))
        fail(error);
    const Sample outSample = info.sample;
    if (!formatCanHold(outFormat, outChannels, outSample, error))
        fail("cannot write '" + outputPath + "': " + error);
    // A single channel has no plane order to keep, so --coi lets an input in planes go to PNG or
    // netpbm.
    const bool planes = info.planes && outChannels > 1;
    if (planes && !tiffOut)
        fail("cannot write '" + outputPath + "': the input holds its channels in planes, which "
             "only a TIFF output keeps (use .tif)");
    if (o.premultiply && (info.channels != 2 && info.channels != 4))
        fail("--premultiply needs an alpha channel: gray+alpha or RGBA, the input has " +
             std::to_string(info.channels) + " channel" + (info.channels == 1 ? "" : "s"));
    // The colours can't be divided by alpha again when only one channel is resampled.
    if (o.premultiply && o.coi) fail("--premultiply resamples every channel: give no --coi");
    if (tiffOut && !o.compressionGiven) {
        const int32_t c = info.compression;
        // The input's compression is kept only if it is one that --compression can name; a JPEG
        // TIFF, for instance, is written with Deflate.
        tiff.compression = streamIn && (c == COMPRESSION_NONE || c == COMPRESSION_LZW ||
                                        c == COMPRESSION_ADOBE_DEFLATE || c == COMPRESSION_PACKBITS)
                               ? c
                               : COMPRESSION_ADOBE_DEFLATE;
    }
    tiff.minIsWhite = info.minIsWhite && outSample == Sample::Bit;
    AlphaRule alpha;
    alpha.premultiply = o.premultiply;
    // The value that stands for full opacity in the file's samples. With --float it still follows
    // the file and not the working depth, so an 8-bit image keeps 255.
    alpha.top = info.sample == Sample::U8 ? 255 : info.sample == Sample::U16 ? 65535 : 1;

    // Resolution follows the size change, so that the printed size stays the same.
    Metadata meta = info.meta;
    const Factors& f = request.factors;
    // An image 3000 pixels wide at 300 dpi prints 10 inches wide; reduced by 1/2 it has 1500
    // pixels at 150 dpi, again 10 inches. The cast keeps the division from being done in integers.
    meta.xDpi *= double(f.xDst) / f.xSrc;
    meta.yDpi *= double(f.yDst) / f.ySrc;

    if (o.verbose) {
        printf("input   %s: %dx%d, %d channel%s, %s%s%s\n", inputPath.c_str(), info.width,
               info.height, info.channels, info.channels == 1 ? "" : "s", sampleName(info.sample),
               info.planes ? ", in planes" : "",
               streamIn ? (info.tiled ? ", tiled TIFF (streamed)" : ", striped TIFF (streamed)")
                        : "");
        printf("request %s, %s, factors %d/%d across and %d/%d down%s%s\n", operationName(o.op),
               methodName(o.method), f.xDst, f.xSrc, f.yDst, f.ySrc,
               o.toFloat ? ", in 32-bit float" : "", o.premultiply ? ", premultiplied" : "");
        if (o.roiGiven)
            printf("region  %d,%d %dx%d\n", request.roiX, request.roiY, request.roiWidth,
                   request.roiHeight);
        if (o.coi) printf("channel %d only\n", o.coi);
        if (o.maskGiven) printf("mask    %s\n", o.mask.c_str());
        if (request.tileWidth)
            printf("tiles   %dx%d through the tile callback\n", request.tileWidth,
                   request.tileHeight);
    }

    SafeOutput out;
    // Comes after the checks on arguments, formats and shapes, so that a request they refuse has
    // not touched the output's directory.
    if (!out.open(outputPath, error)) {
        return stop(3, "%s", error.c_str());
    }

    // The source: streamed from the TIFF, or the whole image (in the working depth, alpha
    // premultiplied, in memory tiles when asked for).
    StreamedImage streamedSource, streamedResult;
    KroImage working, tiledSource, tiledResult, result;
    ImageHeader* src = nullptr;
    if (streamIn) {
        // A file read row by row keeps the source rows of one row of destination tiles (or
        // of the 64-row cells of a zoom into memory), with room for the kernels' margins.
        const int64_t cellRows = tiffOut ? tiff.tileHeight : kBandRows;
        // Source rows under one row of cells, rounded up, plus 8. With cells of 256 rows, a factor
        // of 1/2 gives 512 + 8 = 520 and 3/2 gives 171 + 8 = 179. The product is formed in 64
        // bits, and the cap at the image's height makes the cast back fit.
        reader.reserveRows(int32_t(std::min<int64_t>(
            info.height, (cellRows * f.ySrc + f.yDst - 1) / f.yDst + 8)));
        if (!streamedSource.createSource(reader, depth, alpha, nullptr,
                                         error))
            fail(error);
        src = streamedSource.header();
    } else {
        // Follows whichever image holds the samples in the working depth, so that the steps below
        // need not know whether a conversion took place.
        KroImage* plain = &whole;
        if (depth != whole.depth()) {
            if (!convertWhole(whole, working, depth)) fail("out of memory");
            plain = &working;
        }
        // Done after the conversion, so that with --float the products are kept as floats and not
        // rounded to the file's integers. Without a conversion it changes the image just read.
        if (o.premultiply) premultiplyWhole(*plain, alpha.top, false);
        if (request.tileWidth) {
            if (!tiledSource.create(info.width, info.height, info.channels, depth,
                                    request.tileWidth, request.tileHeight))
                fail("out of memory");
            tiledSource.copyFromPlain(*plain);
            src = tiledSource.header();
        } else {
            src = plain->header();
        }
    }
    // With --coi alone the region spans the full width and height, since the header takes channel
    // and rectangle together.
    ImageRoi roi = {o.coi, request.roiX, request.roiY, o.roiGiven ? request.roiWidth : info.width,
                    o.roiGiven ? request.roiHeight : info.height};
    if (o.roiGiven || o.coi) src->roi = &roi;
    // The mask must be cut to the same rectangle as the source, or its pixels would no longer lie
    // over theirs. Its channel entry stays 0 whatever --coi says.
    ImageRoi maskRoi = {0, request.roiX, request.roiY, roi.width, roi.height};
    if (o.maskGiven) {
        if (o.roiGiven) mask.header()->roi = &maskRoi;
        src->maskRoi = mask.header();
    }

    // The result: streamed to a TIFF, or from a streamed source to a PNG or netpbm file in
    // bands of rows, or whole in memory.
    TiffWriter writer;
    RowWriter rowWriter;
    ImageHeader* dst = nullptr;
    // The library takes source and result in one data order; with one channel both orders lay
    // the rows out alike.
    const int32_t order = info.planes ? KRO_DATA_ORDER_PLANE : KRO_DATA_ORDER_PIXEL;
    if (tiffOut) {
        TiffLayout layout;
        layout.width = outW;
        layout.height = outH;
        layout.channels = outChannels;
        layout.sample = outSample;
        layout.planes = planes;
        layout.options = tiff;
        // dup gives the writer a descriptor of its own: closing that one leaves the one held by
        // out open for the commit. The result can be created only on a writer that opened, hence
        // the order of the two tests.
        if (!writer.open(dup(out.descriptor()), outputPath, layout, meta, error) ||
            !streamedResult.createResult(writer, outW, outH, outChannels, depth, order, alpha,
                                         &progress, error)) {
            return stop(3, "%s", error.c_str());
        }
        dst = streamedResult.header();
    } else if (streamOut) {
        if (!rowWriter.open(out.file(), outputPath, outFormat, outW, outH, outChannels,
                            outSample, meta, kBandRows, nullptr, error) ||
            !streamedResult.createResult(rowWriter, outW, outH, outChannels, depth, order, alpha,
                                         &progress, error))
            return stop(3, "%s", error.c_str());
        dst = streamedResult.header();
    } else {
        // Pixels outside a mask stay black; without one the library writes every pixel.
        if (!result.create(outW, outH, outChannels, depth, 0, 0, order, o.maskGiven))
            fail("out of memory");
        // The library then writes into tiledResult, and the plain result created above is filled
        // from it after the run.
        if (request.tileWidth) {
            if (!tiledResult.create(outW, outH, outChannels, depth, request.tileWidth,
                                    request.tileHeight))
                fail("out of memory");
            dst = tiledResult.header();
        } else {
            dst = result.header();
        }
    }

    // Registered only now, after the last call of fail, because it concerns exits from within the
    // library's run.
    atexit(reportLibraryExit);
    progress.update("resampling", 0);
    const auto runStart = std::chrono::steady_clock::now();
    // With streamed images the tile callbacks read the input and write the output during this
    // call, so most file errors show up only afterwards.
    runOperation(o.op, src, dst, request.factors, o.method);
    double runSeconds = secondsSince(runStart);
    const int32_t status = kroGetErrStatus();
    // Negative values are errors; zero and positive ones let the run go on.
    if (status < 0) {
        return stop(1, "%s failed: %s (status %d)", operationName(o.op),
                statusText(status), status);
    }
    // File time inside the tile callbacks is reading or writing, not resampling.
    const double streamSeconds = streamedSource.counts().seconds + streamedResult.counts().seconds;
    // If the call took 900 ms, with 300 spent reading and 200 writing, 400 ms are reported as
    // resampling.
    runSeconds -= streamSeconds;
    readSeconds += streamedSource.counts().seconds;
    double writeSeconds = streamedResult.counts().seconds;
    // A failed read or write in a callback is kept by the streamed image and has to be asked for,
    // even when the library's status is good. The input is asked first, so its message wins if
    // both failed.
    if (!streamedSource.failure().empty()) {
        return stop(1, "input: %s", streamedSource.failure().c_str());
    }
    if (!streamedResult.failure().empty()) {
        return stop(3, "%s", streamedResult.failure().c_str());
    }
    if (o.verbose && request.tileWidth) {
        const KroImage::TileTraffic& s = tiledSource.traffic();
        const KroImage::TileTraffic& d = tiledResult.traffic();
        printf("tiles   source %lld obtained and released, result %lld\n",
               (long long)(s.reads + s.writes), (long long)(d.reads + d.writes));
    }

    // A streamed result has mostly been written by now, so only a whole image starts a new stage
    // of the bar.
    if (!streamOut) progress.update("writing", 0);
    const auto writeStart = std::chrono::steady_clock::now();
    bool written;
    if (tiffOut) {
        written = writer.finish(error);
    } else if (streamOut) {
        written = rowWriter.finish(error);
    } else {
        // The order matters: the tiles are gathered first, then alpha is divided out in the
        // working depth, and only then does writeImage turn the samples into the file's type.
        if (request.tileWidth) tiledResult.copyToPlain(result);
        if (o.premultiply) premultiplyWhole(result, alpha.top, true);
        written = writeImage(out.file(), outputPath, outFormat, result, outSample, meta, tiff,
                             error, &progress);
    }
    // commit is skipped after a failed write, so an existing OUTPUT is not replaced by an
    // incomplete file.
    written = written && out.commit(error);
    // Adds finishing and committing to the time already counted in the callbacks.
    writeSeconds += secondsSince(writeStart);
    progress.finish();
    if (!written) {
        return stop(3, "%s", error.c_str());
    }
    if (o.verbose) {
        if (streamOut) {
            const StreamCounts& s = streamedSource.counts();
            const StreamCounts& d = streamedResult.counts();
            printf("stream  source tiles %lld read (%lld TIFF chunks decoded, at most %lld held), "
                   "result tiles %lld written\n",
                   (long long)s.obtained, (long long)reader.chunksDecoded(),
                   (long long)s.heldAtMost, (long long)d.released);
        }
        printf("output  %s: %dx%d, %d channel%s, %s%s\n", outputPath.c_str(), outW, outH,
               outChannels, outChannels == 1 ? "" : "s", sampleName(outSample),
               tiffOut && writer.bigTiff() ? ", BigTIFF" : "");
        printf("time    read %.1f ms, resample %.1f ms, write %.1f ms\n", 1000 * readSeconds,
               1000 * runSeconds, 1000 * writeSeconds);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB.
        printf("memory  peak %.1f MiB resident\n", usage.ru_maxrss / 1024.0);
    }
    return 0;
}
