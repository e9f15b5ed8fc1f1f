// Checks and sizes of the resampling requests made by the tools.
#include "resample.h"

#include <ctype.h>

#include <algorithm>

#include "kro_image.h"

namespace kro_tools {
namespace {

// Name of the library call in progress, or null between calls. It points at a string literal, so
// nothing is owned or freed.
const char* g_running = nullptr;

// "3/2" gives dst 3 and src 2, and "3" gives 3/1. A second slash is refused because parsePositive
// takes digits only. The numbers are not reduced to lowest terms, and dst may already be written
// when the source half fails.
bool parseFraction(const std::string& text, int32_t& dst, int32_t& src) {
    size_t slash = text.find('/');
    if (slash == std::string::npos) {
        src = 1;
        return parsePositive(text, dst);
    }
    return parsePositive(text.substr(0, slash), dst) && parsePositive(text.substr(slash + 1), src);
}

std::string fraction(int32_t dst, int32_t src) {
    return std::to_string(dst) + "/" + std::to_string(src);
}

// Resizing by super-sampling follows the decimation's rules, so checkRequest, resultSize and the
// mask check all ask here and stay in agreement.
bool reducesOnly(Operation op, int32_t method) {
    return op == Operation::Decimate || (op == Operation::Resize && method == KRO_INTER_SUPER);
}

// One axis of resultSize.
bool scaledExtent(bool decimation, bool lanczos, int32_t dstFactor, int32_t srcFactor,
                  int32_t extent, const char* axis, int32_t& out, std::string& error) {
    // The text of the factor serves the error messages only; the sizes come from the integers.
    const std::string factor = fraction(dstFactor, srcFactor);
    // Decimating with the Lanczos method does not come this way; it takes the decimation's size
    // below.
    if (lanczos && !decimation) {
        // Lanczos writes floor(extent x dst / src) pixels, at least one, through the zoom too.
        const int64_t size = int64_t(dstFactor) * extent / srcFactor;
        // Two 32-bit factors cannot overflow the 64-bit product, so only the quotient needs a
        // check. 5 pixels by 3/2 give 15 / 2 = 7, and 1 pixel by 1/2 gives 0, which is raised to
        // 1.
        if (size > INT32_MAX) {
            error = "factor " + factor + " makes the result too large (" + axis + ")";
            return false;
        }
        out = size < 1 ? 1 : int32_t(size);
        return true;
    }
    if (decimation) {
        // The decimation sizes its result as (dst x extent) / src in 32-bit integers.
        const int64_t product = int64_t(dstFactor) * extent;
        // The limit is on the product, not on the result: 3000000 pixels by 1000/1001 would leave
        // under 3 million, but the product 3000000000 does not fit in 32 bits, so the factor is
        // refused.
        if (product > INT32_MAX) {
            error = "factor " + factor + " has numbers too large for a " +
                    std::to_string(extent) + "-pixel region (" + axis + ")";
            return false;
        }
        out = int32_t(product / srcFactor);
        // Unlike the other two rules, this one does not round up to one pixel: 1 pixel by 1/2 is
        // an error.
        if (out < 1) {
            error = "reducing " + std::to_string(extent) + " pixels by " + factor +
                    " leaves no pixel " + axis;
            return false;
        }
        return true;
    }
    // The zoom writes trunc(extent / scale + 0.0000001) pixels, at least one.
    const double scale = double(srcFactor) / double(dstFactor);
    const double size = extent / scale + 0.0000001;
    // Must come before the cast, since converting a double beyond the int32_t range is undefined.
    if (size >= double(INT32_MAX)) {
        error = "factor " + factor + " makes the result too large (" + axis + ")";
        return false;
    }
    out = int32_t(size);
    if (out < 1) out = 1;
    return true;
}

}  // namespace

// Digits only: no sign, space or point. Leading zeros pass within the length, so "007" is 7, while
// "0" is refused. `value` is left alone on failure.
bool parsePositive(const std::string& text, int32_t& value) {
    // INT32_MAX has ten digits, so nothing longer can fit, and ten digits cannot overflow the
    // 64-bit sum.
    if (text.empty() || text.size() > 10) return false;
    int64_t v = 0;
    for (char ch : text) {
        // isdigit is undefined for negative values, which a plain char may hold for bytes above
        // 127; hence the cast.
        if (!isdigit((unsigned char)ch)) return false;
        v = v * 10 + (ch - '0');
    }
    if (v < 1 || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

// toFloat wins over the picture's own depth, even for 1-bit pictures. Bits other than 1 and 8 are
// taken as 16.
int32_t pictureDepth(const Picture& picture, bool toFloat) {
    if (toFloat) return KRO_DEPTH_32F;
    return picture.bits == 1 ? KRO_DEPTH_1U : picture.bits == 8 ? KRO_DEPTH_8U : KRO_DEPTH_16U;
}

const char* operationName(Operation op) {
    return op == Operation::Zoom ? "kroZoom" : op == Operation::Decimate ? "kroDecimate" : "kroResize";
}

const char* optionName(Operation op) {
    return op == Operation::Zoom ? "--zoom" : op == Operation::Decimate ? "--decimate" : "resize";
}

const char* methodName(int32_t method) {
    switch (method) {
        case KRO_INTER_NN: return "nearest";
        case KRO_INTER_LINEAR: return "linear";
        case KRO_INTER_CUBIC: return "cubic";
        case KRO_INTER_SUPER: return "super";
        case KRO_INTER_LANCZOS: return "lanczos";
        default: return "?";
    }
}

// Scans the constants from nearest to Lanczos, which must therefore stay one run of values. A new
// method needs its case in methodName to be found here. The match is exact, so "Linear" gives -1.
int32_t methodFromName(const std::string& name) {
    for (int32_t m = KRO_INTER_NN; m <= KRO_INTER_LANCZOS; ++m)
        if (name == methodName(m)) return m;
    return -1;
}

bool parseFactors(const std::string& text, Factors& factors, std::string& error) {
    // "2/1x1/2" splits into 2/1 across and 1/2 down. Without an "x" one fraction serves both axes,
    // and "2x" fails on its empty second half. On failure `factors` may be partly overwritten.
    size_t cross = text.find('x');
    std::string across = text.substr(0, cross);
    std::string down = cross == std::string::npos ? across : text.substr(cross + 1);
    if (!parseFraction(across, factors.xDst, factors.xSrc) ||
        !parseFraction(down, factors.yDst, factors.ySrc)) {
        error = "bad factor '" + text +
                "': expected XD/XS or XD/XSxYD/YS with positive whole numbers (e.g. 3/2 or 2/1x1/2)";
        return false;
    }
    return true;
}

bool checkRequest(Operation op, int32_t method, const Factors& f, std::string& error) {
    if (method < KRO_INTER_NN || method > KRO_INTER_LANCZOS) {
        error = "unknown method (use nearest, linear, cubic, super or lanczos)";
        return false;
    }
    // An axis with equal numbers, such as 1/1, neither enlarges nor reduces, so it passes both
    // direction checks below.
    const bool enlargesX = f.xDst > f.xSrc, enlargesY = f.yDst > f.ySrc;
    const bool reducesX = f.xDst < f.xSrc, reducesY = f.yDst < f.ySrc;
    if (op == Operation::Zoom) {
        // Refused whatever the factor is, even 1/1, and before the direction is looked at.
        if (method == KRO_INTER_SUPER) {
            error = "super-sampling only reduces: use --decimate, or resize with --method super";
            return false;
        }
        if (reducesX || reducesY) {
            error = std::string("--zoom enlarges, but factor ") +
                    (reducesX ? fraction(f.xDst, f.xSrc) + " across" : fraction(f.yDst, f.ySrc) + " down") +
                    " reduces (use --decimate, or resize)";
            return false;
        }
    }
    // Mixed factors such as 2/1x1/2 therefore pass only for a resize with a method other than
    // super-sampling.
    if (reducesOnly(op, method) && (enlargesX || enlargesY)) {
        error = std::string(op == Operation::Decimate ? "--decimate" : "super-sampling") +
                " reduces, but factor " +
                (enlargesX ? fraction(f.xDst, f.xSrc) + " across" : fraction(f.yDst, f.ySrc) + " down") +
                " enlarges (use --zoom, or resize with another method)";
        return false;
    }
    return true;
}

bool resultSize(Operation op, int32_t method, const Factors& f, int32_t regionWidth,
                int32_t regionHeight, int32_t& width, int32_t& height, std::string& error) {
    // Expects a request that checkRequest accepted, with positive factors, as their numbers are
    // used as divisors. The axes are sized one after the other, so `width` may be set even when
    // the height fails.
    const bool decimation = reducesOnly(op, method), lanczos = method == KRO_INTER_LANCZOS;
    return scaledExtent(decimation, lanczos, f.xDst, f.xSrc, regionWidth, "across", width,
                        error) &&
           scaledExtent(decimation, lanczos, f.yDst, f.ySrc, regionHeight, "down", height, error);
}

void runOperation(Operation op, ImageHeader* src, ImageHeader* dst, const Factors& f,
                  int32_t method) {
    // Set just before the call and cleared just after, so runningOperation() names the operation
    // only while the library is at work. Errors are not looked at here; the caller reads the
    // library's status afterwards.
    g_running = operationName(op);
    switch (op) {
        case Operation::Zoom: kroZoom(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, method); break;
        case Operation::Decimate: kroDecimate(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, method); break;
        case Operation::Resize: kroResize(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, method); break;
    }
    g_running = nullptr;
}

const char* runningOperation() { return g_running; }

}  // namespace kro_tools

namespace kro_tools {

// Works on shapes alone and touches no pixels, so it serves streamed and whole images alike. The
// result's width, height and channels are to be used only when it returns true.
bool checkShapeRequest(const Shape& input, const Shape* mask, const Request& r,
                       bool streamedSource, bool streamedResult, int32_t& width,
                       int32_t& height, int32_t& channels, std::string& error) {
    const int32_t rw = r.hasRoi ? r.roiWidth : input.width;
    const int32_t rh = r.hasRoi ? r.roiHeight : input.height;
    if (r.hasRoi && (rw < 1 || rh < 1)) {
        error = "the ROI's width and height must be at least 1";
        return false;
    }
    // The sums are taken in 64 bits, so an offset near INT32_MAX cannot wrap round and look as if
    // it were inside the image.
    if (r.hasRoi && (r.roiX < 0 || r.roiY < 0 || int64_t(r.roiX) + rw > input.width ||
                     int64_t(r.roiY) + rh > input.height)) {
        error = "ROI " + std::to_string(r.roiX) + "," + std::to_string(r.roiY) + "," +
                std::to_string(rw) + "," + std::to_string(rh) + " lies outside the " +
                std::to_string(input.width) + "x" + std::to_string(input.height) + " image";
        return false;
    }
    // Channels of interest count from 1, and 0 means all of them, so the channel count itself is a
    // valid value.
    if (r.coi < 0 || r.coi > input.channels) {
        error = "channel of interest " + std::to_string(r.coi) + " does not exist: the input has " +
                std::to_string(input.channels) + " channel" + (input.channels == 1 ? "" : "s");
        return false;
    }
    // Two zeros mean an image without tiles. A single zero is refused, as are sizes such as 64x20,
    // since 20 is no multiple of 8.
    if (r.tileWidth < 0 || r.tileHeight < 0 || r.tileWidth % 8 || r.tileHeight % 8 ||
        (r.tileWidth == 0) != (r.tileHeight == 0)) {
        error = "tile sizes must be positive multiples of 8";
        return false;
    }
    if (mask) {
        if (reducesOnly(r.op, r.method)) {
            error = std::string("masks work with zoom and resize by nearest, linear, cubic or "
                                "lanczos; ") +
                    (r.op == Operation::Decimate ? "decimation" : "super-sampling") +
                    " does not use masks";
            return false;
        }
        if (mask->depth != KRO_DEPTH_1U || mask->channels != 1) {
            error = "the mask is not a 1-bit image (use a PBM or a 1-bit gray PNG)";
            return false;
        }
        // The mask must match the whole input even when there is an ROI; resamplePicture then sets
        // the same ROI on both.
        if (mask->width != input.width || mask->height != input.height) {
            error = "the mask is " + std::to_string(mask->width) + "x" +
                    std::to_string(mask->height) + ", the input is " +
                    std::to_string(input.width) + "x" + std::to_string(input.height);
            return false;
        }
    }
    // The direction is checked before the sizes are worked out, because resultSize would compute a
    // size for an enlarging decimation without complaint.
    if (!checkRequest(r.op, r.method, r.factors, error)) return false;
    if (!resultSize(r.op, r.method, r.factors, rw, rh, width, height, error)) return false;
    // Choosing a channel of interest leaves a one-channel result, and the memory checks below
    // count with that.
    channels = r.coi ? 1 : input.channels;
    const int32_t depth = input.depth;
    std::string why;
    // A streamed image needs rows that fit; a whole one, all of its data.
    if (!imageFits(input.width, streamedSource ? 1 : input.height, input.channels, depth, why)) {
        error = "input: " + why;
        return false;
    }
    if (!imageFits(width, streamedResult ? 1 : height, channels, depth, error)) return false;
    // Source and result share one tile size, so the check takes the larger channel count: with a
    // channel of interest in a 3-channel input, that is 3, not 1.
    if (r.tileWidth &&
        !imageFits(r.tileWidth, r.tileHeight, std::max(channels, input.channels), depth, why)) {
        error = "tiles of " + std::to_string(r.tileWidth) + "x" + std::to_string(r.tileHeight) +
                " are too large for this image";
        return false;
    }
    return true;
}

bool checkPictureRequest(const Picture& input, const Request& r, int32_t& width, int32_t& height,
                         int32_t& channels, std::string& error) {
    // Both images are held whole on this path, hence the two false arguments below, which make the
    // check cover all of their rows.
    const Shape shape{input.width, input.height, input.channels, pictureDepth(input, r.toFloat)};
    Shape maskShape;
    // A mask that is not 1-bit is described as 8-bit whatever its real depth, which is enough for
    // checkShapeRequest to refuse it.
    if (r.mask)
        maskShape = Shape{r.mask->width, r.mask->height, r.mask->channels,
                          r.mask->bits == 1 ? KRO_DEPTH_1U : KRO_DEPTH_8U};
    return checkShapeRequest(shape, r.mask ? &maskShape : nullptr, r, false, false, width, height,
                             channels, error);
}

bool resamplePicture(const Picture& input, const Request& r, Picture& output, TileReport& tiles,
                     std::string& error) {
    // `output` is assigned only at the very end, so a failure at any step leaves the caller's
    // picture as it was. `tiles` is filled once the operation has succeeded, and it also holds the
    // counts when the tile protocol was broken.
    int32_t width, height, channels;
    if (!checkPictureRequest(input, r, width, height, channels, error)) return false;
    const int32_t depth = pictureDepth(input, r.toFloat);
    KroImage src, dst, mask;
    if (!src.create(input.width, input.height, input.channels, depth, r.tileWidth, r.tileHeight) ||
        !dst.create(width, height, channels, depth, r.tileWidth, r.tileHeight)) {
        error = "out of memory";
        return false;
    }
    src.load(input);
    if (r.hasRoi || r.coi) {
        // setRoi carries the channel together with the rectangle, so a channel of interest without
        // an ROI is set with a rectangle over the whole input.
        if (r.hasRoi) src.setRoi(r.coi, r.roiX, r.roiY, r.roiWidth, r.roiHeight);
        else src.setRoi(r.coi, 0, 0, input.width, input.height);
    }
    if (r.mask) {
        if (!mask.create(input.width, input.height, 1, KRO_DEPTH_1U, 0, 0)) {
            error = "out of memory";
            return false;
        }
        mask.load(*r.mask);
        // The mask has a single channel, so its channel of interest is 0 whatever the source uses.
        if (r.hasRoi) mask.setRoi(0, r.roiX, r.roiY, r.roiWidth, r.roiHeight);
        // The source is given the mask's header, so `mask` has to live until the operation is
        // over; it is declared beside `src` for that.
        src.setMask(mask.header());
    }
    runOperation(r.op, src.header(), dst.header(), r.factors, r.method);
    // Read straight after the call; a negative status is a failure.
    const int32_t status = kroGetErrStatus();
    if (status < 0) {
        error = std::string(operationName(r.op)) + " failed: " + statusText(status) +
                " (status " + std::to_string(status) + ")";
        return false;
    }
    const KroImage::TileTraffic& s = src.traffic();
    const KroImage::TileTraffic& d = dst.traffic();
    // Each tile obtained, for reading or writing, must be released once: 12 reads and 4 writes
    // call for 16 releases. A bad request or a wrong release breaks the protocol even when the
    // totals agree.
    tiles.sourceObtained = s.reads + s.writes;
    tiles.sourceReleased = s.releases;
    tiles.resultObtained = d.reads + d.writes;
    tiles.resultReleased = d.releases;
    tiles.protocolKept = tiles.sourceObtained == tiles.sourceReleased &&
                         tiles.resultObtained == tiles.resultReleased && !s.badRequests &&
                         !d.badRequests && !s.wrongRelease && !d.wrongRelease;
    // Counted as a failure although the library reported success, and the result is not handed
    // over.
    if (!tiles.protocolKept) {
        error = std::string(operationName(r.op)) + " broke the tile protocol: source " +
                std::to_string(tiles.sourceObtained) + " obtained, " +
                std::to_string(tiles.sourceReleased) + " released; result " +
                std::to_string(tiles.resultObtained) + " obtained, " +
                std::to_string(tiles.resultReleased) + " released";
        return false;
    }
    // The conversion is given the input's bits, also when the work was done in floating point.
    output = dst.toPicture(input.bits);
    return true;
}

}  // namespace kro_tools
