// Zoom over destination windows: a window runs the region's kernel on the region's own tables,
// cut to its rows and columns, so each destination pixel is computed from the same offsets,
// weights and mask bit as in one call over the whole region, and gets the same value. What a
// kernel keeps from row to row (the cached interpolated source rows, a row copied from the row
// above) is a value it computes again where a window starts, with one exception: the linear
// row cache takes the region's first source row (offset 0) as the upper row of every
// destination row on the first table entry's row. A window whose first row lies on a later
// source row has that row at offset 0 instead: its source starts there, and it has its own
// copy of its row table, moved by as much. The 1-bit kernels make the column table bit indexes
// in place: each 1-bit window has a copy of its own.
#include <stddef.h>

#include <atomic>

#include "frame/frame.h"
#include "pool/pool.h"
#include "zoom/zoom_internal.h"
#include "zoom/zoom_kernels.h"

ZoomCall kroZoomWindowCall(const ZoomCall& whole, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           int32_t pitch, int32_t elementSize) {
    ZoomCall c = whole;
    const ptrdiff_t elements = static_cast<ptrdiff_t>(y0) * whole.dstStep +
                               static_cast<ptrdiff_t>(x0) * pitch;
    c.dst = whole.dst + elements * elementSize;
    if (pitch == 0) c.dstBit = whole.dstBit + x0;
    c.width = x1 - x0;
    c.height = y1 - y0;
    c.rowOffsets = whole.rowOffsets + y0;
    c.colOffsets = whole.colOffsets + x0;
    if (whole.rowWeights) c.rowWeights = whole.rowWeights + y0;
    if (whole.colWeights) c.colWeights = whole.colWeights + x0;
    if (whole.mask) {
        c.mask = whole.mask + static_cast<ptrdiff_t>(y0) * whole.maskStep;
        c.maskBit = whole.maskBit + x0;
    }
    return c;
}

namespace {

struct WindowsWork {
    const ZoomCall* whole;
    const ZoomWindowPlan* plan;
    WindowGrid grid;
    std::atomic<int32_t> failed{0};
};

void runWindow(void* context, int32_t index) {
    WindowsWork& w = *static_cast<WindowsWork*>(context);
    // After a failure the call reports it; the windows not yet begun are left.
    if (w.failed.load(std::memory_order_relaxed)) return;
    int32_t x0, x1, y0, y1;
    w.grid.window(index, &x0, &x1, &y0, &y1);
    if (x1 <= x0 || y1 <= y0) return;
    ZoomCall c = kroZoomWindowCall(*w.whole, x0, x1, y0, y1, w.plan->pitch, w.plan->elementSize);
    bool ok = true;
    int32_t* movedRows = nullptr;
    int32_t* ownColumns = nullptr;
    if (w.plan->pitch == 0) {
        ownColumns = static_cast<int32_t*>(kroMalloc((x1 - x0) * 4));
        ok = ownColumns != nullptr;
        if (ok) {
            for (int32_t j = 0; j < x1 - x0; ++j) ownColumns[j] = c.colOffsets[j];
            c.colOffsets = ownColumns;
        }
    }
    const int32_t first = w.whole->rowOffsets[0], shift = c.rowOffsets[0];
    if (ok && w.plan->bufferCount == 2 && shift != first) {
        movedRows = static_cast<int32_t*>(kroMalloc((y1 - y0) * 4));
        ok = movedRows != nullptr;
        if (ok) {
            for (int32_t i = 0; i < y1 - y0; ++i) movedRows[i] = c.rowOffsets[i] - shift;
            c.rowOffsets = movedRows;
            c.src += static_cast<ptrdiff_t>(shift) * w.plan->elementSize;
        }
    }
    // The region's buffers held every column of a row; a window's hold its own columns.
    const int32_t bytes = (x1 - x0) * w.plan->valuesPerColumn * 4;
    for (int32_t b = 0; b < 4; ++b) {
        c.buffers[b] = nullptr;
        if (b < w.plan->bufferCount) {
            c.buffers[b] = static_cast<float*>(kroMalloc(bytes));
            ok = ok && c.buffers[b];
        }
    }
    if (ok)
        w.plan->run(c);
    else
        w.failed.store(1, std::memory_order_relaxed);
    for (float* b : c.buffers) kroFree(b);
    kroFree(movedRows);
    kroFree(ownColumns);
}

}  // namespace

bool kroZoomRunWindows(const ZoomCall& call, const ZoomWindowPlan& plan) {
    const int32_t threads = kroCallThreads();
    // 1-bit windows are whole rows: neighbouring columns share destination bytes.
    const WindowGrid grid =
        kroWindowGrid(call.width, call.height, threads, plan.pitch == 0 ? 0 : 1);
    if (grid.count() < 2) {
        plan.run(call);
        return true;
    }
    WindowsWork work;
    work.whole = &call;
    work.plan = &plan;
    work.grid = grid;
    kroRunTasks(grid.count(), threads, runWindow, &work);
    return work.failed.load() == 0;
}
