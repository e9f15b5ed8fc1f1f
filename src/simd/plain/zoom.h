// The row primitives one value at a time, with the plain kernels' own arithmetic helpers: the
// scalar path, and the tails of the vector paths.
#pragma once

#include <stdint.h>

#include "image/image.h"
#include "zoom/kernels/blend.h"
#include "zoom/kernels/cubic.h"
#include "zoom/kernels/linear.h"

// A record is four floats: the sample one step e before the position, then the three differences.
// Each position reads from s[x - e] to s[x + 2e], so the row needs e elements before and 2e after
// it. With e = 3, x = 0 reads s[-3], s[0], s[3] and s[6].
template <typename T>
void kroScalarCubicRecords(const T* s, int32_t e, int32_t count, float* records) {
    for (int32_t x = 0; x < count; ++x) {
        const T* p = s + x;
        const T p0 = kroLoad(p - e);
        const KroCubicDifferences d =
            kroCubicDifferences(p0, kroLoad(p), kroLoad(p + e), kroLoad(p + 2 * e));
        // Widened before scaling, since 4 * x would overflow int32_t from x = 2^29 on.
        float* r = records + 4 * static_cast<ptrdiff_t>(x);
        r[0] = static_cast<float>(p0);
        r[1] = d.d1;
        r[2] = d.d2;
        r[3] = d.d3;
    }
}

// A record is two floats, the sample and the one e elements after it, so the row must reach e
// elements past the last position.
template <typename T>
void kroScalarLinearRecords(const T* s, int32_t e, int32_t count, float* records) {
    for (int32_t x = 0; x < count; ++x) {
        records[2 * static_cast<ptrdiff_t>(x)] = static_cast<float>(kroLoad(s + x));
        records[2 * static_cast<ptrdiff_t>(x) + 1] = static_cast<float>(kroLoad(s + x + e));
    }
}

// Takes the differences down the four rows at blend time. The result is clamped to the range of T
// because a cubic can overshoot its samples.
template <typename T>
void kroScalarCubicBlend(T* out, int32_t count, const float coeffs[3], const float* const B[4]) {
    for (int32_t n = 0; n < count; ++n) {
        const KroCubicDifferences d = kroCubicDifferences(B[0][n], B[1][n], B[2][n], B[3][n]);
        kroStore(out + n,
                 kroZoomClamp<T>(KroCubicCoeffs::sum(B[0][n], coeffs[0], coeffs[1], coeffs[2], d)));
    }
}

// Truncates without a clamp: for t from 0 to 1 the blend stays between its two inputs. Rows of 10
// and 20 at t = 0.25 mix to 12.5, which an 8-bit output stores as 12.
template <typename T>
void kroScalarLinearBlend(T* out, int32_t count, float t, const float* U, const float* L) {
    const KroLinearWeights mix(t);
    for (int32_t n = 0; n < count; ++n) kroStore(out + n, kroZoomTruncate<T>(mix(U[n], L[n])));
}

// index counts records, not floats: index 5 starts at float 20. The output stays float and
// unclamped.
inline void kroScalarCubicGather(const float* records, const int32_t* index, const float* cu,
                                 const float* cw, const float* cz, int32_t count, float* out) {
    for (int32_t n = 0; n < count; ++n) {
        const float* r = records + 4 * static_cast<ptrdiff_t>(index[n]);
        const KroCubicDifferences d{r[1], r[2], r[3]};
        out[n] = static_cast<float>(KroCubicCoeffs::sum(r[0], cu[n], cw[n], cz[n], d));
    }
}

// Here index 5 reads floats 10 and 11, the two samples of one record.
inline void kroScalarLinearGather(const float* records, const int32_t* index,
                                  const float* weights, int32_t count, float* out) {
    for (int32_t n = 0; n < count; ++n) {
        const float* r = records + 2 * static_cast<ptrdiff_t>(index[n]);
        out[n] = kroLinearInterpolate(r[0], r[1], weights[n]);
    }
}

// The row passes straight from the samples: each value's record made alone, then gathered.
template <typename T>
void kroScalarLinearSamples(const T* s, int32_t e, const int32_t* index, const float* weights,
                            int32_t count, float* out) {
    // The temporary array holds a single record, so the gather always takes record 0.
    const int32_t first = 0;
    for (int32_t n = 0; n < count; ++n) {
        float record[2];
        kroScalarLinearRecords(s + index[n], e, 1, record);
        kroScalarLinearGather(record, &first, weights + n, 1, out + n);
    }
}

// Here index is an element offset into s, not a record number. Each one needs e readable elements
// before it and 2e after it.
template <typename T>
void kroScalarCubicSamples(const T* s, int32_t e, const int32_t* index, const float* cu,
                           const float* cw, const float* cz, int32_t count, float* out) {
    const int32_t first = 0;
    for (int32_t n = 0; n < count; ++n) {
        float record[4];
        kroScalarCubicRecords(s + index[n], e, 1, record);
        kroScalarCubicGather(record, &first, cu + n, cw + n, cz + n, 1, out + n);
    }
}
