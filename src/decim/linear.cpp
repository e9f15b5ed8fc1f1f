// Linear decimation kernels for 8U, 16U and 32F: a sample between two source elements weighs
// them by its fraction; integer results are truncated.
#include "interp.h"

struct LinearTaps {
    static constexpr int32_t kTaps = 2;
    static TapPlace place(double pos, int32_t) {
        int32_t c = static_cast<int32_t>(pos);
        return TapPlace{c, pos - c};
    }
    static double weigh(const double* v, double f) { return f * v[1] + (1 - f) * v[0]; }
    template <typename T>
    static T store(double v) {
        return kroTruncStore<T>(v);
    }
};

KRO_DECIMATE_TAPS_FAMILY(LinearTaps)
