// Image pyramids: the planner (level factors, sizes and the source rows of a tile) and the
// driver that makes every level in one pass over the base, on the decimation window calls.
#pragma once

#include <stdint.h>

#include "kro.h"

// A checked plan with its levels worked out; index 0 is the base.
struct PyramidLevels {
    int32_t count;
    int32_t depth, interpolate;
    int32_t width[KRO_PYRAMID_MAX_LEVELS + 1], height[KRO_PYRAMID_MAX_LEVELS + 1];
    KroRatio factor[KRO_PYRAMID_MAX_LEVELS + 1];  // of each level against its source level
    int32_t from[KRO_PYRAMID_MAX_LEVELS + 1];     // each level's source level
};

// Checks the plan and works out its levels; false after a report under `func`.
bool kroPyramidResolve(const KroPyramidPlan* plan, PyramidLevels* out, const char* func);

// The source rectangle of the window [x0, x1) x [y0, y1) of a level, as the decimation window
// call reads it; false after a report under `func` (the window lies inside the level).
bool kroPyramidWindowSource(const PyramidLevels& levels, int32_t level, int32_t x0, int32_t y0,
                            int32_t x1, int32_t y1, KroRect* source, const char* func);

// The rows [y0, y0 + rows) of a whole image of `height` rows, held in a plain buffer laid out
// as a part of that image: `declared` = min(capacity, height - y0) rows per plane, so that the
// part ends at the image's last row whenever it can reach it.
struct PyramidBand {
    ImageHeader header;  // the part: the image's format over the buffer, untiled, no ROI or mask
    KroImagePart part;
    unsigned char* data;
    int32_t capacity, y0, rows, height, peak;
};

// An empty band for rows of `like`'s format, `width` by `height`; false when a row does not
// fit 32 bits.
bool kroBandInit(PyramidBand* band, const ImageHeader* like, int32_t width, int32_t height);
// Holds the rows [from, to): drops the rows before `from` (from >= y0 unless the band is
// empty), keeps those after and clears the new ones. False when the buffer cannot be had.
bool kroBandHold(PyramidBand* band, int32_t from, int32_t to);
void kroBandFree(PyramidBand* band);
// The bytes between planes of the band's buffer.
int32_t kroBandPlaneStep(const PyramidBand& band);

// What a build held, for the tests of its memory bound: the most rows of each level held at
// once in the driver's row bands (0 for levels held in the caller's plain images).
struct PyramidStats {
    int32_t peakRows[KRO_PYRAMID_MAX_LEVELS + 1];
};

// kroPyramidBuild with the statistics filled in when `stats` is given.
void kroPyramidRun(const KroPyramidPlan* plan, ImageHeader* base, ImageHeader* const* levels,
                   PyramidStats* stats);

// The module name of the pyramid's reports.
extern const char* const kroPyramidModule;
