// The plan of a zoom region: clips both regions, settles channels and output size, picks the
// kernel and builds the offset and weight tables, as source indexes from the region start so
// that every window of the region takes its entries from the one table.
#include "zoom/plan/plan.h"

#include "frame/frame.h"
#include "zoom/zoom.h"
#include "zoom/kernels/kernels.h"
#include "zoom/plan/tables.h"

namespace {

const char* const kFunc = "kroZoom";
const char* const kModule = "kroZoom";

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t highest(int32_t a, int32_t b) { return a > b ? a : b; }

// False when the region's offset lies outside the image.
bool clipArea(const ImageHeader* image, ZoomArea* area) {
    if (!kroZoomClipRegion(image, area)) return false;
    const ImageRoi* roi = image->roi;
    if (roi && roi->coi > 0) {
        area->first = roi->coi - 1;
        area->count = 1;
    } else {
        area->first = 0;
        area->count = image->nChannels - (image->alphaChannel != 0 ? 1 : 0);
    }
    return true;
}

// Size of a mask's region, or of the mask image without a ROI.
void maskExtent(const ImageHeader* mask, int32_t* width, int32_t* height) {
    *width = mask->roi ? mask->roi->width : mask->width;
    *height = mask->roi ? mask->roi->height : mask->height;
}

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

}  // namespace

ZoomPlan::~ZoomPlan() {
    kroFree(cols);
    kroFree(rows);
    kroFree(colWeights);
    kroFree(rowWeights);
}

bool kroZoomPlanRegion(ZoomPlan* plan, int32_t fitToSource) {
    const ImageHeader* srcImage = plan->srcImage;
    const ImageHeader* dstImage = plan->dstImage;
    ZoomArea& src = plan->src;
    ZoomArea& dst = plan->dst;
    if (!clipArea(srcImage, &src)) return false;
    plan->xEdge = srcImage->width - src.x0 - 1;
    plan->yEdge = srcImage->height - src.y0 - 1;
    plan->xLast = plan->xEdge;
    plan->yLast = plan->yEdge;
    if (const ZoomCellRule* rule = plan->rule) {
        // A cell of a tiled zoom: the whole call's limits, from this cell's region start.
        plan->xLast = lowest(plan->xEdge, rule->xLast - src.x0);
        plan->yLast = lowest(plan->yEdge, rule->yLast - src.y0);
    } else if (srcImage->maskRoi) {
        // A source mask narrower than the region lowers the region and its last readable
        // column and row by the difference.
        int32_t mW, mH;
        maskExtent(srcImage->maskRoi, &mW, &mH);
        if (mH < src.height) {
            plan->yLast -= src.height - mH;
            src.height = mH;
        }
        if (mW < src.width) {
            plan->xLast -= src.width - mW;
            src.width = mW;
        }
    }

    if (!clipArea(dstImage, &dst)) return false;
    if (const ImageHeader* mask = dstImage->maskRoi) {
        // The destination mask governs directly: its bits must cover the output, so its extent
        // is clipped to the mask image as well as to its ROI.
        int32_t mW, mH;
        maskExtent(mask, &mW, &mH);
        if (mask->roi) {
            mW = lowest(mW, mask->width - mask->roi->xOffset);
            mH = lowest(mH, mask->height - mask->roi->yOffset);
        }
        dst.width = lowest(dst.width, mW);
        dst.height = lowest(dst.height, mH);
    }
    const ZoomMapping& map = plan->map;
    plan->outW = fitToSource ? kroZoomScaledExtent(src.width, map.xScale, dst.width) : dst.width;
    plan->outH =
        fitToSource ? kroZoomScaledExtent(src.height, map.yScale, dst.height) : dst.height;
    if (plan->outW < 1 || plan->outH < 1) return false;  // a mask region outside its image

    plan->bits = srcImage->depth == KRO_DEPTH_1U;
    plan->pixelOrder = srcImage->dataOrder == KRO_DATA_ORDER_PIXEL;
    plan->elementSize = plan->bits ? 1 : srcImage->depth / 8;
    plan->bufferCount = map.interpolate == KRO_INTER_LINEAR  ? 2
                        : map.interpolate == KRO_INTER_CUBIC ? 4
                                                             : 0;
    plan->kernel = kroZoomKernelFor(map.interpolate, srcImage->depth, srcImage->dataOrder);
    plan->columns = kroZoomColumnsFor(map.interpolate, srcImage->depth, srcImage->dataOrder);
    return true;
}

