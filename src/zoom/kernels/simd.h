// Row primitives of the fast zoom kernels, one table per instruction set. Every primitive does
// the same single and double precision operations, in the same order, as the plain kernels'
// per-value code, so each path gives the same bytes; only the number of values done per
// instruction differs.
#pragma once

#include <stdint.h>

#include "simd/simd.h"

// Primitives over one element type T.
//
// Cubic record of element x of a row s with pixel step e: four floats p0 = s[x - e] and the
// forward differences d1 = p1 - p0, d2 = (p2 - p1) - d1, d3 = (p3 - 2 p2 + p1) - d2 of
// p1 = s[x], p2 = s[x + e], p3 = s[x + 2e], formed in double and rounded to float (d1 and d2
// enter d2 and d3 before rounding). They depend on the samples only, so a row's records serve
// every destination column that starts at x.
// Linear record of element x: the two floats s[x] and s[x + e].
template <typename T>
struct ZoomSimdRows {
    void (*cubicRecords)(const T* s, int32_t e, int32_t count, float* records);
    void (*linearRecords)(const T* s, int32_t e, int32_t count, float* records);
    // out[n] for n < count: the cubic of B0..B3 at the coefficients (u, w, z), converted as the
    // contiguous cubic blend converts (plus 0.0000001, truncation and clamp for integers).
    void (*cubicBlend)(T* out, int32_t count, const float coeffs[3], const float* const B[4]);
    // out[n]: U[n] (1 - t) + L[n] t, converted as the contiguous linear blend converts.
    void (*linearBlend)(T* out, int32_t count, float t, const float* U, const float* L);
    // The row passes straight from the samples of a row s, no records: out[n] is what the
    // gather gives from the record of element index[n] (linear: a + t (b - a) with
    // t = weights[n]; cubic: p0 + u d1 + w d2 + z d3). For reductions, whose records would
    // cover many more elements than the row has values. A vector pass may read the four bytes
    // from each sample it takes, so every index[n] must lie at least 4 / sizeof(T) - 1
    // elements before the last record of the span. Null where a level has none.
    void (*linearSamples)(const T* s, int32_t e, const int32_t* index, const float* weights,
                          int32_t count, float* out) = nullptr;
    void (*cubicSamples)(const T* s, int32_t e, const int32_t* index, const float* cu,
                         const float* cw, const float* cz, int32_t count, float* out) = nullptr;
};

struct ZoomSimdOps {
    ZoomSimdRows<uint8_t> u8;
    ZoomSimdRows<uint16_t> u16;
    ZoomSimdRows<float> f32;
    // Row pass from records: out[n] = p0 + u d1 + w d2 + z d3 (double, summed left to right,
    // rounded to float) of record index[n], with u = cu[n], w = cw[n], z = cz[n].
    void (*cubicGather)(const float* records, const int32_t* index, const float* cu,
                        const float* cw, const float* cz, int32_t count, float* out);
    // out[n] = a + t (b - a) (double, rounded to float) of record index[n], t = weights[n].
    void (*linearGather)(const float* records, const int32_t* index, const float* weights,
                         int32_t count, float* out);
    // The same for records of whole numbers from 0 to 65535 (8U and 16U samples).
    void (*linearGatherWhole)(const float* records, const int32_t* index, const float* weights,
                              int32_t count, float* out);
    // A nearest row of one byte per pixel: out[j] = row[colOffsets[j]] for j < width, the
    // columns of each block (see ZoomByteBlock) moved together.
    void (*nearestBytes)(const uint8_t* row, uint8_t* out, int32_t width,
                         const int32_t* colOffsets, const struct ZoomByteBlock* blocks,
                         int32_t blockCount);
    // The linear row pass of one-byte samples straight from the source row, groups of eight
    // values (see ZoomPairGroup): out[8 g + q] = a + t (b - a) (double, rounded to float) of
    // a = row[base + control[q]], b = row[base + control[8 + q]] of group g, t = weights[8 g + q].
    // Null where the instruction set has no byte shuffle.
    void (*linearPairs8u)(const uint8_t* row, const struct ZoomPairGroup* groups,
                          int32_t groupCount, const float* weights, float* out);
    // The linear row pass of 32F samples straight from the source row, no records, for a pixel
    // step e of 1 or 3: out[n] = a + t (b - a) (double, rounded to float) of a = row[index[n]],
    // b = row[index[n] + e], t = weights[n]. Null where a level has none.
    void (*linearPairs32f)(const float* row, int32_t e, const int32_t* index,
                           const float* weights, int32_t count, float* out) = nullptr;
    // linearPairs8u for 32F samples: groups of eight values whose sixteen samples lie within
    // sixteen neighbouring floats from base. Null where a level has none.
    void (*linearGroups32f)(const float* row, const struct ZoomPairGroup* groups,
                            int32_t groupCount, const float* weights, float* out) = nullptr;

