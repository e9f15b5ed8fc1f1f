// The pyramid planner: the checked plan's level factors and sizes, and the rectangle of a
// level's source level that the decimation of any of its tiles reads.
//
// A level's size is the decimation's destination size, floor(extent * dst / src) of its source
// level on each axis. A level made from the base takes the product of the factors above it in
// lowest terms: kroDecimate by k*p / k*q is kroDecimate by p / q (the same ratio, the same
// integral-axis flags, the same sizes), so the reduction changes no byte.
#include <stdint.h>

#include "frame/frame.h"
#include "tile/tile.h"
#include "pyramid/pyramid.h"

// Turns a caller's pyramid plan into a table of level sizes, factors and source levels, then
// answers queries from it. Each exported call resolves the plan afresh into a PyramidLevels on its
// own stack, so nothing is kept between calls. The level and output pointers are checked only
// after the plan has passed. The tile query goes one step further and asks the decimation code
// itself which source rectangle it would read. A failed check reports under the exported
// function's name and comes back as 0.
const char* const kroPyramidModule = "kropyram";

namespace {
const char* const kModule = kroPyramidModule;

// Returns false so that a check can report and leave in one statement; in the exported functions
// that false becomes 0. The line is a parameter because __LINE__ used in here would name this
// helper and not the check that failed.
bool fail(int32_t status, const char* func, const char* context, int32_t line) {
    kroReportError(status, func, context, kModule, line);
    return false;
}

// Euclid's algorithm: gcd(6, 12) goes through (12, 6) and (6, 0) to 6. Both terms are positive
// here, so the result is at least 1 and safe to divide by.
int64_t gcd(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// p/q times a/b in lowest terms; false when a term passes 32 bits.
bool multiply(int32_t* p, int32_t* q, int32_t a, int32_t b) {
    // Both terms of each product fit 31 bits, so the products stay below 2^62.
    int64_t n = static_cast<int64_t>(*p) * a, d = static_cast<int64_t>(*q) * b;
    const int64_t g = gcd(n, d);
    n /= g;
    d /= g;
    // Testing d alone is enough: checkFactor keeps every dst at or below its src, so n never
    // exceeds d. The test follows the reduction, so 2/3 times 3/4 is judged as 1/2 and not as
    // 6/12. On failure *p and *q keep their old values.
    if (d > INT32_MAX) return false;
    *p = static_cast<int32_t>(n);
    *q = static_cast<int32_t>(d);
    return true;
}

// The product is taken in 64 bits, and the division floors because all terms are positive: 101 by
// 1/2 gives 50. With dst <= src the result never exceeds extent, so the cast back loses nothing.
int32_t scaled(int32_t extent, int32_t dst, int32_t src) {
    return static_cast<int32_t>(static_cast<int64_t>(extent) * dst / src);
}

bool supportedDepth(int32_t depth) {
    return depth == KRO_DEPTH_1U || depth == KRO_DEPTH_8U || depth == KRO_DEPTH_16U ||
           depth == KRO_DEPTH_32F;
}

// Accepts ratios from just above 0 up to 1 on each axis, so a level is never larger than its
// source; 1/1 passes. The positive terms are what later keep the divisions in scaled and multiply
// defined.
bool checkFactor(const KroRatio& f, const char* func) {
    if (f.xDst < 1) return fail(KRO_STATUS_BAD_ARG, func, "xDst <= 0", __LINE__);
    if (f.xSrc < 1) return fail(KRO_STATUS_BAD_ARG, func, "xSrc <= 0", __LINE__);
    if (f.yDst < 1) return fail(KRO_STATUS_BAD_ARG, func, "yDst <= 0", __LINE__);
    if (f.ySrc < 1) return fail(KRO_STATUS_BAD_ARG, func, "ySrc <= 0", __LINE__);
    if (f.xDst > f.xSrc) return fail(KRO_STATUS_BAD_ARG, func, "xDst > xSrc", __LINE__);
    if (f.yDst > f.ySrc) return fail(KRO_STATUS_BAD_ARG, func, "yDst > ySrc", __LINE__);
    return true;
}
}  // namespace

namespace {
// The plan worked out, for a level beyond the base.
bool resolveLevel(const KroPyramidPlan* plan, int32_t level, PyramidLevels* levels,
                  const char* func) {
    if (!kroPyramidResolve(plan, levels, func)) return false;
    // Level 0 is refused because the base is not made by a decimation and so has no factor or
    // source rectangle to give.
    if (level < 1 || level > levels->count)
        return fail(KRO_STATUS_BAD_ARG, func, "level < 1 || level > count", __LINE__);
    return true;
}
}  // namespace

bool kroPyramidResolve(const KroPyramidPlan* plan, PyramidLevels* out, const char* func) {
    if (!plan) return fail(KRO_STATUS_NULL_POINTER, func, "plan == NULL", __LINE__);
    if (plan->width < 1 || plan->height < 1)
        return fail(KRO_STATUS_BAD_IMAGE_SIZE, func, "plan->width < 1 || plan->height < 1",
                    __LINE__);
    if (!supportedDepth(plan->depth))
        return fail(KRO_STATUS_BAD_DEPTH, func, "depth != 1U, 8U, 16U or 32F", __LINE__);
    if ((plan->interpolate < KRO_INTER_NN || plan->interpolate > KRO_INTER_SUPER) &&
        plan->interpolate != KRO_INTER_LANCZOS)
        return fail(KRO_STATUS_BAD_ARG, func,
                    "interpolate != KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC or "
                    "KRO_INTER_SUPER",
                    __LINE__);
    if (plan->source != KRO_PYRAMID_FROM_ABOVE && plan->source != KRO_PYRAMID_FROM_BASE)
        return fail(KRO_STATUS_BAD_ARG, func,
                    "source != KRO_PYRAMID_FROM_ABOVE or KRO_PYRAMID_FROM_BASE", __LINE__);
    // This bound must come before the loop: the arrays of PyramidLevels have
    // KRO_PYRAMID_MAX_LEVELS + 1 entries, and the loop writes up to index count.
    if (plan->count < 1 || plan->count > KRO_PYRAMID_MAX_LEVELS)
        return fail(KRO_STATUS_BAD_ARG, func, "count < 1 || count > KRO_PYRAMID_MAX_LEVELS",
                    __LINE__);
    if (!plan->factors) return fail(KRO_STATUS_NULL_POINTER, func, "factors == NULL", __LINE__);

    out->count = plan->count;
    out->depth = plan->depth;
    out->interpolate = plan->interpolate;
    out->width[0] = plan->width;
    out->height[0] = plan->height;
    out->factor[0] = KroRatio{1, 1, 1, 1};
    out->from[0] = 0;
    // Running product of the factors so far, used only when levels are made from the base.
    KroRatio total{1, 1, 1, 1};
    // Levels go in ascending order because a level made from the one above reads the size stored
    // by the previous pass. A failure part way leaves out partly filled, so it is usable only
    // after true.
    for (int32_t k = 1; k <= plan->count; ++k) {
        const KroRatio& f = plan->factors[k - 1];
        if (!checkFactor(f, func)) return false;
        if (plan->source == KRO_PYRAMID_FROM_ABOVE) {
            out->factor[k] = f;
            out->from[k] = k - 1;
        } else {
            if (!multiply(&total.xDst, &total.xSrc, f.xDst, f.xSrc) ||
                !multiply(&total.yDst, &total.ySrc, f.yDst, f.ySrc))
                return fail(KRO_STATUS_BAD_ARG, func, "combined factor passes 2^31 - 1",
                            __LINE__);
            // The two modes can give different sizes. With width 7 and two factors of 2/3, levels
            // from above are 4 and then 2 wide, while the second level from the base uses 4/9 and
            // is 3 wide.
            out->factor[k] = total;
            out->from[k] = 0;
        }
        const KroRatio& g = out->factor[k];
        out->width[k] = scaled(out->width[out->from[k]], g.xDst, g.xSrc);
        out->height[k] = scaled(out->height[out->from[k]], g.yDst, g.ySrc);
        if (out->width[k] < 1 || out->height[k] < 1)
            return fail(KRO_STATUS_BAD_IMAGE_SIZE, func, "a level is smaller than one pixel",
                        __LINE__);
    }
    return true;
}

bool kroPyramidWindowSource(const PyramidLevels& levels, int32_t level, int32_t x0, int32_t y0,
                            int32_t x1, int32_t y1, KroRect* source, const char* func) {
    // One-row stand-ins of the two whole images: the companion reads no pixel, and its
    // rectangle depends on the sizes, the depth, the factor and the interpolation alone.
    unsigned char pixels[64] = {0};
    ImageHeader headers[2] = {};
    KroImagePart parts[2];
    const int32_t sizes[2][2] = {{levels.width[levels.from[level]], levels.height[levels.from[level]]},
                                 {levels.width[level], levels.height[level]}};
    for (int i = 0; i < 2; ++i) {
        ImageHeader& h = headers[i];
        h.headerSize = static_cast<int32_t>(sizeof(ImageHeader));
        h.nChannels = 1;
        h.depth = levels.depth;
        h.align = KRO_ALIGN_4BYTES;
        // At most eight one-channel samples, 32 bytes at the widest accepted depth, so the row
        // fits in pixels. The true size goes into the part below.
        h.width = sizes[i][0] < 8 ? sizes[i][0] : 8;
        h.height = 1;
        h.widthStep = kroRowLength(KRO_DATA_ORDER_PIXEL, h.depth, h.align, 1, h.width);
        h.imageSize = h.widthStep;
        h.imageData = pixels;
        h.imageDataOrigin = nullptr;
        parts[i] = KroImagePart{0, 0, sizes[i][0], sizes[i][1]};
    }
    const KroWindow window{x0, y0, x1, y1, &parts[0], &parts[1]};
    const KroRatio& f = levels.factor[level];
    // An empty rectangle counts as a failure too; source is examined only once the call has
    // succeeded.
    if (!kroDecimateWindowSource(&headers[0], &headers[1], f.xDst, f.xSrc, f.yDst, f.ySrc,
                                 levels.interpolate, &window, source) ||
        source->width < 1 || source->height < 1) {
        kroReportError(KRO_STATUS_BACKTRACE, func, "", kModule, __LINE__);
        return false;
    }
    return true;
}

extern "C" KRO_API int32_t kroPyramidFactor(const KroPyramidPlan* plan, int32_t level,
                                            KroRatio* factor) {
    const char* const func = "kroPyramidFactor";
    PyramidLevels levels;
    if (!resolveLevel(plan, level, &levels, func)) return 0;
    if (!factor) return fail(KRO_STATUS_NULL_POINTER, func, "factor == NULL", __LINE__);
    *factor = levels.factor[level];
    return 1;
}

extern "C" KRO_API int32_t kroPyramidLevelSize(const KroPyramidPlan* plan, int32_t level,
                                               int32_t* width, int32_t* height) {
    const char* const func = "kroPyramidLevelSize";
    PyramidLevels levels;
    if (!kroPyramidResolve(plan, &levels, func)) return 0;
    // Level 0 is allowed here and gives the base's own size, which is why this calls
    // kroPyramidResolve and not resolveLevel.
    if (level < 0 || level > levels.count)
        return fail(KRO_STATUS_BAD_ARG, func, "level < 0 || level > count", __LINE__);
    if (!width || !height)
        return fail(KRO_STATUS_NULL_POINTER, func, "width == NULL || height == NULL", __LINE__);
    *width = levels.width[level];
    *height = levels.height[level];
    return 1;
}

extern "C" KRO_API int32_t kroPyramidTileSource(const KroPyramidPlan* plan, int32_t level,
                                                const KroRect* tile, KroRect* source) {
    const char* const func = "kroPyramidTileSource";
    PyramidLevels levels;
    if (!resolveLevel(plan, level, &levels, func)) return 0;
    if (!tile || !source)
        return fail(KRO_STATUS_NULL_POINTER, func, "tile == NULL || source == NULL", __LINE__);
    *source = KroRect{0, 0, 0, 0};
    // The sums are widened so that a large x plus width cannot wrap past the test. Once it passes,
    // the 32-bit sums below are bounded by the level's size. In a level 50 wide, x = 40 with width
    // 10 passes and width 11 does not.
    if (tile->width < 1 || tile->height < 1 || tile->x < 0 || tile->y < 0 ||
        static_cast<int64_t>(tile->x) + tile->width > levels.width[level] ||
        static_cast<int64_t>(tile->y) + tile->height > levels.height[level])
        return fail(KRO_STATUS_BAD_ARG, func, "tile outside the level", __LINE__);
    return kroPyramidWindowSource(levels, level, tile->x, tile->y, tile->x + tile->width,
                                  tile->y + tile->height, source, func)
               ? 1
               : 0;
}
