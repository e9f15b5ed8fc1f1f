// The one table of the fast paths at an instruction level: for every algorithm with vector
// code, the code it runs at that level. Each per-instruction-set unit fills the entries it has
// code for into the table of its level (its part); kroSimdLevelTable chains the parts from
// plain up to the level asked for, so that each entry is the one of the highest level at or
// below it that has it, and null (or the plain code) where none has. The SSE2 level runs the
// SSSE3 and SSE4.1 part above its own where kroSimdHasSse41() allows it.
#pragma once

#include <stdint.h>

#include "simd/simd.h"

struct ZoomSimdOps;
struct DecimateXYOps;
struct DecimateSuperOps;
struct LanczosSimdOps;

// Nearest decimation by two of packed pixels of `bytes` bytes (1, 2, 4 or 8): destination
// pixel k = source pixel 2k, for as many pixels from the start as the loop does without
// reading past source pixel 2 (count - 1); returns that number.
typedef int32_t DecimateTakeEven(unsigned char* to, const unsigned char* from, int32_t count,
                                 int32_t bytes);

struct SimdLevelTable {
    const ZoomSimdOps* zoom = nullptr;                // the row primitives of the fast zoom kernels
    const DecimateXYOps* decimateXY = nullptr;        // two-axis linear and cubic decimation
    const DecimateSuperOps* decimateSuper = nullptr;  // super-sampling's 2 by 2 means
    DecimateTakeEven* decimateTakeEven = nullptr;     // nearest decimation by two
    const LanczosSimdOps* lanczos = nullptr;          // the Lanczos runner's row loops
    // The level whose part gave `zoom` (the fast zoom kernels are compiled once per level).
    SimdLevel zoomLevel = kSimdPlain;
};

// The table at `level` (at most the level in force), built once per level.
const SimdLevelTable& kroSimdLevelTable(SimdLevel level);

// The parts: each sets the entries its unit has code for, and leaves the others as they are.
// A unit of a level the processor lacks, or that this build leaves out, sets none.
void kroZoomFillPlain(SimdLevelTable* table);
void kroZoomFillSse2(SimdLevelTable* table);
void kroZoomFillAvx2(SimdLevelTable* table);
void kroZoomFillAvx512(SimdLevelTable* table);
void kroZoomFillNeon(SimdLevelTable* table);
void kroDecimateFillSse2(SimdLevelTable* table);
void kroDecimateFillSse41(SimdLevelTable* table);
void kroDecimateFillAvx2(SimdLevelTable* table);
void kroDecimateFillAvx512(SimdLevelTable* table);
void kroDecimateFillSuperAvx512(SimdLevelTable* table);
void kroDecimateFillNeon(SimdLevelTable* table);
void kroLanczosFillSse2(SimdLevelTable* table);
void kroLanczosFillAvx2(SimdLevelTable* table);
void kroLanczosFillNeon(SimdLevelTable* table);
