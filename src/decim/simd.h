// Vector primitives of the two-axis linear and cubic decimation kernels, one table per
// instruction level. A row of samples is made in two passes, both in double lanes with the
// operations of the scalar weighting in its order (no contraction into fused operations):
// `across` weighs the taps of one source row for each entry j of a row of columns (and
// channels) and `down` weighs the rows of such values for each entry.
#pragma once

#include <stdint.h>

#include "fast.h"

// The largest lane count of any level; the per-entry arrays are padded to a multiple of it.
inline constexpr int32_t kDecimateLanes = 4;

// What the pass along x needs of a row of entries. The taps of entry j start at element
// off[j] of the row and lie pixelStep apart; its coefficients are coeffs[i * stride + j]
// (linear: fraction, 1 less it; cubic: fraction, square, cube). The entries are taken in groups
// of four (m is rounded up to a multiple of four: the arrays hold padding entries that repeat
// the last one), and kinds[g] tells how the taps of group g may be loaded: bit 0 when its
// entries start at consecutive elements (loaded together), bit 1 (8U only) when all its taps
// lie in the 16 bytes from off[4g] and those bytes are readable; windows[g] then holds, for
// each entry l of the group, its first tap's byte offset in those 16 at byte 4l and 0x80 at the
// bytes 4l + 1 to 4l + 3.
struct DecimateAcrossPlan {
    const int32_t* off;
    const uint8_t* kinds;
    const uint8_t (*windows)[16];
    const double* coeffs;
    int32_t pixelStep, stride, m;
};
inline constexpr uint8_t kDecimateRun = 1, kDecimateWindow = 2;

// out[j] = the taps of entry j weighed along the row, for every entry of the plan.
typedef void DecimateAcross(const unsigned char* row, const DecimateAcrossPlan& plan,
                            double* out);
// The rows of across values rows[0..taps) weighed with the coefficients `along`, for every
// entry j below m (rounded up as above): truncated to int32_t for the integer depths, rounded to
// float for 32F, into out.
typedef void DecimateDown(const double* const* rows, const double* along, int32_t m, void* out);

struct DecimateXYOps {
    DecimateAcross* across[2][3];  // [linear, cubic][8U, 16U, 32F]
    DecimateDown* down[2][2];      // [linear, cubic][integer, 32F]
};

// Super-sampling loops of 2 by 2 whole-pixel windows that need more than SSE2, all on packed
// lines: 8U and 16U one-channel lines and 8U pixels of four channels 32 bytes at a time, 8U
// pixels of three channels, one-channel 32F lines and 32F pixels of three channels. Each returns the destination pixels
// it made from the start of the line; the rest is left to the caller.
struct DecimateSuperOps {
    int32_t (*mean2x2u8c1)(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count);
    int32_t (*mean2x2u16c1)(uint16_t* to, const uint16_t* a, const uint16_t* b, int32_t count);
    int32_t (*mean2x2u8c4)(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count);
    int32_t (*mean2x2u8c3)(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count);
    int32_t (*mean2x2f32c1)(float* to, const float* a, const float* b, int32_t count,
                            double norm);
    int32_t (*mean2x2f32c3)(float* to, const float* a, const float* b, int32_t count,
                            double norm);
};
const DecimateSuperOps* kroDecimateSuperOpsAvx2();

// The table of a level, or null when the level has none in this build or on this processor.
const DecimateXYOps* kroDecimateXYOps(SimdLevel level);
const DecimateXYOps* kroDecimateXYOpsSse2();
const DecimateXYOps* kroDecimateXYOpsAvx2();
