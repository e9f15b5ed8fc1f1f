// The run of a destination window of a zoom plan, and its pieces on the pool.
//
// A window runs the region's kernel on the region's own tables, cut to its rows and columns
// and moved to the source part that holds the pixels, so each destination pixel is computed
// from the same indexes, weights and mask bit as in one run over the whole region, and gets the
// same value. What a kernel keeps from row to row (the cached interpolated source rows, a row
// copied from the row above) it computes again where a window or a piece starts, with one rule
// to keep: the linear row cache takes the row at table offset 0 as the upper row of the first
// destination rows, so a window's source starts at its first table row (the region's first row
// when that entry lies above it, as it does when only one row can be read), and a piece whose
// first row lies on a later source row has its own copy of its row table, moved by as much.
// The 1-bit kernels make the column table bit indexes in place: each 1-bit piece has a copy.
// The governing mask is the region's, cut to the window.
#include <stddef.h>

#include <atomic>

#include "frame/frame.h"
#include "pool/pool.h"
#include "zoom/kernels/columns.h"
#include "zoom/kernels/kernels.h"
#include "zoom/run/mask.h"
#include "zoom/run/mask_bands.h"
#include "zoom/plan/plan.h"

namespace {

const char* const kFunc = "kroZoom";
const char* const kModule = "kroZoom";

// Address of element (x, y) of the first processed channel in a plain image held by `image`
// (1-bit: the row's first byte).
uint8_t* elementAt(const ImageHeader* image, int32_t x, int32_t y, int32_t channel,
                   int32_t elementSize) {
    ptrdiff_t offset = static_cast<ptrdiff_t>(y) * image->widthStep;
    if (image->depth == KRO_DEPTH_1U) return image->imageData + offset;
    if (image->dataOrder == KRO_DATA_ORDER_PIXEL)
        offset += (static_cast<ptrdiff_t>(x) * image->nChannels + channel) * elementSize;
    else
        offset += static_cast<ptrdiff_t>(x) * elementSize +
                  static_cast<ptrdiff_t>(channel) * image->widthStep * image->height;
    return image->imageData + offset;
}

bool holds(const ImageHeader* part, int32_t partX, int32_t partY, int32_t x, int32_t y,
           int32_t width, int32_t height) {
    return x >= partX && y >= partY &&
           static_cast<int64_t>(x) + width <= static_cast<int64_t>(partX) + part->width &&
           static_cast<int64_t>(y) + height <= static_cast<int64_t>(partY) + part->height;
}

// Whether the channels of the two areas pair up: all colour channels on both sides in equal
// number, or one channel on each side when either has a channel of interest.
bool channelsAgree(const ZoomArea& src, const ZoomArea& dst) {
    return (src.first == 0 && dst.first == 0) ? src.count == dst.count
                                              : src.count == 1 && dst.count == 1;
}

// What the pieces of a window need beside the window's call.
struct PieceWork {
    const ZoomCall* whole;
    ZoomKernelRun run;
    int32_t bufferCount;      // row buffers per piece (0, 2 or 4)
    int32_t valuesPerColumn;  // buffer values per destination column
    int32_t pitch;            // elements between destination columns (0: 1-bit)
    int32_t elementSize;
    bool ownColumns;          // 1-bit pieces beside others: a column table of their own
    PieceGrid grid;
    std::atomic<int32_t> failed{0};
};

// The call for the piece [x0, x1) x [y0, y1) of the window `whole` describes: the same tables,
// mask and source, cut to the piece. 1-bit pieces start at the window's first bit column, where
// the offset goes into dstBit.
ZoomCall pieceCall(const PieceWork& w, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    const ZoomCall& whole = *w.whole;
    ZoomCall c = whole;
    const ptrdiff_t elements = static_cast<ptrdiff_t>(y0) * whole.dstStep +
                               static_cast<ptrdiff_t>(x0) * w.pitch;
    c.dst = whole.dst + elements * w.elementSize;
    if (w.pitch == 0) c.dstBit = whole.dstBit + x0;
    c.width = x1 - x0;
    c.height = y1 - y0;
    c.rowOffsets = whole.rowOffsets + y0;
    c.colOffsets = whole.colOffsets + x0;
    // The window's column plans serve the pieces that have all its columns.
    if (x0 != 0 || x1 != whole.width) c.columns = nullptr;
    if (whole.rowWeights) c.rowWeights = whole.rowWeights + y0;
    if (whole.colWeights) c.colWeights = whole.colWeights + x0;
    if (whole.mask) {
        c.mask = whole.mask + static_cast<ptrdiff_t>(y0) * whole.maskStep;
        c.maskBit = whole.maskBit + x0;
    }
    return c;
}

void runPiece(void* context, int32_t index) {
    PieceWork& w = *static_cast<PieceWork*>(context);
    // After a failure the call reports it; the pieces not yet begun are left.
    if (w.failed.load(std::memory_order_relaxed)) return;
    int32_t x0, x1, y0, y1;
    w.grid.piece(index, &x0, &x1, &y0, &y1);
    if (x1 <= x0 || y1 <= y0) return;
    ZoomCall c = pieceCall(w, x0, x1, y0, y1);
    bool ok = true;
    int32_t* movedRows = nullptr;
    int32_t* ownColumns = nullptr;
    if (w.ownColumns) {
        ownColumns = static_cast<int32_t*>(kroMalloc((x1 - x0) * 4));
        ok = ownColumns != nullptr;
        if (ok) {
            for (int32_t j = 0; j < x1 - x0; ++j) ownColumns[j] = c.colOffsets[j];
            c.colOffsets = ownColumns;
        }
    }
    const int32_t first = w.whole->rowOffsets[0], shift = c.rowOffsets[0];
    if (ok && w.bufferCount == 2 && shift != first) {
        movedRows = static_cast<int32_t*>(kroMalloc((y1 - y0) * 4));
        ok = movedRows != nullptr;
        if (ok) {
            for (int32_t i = 0; i < y1 - y0; ++i) movedRows[i] = c.rowOffsets[i] - shift;
            c.rowOffsets = movedRows;
            c.src += static_cast<ptrdiff_t>(shift) * w.elementSize;
        }
    }
    // Each piece holds its own columns of a row.
    const int32_t bytes = (x1 - x0) * w.valuesPerColumn * 4;
    for (int32_t b = 0; b < 4; ++b) {
        c.buffers[b] = nullptr;
        if (b < w.bufferCount) {
            c.buffers[b] = static_cast<float*>(kroMalloc(bytes));
            ok = ok && c.buffers[b];
        }
    }
    if (ok)
        w.run(c);
    else
        w.failed.store(1, std::memory_order_relaxed);
    for (float* b : c.buffers) kroFree(b);
    kroFree(movedRows);
    kroFree(ownColumns);
}

// The governing mask of the plan's region cut to the window [x0, x1) x [y0, y1); false when
// the run must end (after any report). `bands` holds a window's own part of the mask.
bool windowMask(const ZoomPlan& plan, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                ZoomMaskBands* bands, ZoomMask* mask) {
    const ImageHeader* srcMask = plan.srcImage->maskRoi;
    const ImageHeader* dstMask = plan.dstImage->maskRoi;
    *mask = ZoomMask{nullptr, 0, 0, nullptr};
    if (plan.rule) {
        // The tiled zoom's mask at the cell's first row and column, held by the tiled zoom.
        *mask = plan.rule->mask;
        mask->temporary = nullptr;
    } else if (plan.windowed && ZoomMaskBands::suits(srcMask, dstMask)) {
        if (!bands->start(srcMask, dstMask, plan.outW, plan.outH, plan.map.xScale,
                          plan.map.yScale, y1 - y0, x0, x1)) {
            kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate the mask", kModule,
                           __LINE__);
            return false;
        }
        *mask = bands->band(y0, y1 - y0);
        return true;
    } else if (!kroZoomMaskStep(plan.srcImage, plan.dstImage, plan.outW, plan.outH,
                                plan.map.xScale, plan.map.yScale, mask)) {
        return false;
    }
    if (mask->bits) {
        mask->bits += static_cast<ptrdiff_t>(y0) * mask->step;
        mask->bit += x0;
    }
    return true;
}

