// The zoom's index, weight and value rules, one function per rule.
#include "reference/zoom_arithmetic.h"

#include <math.h>

namespace kro_ref {

namespace {
// "Integer parts are taken by truncation toward zero."
int32_t truncated(double v) { return static_cast<int32_t>(v); }
}  // namespace

std::vector<ZoomTap> nearestTaps(const ZoomAxisRule& axis) {
    // "Nearest neighbour: p starts at start + 0.5; r = trunc(p + 0.0000001)." The library keeps
    // the index inside the image: where a step computed from a region wider than the image's
    // part of it runs past the edge, the last pixel of the image is read (the mask decides which
    // destination pixels are written, never which source pixel feeds one).
    std::vector<ZoomTap> taps(axis.count);
    double p = axis.start + 0.5;
    for (int32_t k = 0; k < axis.count; ++k, p += axis.step) {
        int32_t a = axis.origin + truncated(p + kZoomNudge);
        if (a > axis.size - 1) a = axis.size - 1;
        taps[k] = {a, 0.0f};
    }
    return taps;
}

std::vector<ZoomTap> linearTaps(const ZoomAxisRule& axis) {
    // "Linear: p starts at start; r = trunc(p + 0.0000001). If r equals the last readable
    // sample, r becomes r - 1 and the weight is exactly 1.0; otherwise the weight is p - r,
    // rounded to single precision." The library takes "at or past" the last readable sample
    // (a step from a region wider than the image's part runs past it), and where only one
    // sample is readable at the image's first pixel (a source mask one pixel wide), it reads
    // that sample and the next with weight 0.
    std::vector<ZoomTap> taps(axis.count);
    double p = axis.start;
    for (int32_t k = 0; k < axis.count; ++k, p += axis.step) {
        const int32_t r = truncated(p + kZoomNudge);
        if (axis.origin + r >= axis.linearLast) {
            if (axis.linearLast - 1 < 0)
                taps[k] = {axis.origin, 0.0f};
            else
                taps[k] = {axis.linearLast - 1, 1.0f};
        } else {
            taps[k] = {axis.origin + r, static_cast<float>(p - r)};
        }
    }
    return taps;
}

std::vector<ZoomTap> cubicTaps(const ZoomAxisRule& axis) {
    // "Cubic: r = trunc(p + 0.0000001); a = origin + r, the absolute source pixel. If a is the
    // image's last pixel: r becomes r - 2 and the weight is exactly 2.0. Otherwise: if a = 0,
    // r becomes r + 1; else if a is the last but one, r becomes r - 1; the weight is p - r with
    // the changed r." The four pixels r - 1 .. r + 2 then lie inside the image. The library
    // takes positions past the last pixel (a ROI reaching past the image) as on it.
    std::vector<ZoomTap> taps(axis.count);
    double p = axis.start;
    for (int32_t k = 0; k < axis.count; ++k, p += axis.step) {
        int32_t r = truncated(p + kZoomNudge);
        const int32_t a = axis.origin + r;
        if (a >= axis.size - 1) {
            taps[k] = {axis.size - 3, 2.0f};
            continue;
        }
        if (a == 0)
            r += 1;
        else if (a == axis.size - 2)
            r -= 1;
        taps[k] = {axis.origin + r, static_cast<float>(p - r)};
    }
    return taps;
}

float linearRowValue(double a, double b, float t) {
    // "value = a + t x (b - a)", sums and products in double from the single-precision weight,
    // "rounded to single precision when stored in a buffer".
    return static_cast<float>(a + static_cast<double>(t) * (b - a));
}

double linearBlend(float upper, float lower, float t) {
    // "value = U x w + L x t, in double precision", w = 1 - t formed from the single-precision
    // 1 and t (in double, as every sum of the blend).
    const double w = 1.0 - static_cast<double>(t);
    return static_cast<double>(upper) * w + static_cast<double>(lower) * static_cast<double>(t);
}

double cubicValue(double p0, double p1, double p2, double p3, float t) {
    // Coefficients "formed in double precision and each rounded to single precision":
    // u = t + 1; w = u x (0.5 x t); z = (t - 1) x w x c3, c3 the float nearest to 1/3.
    const double td = t;
    const double c3 = static_cast<double>(1.0f / 3.0f);
    const float u = static_cast<float>(td + 1.0);
    const float w = static_cast<float>(static_cast<double>(u) * (0.5 * td));
    const float z = static_cast<float>((td - 1.0) * static_cast<double>(w) * c3);
    // Differences "each rounded to single precision: d1 = p1 - p0; d2 = (p2 - p1) - d1;
    // d3 = (p3 - 2 p2 + p1) - d2 (d1 and d2 enter d2 and d3 before rounding)".
    const double d1 = p1 - p0;
    const double d2 = (p2 - p1) - d1;
    const double d3 = (p3 - 2.0 * p2 + p1) - d2;
    const float f1 = static_cast<float>(d1), f2 = static_cast<float>(d2),
                f3 = static_cast<float>(d3);
    // "Value = p0 + u d1 + w d2 + z d3, products and sums in double precision."
    return p0 + static_cast<double>(u) * f1 + static_cast<double>(w) * f2 +
           static_cast<double>(z) * f3;
}

uint32_t truncatedResult(double value) {
    // "The value plus 0.0000001, rounded toward zero"; the low bits of the depth are stored.
    return static_cast<uint32_t>(truncated(value + kZoomNudge));
}

uint32_t clampedResult(double value, double max) {
    // "The value plus 0.0000001 is rounded toward zero; results above the maximum become the
    // maximum and below 0 become 0."
    double v = trunc(value + kZoomNudge);
    if (v > max) v = max;
    if (v < 0.0) v = 0.0;
    return static_cast<uint32_t>(v);
}

}  // namespace kro_ref
