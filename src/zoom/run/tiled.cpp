// The zoom over tiled images: the destination region is cut into cells (the destination's own
// tiles, or 64 x 64 blocks when only the source is tiled), and the region worker is called once
// per cell with plain stand-ins: a header over the destination tile's memory, and a header over
// a plain copy of the source rectangle that the cell needs. Every cell continues the one mapping
// of the driver, starting at the source position of the cell's first column and row.
//
// Masks are settled once for the whole call, as the plain zoom settles them for its one region:
// the source mask zoomed over the whole destination region and ANDed with the destination mask
// (or the destination mask alone), of which each cell gets its part; and the last source
// column and row that linear interpolation reads, which a source mask narrower than the source
// region lowers. So a cell writes exactly the pixels the plain zoom writes there. Over a tiled
// destination the zoomed mask is built one row of tiles at a time, bit for bit as the whole one.
// The cells' stand-ins are copies of the callers' headers; the callers' headers are not changed.
#include <stddef.h>

#include "frame/frame.h"
#include "pool/pool.h"
#include "tile/tile.h"
#include "zoom/zoom.h"
#include "zoom/run/mask.h"
#include "zoom/run/mask_bands.h"
#include "zoom/plan/plan.h"
#include "zoom/plan/tile_grid.h"

namespace {

const char* const kFunc = "kroZoom";
const char* const kModule = "kroZoom";
constexpr int32_t kBlock = 64;        // cell size when only the source is tiled
// A cell's source rectangle above this size is read in bands of destination rows instead, each
// band's rows no more than this where one destination row allows it: a strong reduction samples
// only a few source rows per destination row, and the rectangle of a whole cell can pass the
// memory (or the 32-bit size) of any machine.
constexpr int64_t kBandBytes = int64_t(16) << 20;
constexpr double kNudge = 0.0000001;  // lifts a position a rounding error below a whole number

// A failure to report once everything held has been given back.
struct Failure {
    int32_t status = 0;
    const char* context = "";
    int32_t line = 0;
};

// Where a cell's mapping starts along one axis: the integer source offset and the fraction.
struct CellStart {
    int32_t index;
    double fraction;
};

CellStart cellStart(int32_t sourceOffset, int32_t before, double step) {
    const double p = sourceOffset + before * step;
    const int32_t index = static_cast<int32_t>(p + kNudge);
    return {index, p - index};
}

class TiledZoom {
public:
    TiledZoom(ImageHeader* src, ImageHeader* dst, const ZoomMapping& map)
        : src_(src), dst_(dst), map_(map) {}
    TiledZoom(const TiledZoom&) = delete;
    TiledZoom& operator=(const TiledZoom&) = delete;
    ~TiledZoom() { kroZoomMaskRelease(&mask_); }