    template <typename T>
    const ZoomSimdRows<T>& rows() const;
};

template <>
inline const ZoomSimdRows<uint8_t>& ZoomSimdOps::rows<uint8_t>() const {
    return u8;
}
template <>
inline const ZoomSimdRows<uint16_t>& ZoomSimdOps::rows<uint16_t>() const {
    return u16;
}
template <>
inline const ZoomSimdRows<float>& ZoomSimdOps::rows<float>() const {
    return f32;
}

// The zoom's fast path at `level`, from the level table (simd/level_table.h): the level of
// the primitives the fast kernels use (the highest level at or below it that has a table in
// this build; plain: the primitives one value at a time), and that table.
SimdLevel kroZoomPathLevel(SimdLevel level);
const ZoomSimdOps* kroZoomSimdOps(SimdLevel level);

// The tables the units of the higher levels finish their rows with (null where a build leaves
// one out; each unit's part of the level table is its kroZoomFill* function). The AVX2 table
// takes fused multiply-add where kroSimdHasFma() says the processor has it.
extern const ZoomSimdOps kroZoomScalarOps;
const ZoomSimdOps* kroZoomSse2Ops();
const ZoomSimdOps* kroZoomAvx2Ops();
// The AVX-512 double lanes (x86 builds only; run only where the level in force includes
// AVX-512): kroZoomAvx512DoubleLanes sets a table's 32F records and blends, 16U cubic records
// and blend and its row passes (the byte pairs' too) to them; kroZoomAvx512CubicBlend16u is that
// 16U cubic blend as a row function.
void kroZoomAvx512DoubleLanes(ZoomSimdOps* ops);
void kroZoomAvx512CubicBlend16u(uint16_t* out, int32_t count, const float coeffs[3],
                                const float* const B[4]);

// The per-call column plan of a fast row pass. The column table is the same on every row, so
// it is expanded once per call to one entry per buffer value n = j * channels + k: the record
// that value reads and its column weights. A row pass then makes the records of the row's
// elements base .. base + records - 1 (the span the columns read) and gathers from them.
struct ZoomRowPlan {
    int32_t base = 0;     // element offset of the first record from the row start
    int32_t records = 0;  // records per row
    int32_t count = 0;    // buffer values per row
    int32_t* index = nullptr;
    float* weights[3] = {nullptr, nullptr, nullptr};  // per value, as many as the call asks
    float* recordData = nullptr;
    void* block = nullptr;

    ZoomRowPlan() = default;
    ZoomRowPlan(const ZoomRowPlan&) = delete;
    ZoomRowPlan& operator=(const ZoomRowPlan&) = delete;
    ~ZoomRowPlan();
};

// Fills the plan for `width` columns of `channels` values with `weightCount` weights per value
// (left for the caller to fill) and records of `recordFloats` floats. False when there are no
// columns or the memory cannot be had; the caller then runs the plain kernel.
bool kroZoomRowPlan(const int32_t* colOffsets, int32_t width, int32_t channels,
                    int32_t weightCount, int32_t recordFloats, ZoomRowPlan* plan);

