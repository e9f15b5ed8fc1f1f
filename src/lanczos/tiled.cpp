// The Lanczos walk over tiled images: each destination tile (or block of a plain destination)
// is a window of the call's plan, computed from the source rectangle that window reads. The
// windows run the same arithmetic as the plain call, so tiles give its bytes. Tiles are
// obtained and given back one at a time on the calling thread; where every tiled image of the
// call has opted in to tile parallelism, the pool shares the work of each window.
#include "lanczos/tiled.h"

#include "frame/frame.h"
#include "pool/pool.h"
#include "tile/tile.h"

namespace {

// The cells of a plain destination under a tiled source: any cut gives the same bytes; this
// one keeps the source rectangle of a cell small.
constexpr int32_t kBlock = 128;

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t highest(int32_t a, int32_t b) { return a > b ? a : b; }

class Walk {
public:
    Walk(const LanczosPlan& plan, ImageHeader* src, ImageHeader* dst, bool decimation)
        : plan_(plan), src_(src), dst_(dst), decimation_(decimation),
          threads_(kroTiledMayRunInParallel(src, dst) ? kroCallThreads() : 1) {}

    LanczosTileFailure run() {
        const int32_t tw = dst_->tileInfo ? dst_->tileInfo->width : kBlock;
        const int32_t th = dst_->tileInfo ? dst_->tileInfo->height : kBlock;
        // Cells in destination image coordinates, aligned to the tiles (or blocks from the
        // region's corner for a plain destination).
        const int32_t ox = dst_->tileInfo ? 0 : plan_.dstX0, oy = dst_->tileInfo ? 0 : plan_.dstY0;
        const int32_t ex = plan_.dstX0 + plan_.outW, ey = plan_.dstY0 + plan_.outH;
        for (int32_t row = (plan_.dstY0 - oy) / th; oy + static_cast<int64_t>(row) * th < ey; ++row) {
            for (int32_t col = (plan_.dstX0 - ox) / tw; ox + static_cast<int64_t>(col) * tw < ex; ++col) {
                const int32_t cx = ox + col * tw, cy = oy + row * th;
                const int32_t x0 = highest(cx, plan_.dstX0) - plan_.dstX0;
                const int32_t x1 = lowest(cx + tw, ex) - plan_.dstX0;
                const int32_t y0 = highest(cy, plan_.dstY0) - plan_.dstY0;
                const int32_t y1 = lowest(cy + th, ey) - plan_.dstY0;
                const LanczosTileFailure failure = cell(col, row, cx, cy, x0, x1, y0, y1);
                if (failure.status != 0) return failure;
            }
        }
        return LanczosTileFailure{0, "", 0};
    }

private:
    LanczosTileFailure cell(int32_t col, int32_t row, int32_t cx, int32_t cy, int32_t x0,
                            int32_t x1, int32_t y0, int32_t y1) {
        LanczosPixels to = kroLanczosPixels(dst_, 0, 0);
        unsigned char* tile = nullptr;
        if (dst_->tileInfo) {
            dst_->tileInfo->callBack(dst_, col, row, KRO_TILE_WRITE);
            tile = dst_->tileInfo->tileData;
            if (!tile)
                return decimation_ ? LanczosTileFailure{KRO_STATUS_INTERNAL,
                                                        "dstImage->tileInfo->callBack crash",
                                                        __LINE__}
                                   : LanczosTileFailure{KRO_STATUS_ERROR,
                                                        "Error get tile to write", __LINE__};
            to.data = tile;
            to.x0 = cx;
            to.y0 = cy;
            to.rowStep = kroTileRowLength(dst_);
            if (dst_->dataOrder == KRO_DATA_ORDER_PLANE)
                to.channelStep = to.rowStep * dst_->tileInfo->height;
        }
        LanczosTileFailure failure{0, "", 0};
        LanczosPixels from = kroLanczosPixels(src_, 0, 0);
        unsigned char* buffer = nullptr;
        if (src_->tileInfo) {
            const KroRect r = kroLanczosSourceOf(plan_, x0, x1, y0, y1);
            int32_t rowStep = 0;
            bool noMemory = false;
            buffer = kroReadRegion(src_, r.x, r.y, r.width, r.height, &rowStep, &noMemory);
            if (buffer && kroGetErrStatus() < 0) {
                kroFreeRegion(buffer);
                buffer = nullptr;
            }
            if (!buffer) {
                failure = noMemory ? LanczosTileFailure{KRO_STATUS_NO_MEMORY,
                                                        "Cannot allocate the source region",
                                                        __LINE__}
                          : decimation_ ? LanczosTileFailure{KRO_STATUS_INTERNAL,
                                                             "srcImage->tileInfo->callBack crash",
                                                             __LINE__}
                                        : LanczosTileFailure{KRO_STATUS_ERROR,
                                                             "Error read source region", __LINE__};
            } else {
                from.data = buffer;
                from.x0 = r.x;
                from.y0 = r.y;
                from.rowStep = rowStep;
                if (src_->dataOrder == KRO_DATA_ORDER_PLANE)
                    from.channelStep = static_cast<int64_t>(rowStep) * r.height;
            }
        }
        if (failure.status == 0 && !kroLanczosRunPieces(plan_, from, to, x0, x1, y0, y1, threads_))
            failure = LanczosTileFailure{KRO_STATUS_NO_MEMORY, "Cannot allocate row buffers",
                                         __LINE__};
        kroFreeRegion(buffer);
        if (tile) {
            dst_->tileInfo->tileData = tile;
            dst_->tileInfo->callBack(dst_, col, row, KRO_TILE_RELEASE);
        }
        return failure;
    }

    const LanczosPlan& plan_;
    ImageHeader* src_;
    ImageHeader* dst_;
    bool decimation_;
    // The pool shares the work inside a cell only when every tiled image of the call has opted
    // in; the callbacks stay on this thread either way.
    int32_t threads_;
};

}  // namespace

LanczosTileFailure kroLanczosTiled(const LanczosPlan& plan, ImageHeader* src, ImageHeader* dst,
                                   bool decimation) {
    return Walk(plan, src, dst, decimation).run();
}
