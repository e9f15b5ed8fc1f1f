// Vector loops of the Lanczos window runner (lanczos/run.cpp), one table per instruction level
// from the level table (simd/level_table.h). Each loop works lane by lane over a row of values
// with exactly the operations of the plain loop in their order, so it gives the plain bytes.
#pragma once

#include <stdint.h>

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
};

// The loops at the level in force (null where it has none).
const LanczosSimdOps* kroLanczosSimdOps();