// Whether a row pass of `plan` takes its values straight from the samples (where `samples`,
// the level's pass for that, is not null) rather than from records: when the span of records
// is more than twice as long as the row, as in a reduction by more than two.
inline bool kroZoomBySamples(const ZoomRowPlan& plan, const void* samples) {
    return samples && plan.records / 2 > plan.count;
}

// The leading values of a row plan that a pass straight from the samples of T may take: those
// whose element lies at least 4 / sizeof(T) - 1 elements before the last record, so that the
// four bytes it may read from each sample stay within the elements the records would read
// (the highest sample of a value lies the same distance after its element as the highest of
// the last record after that). The rest take the samples one at a time.
template <typename T>
inline int32_t kroZoomWideSamples(const ZoomRowPlan& plan) {
    const int32_t last = plan.records - static_cast<int32_t>(4 / sizeof(T));
    int32_t n = 0;
    while (n < plan.count && plan.index[n] <= last) ++n;
    return n;
}

// Eight neighbouring buffer values of a linear row pass (of bytes or floats) whose sixteen
// samples (a, b) lie within sixteen neighbouring source elements from base.
struct ZoomPairGroup {
    int32_t base;
    uint8_t control[16];  // a of value q at control[q], its b at control[8 + q]
};

struct ZoomPairPlan {
    int32_t count = 0;
    ZoomPairGroup* groups = nullptr;

    ZoomPairPlan() = default;
    ZoomPairPlan(const ZoomPairPlan&) = delete;
    ZoomPairPlan& operator=(const ZoomPairPlan&) = delete;
    ~ZoomPairPlan();
};

// The groups of every eight values of a row plan whose value n reads a = index[n] and
// b = index[n] + pixelStep (elements from the plan's base), each sixteen elements within the
// span from the lowest a to the highest b (elements the row pass reads anyway or that lie
// between them). False when a group does not fit, the span is shorter than sixteen elements or
// the memory cannot be had; the caller then takes another pass.
bool kroZoomPairPlan(const ZoomRowPlan& rows, int32_t pixelStep, ZoomPairPlan* plan);

// Sixteen neighbouring destination columns of a one-byte nearest row that read within sixteen
// neighbouring source bytes: out[column + q] = row[base + control[q]]. Made from the column
// table itself, so a block copies exactly the bytes the table names, whatever ratio and phase
// the accumulated positions have.
struct ZoomByteBlock {
    int32_t column, base;
    int32_t pairs;  // 1 when control[q] = control[0] + q / 2: eight source bytes, each twice
    uint8_t control[16];
};

struct ZoomBytePlan {
    int32_t count = 0;
    ZoomByteBlock* blocks = nullptr;

    ZoomBytePlan() = default;
    ZoomBytePlan(const ZoomBytePlan&) = delete;
    ZoomBytePlan& operator=(const ZoomBytePlan&) = delete;
    ~ZoomBytePlan();
};

// Finds blocks in `width` column entries, left to right, each within the span of bytes between
// the lowest and the highest entry (bytes the row copy reads anyway or that lie between them).
// False when there is none or the memory cannot be had; the caller then copies byte by byte.
bool kroZoomBytePlan(const int32_t* colOffsets, int32_t width, ZoomBytePlan* plan);

// The row copy of a byte plan: the columns between blocks one at a time, each block by
// `block(row + base, out + column, block)`.
template <typename Block>
inline void kroNearestBytesBy(const uint8_t* row, uint8_t* out, int32_t width,
                              const int32_t* colOffsets, const ZoomByteBlock* blocks,
                              int32_t blockCount, Block block) {
    int32_t j = 0;
    for (int32_t b = 0; b < blockCount; ++b) {
        const ZoomByteBlock& k = blocks[b];
        for (; j < k.column; ++j) out[j] = row[colOffsets[j]];
        block(row + k.base, out + k.column, k);
        j = k.column + 16;
    }
    for (; j < width; ++j) out[j] = row[colOffsets[j]];
}
