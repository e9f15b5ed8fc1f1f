// Vector primitives of the two-axis linear and cubic decimation kernels, one table per
// instruction level. A row of samples is made in two passes, both in double lanes with the
// operations of the scalar weighting in its order (no contraction into fused operations):
// `across` weighs the taps of one source row for each entry j of a row of columns (and
// channels) and `down` weighs the rows of such values for each entry.
#pragma once

#include <stdint.h>

#include "decim/kernels/fast.h"
#include "simd/level_table.h"

// The largest lane count of any level; the per-entry arrays are padded to a multiple of it.
inline constexpr int32_t kDecimateLanes = 8;

// What the pass along x needs of a row of entries. The taps of entry j start at element
// off[j] of the row and lie pixelStep apart; its coefficients are coeffs[i * stride + j]
// (linear: fraction, 1 less it; cubic: fraction, square, cube). The entries are taken in groups
// of four (m is rounded up to a multiple of kDecimateLanes: the arrays hold padding entries that
// repeat the last one), and kinds[g] tells how the taps of group g may be loaded: bit 0 when its
// entries start at consecutive elements (loaded together), bit 1 (8U only) when all its taps
// lie in the 16 bytes from off[4g] (its span) and those bytes are readable; spans[g] then
// holds, for each entry l of the group, its first tap's byte offset in those 16 at byte 4l and
// 0x80 at the bytes 4l + 1 to 4l + 3.
struct DecimateAcrossPlan {
    const int32_t* off;
    const uint8_t* kinds;
    const uint8_t (*spans)[16];
    const double* coeffs;
    int32_t pixelStep, stride, m;
};
inline constexpr uint8_t kDecimateRun = 1, kDecimateSpan = 2;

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

// Super-sampling loops of 2 by 2 whole-pixel boxes (see super_fast.cpp for when a row is
// made of them): one-channel 8U, 16U and 32F lines, 8U pixels of three and four channels and
// 32F pixels of three channels. Each returns the destination pixels it made from the start of
// the line, all channels; the rest is left to `tail` (the loops of a lower level, or null) and
// then to the general loop. A null entry has no loop at that level. The loops of packed lines
// take destination pixels `channels` elements apart; u8c3 takes any destination pixel step
// toStep (at AVX2 it does only toStep 3 and returns 0 otherwise), and may use `scratch`
// (6 bytes per destination pixel).
struct DecimateSuperOps {
    int32_t (*u8c1)(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count);
    int32_t (*u16c1)(uint16_t* to, const uint16_t* a, const uint16_t* b, int32_t count);
    int32_t (*u8c4)(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count);
    int32_t (*u8c3)(uint8_t* to, int32_t toStep, const uint8_t* a, const uint8_t* b,
                    int32_t count, uint8_t* scratch);
    int32_t (*f32c1)(float* to, const float* a, const float* b, int32_t count, double norm);
    int32_t (*f32c3)(float* to, const float* a, const float* b, int32_t count, double norm);
    const DecimateSuperOps* tail;
};

// Each decimation family's vector code at a level (at most the level in force), from the level
// table (simd/level_table.h): the table of the highest level at or below it that this build
// has, or null where the family then runs without vectors.
const DecimateXYOps* kroDecimateXYOps(SimdLevel level);
const DecimateSuperOps* kroDecimateSuperOps(SimdLevel level);
DecimateTakeEven* kroDecimateTakeEven(SimdLevel level);

// The tables the units of the higher levels take over or finish their rows with (null where
// the build leaves one out; each unit's part of the level table is its kroDecimateFill*
// function).
const DecimateXYOps* kroDecimateXYOpsSse2();
const DecimateSuperOps* kroDecimateSuperOpsSse2();
const DecimateSuperOps* kroDecimateSuperOpsAvx2();
