// The region of one image as the AND kernels address it.
#pragma once

#include <stdint.h>

#include "logic/logic.h"

struct AndPlace {
    unsigned char* start;  // first element (1-bit: the byte of the first pixel)
    int32_t width, height;
    int32_t bit;   // bit offset of the first pixel inside its byte
    int32_t step;  // row stride in bytes
};

inline AndPlace kroAndPlace(const ImageHeader* image, int32_t channel) {
    AndPlace p;
    p.start = kroRoiStart(image, &p.width, &p.height, channel, &p.bit);
    p.step = image->widthStep;
    return p;
}

inline int32_t kroAndMin(int32_t a, int32_t b) { return a < b ? a : b; }
