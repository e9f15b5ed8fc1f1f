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

// out[j] = the taps of entry j weighed along the row, for j below m (rounded up to a multiple
// of the lanes: the arrays hold padding entries). The taps of entry j start at
// row + off[j] (elements) and lie pixelStep apart; its coefficients are
// coeffs[i * stride + j] (linear: fraction, 1 less it; cubic: fraction, square, cube).
typedef void DecimateAcross(const unsigned char* row, const int32_t* off, int32_t pixelStep,
                            const double* coeffs, int32_t stride, int32_t m, double* out);
// The rows of across values rows[0..taps) weighed with the coefficients `along`, for every
// entry j below m (rounded up as above): truncated to int32_t for the integer depths, rounded to
// float for 32F, into out.
typedef void DecimateDown(const double* const* rows, const double* along, int32_t m, void* out);

struct DecimateXYOps {
    DecimateAcross* across[2][3];  // [linear, cubic][8U, 16U, 32F]
    DecimateDown* down[2][2];      // [linear, cubic][integer, 32F]
};

// The table of a level, or null when the level has none in this build or on this processor.
const DecimateXYOps* kroDecimateXYOps(SimdLevel level);
const DecimateXYOps* kroDecimateXYOpsSse2();
const DecimateXYOps* kroDecimateXYOpsAvx2();
