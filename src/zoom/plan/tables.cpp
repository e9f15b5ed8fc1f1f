// Offset and weight tables of the zoom.
#include "zoom/plan/tables.h"

namespace {
constexpr double kNudge = 0.0000001;  // lifts a position a rounding error below a whole number
}

void kroZoomNearestTable(const ZoomAxis& axis, int32_t* offsets) {
    double p = axis.start + 0.5;
    for (int32_t i = 0; i < axis.count; ++i, p += axis.step) {
        int32_t r = static_cast<int32_t>(p + kNudge);
        // A step computed from a region wider than the image's part of it runs past the edge;
        // the worker gives nearest the image edge as its last index.
        if (r > axis.last) r = axis.last;
        offsets[i] = r * axis.scale;
    }
}

void kroZoomLinearTable(const ZoomAxis& axis, int32_t* offsets, float* weights) {
    double p = axis.start;
    for (int32_t i = 0; i < axis.count; ++i, p += axis.step) {
        int32_t r = static_cast<int32_t>(p + kNudge);
        float weight;
        if (r >= axis.last) {
            // On the last readable sample: read it from the one before with full weight.
            r = axis.last - 1;
            weight = 1.0f;
            if (axis.origin + r < 0) {
                // Only one readable sample at the image's first row (column), as a source mask
                // one sample wide leaves it: read that sample and the next with no weight.
                r = 0;
                weight = 0.0f;
            }
        } else {
            weight = static_cast<float>(p - r);
        }
        offsets[i] = r * axis.scale;
        weights[i] = weight;
    }
}

void kroZoomCubicTable(const ZoomAxis& axis, int32_t* offsets, float* weights) {
    double p = axis.start;
    for (int32_t i = 0; i < axis.count; ++i, p += axis.step) {
        int32_t r = static_cast<int32_t>(p + kNudge);
        const int32_t a = axis.origin + r;
        float weight;
        if (a >= axis.size - 1) {
            // On the image's last sample: the four end there, the position is the fourth.
            r = axis.size - 1 - axis.origin - 2;
            weight = 2.0f;
        } else {
            if (a == 0)
                r += 1;
            else if (a == axis.size - 2)
                r -= 1;
            weight = static_cast<float>(p - r);
        }
        offsets[i] = r * axis.scale;
        weights[i] = weight;
    }
}
