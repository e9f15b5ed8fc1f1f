// The zoom's fast path at a level, and the per-call plans of the fast row passes.
#include "zoom/kernels/simd.h"

#include "simd/level_table.h"

#include "kro.h"

// Reads the same level table entry as kroZoomSimdOps, so for one argument the level and the
// primitives belong together.
SimdLevel kroZoomPathLevel(SimdLevel level) {
    return kroSimdLevelTable(level).zoomLevel;
}

const ZoomSimdOps* kroZoomSimdOps(SimdLevel level) {
    return kroSimdLevelTable(level).zoom;
}

// The index, the weights and recordData all point into block, so this one free ends them together;
// none may be used after the plan is gone.
ZoomRowPlan::~ZoomRowPlan() {
    kroFree(block);
}

// One allocation holds the indexes, then each weight array, then the records. Two columns at
// offsets 0 and 6 with three channels, one weight and two-float records give count 6, records 9,
// indexes 0 1 2 6 7 8 and 48 + 72 = 120 bytes. The plan is written only after the allocation
// succeeds and must arrive empty, since block is overwritten.
bool kroZoomRowPlan(const int32_t* colOffsets, int32_t width, int32_t channels,
                    int32_t weightCount, int32_t recordFloats, ZoomRowPlan* plan) {
    if (width < 1 || channels < 1) return false;
    int32_t low = colOffsets[0], high = colOffsets[0];
    for (int32_t j = 1; j < width; ++j) {
        if (colOffsets[j] < low) low = colOffsets[j];
        if (colOffsets[j] > high) high = colOffsets[j];
    }
    const int64_t count = static_cast<int64_t>(width) * channels;
    // The highest column also reads its later channels, hence the added channels.
    const int64_t records = static_cast<int64_t>(high) - low + channels;
    const int64_t bytes = count * 4 * (1 + weightCount) + records * 4 * recordFloats;
    if (bytes > INT32_MAX) return false;
    void* block = kroMalloc(static_cast<int32_t>(bytes));
    if (!block) return false;
    plan->block = block;
    plan->base = low;
    plan->records = static_cast<int32_t>(records);
    plan->count = static_cast<int32_t>(count);
    plan->index = static_cast<int32_t*>(block);
    float* next = reinterpret_cast<float*>(plan->index + count);
    // The plan has three weight slots, so weightCount must not exceed 3.
    for (int32_t w = 0; w < weightCount; ++w, next += count) plan->weights[w] = next;
    plan->recordData = next;
    int32_t n = 0;
    for (int32_t j = 0; j < width; ++j)
        for (int32_t k = 0; k < channels; ++k) plan->index[n++] = colOffsets[j] - low + k;
    return true;
}

ZoomBytePlan::~ZoomBytePlan() {
    kroFree(blocks);
}

