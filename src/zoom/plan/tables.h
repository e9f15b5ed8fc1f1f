// Offset and weight tables of the zoom: for each destination row (column) the source row
// (column) a kernel starts from and, for linear and cubic, the fraction above it.
#pragma once

#include <stdint.h>

// One axis of the mapping. The running position starts at `start` and grows by `step` per
// entry; indexes count from the source region's first row (column), offsets are index times
// `scale` (the row step, or the pixel step of a column).
struct ZoomAxis {
    double start, step;
    int32_t count;   // destination rows (columns)
    int32_t last;    // last source index that may be read, from the region start
    int32_t origin;  // the region's first row (column) in the image
    int32_t size;    // the image's height (width)
    int32_t scale;
};

// Nearest: trunc(position + 0.5 + 0.0000001), kept within `last`.
void kroZoomNearestTable(const ZoomAxis& axis, int32_t* offsets);
// Linear: the sample at trunc(position + 0.0000001) and its right (lower) neighbour with weight
// position - index; an index on or past `last` reads from the one before it with weight 1.
void kroZoomLinearTable(const ZoomAxis& axis, int32_t* offsets, float* weights);
// Cubic: the second of four samples kept inside the image; weight position - index.
void kroZoomCubicTable(const ZoomAxis& axis, int32_t* offsets, float* weights);
