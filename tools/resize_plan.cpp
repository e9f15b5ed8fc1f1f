// Settling a kro-resize run before anything is written.
#include "resize_plan.h"

#include <stdio.h>
#include <stdlib.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "progress.h"
#include "tool_exit.h"
#include "safe_output.h"
#include "size_request.h"
#include "thread_option.h"
#include "jpeg_file.h"
#include "webp_file.h"

namespace kro_tools {
namespace {

// Accepts text that is a decimal number from end to end and lies in [low, high]; value is written
// on success alone, so a refused text leaves the caller's default. The limit of 11 characters just
// admits "-2147483648" and keeps strtoll far from overflow. The bounds themselves must fit
// int32_t, since the result is narrowed to it.
bool parseInt(const std::string& text, int64_t low, int64_t high, int32_t& value) {
    if (text.empty() || text.size() > 11) return false;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    // A stop before the terminating zero means trailing characters: "12px" stops at 'p' and is
    // refused.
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
        // For the last part end is npos, and the huge count is cut by substr at the end of the
        // text. A trailing separator makes start equal to the text's size, which substr allows,
        // and gives one more, empty part.
        std::string part = text.substr(start, end - start);
        int32_t v = 0;
        if (!(blanks && part.empty()) && !parseInt(part, low, high, v)) return false;
        out.push_back(v);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The count is compared only after all parts are read, so "1,2,3" and "1,2,3,4,5" both fail
    // where four are wanted, with out already filled.
    return out.size() == count;
}

// The result is a libtiff compression code; those are positive, so -1 can stand for an unknown
// name.
int32_t compressionCode(const std::string& name) {
    if (name == "none") return COMPRESSION_NONE;
    if (name == "lzw") return COMPRESSION_LZW;
    if (name == "deflate") return COMPRESSION_ADOBE_DEFLATE;
    if (name == "packbits") return COMPRESSION_PACKBITS;
    return -1;
}

// The steady clock is not moved by changes of the system time, so a duration cannot come out
// negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

const char* sampleName(Sample s) {
    return s == Sample::Bit ? "1-bit" : s == Sample::U8 ? "8-bit" : s == Sample::U16 ? "16-bit"
                                                                                     : "32-bit float";
}

// Works in a fixed order: options that can be judged alone, then the output's format and the
// settings that depend on it, then the input, and last the checks that need the input's size and
// samples. Later steps use what earlier ones stored in plan and request, so moving one can make it
// read a default. Each refusal goes through fail, which must not return, as the code after it
// takes the value as good. On return input holds the open reader or the pixels, and plan what the
// run and printPlan need.
void makePlan(const Options& o, Input& input, Progress& progress, Plan& plan) {
    plan.options = o;
    const std::string& inputPath = o.input;
    const std::string& outputPath = o.output;
    Request& request = plan.request;
    request.op = o.op;
    request.method = o.method;
    request.toFloat = o.toFloat;
    // The range starts at 1 because 0 in request.coi means all channels; that is also what stays
    // there without --coi.
    if (o.coiGiven && !parseInt(o.coi, 1, 4, request.coi))
        fail("bad channel of interest '" + o.coi + "': expected a channel number 1 to 4");
    std::string error;
    plan.threads = applyThreads(o.threadsGiven, o.threads, error);
    if (plan.threads < 0) fail(error);
    // Only --scale gives the factors directly. For the size options they are worked out further
    // down, once the region or the input's size is known.
    if (o.scaleGiven && !parseFactors(o.scale, request.factors, error)) fail(error);
    // --width and --height are the box of --size: one side keeps the aspect ratio, both fit
    // inside.
    plan.sizeGiven = o.sizeGiven || o.widthGiven || o.heightGiven;
    if (o.sizeGiven && !parseSize(o.size, plan.size, error)) fail(error);
    if (o.widthGiven || o.heightGiven) {
        // Each side is tried alone as a width with an open height, "800" as "800x", so that the
        // message can name the option at fault instead of the joined text.
        auto checkSide = [&](const char* name, const std::string& value) {
            SizeRequest one;
            if (!parseSize(value + "x", one, error))
                fail(std::string("bad ") + name + " '" + value +
                     "': expected a positive whole number");
        };
        if (o.widthGiven) checkSide("--width", o.width);
        if (o.heightGiven) checkSide("--height", o.height);
        // Joins the sides into the form of --size: "800x" for a width, "x600" for a height,
        // "800x600" for both. The result is not tested because each side has passed checkSide.
        parseSize((o.widthGiven ? o.width : "") + "x" + (o.heightGiven ? o.height : ""),
                  plan.size, error);
    }
    if (o.roiGiven) {
        std::vector<int32_t> r;
        // Any 32-bit numbers pass, negative ones too: only the form is judged here, as the input's
        // size is not known yet.
        if (!parseInts(o.roi, ',', 4, INT32_MIN, INT32_MAX, r))
            fail("bad ROI '" + o.roi + "': expected X,Y,W,H (whole numbers)");
        request.hasRoi = true;
        request.roiX = r[0];
        request.roiY = r[1];
        request.roiWidth = r[2];
        request.roiHeight = r[3];
    }
    // The output's format is taken from its name, before the input is looked at, because the
    // compression, quality and tile options below mean different things for different formats.
    const FileFormat outFormat = plan.outFormat = formatFromName(outputPath);
    if (outFormat == FileFormat::Unknown)
        fail("cannot tell the output format from '" + outputPath +
             "' (use .png, .pbm, .pgm, .ppm, .pnm, .tif, .tiff, .jpg, .jpeg or .webp)");
    const bool tiffOut = plan.tiffOut = outFormat == FileFormat::Tiff;
    TiffOptions& tiff = plan.output.tiff;
    if (o.compressionGiven) {
        // TIFF: a method by name; PNG: the zlib level; WebP: lossless or lossy.
        int32_t level = 0;
        // The same option is read by output format: "lzw" is good for TIFF and refused for PNG,
        // "6" the other way round. An output of another format refuses the option instead of
        // ignoring it.
        if (tiffOut) {
            tiff.compression = compressionCode(o.compression);
            if (tiff.compression < 0)
                fail("unknown compression '" + o.compression +
                     "' (use none, lzw, deflate or packbits)");
        } else if (outFormat == FileFormat::Png) {
            if (!parseInt(o.compression, 0, 9, level))
                fail("bad PNG compression '" + o.compression + "': expected a zlib level 0 to 9");
            plan.output.pngLevel = level;
        } else if (outFormat == FileFormat::Webp) {
            if (o.compression != "lossless" && o.compression != "lossy")
                fail("unknown WebP compression '" + o.compression + "' (use lossy or lossless)");
            plan.output.lossless = o.compression == "lossless";
        } else {
            fail("--compression sets a TIFF, PNG or WebP output's compression; the output is "
                 "none of these");
        }
    }
    if (o.qualityGiven) {
        const bool jpeg = outFormat == FileFormat::Jpeg;
        if (!jpeg && outFormat != FileFormat::Webp)
            fail("--quality sets a JPEG or WebP output's quality; the output is neither");
        // The lower bound differs by format: 0 is accepted for WebP and refused for JPEG.
        if (!parseInt(o.quality, jpeg ? 1 : 0, 100, plan.output.quality))
            fail("bad quality '" + o.quality + "': expected " + (jpeg ? "1" : "0") + " to 100");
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

    // Unlike the output's, the input's format is asked of the file itself, which can fail with a
    // reason.
    const FileFormat inFormat = plan.inFormat = formatOfFile(inputPath, error);
    if (inFormat == FileFormat::Unknown) fail("input: " + error);
    const bool streamIn = plan.streamIn = inFormat == FileFormat::Tiff;
    if (o.tileGiven) {
        std::vector<int32_t> t;
        // TIFF requires tile sides that are multiples of 16; the tiles in memory go by 8. So 24x24
        // passes for a PNG to PNG run, but a TIFF output refuses it, as 24 % 16 is 8. Zero would
        // pass the remainder test and is kept out by the lower bound of 1.
        const int32_t unit = tiffOut ? 16 : 8;
        if (!parseInts(o.tile, 'x', 2, 1, 1 << 16, t) || t[0] % unit || t[1] % unit)
            fail("bad tile size '" + o.tile + "': expected WxH, multiples of " +
                 std::to_string(unit) + " up to 65536 (e.g. " + (tiffOut ? "256x128" : "64x32") +
                 ")");
        // A TIFF output takes the tile size for its file and request.tileWidth stays 0, so a PNG
        // input is still read by bands. Only when neither side is a TIFF do the numbers reach the
        // request and turn on tiles in memory.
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

    // A TIFF is served to the library by tiles through the tile callback; the other formats
    // are read row by row and resampled by bands of rows through the window calls, unless
    // --tile asks for the images in memory tiles. Every result is written by pieces but that
    // of --tile.
    plan.banded = !streamIn && !request.tileWidth;
    // False in one case alone: neither file is a TIFF and --tile was given. PNG to PNG without
    // --tile is banded, hence streamed.
    plan.streamOut = tiffOut || streamIn || plan.banded;

    const auto readStart = std::chrono::steady_clock::now();
    FileImage& info = input.info;
    ReadOptions readOptions;
    readOptions.rawOrientation = o.rawOrientation;
    // Three ways to get at the input, and each must fill info, which everything below reads: a row
    // reader, a TIFF reader that is opened here, or the whole picture in memory. In the second and
    // third the condition is true on failure, so the branch holds only the refusal.
    if (plan.banded) {
        input.rows = openRowReader(inputPath, inFormat, readOptions, error);
        if (!input.rows) fail("input: " + error);
        info = input.rows->info();
    } else if (streamIn ? !input.reader.open(inputPath, info, error)
                        : !readImage(inputPath, input.whole, info, error, &progress,
                                     o.rawOrientation)) {
        fail("input: " + error);
    }
    // Taken before the mask is read, so the mask's time is not counted.
    plan.readSeconds = secondsSince(readStart);
    if (o.maskGiven && !readImage(o.mask, input.mask, input.maskInfo, error))
        fail("mask: " + error);

    // The size options apply to the region when there is one: with --roi 0,0,400,300 the box is
    // compared with 400x300, not with the whole input. The factors must be set before
    // checkShapeRequest, which works out the result's size from them.
    const int32_t rw = o.roiGiven ? request.roiWidth : info.width;
    const int32_t rh = o.roiGiven ? request.roiHeight : info.height;
    if (plan.sizeGiven) request.factors = sizeFactors(plan.size, rw, rh);
    // --float changes the depth the resampling works in, not the file's: plan.outSample below is
    // still the input's sample, so an 8-bit input gives an 8-bit output.
    const int32_t depth = plan.depth = o.toFloat ? KRO_DEPTH_32F : depthOf(info.sample);
    const FileImage& maskInfo = input.maskInfo;
    const Shape inShape{info.width, info.height, info.channels, depth};
    // Built even without a mask, from an unfilled maskInfo; the null pointer passed below keeps it
    // from being used then.
    const Shape maskShape{maskInfo.width, maskInfo.height, maskInfo.channels,
                          depthOf(maskInfo.sample)};
    if (!checkShapeRequest(inShape, o.maskGiven ? &maskShape : nullptr, request,
                           streamIn || plan.banded, plan.streamOut, plan.outWidth, plan.outHeight, plan.outChannels,
                           error))
        fail(error);
    const Sample outSample = plan.outSample = info.sample;
    // Can be asked only now: the channel count comes from checkShapeRequest and may differ from
    // the input's.
    if (!formatCanHold(outFormat, plan.outChannels, outSample, error))
        fail("cannot write '" + outputPath + "': " + error);
    // For the other formats the limit is INT32_MAX, which no int32_t side exceeds, so the message
    // has to know only WebP and JPEG.
    const int32_t maxSide = outFormat == FileFormat::Webp   ? kWebpMaxSide
                            : outFormat == FileFormat::Jpeg ? kJpegMaxSide
                                                            : INT32_MAX;
    if (plan.outWidth > maxSide || plan.outHeight > maxSide)
        fail("cannot write '" + outputPath + "': a " +
             (outFormat == FileFormat::Webp ? "WebP" : "JPEG") + " holds at most " +
             std::to_string(maxSide) + " x " + std::to_string(maxSide) +
             " pixels, the result is " + std::to_string(plan.outWidth) + "x" +
             std::to_string(plan.outHeight));
    // A single channel has no planes to keep apart, so a one-channel result of a planar input may
    // go to a format other than TIFF.
    plan.planes = info.planes && plan.outChannels > 1;
    if (plan.planes && !tiffOut)
        fail("cannot write '" + outputPath + "': the input holds its channels in planes, which "
             "only a TIFF output keeps (use .tif)");
    if (o.premultiply && (info.channels != 2 && info.channels != 4))
        fail("--premultiply needs an alpha channel: gray+alpha or RGBA, the input has " +
             std::to_string(info.channels) + " channel" + (info.channels == 1 ? "" : "s"));
    // Premultiplying needs the alpha channel beside the colours, which a run on one channel does
    // not have.
    if (o.premultiply && request.coi) fail("--premultiply resamples every channel: give no --coi");
    // Without --compression a TIFF input passes its own method on, if it is one of the four that
    // compressionCode knows. A TIFF with another method, and an input of another format, gives
    // deflate.
    if (tiffOut && !o.compressionGiven) {
        const int32_t c = info.compression;
        tiff.compression = streamIn && (c == COMPRESSION_NONE || c == COMPRESSION_LZW ||
                                        c == COMPRESSION_ADOBE_DEFLATE || c == COMPRESSION_PACKBITS)
                               ? c
                               : COMPRESSION_ADOBE_DEFLATE;
    }
    tiff.minIsWhite = info.minIsWhite && outSample == Sample::Bit;
    plan.alpha.premultiply = o.premultiply;
    // The alpha value of full opacity, taken from the input's sample and not from plan.depth: 255
    // for an 8-bit input even with --float.
    plan.alpha.top = info.sample == Sample::U8 ? 255 : info.sample == Sample::U16 ? 65535 : 1;

    // Resolution follows the size change, so that the printed size stays the same.
    plan.meta = info.meta;
    const Factors& f = request.factors;
    // At factors 1/2 a 3000 pixel row at 300 dpi becomes 1500 pixels at 150 dpi, 10 inches both
    // times. The cast comes before the division; in integers 1/2 would be 0.
    plan.meta.xDpi *= double(f.xDst) / f.xSrc;
    plan.meta.yDpi *= double(f.yDst) / f.ySrc;
}

// Describes the result from what makePlan settled, so it is of use only after that has returned.
OutputImage outputImage(const Plan& plan) {
    OutputImage image;
    image.format = plan.outFormat;
    image.width = plan.outWidth;
    image.height = plan.outHeight;
    image.channels = plan.outChannels;
    image.sample = plan.outSample;
    image.planes = plan.planes;
    return image;
}

// Needs a plan and an input that makePlan has filled. input.rows is set for a banded run alone,
// which is why plan.banded is tested before it is followed.
void printPlan(const Plan& plan, const Input& input) {
    const Options& o = plan.options;
    const FileImage& info = input.info;
    const Request& request = plan.request;
    const Factors& f = request.factors;
    const char* how = plan.streamIn ? (info.tiled ? ", tiled TIFF (streamed)"
                                                  : ", striped TIFF (streamed)")
                      : plan.banded ? (input.rows->heldWhole() ? ", decoded whole (streamed by bands)"
                                                               : ", read by rows (streamed by bands)")
                                    : "";
    printf("input   %s: %dx%d, %d channel%s, %s%s%s\n", o.input.c_str(), info.width, info.height,
           info.channels, info.channels == 1 ? "" : "s", sampleName(info.sample),
           info.planes ? ", in planes" : "", how);
    // Puts the size reached beside the size asked for; the two can differ, because the result is
    // fitted inside the box with its aspect ratio kept.
    if (plan.sizeGiven)
        printf("size    %dx%d (%s)\n", plan.outWidth, plan.outHeight,
               describeSize(plan.size).c_str());
    printf("request %s, %s, factors %d/%d across and %d/%d down%s%s\n", operationName(o.op),
           methodName(o.method), f.xDst, f.xSrc, f.yDst, f.ySrc,
           o.toFloat ? ", in 32-bit float" : "", o.premultiply ? ", premultiplied" : "");
    if (o.roiGiven)
        printf("region  %d,%d %dx%d\n", request.roiX, request.roiY, request.roiWidth,
               request.roiHeight);
    if (request.coi) printf("channel %d only\n", request.coi);
    if (o.maskGiven) printf("mask    %s\n", o.mask.c_str());
    printf("threads %d\n", plan.threads);
    // Speaks of tiles in memory only; the tile size of a TIFF output is kept in plan.output.tiff
    // and leaves request.tileWidth at 0.
    if (request.tileWidth)
        printf("tiles   %dx%d through the tile callback\n", request.tileWidth,
               request.tileHeight);
}

}  // namespace kro_tools
