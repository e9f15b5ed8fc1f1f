// The zoom over tiled images: the destination region is cut into cells (the destination's own
// tiles, or 64 x 64 blocks when only the source is tiled), and the region worker is called once
// per cell with plain stand-ins: a header over the destination tile's memory, and a header over
// a plain copy of the source rectangle that the cell needs. Every cell continues the one mapping
// of the driver, starting at the source position of the cell's first column and row.
#include "frame/frame.h"
#include "pool/pool.h"
#include "tile/tile.h"
#include "zoom/zoom.h"
#include "zoom/zoom_internal.h"
#include "zoom/zoom_tile_grid.h"

namespace {

const char* const kFunc = "kroZoom";
const char* const kModule = "kroZoom";
constexpr int32_t kBlock = 64;        // cell size when only the source is tiled
constexpr double kNudge = 0.0000001;  // lifts a position a rounding error below a whole number

// Points the roi of images at local records for the length of the zoom and puts the callers'
// pointers back, in reverse order, when it goes out of scope.
class RoiPointers {
public:
    RoiPointers() = default;
    RoiPointers(const RoiPointers&) = delete;
    RoiPointers& operator=(const RoiPointers&) = delete;
    ~RoiPointers() {
        for (int32_t i = count_ - 1; i >= 0; --i) images_[i]->roi = saved_[i];
    }
    // Points image->roi at `local`, filled from the image's own ROI (or the whole image).
    void redirect(ImageHeader* image, ImageRoi* local) {
        images_[count_] = image;
        saved_[count_] = image->roi;
        ++count_;
        *local = image->roi ? *image->roi : ImageRoi{0, 0, 0, image->width, image->height};
        image->roi = local;
    }

private:
    ImageHeader* images_[4] = {};
    ImageRoi* saved_[4] = {};
    int32_t count_ = 0;
};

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

// A cell's source-mask ROI offset: the mask's own offset moved along by the cell's position.
// A mask ROI may start anywhere up to the 32-bit limit, so the moved offset is capped there
// (past the mask image either way) instead of wrapping.
int32_t maskOffset(int32_t offset, int32_t before, double step) {
    const double moved = offset + before * step + kNudge;
    return moved >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(moved);
}

class TiledZoom {
public:
    TiledZoom(ImageHeader* src, ImageHeader* dst, double xScale, double yScale, int32_t interpolate,
              double xStep, double yStep)
        : src_(src),
          dst_(dst),
          xScale_(xScale),
          yScale_(yScale),
          interpolate_(interpolate),
          xStep_(xStep),
          yStep_(yStep) {}

    // Zooms every cell; returns what to report, if anything, once the ROIs are restored.
    Failure run() {
        const bool dstTiled = dst_->tileInfo != nullptr;
        const int32_t tw = dstTiled ? dst_->tileInfo->width : kBlock;
        const int32_t th = dstTiled ? dst_->tileInfo->height : kBlock;
        if (!kroZoomTileGrid(src_, dst_, xScale_, yScale_, tw, th, &grid_)) return {};

        sx0_ = src_->roi ? src_->roi->xOffset : 0;
        sy0_ = src_->roi ? src_->roi->yOffset : 0;
        if (!src_->tileInfo) roi_.redirect(src_, &srcRoi_);
        if (dstTiled) {
            tileDst_ = *dst_;
            tileDst_.tileInfo = nullptr;
            tileDst_.width = tw;
            tileDst_.height = th;
            tileDst_.widthStep = kroTileRowLength(dst_);
            cellDstRoi_.coi = dst_->roi ? dst_->roi->coi : 0;
            tileDst_.roi = &cellDstRoi_;
        } else {
            roi_.redirect(dst_, &dstRoi_);
        }
        if (src_->maskRoi) {
            roi_.redirect(src_->maskRoi, &srcMaskRoi_);
            srcMaskBase_ = srcMaskRoi_;
        }
        if (dst_->maskRoi) {
            roi_.redirect(dst_->maskRoi, &dstMaskRoi_);
            dstMaskBase_ = dstMaskRoi_;
        }
        for (int32_t row = 0; row < grid_.y.count; ++row)
            for (int32_t column = 0; column < grid_.x.count; ++column) {
                Failure failure;
                if (!cell(column, row, &failure)) return failure;
            }
        return {};
    }

private:
    // Zooms one cell; false when the zoom ends here (with the failure to report, if any).
    bool cell(int32_t column, int32_t row, Failure* failure) {
        const int32_t c = grid_.x.before(column), r = grid_.y.before(row);
        const int32_t cw = grid_.x.size(column), ch = grid_.y.size(row);
        const CellStart xs = cellStart(sx0_, c, xStep_), ys = cellStart(sy0_, r, yStep_);
        // Offsets of the cell inside its tile (or block).
        const int32_t ox = column == 0 ? grid_.x.inner : 0;
        const int32_t oy = row == 0 ? grid_.y.inner : 0;

        dstMaskRoi_.xOffset = dstMaskBase_.xOffset + c;
        dstMaskRoi_.yOffset = dstMaskBase_.yOffset + r;
        dstMaskRoi_.width = cw;
        dstMaskRoi_.height = ch;
        srcMaskRoi_.xOffset = maskOffset(srcMaskBase_.xOffset, c, xStep_);
        srcMaskRoi_.yOffset = maskOffset(srcMaskBase_.yOffset, r, yStep_);

        ImageHeader* dst = dst_;
        unsigned char* tile = nullptr;
        const int32_t tileColumn = grid_.x.first + column, tileRow = grid_.y.first + row;
        if (dst_->tileInfo) {
            dst_->tileInfo->callBack(dst_, tileColumn, tileRow, KRO_TILE_WRITE);
            tile = dst_->tileInfo->tileData;
            if (!tile) {
                *failure = {KRO_STATUS_ERROR, "Error get tile to write", __LINE__};
                return false;
            }
            tileDst_.imageData = tile;
            cellDstRoi_ = {cellDstRoi_.coi, ox, oy, cw, ch};
            dst = &tileDst_;
        } else {
            dstRoi_.xOffset = (grid_.x.first + column) * kBlock + ox;
            dstRoi_.yOffset = (grid_.y.first + row) * kBlock + oy;
            dstRoi_.width = cw;
            dstRoi_.height = ch;
        }

        ImageHeader* src = src_;
        unsigned char* buffer = nullptr;
        if (src_->tileInfo) {
            src = &cellSrc_;
            buffer = readSource(xs.index, ys.index, cw, ch);
            if (!buffer) {
                // Nothing of the source could be had: give the tile back, then report.
                releaseTile(tileColumn, tileRow, tile);
                if (kroGetErrStatus() < 0)
                    *failure = {KRO_STATUS_BACKTRACE, "", __LINE__};
                else
                    *failure = {KRO_STATUS_ERROR, "Error read source region", __LINE__};
                return false;
            }
        } else {
            srcRoi_.xOffset = xs.index;
            srcRoi_.yOffset = ys.index;
        }

        kroZoomRegion(src, dst, xScale_, yScale_, interpolate_, xs.fraction, ys.fraction, xStep_,
                      yStep_, 0);
        releaseTile(tileColumn, tileRow, tile);
        kroFreeRegion(buffer);
        // The worker has reported its own failure; the remaining cells are not zoomed.
        return kroGetErrStatus() >= 0;
    }

