// The reference's decimation rules, in the pieces the documentation tells them: the kernels
// (what one kernel call computes from its source block, ratios and phases), the plan of a
// call, and the walks over plain and tiled images that hand the kernels their blocks. Blocks
// are told by counts and image positions rather than by addresses and element steps; every
// position, phase and weight keeps the precision the rules give it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "reference/image_model.h"

namespace kro_ref {
namespace decim {

// What one kernel call reads. Column c, row r of the call is image pixel (x + c, y + r) of
// channel `channel` + k for the k-th processed channel. `columns` and `rows` are the readable
// extents that the call's source limits tell (limit / step); the kernels that keep their windows
// inside the limits use them. `readable` is the rectangle of the image that the call's source
// block holds (the image for a plain source, one tile or a region of tiles for a tiled one).
// A sample takes the pixel at its position: a read outside the block but inside the image still
// reads that pixel, and is noted (a tile split that leaves a sample outside its piece's tiles,
// where an implementation reading the block would take other bytes); a read outside the image
// is a fault (no pixel is defined there).
struct Source {
    const Image* image = nullptr;
    int32_t x = 0, y = 0, channel = 0;
    int32_t columns = 0, rows = 0;
    // 1-bit sources: the call's column 0 lies at bit `bitOffset` of its first byte, and the
    // bit kernels count x from that byte's first bit.
    int32_t bitOffset = 0;
    Region readable{0, 0, 0, 0};
    std::string* fault = nullptr;
    std::string* note = nullptr;

    double at(int32_t k, int32_t c, int32_t r) const;
};

// How a computed value becomes a destination sample.
enum class Store {
    kCopy,        // the source sample itself
    kTruncate,    // 8U, 16U: the integer part (a convex combination needs no clamp)
    kClamp,       // 8U, 16U cubic: the integer part, then clamped to the depth's range
    kSingle,      // 32F: the value rounded to single precision
};

// Where one kernel call writes: column i, row j of the call is image pixel (x + i, y + j),
// channel `channel` + k, for i < columns, j < rows, k < channels. For a 1-bit destination
// `bitOffset` is the bit of its first byte that column 0 takes (the bit kernels group their
// positions by destination bytes).
struct Target {
    Image* image = nullptr;
    int32_t x = 0, y = 0, channel = 0;
    int32_t columns = 0, rows = 0, channels = 0;
    int32_t bitOffset = 0;
    std::string* fault = nullptr;
    // Samples whose value lies within rounding error of the point where the stored integer
    // changes: a library that evaluates the same formula in wider precision may store the
    // neighbour there (the rules leave that precision open). Image positions and channel.
    std::vector<int32_t>* undecided = nullptr;

    void put(int32_t k, int32_t i, int32_t j, double value, Store how) const;
    // A part of this block: `columns` x `rows` from column i, row j of it.
    Target part(int32_t i, int32_t j, int32_t columns, int32_t rows) const;
};

// The arguments of one kernel call besides its blocks: the ratios (single precision) and the
// phases it starts from (the source position of its first column and row). On return the
// phases hold what the kernel leaves in them, in single precision.
struct Walk {
    float xRatio = 1, yRatio = 1;
    double xPhase = 0, yPhase = 0;
};

// The kernels of a call's mode, depth and integral axes.
enum class Kernel {
    kNearest,
    kLinearX, kLinearY, kLinear,
    kCubicX, kCubicY, kCubic,
    kSuper,
    kBitNearest,  // 1-bit: nearest, linear and cubic alike
    kBitSuper,
};

void runKernel(Kernel kernel, const Source& src, const Target& dst, Walk& walk);

// The plan of a call (classification, kernel, ratios, start phases, margins).
struct Plan {
    int32_t mode = 0;
    bool integralX = false, integralY = false;
    int32_t xMargin = 0, yMargin = 0;
    Kernel kernel = Kernel::kNearest;
    float xRatio = 1, yRatio = 1;
    float xPhase = 0, yPhase = 0;
};
Plan plan(const ImageHeader* src, int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc,
          int32_t interpolate);

// The status the argument checks end with: 0, or the last failure reported (a header fault
// ends the checks at once).
int32_t checkArguments(const ImageHeader* src, const ImageHeader* dst, int32_t xDst,
                       int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate);

// What a call did besides its status: reads or writes the rules do not define (empty when
// none), reads outside a piece's source block (empty when none), and the samples left undecided
// by precision (x, y, channel triples).
struct Outcome {
    int32_t status = 0;
    std::string fault;
    std::string note;
    std::vector<int32_t> undecided;
};

// kroDecimate by the rules, with its outcome.
Outcome decimateWithOutcome(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                            int32_t yDst, int32_t ySrc, int32_t interpolate);

}  // namespace decim
}  // namespace kro_ref