bool kroZoomPlanTables(ZoomPlan* plan, int32_t xEnd, int32_t yEnd) {
    xEnd = lowest(xEnd, plan->outW);
    yEnd = lowest(yEnd, plan->outH);
    const int32_t interpolate = plan->map.interpolate;
    plan->cols = static_cast<int32_t*>(kroZoomAllocate(xEnd, 4));
    plan->rows = static_cast<int32_t*>(kroZoomAllocate(yEnd, 4));
    bool made = plan->cols && plan->rows;
    if (made && interpolate != KRO_INTER_NN) {
        plan->colWeights = static_cast<float*>(kroZoomAllocate(xEnd, 4));
        plan->rowWeights = static_cast<float*>(kroZoomAllocate(yEnd, 4));
        made = plan->colWeights && plan->rowWeights;
    }
    if (!made) {
        kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate offset and weight tables",
                       kModule, __LINE__);
        return false;
    }
    // Nearest keeps its indexes inside the image only: the mask decides which destination
    // pixels are written, never which source pixel feeds a written one.
    const bool linear = interpolate == KRO_INTER_LINEAR;
    const ZoomMapping& map = plan->map;
    const ImageHeader* srcImage = plan->srcImage;
    buildTable(interpolate,
               ZoomAxis{plan->xStart, map.xStep, xEnd, linear ? plan->xLast : plan->xEdge,
                        plan->src.x0, srcImage->width, 1},
               plan->cols, plan->colWeights);
    buildTable(interpolate,
               ZoomAxis{plan->yStart, map.yStep, yEnd, linear ? plan->yLast : plan->yEdge,
                        plan->src.y0, srcImage->height, 1},
               plan->rows, plan->rowWeights);
    plan->tableW = xEnd;
    plan->tableH = yEnd;
    return true;
}

KroRect kroZoomPlanSource(const ZoomPlan& plan, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t interpolate = plan.map.interpolate;
    int32_t r0, r1, c0, c1;
    readSpan(interpolate, true, plan.rows, y0, lowest(y1, plan.tableH), &r0, &r1);
    readSpan(interpolate, false, plan.cols, x0, lowest(x1, plan.tableW), &c0, &c1);
    // In the image, as every read is.
    r0 = highest(r0, -plan.src.y0);
    c0 = highest(c0, -plan.src.x0);
    r1 = lowest(r1, plan.yEdge);
    c1 = lowest(c1, plan.xEdge);
    return KroRect{plan.src.x0 + c0, plan.src.y0 + r0, c1 - c0 + 1, r1 - r0 + 1};
}

void kroZoomRegionRuled(ImageHeader* srcImage, ImageHeader* dstImage, const ZoomMapping& map,
                        double xStart, double yStart, int32_t fitToSource,
                        const ZoomCellRule* rule) {
    ZoomPlan plan(srcImage, dstImage, map, xStart, yStart, rule, false);
    if (!kroZoomPlanRegion(&plan, fitToSource)) return;
    kroZoomPlanRun(plan, 0, 0, plan.outW, plan.outH, ZoomParts{srcImage, 0, 0, dstImage, 0, 0},
                   true);
}

void kroZoomRegion(ImageHeader* srcImage, ImageHeader* dstImage, double xScale, double yScale,
                   int32_t interpolate, double xStart, double yStart, double xStep, double yStep,
                   int32_t fitToSource) {
    kroZoomRegionRuled(srcImage, dstImage, ZoomMapping{xScale, yScale, xStep, yStep, interpolate},
                       xStart, yStart, fitToSource, nullptr);
}