    // Zooms every cell; returns what to report, if anything, once everything is given back.
    Failure run() {
        const bool dstTiled = dst_->tileInfo != nullptr;
        const int32_t tw = dstTiled ? dst_->tileInfo->width : kBlock;
        const int32_t th = dstTiled ? dst_->tileInfo->height : kBlock;
        if (!kroZoomTileGrid(src_, dst_, map_.xScale, map_.yScale, tw, th, &grid_)) return {};

        sx0_ = src_->roi ? src_->roi->xOffset : 0;
        sy0_ = src_->roi ? src_->roi->yOffset : 0;
        settleLimits();
        const int32_t coi = src_->roi ? src_->roi->coi : 0;
        if (!src_->tileInfo) {
            // The cells' source: the caller's image, its ROI moved to each cell's start.
            cellSrc_ = *src_;
            cellSrc_.maskRoi = nullptr;
            cellSrcRoi_ = ImageRoi{coi, 0, 0, src_->roi ? src_->roi->width : src_->width,
                                   src_->roi ? src_->roi->height : src_->height};
            cellSrc_.roi = &cellSrcRoi_;
        }
        cellDst_ = *dst_;
        cellDst_.maskRoi = nullptr;
        cellDstRoi_.coi = dst_->roi ? dst_->roi->coi : 0;
        cellDst_.roi = &cellDstRoi_;
        if (dstTiled) {
            cellDst_.tileInfo = nullptr;
            cellDst_.width = tw;
            cellDst_.height = th;
            cellDst_.widthStep = kroTileRowLength(dst_);
        }

        // The call's governing mask: built in bands of one row of destination tiles where the
        // whole region's mask could be too large to hold, else whole.
        const int32_t w = grid_.x.extent, h = grid_.y.extent;
        banded_ = dstTiled && ZoomMaskBands::suits(src_->maskRoi, dst_->maskRoi);
        if (banded_) {
            if (!bands_.start(src_->maskRoi, dst_->maskRoi, w, h, map_.xScale, map_.yScale,
                              h < th ? h : th))
                return {KRO_STATUS_NO_MEMORY, "Cannot allocate the mask", __LINE__};
        } else if (!kroZoomMaskStep(src_, dst_, w, h, map_.xScale, map_.yScale, &mask_)) {
            return {};  // the mask step has reported the failure
        }

        for (int32_t row = 0; row < grid_.y.count; ++row) {
            ZoomMask rows = mask_;
            if (banded_) {
                rows = bands_.band(grid_.y.before(row), grid_.y.size(row));
            } else if (rows.bits) {
                rows.bits += static_cast<ptrdiff_t>(grid_.y.before(row)) * rows.step;
            }
            for (int32_t column = 0; column < grid_.x.count; ++column) {
                Failure failure;
                if (!cell(column, row, rows, &failure)) return failure;
            }
        }
        return {};
    }

private:
    // The last source column and row that linear interpolation reads, in the source image: the
    // image edge, lowered by a source mask narrower than the source region, as in a plain zoom.
    void settleLimits() {
        xLast_ = src_->width - 1;
        yLast_ = src_->height - 1;
        const ImageHeader* mask = src_->maskRoi;
        ZoomRegion region;
        if (!mask || !kroZoomClipRegion(src_, &region)) return;
        const int32_t mW = mask->roi ? mask->roi->width : mask->width;
        const int32_t mH = mask->roi ? mask->roi->height : mask->height;
        if (mW < region.width) xLast_ -= region.width - mW;
        if (mH < region.height) yLast_ -= region.height - mH;
    }

    // Zooms one cell; false when the zoom ends here (with the failure to report, if any).
    // `rows` is the governing mask at the cell row's first row and the region's first column.
    bool cell(int32_t column, int32_t row, const ZoomMask& rows, Failure* failure) {
        const int32_t c = grid_.x.before(column), r = grid_.y.before(row);
        const int32_t cw = grid_.x.size(column), ch = grid_.y.size(row);
        const CellStart xs = cellStart(sx0_, c, map_.xStep), ys = cellStart(sy0_, r, map_.yStep);
        // Offsets of the cell inside its tile (or block).
        const int32_t ox = column == 0 ? grid_.x.inner : 0;
        const int32_t oy = row == 0 ? grid_.y.inner : 0;

        ZoomCellRule rule{rows, xLast_, yLast_};
        rule.mask.temporary = nullptr;  // the call's, released after the last cell
        if (rule.mask.bits) rule.mask.bit += c;

        unsigned char* tile = nullptr;
        const int32_t tileColumn = grid_.x.first + column, tileRow = grid_.y.first + row;
        if (dst_->tileInfo) {
            dst_->tileInfo->callBack(dst_, tileColumn, tileRow, KRO_TILE_WRITE);
            tile = dst_->tileInfo->tileData;
            if (!tile) {
                *failure = {KRO_STATUS_ERROR, "Error get tile to write", __LINE__};
                return false;
            }
            cellDst_.imageData = tile;
            cellDstRoi_ = {cellDstRoi_.coi, ox, oy, cw, ch};
        } else {
            cellDstRoi_ = {cellDstRoi_.coi, tileColumn * kBlock + ox, tileRow * kBlock + oy, cw,
                           ch};
        }

        unsigned char* buffer = nullptr;
        if (src_->tileInfo) {
            const ZoomSourceSpan sx =
                kroZoomSourceSpan(xs.index, cw, map_.xScale, src_->width, map_.interpolate);
            const ZoomSourceSpan sy =
                kroZoomSourceSpan(ys.index, ch, map_.yScale, src_->height, map_.interpolate);
            // The limits in the coordinates of the rectangle.
            rule.xLast -= sx.origin;
            rule.yLast -= sy.origin;
            bool noMemory = false;
            if (regionBytes(sx.size, sy.size) > kBandBytes) {
                standIn(sx, sy, nullptr, 0);
                const bool done = bands(sx, sy, xs, ys, rule, &noMemory);
                releaseTile(tileColumn, tileRow, tile);
                if (done) return kroGetErrStatus() >= 0;
                *failure = sourceFailure(noMemory);
                return false;
            }
            buffer = readSource(sx, sy, &noMemory);
            if (!buffer) {
                // Nothing of the source could be had: give the tile back, then report.
                releaseTile(tileColumn, tileRow, tile);
                *failure = sourceFailure(noMemory);
                return false;
            }
        } else {
            cellSrcRoi_.xOffset = xs.index;
            cellSrcRoi_.yOffset = ys.index;
        }

        kroZoomRegionRuled(&cellSrc_, &cellDst_, map_, xs.fraction, ys.fraction, 0, &rule);
        releaseTile(tileColumn, tileRow, tile);
        kroFreeRegion(buffer);
        // The worker has reported its own failure; the remaining cells are not zoomed.
        return kroGetErrStatus() >= 0;
    }

