// Cubic decimation kernels for 8U, 16U and 32F: the cubic through four consecutive source
// elements, evaluated at the sample's fraction; integer results are truncated and clamped.
#include "interp.h"

struct CubicTaps {
    static constexpr int32_t kTaps = 4;
    // The taps run from one element before the sample to two after it; near the far edge
    // (`count` readable elements) the window moves one element back and the fraction grows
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
    // Lagrange cubic through the points at -1, 0, 1 and 2, scaled by 1/6 as a float constant.
    static double weigh(const double* v, double t) {
        const double c6 = static_cast<double>(1.0f / 6.0f);
        return (6 * v[1] + t * (-2 * v[0] - 3 * v[1] + 6 * v[2] - v[3]) +
                t * t * (3 * v[0] - 6 * v[1] + 3 * v[2]) +
                t * t * t * (-v[0] + 3 * v[1] - 3 * v[2] + v[3])) *
               c6;
    }
    template <typename T>
    static T store(double v) {
        return kroClampStore<T>(v);
    }
};

KRO_DECIMATE_TAPS_FAMILY(CubicTaps)
