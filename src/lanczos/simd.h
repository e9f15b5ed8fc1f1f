// Vector loops of the Lanczos window runner (lanczos/run.cpp), one table per instruction level
// from the level table (simd/level_table.h). Each loop works lane by lane over a row of values
// with exactly the operations of the plain loop in their order, so it gives the plain bytes.
#pragma once

#include <stdint.h>

#include "lanczos/plan.h"
#include "simd/level_table.h"

struct LanczosSimdOps {
    // The column pass in double: sums[v] = ((0 + rows[0][v] w[0]) + rows[1][v] w[1]) + ...
    // over the n rows, each product and sum one double rounding, for v below count.
    void (*down)(double* sums, const double* const* rows, const double* w, int32_t n,
                 int64_t count);
    // The 8-bit column sums of the columns-first order: column[v] += p[v] q for v below count,
    // in 32-bit integers, for every column[v] known to stay in range of them (the caller's
    // bound).
    void (*accumulate)(int32_t* column, const uint8_t* p, int32_t q, int64_t count);
    // The 8-bit row pass over those sums, for pixels of 3 or 4 channels: for each destination
    // column j in [x0, x1) and channel c, out[(j - x0) C + c] = sum_k column[(first_j + k - c0)
    // C + c] q_k with the x taps of `axis`, in double (the integers of the plain loop, see
    // simd_loops.h). Reads 4 - C values past the last pixel of `column` and writes 4 - C past
    // the last of `out`.
    void (*across)(double* out, const int32_t* column, const LanczosAxis& axis, int32_t c0,
                   int32_t x0, int32_t x1, int32_t channels);
};

// The loops at the level in force (null where it has none).
const LanczosSimdOps* kroLanczosSimdOps();
