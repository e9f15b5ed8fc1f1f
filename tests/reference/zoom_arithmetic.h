// The zoom's arithmetic in the reference: which source samples a destination position reads
// (the index and weight rules of each method along one axis) and how the samples become a
// destination value (the linear and cubic formulas with their roundings).
#pragma once

#include <stdint.h>

#include <vector>

namespace kro_ref {

// The rounding nudge of the zoom: "0.0000001 is added" before a position or an integer result
// is truncated, so that a value a rounding error below a whole number gives that number.
constexpr double kZoomNudge = 0.0000001;

// One axis of a cell (or of the one region of a plain zoom): `count` destination pixels whose
// positions start at `start` (a fraction, counted from source pixel `origin`) and advance by
// `step`, accumulated by repeated addition in double precision. `size` is the source image's
// extent along the axis; `linearLast` the last source pixel (absolute) that linear
// interpolation reads as such.
struct ZoomAxisRule {
    int32_t count;
    double start, step;
    int32_t origin, size, linearLast;
};

// What destination pixel k of an axis reads: absolute source index `index` (nearest: the pixel;
// linear: the first of two; cubic: the second of four) and the weight (linear: of the second
// sample; cubic: the position t measured from the second sample).
struct ZoomTap {
    int32_t index;
    float weight;
};

std::vector<ZoomTap> nearestTaps(const ZoomAxisRule& axis);
std::vector<ZoomTap> linearTaps(const ZoomAxisRule& axis);
std::vector<ZoomTap> cubicTaps(const ZoomAxisRule& axis);

// a + t (b - a), in double from the samples, rounded to single precision: a linear row value.
float linearRowValue(double a, double b, float t);
// U (1 - t) + L t in double, with 1 - t formed in double from the single-precision t.
double linearBlend(float upper, float lower, float t);

// The cubic through samples p0..p3 at -1, 0, 1, 2, evaluated at t in Newton's form.
double cubicValue(double p0, double p1, double p2, double p3, float t);

// Integer results: + 0.0000001, truncated toward zero (linear), also clamped to 0..max (cubic).
uint32_t truncatedResult(double value);
uint32_t clampedResult(double value, double max);

}  // namespace kro_ref
