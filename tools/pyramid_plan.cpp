// Settling a kro-pyramid run before anything is written.
#include "pyramid_plan.h"

#include <stdio.h>
#include <stdlib.h>
#include <tiffio.h>

#include <algorithm>

#include "progress.h"
#include "resample.h"
#include "safe_output.h"
#include "thread_option.h"
#include "tool_exit.h"

namespace kro_tools {
namespace {

// A whole number in [low, high], the whole text.
bool parseWhole(const std::string& text, int64_t low, int64_t high, int32_t& value) {
    // Eleven characters hold the longest 32-bit number with its sign, "-2147483648", and keep
    // strtoll far from overflowing. `value` is written only on success, so a caller's default
    // survives a refusal.
    if (text.empty() || text.size() > 11 || text[0] == '+' || text[0] == ' ') return false;
    char* end = nullptr;
    const long long v = strtoll(text.c_str(), &end, 10);
    // Text without digits, such as "-", also stops here, since strtoll then leaves `end` at the
    // start.
    if (*end != '\0' || v < low || v > high) return false;
    value = int32_t(v);
    return true;
}

// "N" (a reduction by N) or "P/Q" (by P/Q, P > Q): the level's ratio Q/P in lowest terms.
bool parseFactor(const std::string& text, KroRatio& ratio) {
    const size_t slash = text.find('/');
    int32_t p = 0, q = 1;
    // With no slash, substr(0, npos) is the whole text and q keeps its 1, so "3" means 3/1. "3/"
    // fails on its empty second half.
    if (!parseWhole(text.substr(0, slash), 1, INT32_MAX, p)) return false;
    if (slash != std::string::npos && !parseWhole(text.substr(slash + 1), 1, INT32_MAX, q))
        return false;
    // Only true reductions pass: "1" and "2/2" are refused. Levels must shrink, or the sizing loop
    // of makePyramidPlan would not get nearer to its minimum size.
    if (p <= q) return false;
    // Euclid's algorithm, which leaves the greatest common divisor in `a`. For "6/4" the pair goes
    // (6,4), (4,2), (2,0), so a = 2 and the ratio is stored as 2/3 on both axes. The Deep Zoom
    // check relies on lowest terms.
    int32_t a = p, b = q;
    while (b) {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    ratio = KroRatio{q / a, p / a, q / a, p / a};
    return true;
}

// Only `text` is lowered, so `end` must be given in lower case: "MAP.DZI" matches ".dzi".
bool endsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (tolower(text[text.size() - end.size() + i]) != end[i]) return false;
    return true;
}

// Reads the mask, checks it against the base and settles which tiles of each level are written.
void selectTiles(PyramidPlan& plan, const FileImage& base) {
    // Needs the level sizes, the count and the factors already settled, since pyramidPlanOf reads
    // them all for the selection below.
    const std::string& file = plan.options.mask;
    KroImage mask;
    FileImage info;
    std::string error;
    if (!readImage(file, mask, info, error)) fail("mask: " + error);
    if (info.sample != Sample::Bit || info.channels != 1)
        fail("mask: '" + file + "' is not a 1-bit image (use a PBM or a 1-bit gray PNG or TIFF)");
    if (info.width != base.width || info.height != base.height)
        fail("mask: '" + file + "' is " + std::to_string(info.width) + "x" +
             std::to_string(info.height) + ", the input is " + std::to_string(base.width) + "x" +
             std::to_string(base.height));
    int32_t status = 0;
    if (!selectMaskedTiles(pyramidPlanOf(plan), plan.tile, mask, plan.masked, status))
        exit(stop(1, "the mask's tiles: kroPyramidTileSource failed: %s (status %d)",
                  statusText(status), status));
}

}  // namespace

KroPyramidPlan pyramidPlanOf(const PyramidPlan& plan) {
    return KroPyramidPlan{plan.widths[0], plan.heights[0], plan.depth, plan.options.method,
                          KRO_PYRAMID_FROM_ABOVE, plan.count, plan.factors.data()};
}

void makePyramidPlan(const PyramidOptions& o, PyramidInput& input, Progress& progress,
                     PyramidPlan& plan) {
    // Options are checked first, then the input is opened, then the levels are sized and the mask
    // is read, so a mistyped option is refused before any image is decoded. Each fail() ends the
    // process, so later steps can count on the earlier ones.
    plan.options = o;
    std::string error;
    plan.threads = applyThreads(o.threadsGiven, o.threads, error);
    if (plan.threads < 0) fail(error);
    if (!parseFactor(o.factor, plan.factor))
        fail("bad factor '" + o.factor + "': expected 2, 3, 4 or P/Q with P > Q (e.g. 3/2)");
    // parseWhole stores into plan.tile before the multiple-of-16 test reads it. Without --tile the
    // plan keeps its default of 256.
    if (o.tileGiven &&
        (!parseWhole(o.tile, 16, 4096, plan.tile) || plan.tile % 16 != 0))
        fail("bad tile size '" + o.tile + "': expected a multiple of 16 from 16 to 4096");
    // Unless --min-size is given, reduction goes on until a level fits in one tile, so the tile
    // size has to be settled before this line.
    int32_t levels = 0, minSize = plan.tile;
    if (o.levelsGiven && !parseWhole(o.levels, 1, KRO_PYRAMID_MAX_LEVELS, levels))
        fail("bad level count '" + o.levels + "': expected 1 to " +
             std::to_string(KRO_PYRAMID_MAX_LEVELS));
    if (o.minSizeGiven && !parseWhole(o.minSize, 1, INT32_MAX, minSize))
        fail("bad minimum size '" + o.minSize + "': expected a positive whole number");

    const std::string& out = o.output;
    plan.deepZoom = endsWith(out, ".dzi");
    if (!plan.deepZoom && !endsWith(out, ".tif") && !endsWith(out, ".tiff"))
        fail("cannot tell the output format from '" + out + "' (use .tif, .tiff or .dzi)");
    if (plan.deepZoom) {
        if (o.subIfd) fail("--subifd is for TIFF outputs");
        // The ratio is in lowest terms and the same on both axes, so testing x is enough, and
        // "4/2" passes as a halving.
        if (plan.factor.xDst != 1 || plan.factor.xSrc != 2)
            fail("a Deep Zoom pyramid halves each level: --factor " + o.factor +
                 " cannot be written as .dzi (use --factor 2, or a .tif output)");
        const std::string& f = o.tileFormat;
        if (f == "png") {
            plan.tileFormat = FileFormat::Png;
        } else if (f == "jpg" || f == "jpeg") {
            plan.tileFormat = FileFormat::Jpeg;
        } else if (f == "webp") {
            plan.tileFormat = FileFormat::Webp;
        } else {
            fail("unknown tile format '" + f + "' (use png, jpg or webp)");
        }
        // Both spellings of JPEG give files ending in "jpg", and the description names the same
        // extension.
        plan.tileExt = f == "jpeg" ? "jpg" : f;
        const bool jpeg = plan.tileFormat == FileFormat::Jpeg;
        if (o.qualityGiven && !jpeg && plan.tileFormat != FileFormat::Webp)
            fail("--quality sets JPEG or WebP tiles' quality; the tiles are PNG");
        // JPEG quality starts at 1 and WebP quality at 0.
        if (o.qualityGiven && !parseWhole(o.quality, jpeg ? 1 : 0, 100, plan.output.quality))
            fail("bad quality '" + o.quality + "': expected " + (jpeg ? "1" : "0") + " to 100");
    } else if (o.tileFormatGiven || o.qualityGiven) {
        fail(std::string(o.tileFormatGiven ? "--tile-format" : "--quality") +
             " is for Deep Zoom (.dzi) outputs");
    }
    // Tested before the input is opened, because the output replaces whatever file has its name.
    if (sameFile(o.input, out))
        fail("the output '" + out + "' is the input file; give another output");
    if (o.maskGiven && sameFile(o.mask, out))
        fail("the output '" + out + "' is the mask file; give another output");

    FileImage& info = input.info;
    const FileFormat inFormat = formatOfFile(o.input, error);
    if (inFormat == FileFormat::Unknown) fail("input: " + error);
    // A TIFF is only opened here and its pixels are read while the levels are built; other formats
    // are decoded whole now. Both ways fill `info`.
    input.streamed = inFormat == FileFormat::Tiff;
    if (input.streamed ? !input.reader.open(o.input, info, error)
                       : !readImage(o.input, input.whole, info, error, &progress))
        fail("input: " + error);
    if (info.sample == Sample::Bit) fail("input: 1-bit images are not supported");
    if (info.planes && info.channels > 1)
        fail("input: the channels are held in planes, which kro-pyramid does not read");
    plan.depth = depthOf(info.sample);
    plan.sample = info.sample;
    plan.channels = info.channels;
    if (plan.deepZoom && !formatCanHold(plan.tileFormat, plan.channels, plan.sample, error))
        fail("cannot write the tiles: " + error);

    // Level sizes as the decimation gives them: floor(side * dst / src) of the level above.
    plan.widths.assign(1, info.width);
    plan.heights.assign(1, info.height);
    const KroRatio& f = plan.factor;
    for (;;) {
        const int32_t w = plan.widths.back(), h = plan.heights.back();
        // k is the number of the level about to be made, as the base already takes entry 0.
        const int32_t k = int32_t(plan.widths.size());
        // With a minimum of 256, a 1000x600 base gives 500x300 and 250x150 and stops there, as
        // both sides must fit. With --levels the sizes are not looked at, only the count.
        if (o.levelsGiven ? k > levels : (w <= minSize && h <= minSize)) break;
        if (!o.levelsGiven && k > KRO_PYRAMID_MAX_LEVELS) break;
        // The product is taken in 64 bits because a large side times xDst can pass the 32-bit
        // range. Rounding down happens at each level, from the level above: 100 by 3/2 gives 66,
        // then 44, then 29.
        const int32_t nw = int32_t(int64_t(w) * f.xDst / f.xSrc);
        const int32_t nh = int32_t(int64_t(h) * f.yDst / f.ySrc);
        // A long thin base gets here before its long side is small: 1000x3 halves to 500x1, and
        // the next height would be 0. The pyramid then just ends, unless --levels asked for more.
        if (nw < 1 || nh < 1) {
            if (!o.levelsGiven) break;
            fail("--levels " + o.levels + ": level " + std::to_string(k) + " of a " +
                 std::to_string(info.width) + "x" + std::to_string(info.height) +
                 " base would be smaller than one pixel");
        }
        plan.widths.push_back(nw);
        plan.heights.push_back(nh);
    }
    // The base is not counted, so a 200x100 input with the default tile gives 0 and has no reduced
    // levels.
    plan.count = int32_t(plan.widths.size()) - 1;
    plan.factors.assign(size_t(plan.count), plan.factor);

    if (o.maskGiven) selectTiles(plan, info);

    TiffOptions& tiff = plan.output.tiff;
    tiff.tileWidth = tiff.tileHeight = plan.tile;
    tiff.compression = COMPRESSION_ADOBE_DEFLATE;
}

void printPyramidPlan(const PyramidPlan& plan, const PyramidInput& input) {
    const FileImage& info = input.info;
    const PyramidOptions& o = plan.options;
    printf("input   %s: %dx%d, %d channel%s, %s\n", o.input.c_str(), info.width, info.height,
           info.channels, info.channels == 1 ? "" : "s",
           input.streamed ? "TIFF (streamed)" : "decoded whole");
    printf("levels  %d beyond the base, each %d/%d of the level above, %s\n", plan.count,
           plan.factor.xDst, plan.factor.xSrc, methodName(o.method));
    for (int32_t k = 0; k <= plan.count; ++k) {
        printf("level   %d: %dx%d", k, plan.widths[size_t(k)], plan.heights[size_t(k)]);
        // The selections are indexed by level like the widths, and are empty when there is no
        // mask.
        if (!plan.masked.empty()) {
            const std::vector<bool>& written = plan.masked[size_t(k)].written;
            const size_t selected = size_t(std::count(written.begin(), written.end(), true));
            printf(", %zu of %zu tiles in the mask", selected, written.size());
        }
        printf("\n");
    }
    printf("tiles   %dx%d\n", plan.tile, plan.tile);
    if (o.maskGiven) printf("mask    %s\n", o.mask.c_str());
    printf("threads %d\n", plan.threads);
}

}  // namespace kro_tools
