// One destination window of a plain zoom region. The offset and weight tables are the region's
// own: built from the region's start with the region's steps up to the window's last row and
// column, so every entry in the window is the one the whole region has there, and then moved to
// the source part that holds the pixels. What a kernel keeps from row to row it computes again
// where the window starts, with one rule to keep: the linear row cache takes the row at table
// offset 0 as the upper row of the first destination rows, so the window's source starts at
// its first table row (the region's first row when that entry lies above it, as it does when
// only one row can be read). The governing mask is the region's, cut to the window: the source
// mask zoomed over the window's rows and columns only, by the mapping of the whole region.
#include <stddef.h>

#include "frame/frame.h"
#include "zoom/zoom_internal.h"
#include "zoom/zoom_kernels.h"
#include "zoom/zoom_mask.h"
#include "zoom/zoom_mask_bands.h"
#include "zoom/zoom_tables.h"

namespace {

const char* const kFunc = "kroZoom";
const char* const kModule = "kroZoom";

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t highest(int32_t a, int32_t b) { return a > b ? a : b; }

// Index tables (scale 1) of `count` entries from the region start, and their weights.
struct WindowTables {
    int32_t* rows = nullptr;
    int32_t* cols = nullptr;
    float* rowWeights = nullptr;
    float* colWeights = nullptr;
    float* buffers[4] = {nullptr, nullptr, nullptr, nullptr};
    ~WindowTables() {
        kroFree(rows);
        kroFree(cols);
        kroFree(rowWeights);
        kroFree(colWeights);
        for (float* b : buffers) kroFree(b);
    }
};

void buildTable(int32_t interpolate, const ZoomAxis& axis, int32_t* offsets, float* weights) {
    if (interpolate == KRO_INTER_LINEAR)
        kroZoomLinearTable(axis, offsets, weights);
    else if (interpolate == KRO_INTER_CUBIC)
        kroZoomCubicTable(axis, offsets, weights);
    else
        kroZoomNearestTable(axis, offsets);
}

// The indexes a kernel reads for the entries [from, to) of a table: the entry itself for
// nearest, the next one too for linear (whose row cache also reads the row at offset 0, the
// first entry or the region's first row when the entry lies above it), and one before and two
// after for cubic. Entries never decrease along a table.
void readSpan(int32_t interpolate, bool rows, const int32_t* table, int32_t from, int32_t to,
              int32_t* first, int32_t* last) {
    int32_t lo = table[from], hi = table[from];
    for (int32_t i = from; i < to; ++i) {
        lo = lowest(lo, table[i]);
        hi = highest(hi, table[i]);
    }
    if (interpolate == KRO_INTER_LINEAR) {
        // A row entry above the region's first row occurs only when one row can be read: the
        // cache then reads that row alone.
        if (rows) lo = highest(lo, 0);
        hi += 1;
    } else if (interpolate == KRO_INTER_CUBIC) {
        lo -= 1;
        hi += 2;
    }
    *first = lo;
    *last = hi;
}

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

}  // namespace

