// The field checks shared by header creation, pixel allocation and validation.
#pragma once

#include "kro.h"

struct ImageFields {
    int32_t width, height, nChannels, depth;
    bool hasColorModel;
    int32_t alphaChannel, dataOrder, origin, align;
    const ImageHeader* mask;
    bool tiled;  // a tiled image has no contiguous size to fit
};

int32_t kroFieldChecks(const ImageFields& fields);
ImageFields kroHeaderFields(const ImageHeader* image);
