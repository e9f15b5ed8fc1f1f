// The taps of the linear and cubic decimation families: where the taps of a sample lie, the
// coefficients a fraction gives, how the tapped values are weighted and how a result is
// stored. The weighting is written once over the coefficients, so that a kernel that works
// the coefficients of a column out once per call weighs with exactly the same operations.
#pragma once

#include "decim/kernels/interp.h"

// Linear: a sample between two source elements weighs them by its fraction; integer results
// are truncated.
struct LinearTaps {
    static constexpr int32_t kTaps = 2;
    struct Coeffs {
        double f, g;  // the fraction and 1 less it
    };
    static TapPlace place(double pos, int32_t) {
        int32_t c = static_cast<int32_t>(pos);
        return TapPlace{c, pos - c};
    }
    static Coeffs coeffs(double f) { return Coeffs{f, 1 - f}; }
    static double weighWith(const double* v, const Coeffs& c) { return c.f * v[1] + c.g * v[0]; }
    static double weigh(const double* v, double f) { return weighWith(v, coeffs(f)); }
    // The taps of integer or float elements `step` apart.
    template <typename T>
    static double weighElements(const T* first, int32_t step, const Coeffs& c) {
        double v[kTaps] = {static_cast<double>(kroLoad(first)),
                           static_cast<double>(kroLoad(first + step))};
        return weighWith(v, c);
    }
    template <typename T>
    static T store(double v) {
        return kroTruncStore<T>(v);
    }
    template <typename T>
    static T storeInt(int32_t v) {
        return kroTruncStoreInt<T>(v);
    }
};

// Cubic: the cubic through four consecutive source elements, evaluated at the sample's
// fraction; integer results are truncated and clamped.
struct CubicTaps {
    static constexpr int32_t kTaps = 4;
    struct Coeffs {
        double t, tt, ttt;  // the fraction, its square and its cube
    };
    // The taps run from one element before the sample to two after it; near the far edge
    // (`count` readable elements) the taps move one element back and the fraction grows
    // by one, so that the same cubic is evaluated between its second and third point.
    static TapPlace place(double pos, int32_t count) {
        int32_t c = static_cast<int32_t>(pos);
        double t = pos - c;
        if (c >= count - 2) {
            c -= 1;
            t += 1;
        }
        return TapPlace{c - 1, t};
    }
    static Coeffs coeffs(double t) { return Coeffs{t, t * t, t * t * t}; }
    // Lagrange cubic through the points at -1, 0, 1 and 2, scaled by 1/6 as a float constant,
    // from 6 p0 and the coefficients of t, t^2 and t^3.
    static double fromTerms(double six, double a, double b, double d, const Coeffs& c) {
        const double c6 = static_cast<double>(1.0f / 6.0f);
        return (six + c.t * a + c.tt * b + c.ttt * d) * c6;
    }
    static double weighWith(const double* v, const Coeffs& c) {
        return fromTerms(6 * v[1], -2 * v[0] - 3 * v[1] + 6 * v[2] - v[3],
                         3 * v[0] - 6 * v[1] + 3 * v[2], -v[0] + 3 * v[1] - 3 * v[2] + v[3], c);
    }
    static double weigh(const double* v, double t) { return weighWith(v, coeffs(t)); }
    // Float elements are weighed as doubles. For integer elements the terms are formed in
    // integers: in double every product and partial sum of them is an integer below 2^24 in
    // magnitude (12 times 65535 at most), so the double arithmetic is exact and gives the same
    // values as the integer one converted.
    template <typename T>
    static double weighElements(const T* first, int32_t step, const Coeffs& c) {
        if (sizeof(T) == 4) {
            double v[kTaps] = {static_cast<double>(kroLoad(first)),
                               static_cast<double>(kroLoad(first + step)),
                               static_cast<double>(kroLoad(first + 2 * step)),
                               static_cast<double>(kroLoad(first + 3 * step))};
            return weighWith(v, c);
        }
        int32_t p = kroLoad(first), q = kroLoad(first + step), r = kroLoad(first + 2 * step),
                s = kroLoad(first + 3 * step);
        return fromTerms(6 * q, -2 * p - 3 * q + 6 * r - s, 3 * p - 6 * q + 3 * r,
                         -p + 3 * q - 3 * r + s, c);
    }
    template <typename T>
    static T store(double v) {
        return kroClampStore<T>(v);
    }
    template <typename T>
    static T storeInt(int32_t v) {
        return kroClampStoreInt<T>(v);
    }
};
