// The Lanczos-3 weights of one axis: the kernel evaluated with IEEE double operations only (no
// platform sine), the taps of each destination pixel from an exact integer mapping of pixel
// centres, the cut at the image edges, and the normalised double and fixed-point weights.
#include <math.h>
#include <stdint.h>

#include "image/image.h"
#include "lanczos/plan.h"

namespace {

// sin(pi u) = u * P(u^2) on [0, 1/2]: the Taylor coefficients (-1)^k pi^(2k+1) / (2k+1)!, k = 0
// to 9, each the double nearest to its value. The first term left out is below
// (pi/2)^21 / 21! < 2.6e-16 on [0, 1/2] (an alternating series with falling terms), and the
// evaluation in Horner's order adds at most a few units in the last place: the sine is within
// 1e-15 of the true one.
constexpr double kSinPi[10] = {
    0x1.921fb54442d18p+1,  -0x1.4abbce625be53p+2, 0x1.466bc6775aae2p+1, -0x1.32d2cce62bd86p-1,
    0x1.50783487ee782p-4,  -0x1.e3074fde8871fp-8, 0x1.e8f434d018d63p-12, -0x1.6fadb9f155744p-16,
    0x1.aaec32af93359p-21, -0x1.8a404211f9547p-26};
// pi^2, the double nearest to it.
constexpr double kPiSquared = 0x1.3bd3cc9be45dep+3;

// sin(pi u) for u in [0, 1/2].
double sinPi(double u) {
    const double u2 = u * u;
    double p = kSinPi[9];
    for (int k = 8; k >= 0; --k) p = p * u2 + kSinPi[k];
    return p * u;
}

// a * b + c over unsigned 64 bits (wrapping; callers use it where the true value fits).
uint64_t muladd(uint64_t a, uint64_t b, uint64_t c) { return a * b + c; }

void freeAll(LanczosAxis* axis) {
    kroFree(axis->first);
    kroFree(axis->count);
    kroFree(axis->offset);
    kroFree(axis->weight);
    kroFree(axis->fixed);
    *axis = LanczosAxis{};
}

template <typename T>
T* allocate(int64_t n) {
    const int64_t bytes = n * static_cast<int64_t>(sizeof(T));
    if (n < 1 || bytes > INT32_MAX) return nullptr;
    return static_cast<T*>(kroMalloc(static_cast<int32_t>(bytes)));
}

// The taps of destination index j: image pixels g whose centre lies less than 3 kernel widths
// from the centre of j, cut to the image. With D = 2 max(src, dst) and B = 2 origin dst +
// (2j + 1) src, the distance of g in kernel widths is ((2g + 1) dst - B) / D: pixel centres map
// to pixel centres, and the kernel widens by src/dst when reducing.
struct Taps {
    int64_t lo, hi;  // inclusive, possibly empty (lo > hi) before the cut
    uint64_t b, d;
};

Taps tapsOf(int32_t j, int32_t origin, int32_t dst, int32_t src) {
    // B < 2 (origin + region) dst + src < 2^64 as the output stays within the region's
    // scaled size; 3D < 2^35.
    const uint64_t d = 2 * static_cast<uint64_t>(src > dst ? src : dst);
    const uint64_t b = muladd(2 * static_cast<uint64_t>(origin), static_cast<uint64_t>(dst),
                              muladd(2 * static_cast<uint64_t>(j) + 1, static_cast<uint64_t>(src), 0));
    const uint64_t reach = 3 * d;
    // Smallest g with (2g + 1) dst > B - 3D: with q = floor((B - 3D) / dst), g >= ceil(q / 2).
    int64_t lo = 0;
    if (b > reach) lo = static_cast<int64_t>(((b - reach) / static_cast<uint64_t>(dst) + 1) / 2);
    // Largest g with (2g + 1) dst < B + 3D: 2g + 1 <= p = floor((B + 3D - 1) / dst).
    const uint64_t p = (b + reach - 1) / static_cast<uint64_t>(dst);
    const int64_t hi = p >= 1 ? static_cast<int64_t>((p - 1) / 2) : -1;
    return {lo, hi, b, d};
}

}  // namespace

