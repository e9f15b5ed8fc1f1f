// The column plans of a fast zoom kernel: what it expands from the column table before its
// first row (the row plan with its column weights, and the pair groups or the byte blocks where
// the kernel reads by them). They depend on the column table, the width and the layout only, so
// a window's plans are made once and read by every piece of the window that has all its
// columns.
#pragma once

#include <stdint.h>

#include "kro.h"
#include "zoom/kernels/kernels.h"
#include "zoom/kernels/simd.h"

struct ZoomColumns {
    ZoomColumns() = default;
    ZoomColumns(const ZoomColumns&) = delete;
    ZoomColumns& operator=(const ZoomColumns&) = delete;

    const ZoomSimdOps* ops = nullptr;  // the primitives the plans were made for
    ZoomRowPlan row;                   // linear and cubic
    ZoomPairPlan pairs;                // linear: byPairs tells whether it is read
    bool byPairs = false;
    ZoomBytePlan bytes;                // nearest, one byte a pixel: byBlocks tells
    bool byBlocks = false;
};

// The plans for `call` of the fast kernels of their depth, data order (plane: plane order) and
// `ops`; false when a row plan cannot be had (the kernel then runs the plain kernel).
template <typename T>
bool kroZoomNearestColumns(const ZoomCall& call, bool plane, const ZoomSimdOps& ops,
                           ZoomColumns* columns);
template <typename T>
bool kroZoomLinearColumns(const ZoomCall& call, bool plane, const ZoomSimdOps& ops,
                          ZoomColumns* columns);
template <typename T>
bool kroZoomCubicColumns(const ZoomCall& call, bool plane, const ZoomSimdOps& ops,
                         ZoomColumns* columns);

// The column plans a fast kernel reads for one call, and the records its row pass writes: the
// call's plans (made for the same primitives) with records of the kernel's own, since pieces
// on other threads read the same plans; else plans the kernel makes itself.
class ZoomColumnsInUse {
public:
    ZoomColumnsInUse() = default;
    ZoomColumnsInUse(const ZoomColumnsInUse&) = delete;
    ZoomColumnsInUse& operator=(const ZoomColumnsInUse&) = delete;
    ~ZoomColumnsInUse() { kroFree(scratch_); }

    // False when neither can be had: the kernel then runs the plain kernel. `make(columns)`
    // makes the kernel's own plans; a row plan's records are `recordFloats` floats each.
    template <class Make>
    bool take(const ZoomCall& call, const ZoomSimdOps& ops, int32_t recordFloats, Make make) {
        if (call.columns && call.columns->ops == &ops) {
            columns_ = call.columns;
            const int64_t bytes = static_cast<int64_t>(columns_->row.records) * recordFloats * 4;
            if (bytes == 0) return true;
            if (bytes <= INT32_MAX)
                scratch_ = static_cast<float*>(kroMalloc(static_cast<int32_t>(bytes)));
            records_ = scratch_;
            if (scratch_) return true;
            columns_ = &own_;
        }
        if (!make(&own_)) return false;
        columns_ = &own_;
        records_ = own_.row.recordData;
        return true;
    }
    const ZoomColumns& columns() const { return *columns_; }
    float* records() const { return records_; }

private:
    ZoomColumns own_;
    const ZoomColumns* columns_ = &own_;
    float* scratch_ = nullptr;
    float* records_ = nullptr;
};