    // What a source that could not be read reports: a negative status left by the reader is
    // traced, a want of memory is one, and otherwise a tile could not be had.
    static Failure sourceFailure(bool noMemory) {
        if (kroGetErrStatus() < 0) return {KRO_STATUS_BACKTRACE, "", __LINE__};
        if (noMemory) return {KRO_STATUS_NO_MEMORY, "Cannot allocate the source region", __LINE__};
        return {KRO_STATUS_ERROR, "Error read source region", __LINE__};
    }

    // Bytes of a plain rectangle of the source of width x height pixels, row alignment left
    // aside.
    int64_t regionBytes(int32_t width, int32_t height) const {
        const bool plane = src_->dataOrder == KRO_DATA_ORDER_PLANE;
        const int64_t bits = static_cast<int64_t>(width) * (plane ? 1 : src_->nChannels) *
                             (src_->depth & 0x7FFFFFFF);
        return (bits + 7) / 8 * height * (plane ? src_->nChannels : 1);
    }

    // Points the cell's source header at the rectangle (xs, ys) of the source held in `buffer`
    // (a header of the rectangle's geometry only, when null).
    void standIn(const ZoomSourceSpan& xs, const ZoomSourceSpan& ys, unsigned char* buffer,
                 int32_t rowStep) {
        cellSrc_ = *src_;
        cellSrc_.tileInfo = nullptr;
        cellSrc_.maskRoi = nullptr;
        cellSrc_.imageData = buffer;
        cellSrc_.widthStep = rowStep;
        cellSrc_.width = xs.size;
        cellSrc_.height = ys.size;
        cellSrcRoi_ = {src_->roi ? src_->roi->coi : 0, xs.margin, ys.margin, xs.length, ys.length};
        cellSrc_.roi = &cellSrcRoi_;
    }

    // Reads the source rectangle of a cell into a new buffer and points the cell's source
    // header at it; null when the reader fails (noMemory telling whether for want of memory)
    // or leaves a negative status.
    unsigned char* readSource(const ZoomSourceSpan& xs, const ZoomSourceSpan& ys, bool* noMemory) {
        int32_t rowStep = 0;
        unsigned char* buffer =
            kroReadRegion(src_, xs.origin, ys.origin, xs.size, ys.size, &rowStep, noMemory);
        if (buffer && kroGetErrStatus() < 0) {
            kroFreeRegion(buffer);
            return nullptr;
        }
        if (!buffer) return nullptr;
        standIn(xs, ys, buffer, rowStep);
        return buffer;
    }