double kroLanczosKernel(double x) {
    const double ax = fabs(x);
    if (ax == 0.0) return 1.0;
    if (!(ax < 3.0)) return 0.0;
    // sin(pi x) = 3s - 4s^3 with s = sin(pi x / 3); s is taken at t = |x| / 3 folded onto
    // [0, 1/2] (sin(pi t) = sin(pi (1 - t)), where 1 - t is exact).
    const double t = ax / 3.0;
    const double s = sinPi(t <= 0.5 ? t : 1.0 - t);
    const double s2 = s * s;
    // sinc(x) sinc(x / 3) = 3 sin(pi x) sin(pi x / 3) / (pi x)^2 = 3 s^2 (3 - 4 s^2) / (pi^2 x^2)
    return ((3.0 * s2) * (3.0 - 4.0 * s2)) / (kPiSquared * (ax * ax));
}

bool kroLanczosAxisBuild(LanczosAxis* axis, int32_t out, int32_t origin, int32_t extent,
                         int32_t dst, int32_t src) {
    *axis = LanczosAxis{};
    axis->out = out;
    axis->first = allocate<int32_t>(out);
    axis->count = allocate<int32_t>(out);
    axis->offset = allocate<int64_t>(static_cast<int64_t>(out) + 1);
    if (!axis->first || !axis->count || !axis->offset) {
        freeAll(axis);
        return false;
    }
    int64_t total = 0;
    for (int32_t j = 0; j < out; ++j) {
        Taps t = tapsOf(j, origin, dst, src);
        if (t.lo < 0) t.lo = 0;
        if (t.hi > extent - 1) t.hi = extent - 1;
        // The centre lies inside the image, so its own pixel is always a tap.
        axis->first[j] = static_cast<int32_t>(t.lo);
        axis->count[j] = static_cast<int32_t>(t.hi - t.lo + 1);
        axis->offset[j] = total;
        total += axis->count[j];
        if (axis->count[j] > axis->widest) axis->widest = axis->count[j];
    }
    axis->offset[out] = total;
    axis->weight = allocate<double>(total);
    axis->fixed = allocate<int32_t>(total);
    if (!axis->weight || !axis->fixed) {
        freeAll(axis);
        return false;
    }
    const double one = static_cast<double>(1 << kLanczosFixedBits);
    for (int32_t j = 0; j < out; ++j) {
        const Taps t = tapsOf(j, origin, dst, src);
        double* w = axis->weight + axis->offset[j];
        int32_t* q = axis->fixed + axis->offset[j];
        const int32_t n = axis->count[j];
        // Distances ((2g + 1) dst - B) / D: the numerator's true value is below 3D < 2^35 in
        // magnitude, so the wrapping difference gives it exactly, and the quotient is one
        // correctly rounded division of two exact doubles.
        double sum = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            const uint64_t g = static_cast<uint64_t>(axis->first[j]) + k;
            const int64_t num = static_cast<int64_t>(
                muladd(2 * g + 1, static_cast<uint64_t>(dst), 0) - t.b);
            w[k] = kroLanczosKernel(static_cast<double>(num) / static_cast<double>(t.d));
            sum += w[k];
        }
        // The centre's own pixel is a tap with a weight above 0.6 and the other taps do not
        // cancel it (below), so the sum is positive; the test keeps a malformed axis out.
        if (!(sum > 0.0)) {
            freeAll(axis);
            return false;
        }
        // Normalised in tap order; the fixed-point weights are rounded half up and the
        // remainder of their sum to 2^16 goes to the first of the largest.
        int64_t fixedSum = 0, positive = 0;
        int32_t largest = 0;
        for (int32_t k = 0; k < n; ++k) {
            w[k] = w[k] / sum;
            q[k] = static_cast<int32_t>(floor(w[k] * one + 0.5));
            fixedSum += q[k];
            if (q[k] > q[largest]) largest = k;
        }
        q[largest] += static_cast<int32_t>((int64_t{1} << kLanczosFixedBits) - fixedSum);
        for (int32_t k = 0; k < n; ++k)
            if (q[k] > 0) positive += q[k];
        // The 8-bit sums are proven for positive weights below 2^22 (see the runner). The
        // centre's own weight is at least sinc(1/2) sinc(1/6) > 0.6 of the raw weights and the
        // negative lobe (1 < |x| < 2) is at most 0.14 deep, so the positive part of normalised
        // weights stays near 1.2; this holds by far and never fails.
        if (positive >= (int64_t{1} << 22)) {
            freeAll(axis);
            return false;
        }
    }
    return true;
}

void kroLanczosAxisRelease(LanczosAxis* axis) { freeAll(axis); }