// What a window's run obtains, released together: its offsets from the source part's first
// row and column, and the row buffers of a window run as one piece.
struct Held {
    int32_t* rows = nullptr;
    int32_t* cols = nullptr;
    float* buffers[4] = {nullptr, nullptr, nullptr, nullptr};
    ~Held() {
        kroFree(rows);
        kroFree(cols);
        for (float* b : buffers) kroFree(b);
    }
};

}  // namespace

void kroZoomPlanRun(ZoomPlan& plan, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    const ZoomParts& parts, bool pieces) {
    // The whole region's run builds its tables after its mask and buffers; a window's run
    // has them already, since they tell what the window's parts must hold.
    const bool built = plan.tableW > 0;
    const int32_t xEnd = built ? plan.tableW : plan.outW, yEnd = built ? plan.tableH : plan.outH;
    x1 = x1 < xEnd ? x1 : xEnd;
    y1 = y1 < yEnd ? y1 : yEnd;
    if (x0 >= x1 || y0 >= y1) return;  // nothing of the output in the window
    const ZoomArea& src = plan.src;
    const ZoomArea& dst = plan.dst;
    const int32_t width = x1 - x0, height = y1 - y0;
    if (built) {
        const KroRect read = kroZoomPlanSource(plan, x0, y0, x1, y1);
        if (!holds(parts.src, parts.srcX, parts.srcY, read.x, read.y, read.width, read.height)) {
            kroReportError(KRO_STATUS_BAD_ARG, kFunc, "srcPart does not hold the window's source",
                           kModule, __LINE__);
            return;
        }
        if (!holds(parts.dst, parts.dstX, parts.dstY, dst.x0 + x0, dst.y0 + y0, width, height)) {
            kroReportError(KRO_STATUS_BAD_ARG, kFunc, "dstPart does not hold the window", kModule,
                           __LINE__);
            return;
        }
    }

    ZoomMask mask;
    ZoomMaskBands bands;
    if (!windowMask(plan, x0, y0, x1, y1, &bands, &mask)) return;
    if (!channelsAgree(src, dst)) {
        kroReportError(KRO_STATUS_ERROR, kFunc, "srcImage COI != dstImage COI", kModule, __LINE__);
        kroZoomMaskRelease(&mask);
        return;
    }

    const int32_t e = plan.elementSize;
    const ImageHeader* held = parts.src;
    const ImageHeader* heldDst = parts.dst;
    // 1-bit pieces are whole rows: neighbouring columns share destination bytes.
    const int32_t pitch = plan.bits ? 0 : plan.pixelOrder ? heldDst->nChannels : 1;
    const int32_t threads = pieces ? kroCallThreads() : 1;
    ZoomCall call{};
    PieceWork work;
    work.whole = &call;
    work.run = plan.kernel;
    work.bufferCount = plan.bufferCount;
    work.valuesPerColumn = plan.pixelOrder ? src.count : 1;
    work.pitch = pitch;
    work.elementSize = e;
    work.grid = kroPieceGrid(width, height, threads, pitch == 0 ? 0 : 1);
    work.ownColumns = pitch == 0 && work.grid.count() > 1;
    // One piece runs on the window's buffers; several have their own.
    Held own;
    if (work.grid.count() < 2) {
        for (int32_t b = 0; b < plan.bufferCount; ++b) {
            own.buffers[b] = static_cast<float*>(
                kroZoomAllocate(static_cast<int64_t>(width) * work.valuesPerColumn, 4));
            if (!own.buffers[b]) {
                kroZoomMaskRelease(&mask);
                kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate row buffers",
                               kModule, __LINE__);
                return;
            }
        }
    }
    // The tables moved to the source part: the window's first read row and column are at
    // offset 0.
    own.rows = static_cast<int32_t*>(kroZoomAllocate(height, 4));
    own.cols = static_cast<int32_t*>(kroZoomAllocate(width, 4));
    if (!own.rows || !own.cols) {
        kroZoomMaskRelease(&mask);
        kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate offset and weight tables",
                       kModule, __LINE__);
        return;
    }
    if (!built && !kroZoomPlanTables(&plan, plan.outW, plan.outH)) {
        kroZoomMaskRelease(&mask);
        return;
    }
    const KroRect read = kroZoomPlanSource(plan, x0, y0, x1, y1);
    call.srcStep = held->widthStep / e;
    call.dstStep = heldDst->widthStep / e;
    const int32_t r0 = read.y - src.y0, c0 = read.x - src.x0;
    const int32_t colScale = plan.pixelOrder && !plan.bits ? held->nChannels : 1;
    for (int32_t i = 0; i < height; ++i) own.rows[i] = (plan.rows[y0 + i] - r0) * call.srcStep;
    for (int32_t j = 0; j < width; ++j) own.cols[j] = (plan.cols[x0 + j] - c0) * colScale;
    const int32_t partX = read.x - parts.srcX, partY = read.y - parts.srcY;
    const int32_t dstX = dst.x0 + x0 - parts.dstX, dstY = dst.y0 + y0 - parts.dstY;
    call.src = elementAt(held, partX, partY, src.first, e);
    call.dst = elementAt(heldDst, dstX, dstY, dst.first, e);
    call.srcBit = plan.bits ? partX : 0;
    call.dstBit = plan.bits ? dstX : 0;
    call.width = width;
    call.height = height;
    call.channels = src.count;
    call.srcChannels = held->nChannels;
    call.dstChannels = heldDst->nChannels;
    call.srcPlaneStep =
        static_cast<int32_t>(static_cast<int64_t>(held->widthStep) * held->height / e);
    call.dstPlaneStep =
        static_cast<int32_t>(static_cast<int64_t>(heldDst->widthStep) * heldDst->height / e);
    call.rowOffsets = own.rows;
    call.colOffsets = own.cols;
    call.rowWeights = plan.rowWeights ? plan.rowWeights + y0 : nullptr;
    call.colWeights = plan.colWeights ? plan.colWeights + x0 : nullptr;
    for (int32_t b = 0; b < 4; ++b) call.buffers[b] = own.buffers[b];
    call.mask = mask.bits;
    call.maskStep = mask.step;
    call.maskBit = mask.bit;

    // The kernel's column plans, once for every piece with all the window's columns (without
    // them each piece makes its own).
    ZoomColumns columns;
    if (plan.kernel && plan.columns && work.grid.columns == 1 && plan.columns(call, &columns))
        call.columns = &columns;
    if (plan.kernel && work.grid.count() < 2)
        plan.kernel(call);
    else if (plan.kernel)
        kroRunTasks(work.grid.count(), threads, runPiece, &work);
    kroZoomMaskRelease(&mask);
    if (work.failed.load() != 0)
        kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate row buffers", kModule,
                       __LINE__);
}