    // Zooms the cell in bands of whole destination rows, each from a buffer of only the source
    // rows it reads (its part of the rectangle (sx, sy) the cell's source header describes),
    // read and released before the next band. The cell has one plan; a band runs its window
    // over all the cell's columns, so every destination row is computed as by the whole cell,
    // from the same tables. Bands grow while their part stays within kBandBytes. False when the
    // zoom ends here: noMemory tells whether a part could not be read for want of memory; a
    // report the plan made leaves the status negative.
    bool bands(const ZoomSourceSpan& sx, const ZoomSourceSpan& sy, const CellStart& xs,
               const CellStart& ys, const ZoomCellRule& rule, bool* noMemory) {
        ZoomPlan plan(&cellSrc_, &cellDst_, map_, xs.fraction, ys.fraction, &rule, false);
        if (!kroZoomPlanRegion(&plan, 0)) return true;  // nothing of the cell to write
        if (!kroZoomPlanTables(&plan, plan.outW, plan.outH)) return false;
        const int32_t cw = plan.outW, ch = plan.outH;
        int32_t rows = 1;
        for (int32_t y0 = 0; y0 < ch;) {
            KroRect part = kroZoomPlanSource(plan, 0, y0, cw, y0 + rows);
            // Twice the rows while the part stays within the budget.
            while (y0 + rows < ch) {
                const int32_t more = rows * 2 < ch - y0 ? rows * 2 : ch - y0;
                const KroRect larger = kroZoomPlanSource(plan, 0, y0, cw, y0 + more);
                if (regionBytes(larger.width, larger.height) > kBandBytes) break;
                rows = more;
                part = larger;
            }
            // The part is in the rectangle's coordinates, as the cell's source header is.
            int32_t rowStep = 0;
            unsigned char* buffer = kroReadRegion(src_, sx.origin + part.x, sy.origin + part.y,
                                                  part.width, part.height, &rowStep, noMemory);
            if (!buffer || kroGetErrStatus() < 0) {
                kroFreeRegion(buffer);
                return false;
            }
            ImageHeader held = cellSrc_;
            held.imageData = buffer;
            held.widthStep = rowStep;
            held.width = part.width;
            held.height = part.height;
            kroZoomPlanRun(plan, 0, y0, cw, y0 + rows,
                           ZoomParts{&held, part.x, part.y, &cellDst_, 0, 0}, false);
            kroFreeRegion(buffer);
            if (kroGetErrStatus() < 0) return true;  // the plan's run has reported
            y0 += rows;
        }
        return true;
    }

    void releaseTile(int32_t tileColumn, int32_t tileRow, unsigned char* tile) {
        if (!tile) return;
        dst_->tileInfo->tileData = tile;
        dst_->tileInfo->callBack(dst_, tileColumn, tileRow, KRO_TILE_RELEASE);
    }

    ImageHeader* src_;
    ImageHeader* dst_;
    const ZoomMapping map_;
    ZoomTileGrid grid_{};
    int32_t sx0_ = 0, sy0_ = 0;
    int32_t xLast_ = 0, yLast_ = 0;
    // The call's governing mask: whole (mask_, possibly none), or built in bands.
    ZoomMask mask_{nullptr, 0, 0, nullptr};
    bool banded_ = false;
    ZoomMaskBands bands_;
    // The cells' stand-ins, copies of the callers' headers without their masks: the source (the
    // caller's image or the rectangle read) and the destination (the caller's image or a tile).
    ImageHeader cellSrc_{}, cellDst_{};
    ImageRoi cellSrcRoi_{}, cellDstRoi_{};
};

}  // namespace

void kroZoomTiled(ImageHeader* srcImage, ImageHeader* dstImage, const ZoomMapping& map) {
    Failure failure;
    {
        // Tiles are obtained and given back one at a time; the pool may share the work inside
        // a tile only when every tiled image of the call has opted in.
        PoolSerialScope serial(!kroTiledMayRunInParallel(srcImage, dstImage));
        TiledZoom zoom(srcImage, dstImage, map);
        failure = zoom.run();
    }  // everything held is given back from here on
    if (failure.status != 0)
        kroReportError(failure.status, kFunc, failure.context, kModule, failure.line);
}