    // Reads the source rectangle of a cell into a new buffer and points the cell's source
    // header at it; null when the reader fails or leaves a negative status.
    unsigned char* readSource(int32_t ix, int32_t iy, int32_t cw, int32_t ch) {
        const ZoomSourceSpan xs = kroZoomSourceSpan(ix, cw, xScale_, src_->width, interpolate_);
        const ZoomSourceSpan ys = kroZoomSourceSpan(iy, ch, yScale_, src_->height, interpolate_);
        if (const ImageHeader* mask = src_->maskRoi) {
            // The mask covers the rectangle, within the mask image.
            srcMaskRoi_.width = clamp(xs.size, mask->width - srcMaskRoi_.xOffset);
            srcMaskRoi_.height = clamp(ys.size, mask->height - srcMaskRoi_.yOffset);
        }
        int32_t rowStep = 0;
        unsigned char* buffer =
            kroReadRegion(src_, xs.origin, ys.origin, xs.size, ys.size, &rowStep);
        if (buffer && kroGetErrStatus() < 0) {
            kroFreeRegion(buffer);
            return nullptr;
        }
        if (!buffer) return nullptr;
        cellSrc_ = *src_;
        cellSrc_.tileInfo = nullptr;
        cellSrc_.imageData = buffer;
        cellSrc_.widthStep = rowStep;
        cellSrc_.width = xs.size;
        cellSrc_.height = ys.size;
        cellSrcRoi_ = {src_->roi ? src_->roi->coi : 0, xs.margin, ys.margin, xs.length, ys.length};
        cellSrc_.roi = &cellSrcRoi_;
        return buffer;
    }

    // The smaller of a size and the room left, but at least 1.
    static int32_t clamp(int32_t size, int32_t room) {
        const int32_t v = size < room ? size : room;
        return v < 1 ? 1 : v;
    }

    void releaseTile(int32_t tileColumn, int32_t tileRow, unsigned char* tile) {
        if (!tile) return;
        dst_->tileInfo->tileData = tile;
        dst_->tileInfo->callBack(dst_, tileColumn, tileRow, KRO_TILE_RELEASE);
    }

    ImageHeader* src_;
    ImageHeader* dst_;
    double xScale_, yScale_;
    int32_t interpolate_;
    double xStep_, yStep_;
    ZoomTileGrid grid_{};
    int32_t sx0_ = 0, sy0_ = 0;
    // Local ROI records the callers' headers point at during the zoom; the mask records are
    // also written when an image has no mask, where nothing reads them.
    ImageRoi srcRoi_{}, dstRoi_{}, srcMaskRoi_{}, dstMaskRoi_{};
    ImageRoi srcMaskBase_{}, dstMaskBase_{};
    // The cell's stand-ins: a header over the destination tile, one over the source rectangle.
    ImageHeader tileDst_{}, cellSrc_{};
    ImageRoi cellDstRoi_{}, cellSrcRoi_{};
    RoiPointers roi_;  // declared last: restores the callers' pointers first on destruction
};

}  // namespace

void kroZoomTiled(ImageHeader* srcImage, ImageHeader* dstImage, double xScale, double yScale,
                  int32_t interpolate, double xStep, double yStep) {
    Failure failure;
    {
        // Tiles are obtained and given back one at a time; the pool may share the work inside
        // a tile only when every tiled image of the call has opted in.
        PoolSerialScope serial(!kroTiledMayRunInParallel(srcImage, dstImage));
        TiledZoom zoom(srcImage, dstImage, xScale, yScale, interpolate, xStep, yStep);
        failure = zoom.run();
    }  // the callers' ROI pointers are back from here on
    if (failure.status != 0)
        kroReportError(failure.status, kFunc, failure.context, kModule, failure.line);
}