bool kroZoomBytePlan(const int32_t* colOffsets, int32_t width, ZoomBytePlan* plan) {
    if (width < 16) return false;
    int32_t low = colOffsets[0], high = colOffsets[0];
    for (int32_t j = 1; j < width; ++j) {
        if (colOffsets[j] < low) low = colOffsets[j];
        if (colOffsets[j] > high) high = colOffsets[j];
    }
    // A narrower span has no sixteen bytes to load without leaving it.
    if (high - low < 15) return false;
    // Accepted blocks never overlap, so width / 16 entries are enough.
    const int64_t bytes = static_cast<int64_t>(width / 16) * sizeof(ZoomByteBlock);
    if (bytes > INT32_MAX) return false;
    ZoomByteBlock* blocks = static_cast<ZoomByteBlock*>(kroMalloc(static_cast<int32_t>(bytes)));
    if (!blocks) return false;
    // The block of the sixteen columns from j, if their bytes lie within sixteen.
    auto blockAt = [&](int32_t j, ZoomByteBlock* k) {
        int32_t lo = colOffsets[j], hi = colOffsets[j];
        for (int32_t q = 1; q < 16; ++q) {
            if (colOffsets[j + q] < lo) lo = colOffsets[j + q];
            if (colOffsets[j + q] > hi) hi = colOffsets[j + q];
        }
        // The sixteen bytes from base stay within [low, high]: base >= low since lo >= low and
        // high - 15 >= low; base + 15 <= high by the choice of base.
        const int32_t base = lo < high - 15 ? lo : high - 15;
        // Fails only when base is lo: with base lowered to high - 15, hi <= high keeps the
        // distance within 15. Passing it also makes each control value fit 0 to 15.
        if (hi - base > 15) return false;
        k->column = j;
        k->base = base;
        k->pairs = 1;
        for (int32_t q = 0; q < 16; ++q) {
            k->control[q] = static_cast<uint8_t>(colOffsets[j + q] - base);
            if (k->control[q] != k->control[0] + q / 2) k->pairs = 0;
        }
        return true;
    };
    int32_t count = 0;
    for (int32_t j = 0; j + 16 <= width;) {
        // A candidate is built in the next free slot; until count moves on, the following one
        // overwrites it.
        ZoomByteBlock& k = blocks[count];
        if (!blockAt(j, &k)) {
            ++j;
            continue;
        }
        // A block of pairs one column on is preferred (the SSE2 copy widens only pairs): a
        // doubling whose pairs start at an odd column then runs on pairs.
        ZoomByteBlock next;
        // Columns reading 0 1 1 2 2 3 3 and so on are no pairs from j = 0 but are from j = 1, so
        // column 0 is left outside the blocks.
        if (!k.pairs && j + 17 <= width && blockAt(j + 1, &next) && next.pairs) {
            ++j;
            continue;
        }
        ++count;
        j += 16;
    }
    if (count == 0) {
        kroFree(blocks);
        return false;
    }
    plan->blocks = blocks;
    plan->count = count;
    return true;
}

ZoomPairPlan::~ZoomPairPlan() {
    kroFree(groups);
}

// All or nothing, unlike the byte plan: one group that does not fit drops the whole plan. Only
// full groups are made, so 20 values give two groups and values 16 to 19 stay uncovered.
bool kroZoomPairPlan(const ZoomRowPlan& rows, int32_t pixelStep, ZoomPairPlan* plan) {
    const int32_t count = rows.count / 8;
    if (count == 0 || pixelStep < 1) return false;
    // With a positive pixelStep each b lies above its a, so the minimum needs only the a samples
    // and the maximum only the b samples.
    int32_t low = rows.index[0], high = rows.index[0] + pixelStep;
    for (int32_t n = 0; n < rows.count; ++n) {
        if (rows.index[n] < low) low = rows.index[n];
        if (rows.index[n] + pixelStep > high) high = rows.index[n] + pixelStep;
    }
    if (high - low < 15) return false;
    const int64_t bytes = static_cast<int64_t>(count) * sizeof(ZoomPairGroup);
    if (bytes > INT32_MAX) return false;
    ZoomPairGroup* groups = static_cast<ZoomPairGroup*>(kroMalloc(static_cast<int32_t>(bytes)));
    if (!groups) return false;
    for (int32_t g = 0; g < count; ++g) {
        const int32_t* a = rows.index + 8 * g;
        int32_t lo = a[0], hi = a[0] + pixelStep;
        for (int32_t q = 1; q < 8; ++q) {
            if (a[q] < lo) lo = a[q];
            if (a[q] + pixelStep > hi) hi = a[q] + pixelStep;
        }
        // As for the byte blocks: base >= low, and base + 15 <= high.
        const int32_t base = lo < high - 15 ? lo : high - 15;
        // With pixelStep 3, a samples from 0 to 12 just fit (hi 15); one at 13 does not, unless
        // base can be above 0.
        if (hi - base > 15) {
            kroFree(groups);
            return false;
        }
        groups[g].base = base;
        for (int32_t q = 0; q < 8; ++q) {
            groups[g].control[q] = static_cast<uint8_t>(a[q] - base);
            groups[g].control[8 + q] = static_cast<uint8_t>(a[q] + pixelStep - base);
        }
    }
    plan->groups = groups;
    plan->count = count;
    return true;
}