void kroZoomWindowRegion(ImageHeader* srcImage, ImageHeader* dstImage, const ZoomRegionPlan& plan,
                         double xScale, double yScale, int32_t interpolate, double xStep,
                         double yStep, ZoomWindowRequest* window, const ZoomCellRule* rule) {
    const int32_t x0 = window->x0, y0 = window->y0;
    const int32_t x1 = lowest(window->x1, plan.outW), y1 = lowest(window->y1, plan.outH);
    if (x0 >= x1 || y0 >= y1) return;  // nothing of the output in the window
    const ZoomArea& src = plan.src;
    const ZoomArea& dst = plan.dst;

    WindowTables t;
    t.rows = static_cast<int32_t*>(kroZoomAllocate(y1, 4));
    t.cols = static_cast<int32_t*>(kroZoomAllocate(x1, 4));
    bool tables = t.rows && t.cols;
    if (tables && interpolate != KRO_INTER_NN) {
        t.rowWeights = static_cast<float*>(kroZoomAllocate(y1, 4));
        t.colWeights = static_cast<float*>(kroZoomAllocate(x1, 4));
        tables = t.rowWeights && t.colWeights;
    }
    if (!tables) {
        kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate offset and weight tables",
                       kModule, __LINE__);
        return;
    }
    // The region worker's tables, as indexes: nearest keeps inside the image, linear inside the
    // last readable row and column.
    const bool linear = interpolate == KRO_INTER_LINEAR;
    const int32_t rowLast = linear ? plan.yLast : plan.yEdge;
    const int32_t colLast = linear ? plan.xLast : plan.xEdge;
    buildTable(interpolate, ZoomAxis{plan.yStart, yStep, y1, rowLast, src.y0, srcImage->height, 1},
               t.rows, t.rowWeights);
    buildTable(interpolate, ZoomAxis{plan.xStart, xStep, x1, colLast, src.x0, srcImage->width, 1},
               t.cols, t.colWeights);
    int32_t r0, r1, c0, c1;
    readSpan(interpolate, true, t.rows, y0, y1, &r0, &r1);
    readSpan(interpolate, false, t.cols, x0, x1, &c0, &c1);
    // In the image, as the worker keeps every read.
    r0 = highest(r0, -src.y0);
    c0 = highest(c0, -src.x0);
    r1 = lowest(r1, plan.yEdge);
    c1 = lowest(c1, plan.xEdge);
    const int32_t sx = src.x0 + c0, sy = src.y0 + r0, sw = c1 - c0 + 1, sh = r1 - r0 + 1;

    if (window->measure) {
        *window->measure = KroRect{sx, sy, sw, sh};
        window->found = 1;
        return;
    }

    ImageHeader* held = window->srcData;
    ImageHeader* heldDst = window->dstData;
    if (!holds(held, window->srcX, window->srcY, sx, sy, sw, sh)) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "srcPart does not hold the window's source",
                       kModule, __LINE__);
        return;
    }
    if (!holds(heldDst, window->dstX, window->dstY, dst.x0 + x0, dst.y0 + y0, x1 - x0,
               y1 - y0)) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "dstPart does not hold the window", kModule,
                       __LINE__);
        return;
    }

    // The governing mask of the whole region, cut to the window.
    ZoomMask mask{nullptr, 0, 0, nullptr};
    ZoomMaskBands bands;
    if (rule) {
        // The tiled zoom's mask at the cell's first row and column, held by the tiled zoom.
        mask = rule->mask;
        mask.temporary = nullptr;
        if (mask.bits) {
            mask.bits += static_cast<ptrdiff_t>(y0) * mask.step;
            mask.bit += x0;
        }
    } else if (ZoomMaskBands::suits(srcImage->maskRoi, dstImage->maskRoi)) {
        if (!bands.start(srcImage->maskRoi, dstImage->maskRoi, plan.outW, plan.outH, xScale,
                         yScale, y1 - y0, x0, x1)) {
            kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate the mask", kModule,
                           __LINE__);
            return;
        }
        mask = bands.band(y0, y1 - y0);
    } else {
        if (!kroZoomMaskStep(srcImage, dstImage, plan.outW, plan.outH, xScale, yScale, &mask))
            return;
        if (mask.bits) {
            mask.bits += static_cast<ptrdiff_t>(y0) * mask.step;
            mask.bit += x0;
        }
    }

    if (!kroZoomChannelsAgree(src, dst, &mask)) return;

    const bool bits = srcImage->depth == KRO_DEPTH_1U;
    const bool pixelOrder = srcImage->dataOrder == KRO_DATA_ORDER_PIXEL;
    const int32_t e = bits ? 1 : srcImage->depth / 8;
    const int32_t width = x1 - x0, height = y1 - y0;
    const int32_t bufferCount = linear ? 2 : interpolate == KRO_INTER_CUBIC ? 4 : 0;
    const int64_t bufferValues = static_cast<int64_t>(width) * (pixelOrder ? src.count : 1);
    for (int32_t b = 0; b < bufferCount; ++b) {
        t.buffers[b] = static_cast<float*>(kroZoomAllocate(bufferValues, 4));
        if (!t.buffers[b]) {
            kroZoomMaskRelease(&mask);
            kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate row buffers", kModule,
                           __LINE__);
            return;
        }
    }

    // The tables moved to the held source: row r0 and column c0 of the region are at offset 0.
    ZoomCall call{};
    call.srcStep = held->widthStep / e;
    call.dstStep = heldDst->widthStep / e;
    const int32_t colScale = pixelOrder && !bits ? held->nChannels : 1;
    int32_t* rows = t.rows + y0;
    int32_t* cols = t.cols + x0;
    for (int32_t i = 0; i < height; ++i) rows[i] = (rows[i] - r0) * call.srcStep;
    for (int32_t j = 0; j < width; ++j) cols[j] = (cols[j] - c0) * colScale;
    const int32_t partX = sx - window->srcX, partY = sy - window->srcY;
    const int32_t dstX = dst.x0 + x0 - window->dstX, dstY = dst.y0 + y0 - window->dstY;
    call.src = elementAt(held, partX, partY, src.first, e);
    call.dst = elementAt(heldDst, dstX, dstY, dst.first, e);
    call.srcBit = bits ? partX : 0;
    call.dstBit = bits ? dstX : 0;
    call.width = width;
    call.height = height;
    call.channels = src.count;
    call.srcChannels = held->nChannels;
    call.dstChannels = heldDst->nChannels;
    call.srcPlaneStep =
        static_cast<int32_t>(static_cast<int64_t>(held->widthStep) * held->height / e);
    call.dstPlaneStep =
        static_cast<int32_t>(static_cast<int64_t>(heldDst->widthStep) * heldDst->height / e);
    call.rowOffsets = rows;
    call.colOffsets = cols;
    call.rowWeights = t.rowWeights ? t.rowWeights + y0 : nullptr;
    call.colWeights = t.colWeights ? t.colWeights + x0 : nullptr;
    for (int32_t b = 0; b < 4; ++b) call.buffers[b] = t.buffers[b];
    call.mask = mask.bits;
    call.maskStep = mask.step;
    call.maskBit = mask.bit;
    if (ZoomKernelRun run = kroZoomKernelFor(interpolate, srcImage->depth, srcImage->dataOrder))
        run(call);
    kroZoomMaskRelease(&mask);
}
