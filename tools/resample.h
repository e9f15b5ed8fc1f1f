// The resampling request the tools make of the library: operation, factors and method, checked
// before the call so that the library never meets an argument it would refuse.
#pragma once

#include <stdint.h>

#include <string>

#include "image_io.h"
#include "kro.h"

namespace kro_tools {

enum class Operation { Zoom, Decimate, Resize };

// xDst/xSrc across, yDst/ySrc down; all positive.
struct Factors {
    int32_t xDst = 1, xSrc = 1, yDst = 1, ySrc = 1;
};

const char* operationName(Operation op);   // "kroZoom", "kroDecimate", "kroResize"
const char* optionName(Operation op);      // "--zoom", "--decimate", "resize"
const char* methodName(int32_t method);    // "nearest", "linear", "cubic", "super", "lanczos"
// The interpolation code of a method name, or -1.
int32_t methodFromName(const std::string& name);

// A whole number 1 to 2^31 - 1 written in digits alone.
bool parsePositive(const std::string& text, int32_t& value);

// Parses "XD/XS" or "XD/XSxYD/YS" (a missing "/XS" means 1; one factor serves both axes).
bool parseFactors(const std::string& text, Factors& factors, std::string& error);

// Whether the operation accepts this method and these factors.
bool checkRequest(Operation op, int32_t method, const Factors& factors, std::string& error);

// Size of what the operation writes for a region of regionWidth x regionHeight: the size the
// destination image must have. False (with a reason) when the result would be empty or the
// factors would overflow the library's 32-bit arithmetic.
bool resultSize(Operation op, int32_t method, const Factors& factors, int32_t regionWidth,
                int32_t regionHeight, int32_t& width, int32_t& height, std::string& error);

// Runs the operation. The default error handler of the library ends the process on a failure;
// the name of the running operation is kept so that an exit hook can say what failed.
void runOperation(Operation op, ImageHeader* src, ImageHeader* dst, const Factors& factors,
                  int32_t method);
// The operation that is running (or null): for an exit hook that reports a library failure.
const char* runningOperation();

// The depth a picture is resampled in: its own, or 32-bit float.
int32_t pictureDepth(const Picture& picture, bool toFloat);

// A whole request on a picture, as kro-resize and the demo make it.
struct Request {
    Operation op = Operation::Resize;
    int32_t method = KRO_INTER_LINEAR;
    Factors factors;
    bool hasRoi = false;
    int32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
    int32_t coi = 0;                 // 0: all channels
    const Picture* mask = nullptr;   // 1-bit, the input's size; aligned with the region
    bool toFloat = false;            // resample a 32-bit float copy
    int32_t tileWidth = 0, tileHeight = 0;  // 0: plain images
};

// The geometry of an image a request is made on: size, channels and library depth.
struct Shape {
    int32_t width = 0, height = 0, channels = 0, depth = 0;
};

// Checks a request against its input (and mask, or null) before anything is given to the
// library and gives the result's size and channel count. A streamed source or result is tiled
// through callbacks and need not fit one 32-bit byte count, only its rows and tiles do.
// `input.depth` is the depth the source is resampled in. False with a one-line reason when the
// library would refuse.
bool checkShapeRequest(const Shape& input, const Shape* mask, const Request& request,
                       bool streamedSource, bool streamedResult, int32_t& width,
                       int32_t& height, int32_t& channels, std::string& error);

// checkShapeRequest for a picture held whole, with the request's picture mask.
bool checkPictureRequest(const Picture& input, const Request& request, int32_t& width,
                         int32_t& height, int32_t& channels, std::string& error);

// Tile callback traffic of a run: obtains (reads and writes) and releases per image.
struct TileReport {
    int64_t sourceObtained = 0, sourceReleased = 0, resultObtained = 0, resultReleased = 0;
    bool protocolKept = true;  // every obtain released, no request outside the grid
};

// Runs a checked request. False with a reason on a library failure that returns, on a broken
// tile protocol, or when memory runs out.
bool resamplePicture(const Picture& input, const Request& request, Picture& output,
                     TileReport& tiles, std::string& error);

}  // namespace kro_tools
