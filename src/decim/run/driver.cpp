// The decimation driver: plans the reduction and runs the plan over the destination block once
// for a plain destination (piece by piece on the pool when the source is plain too) or tile by
// tile for a tiled one, carrying the sampling phases from tile to tile.
#include "frame/frame.h"
#include "pool/pool.h"
#include "decim/decim.h"
#include "decim/plan/plan.h"
#include "decim/run/tiled_region.h"

namespace {
const char* const kFunc = "kroDecimate";
const char* const kModule = "krodecim";

// Reports a worker's failure: a source region that could not be allocated, or a source tile
// that could not be had.
void reportSourceFailure(int32_t result, int32_t line) {
    if (result == KRO_REGION_NO_MEMORY)
        kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "Cannot allocate the source region", kModule,
                       line);
    else
        kroReportError(KRO_STATUS_INTERNAL, kFunc, "srcImage->tileInfo->callBack crash", kModule,
                       line);
}

// The destination tiles the block covers: the tile columns and rows, how many destination
// columns and rows of the block each tile holds, and where its part of the block starts.
struct TileSpan {
    explicit TileSpan(const DecimatePlan& p)
        : plan(p), tw(p.dst->tileInfo->width), th(p.dst->tileInfo->height),
          firstCol(p.to.xOffset / tw), lastCol((p.to.xOffset + p.width - 1) / tw),
          firstRow(p.to.yOffset / th), lastRow((p.to.yOffset + p.height - 1) / th),
          xStart(p.to.xOffset - firstCol * tw), yStart(p.to.yOffset - firstRow * th) {}
    int32_t columns(int32_t col) const {
        const int32_t n = col < lastCol ? tw : plan.to.xOffset + plan.width - lastCol * tw;
        return col == firstCol ? n - xStart : n;
    }
    int32_t rows(int32_t row) const {
        const int32_t n = row < lastRow ? th : plan.to.yOffset + plan.height - lastRow * th;
        return row == firstRow ? n - yStart : n;
    }
    // The output of the block's part in the tile (col, row) obtained at `data`: from the x and y
    // starts in the first tile column and row.
    DecimateOut out(unsigned char* data, int32_t col, int32_t row, int32_t channelArg) const {
        const int32_t depth = plan.dst->depth;
        const ImageSteps& steps = plan.steps;
        unsigned char* start =
            data + plan.channelBytes +
            (row == firstRow ? kroElementsToBytes(yStart * steps.rowStep, depth) : 0) +
            (col == firstCol ? kroElementsToBytes(xStart * steps.pixelStep, depth) : 0);
        return DecimateOut{start, channelArg, plan.channelLimit, steps.pixelStep, steps.rowStep};
    }
    const DecimatePlan& plan;
    const int32_t tw, th, firstCol, lastCol, firstRow, lastRow, xStart, yStart;
};

// Walks the destination tiles that the block covers, in row-major order, each fetched for
// writing and given back before the next. The phases handed from tile to tile are single
// precision.
int32_t walkTiledDestination(const DecimatePlan& p) {
    TileInfo* tiles = p.dst->tileInfo;
    const TileSpan span(p);
    const bool bits = p.dst->depth == KRO_DEPTH_1U;
    float rowStartY = p.yPhase, xPhase = p.xPhase, yPhase = p.yPhase;
    int32_t result = 1;
    for (int32_t row = span.firstRow; row <= span.lastRow; ++row) {
        xPhase = p.xPhase;
        int32_t tileChannelArg = p.channelArg;
        for (int32_t col = span.firstCol; col <= span.lastCol; ++col) {
            yPhase = rowStartY;
            tiles->callBack(p.dst, col, row, KRO_TILE_WRITE);
            unsigned char* data = tiles->tileData;
            if (!data) {
                kroReportError(KRO_STATUS_INTERNAL, kFunc, "dstImage->tileInfo->callBack crash",
                               kModule, __LINE__);
                return 0;
            }
            DecimateStart start{xPhase, yPhase, 0, 0};
            result = kroDecimateRun(p, span.out(data, col, row, tileChannelArg),
                                    span.columns(col), span.rows(row), &start);
            xPhase = static_cast<float>(start.xPhase);
            yPhase = static_cast<float>(start.yPhase);
            // The worker may have fetched source tiles of an image sharing this tile record.
            tiles->tileData = data;
            if (result != 1) {
                tiles->callBack(p.dst, col, row, KRO_TILE_RELEASE);
                reportSourceFailure(result, __LINE__);
                return 0;
            }
            tiles->callBack(p.dst, col, row, KRO_TILE_RELEASE);
            if (bits) tileChannelArg = 0;
        }
        rowStartY = yPhase;
    }
    return result;
}

// One destination tile of the parallel walk: the tile as obtained, and its part of the block.
struct TileBlock {
    int32_t column, row;
    unsigned char* data;
    DecimateOut out;
    int32_t columns, rows;
    DecimateStart start;
};

struct TileBatch {
    const DecimatePlan* plan;
    TileBlock* blocks;
};

void runTileBlock(void* context, int32_t index) {
    const TileBatch& batch = *static_cast<const TileBatch*>(context);
    TileBlock& b = batch.blocks[index];
    kroDecimateRun(*batch.plan, b.out, b.columns, b.rows, &b.start);
}

// The walk of walkTiledDestination with several tiles held at once, for a plain source and a
// destination of one element or more per value whose caller opted in: the calling thread
// obtains up to `threads` tiles in row-major order, the pool fills them, the calling thread
// gives them back in the same order. Each tile's starting phases are the ones the one-tile
// walk hands it: a kernel leaves the phase of the sample after its last, in single precision,
// which the same steps the kernels take give here.
int32_t walkTiledDestinationParallel(const DecimatePlan& p, int32_t threads) {
    TileInfo* tiles = p.dst->tileInfo;
    const TileSpan span(p);
    const int32_t firstCol = span.firstCol, firstRow = span.firstRow;

    // Extents and starting phases of every tile column and row, as the one-tile walk has them,
    // and the blocks of one batch; without the memory for them, the one-tile walk.
    const int32_t nCols = span.lastCol - firstCol + 1, nRows = span.lastRow - firstRow + 1;
    const int64_t bytes = static_cast<int64_t>(sizeof(TileBlock)) * threads +
                          (static_cast<int64_t>(nCols) + nRows) * 8;
    void* block = bytes <= INT32_MAX ? kroMalloc(static_cast<int32_t>(bytes)) : nullptr;
    if (!block) return walkTiledDestination(p);
    TileBlock* blocks = static_cast<TileBlock*>(block);
    int32_t* columns = reinterpret_cast<int32_t*>(blocks + threads);
    int32_t* rows = columns + nCols;
    float* xPhases = reinterpret_cast<float*>(rows + nRows);
    float* yPhases = xPhases + nCols;
    float x = p.xPhase, y = p.yPhase;
    for (int32_t k = 0; k < nCols; ++k) {
        columns[k] = span.columns(firstCol + k);
        xPhases[k] = x;
        x = static_cast<float>(kroDecimatePhaseAt(p.mode, x, p.xRatio, p.columns, columns[k]));
    }
    for (int32_t k = 0; k < nRows; ++k) {
        rows[k] = span.rows(firstRow + k);
        yPhases[k] = y;
        y = static_cast<float>(kroDecimatePhaseAt(p.mode, y, p.yRatio, p.rows, rows[k]));
    }

    TileBatch batch{&p, blocks};
    const int32_t total = nCols * nRows;
    for (int32_t first = 0; first < total; first += threads) {
        const int32_t count = total - first < threads ? total - first : threads;
        int32_t held = 0;
        bool failed = false;
        for (; held < count; ++held) {
            const int32_t k = first + held, i = k % nCols, j = k / nCols;
            const int32_t col = firstCol + i, row = firstRow + j;
            tiles->callBack(p.dst, col, row, KRO_TILE_WRITE);
            unsigned char* data = tiles->tileData;
            if (!data) {
                failed = true;
                break;
            }
            blocks[held] = TileBlock{col,        row,     data, span.out(data, col, row, p.channelArg),
                                     columns[i], rows[j], DecimateStart{xPhases[i], yPhases[j], 0, 0}};
        }
        // The tiles obtained before a failed one are filled and given back, as the one-tile
        // walk has done with them by then.
        kroRunTasks(held, threads, runTileBlock, &batch);
        for (int32_t i = 0; i < held; ++i) {
            tiles->tileData = blocks[i].data;
            tiles->callBack(p.dst, blocks[i].column, blocks[i].row, KRO_TILE_RELEASE);
        }
        if (failed) {
            kroFree(block);
            kroReportError(KRO_STATUS_INTERNAL, kFunc, "dstImage->tileInfo->callBack crash",
                           kModule, __LINE__);
            return 0;
        }
    }
    kroFree(block);
    return 1;
}
}  // namespace

int32_t kroDecimateDriver(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                          int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate) {
    const DecimatePlan plan =
        kroDecimatePlanFor(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate);
    // A source or destination region that starts past its image leaves nothing to write.
    if (plan.width < 1 || plan.height < 1) return 1;
    if (dstImage->tileInfo) {
        const int32_t threads = kroCallThreads();
        if (threads > 1 && plan.worker == kroDecimateBlock && dstImage->depth != KRO_DEPTH_1U &&
            kroTileParallel(dstImage->tileInfo))
            return walkTiledDestinationParallel(plan, threads);
        return walkTiledDestination(plan);
    }
    if (plan.worker == kroDecimateBlock) {
        // A plain source and destination: no callback, so the block may go to the pool.
        kroDecimatePieces(plan);
        return 1;
    }
    DecimateStart start{plan.xPhase, plan.yPhase, 0, 0};
    const int32_t result = kroDecimateRun(plan, kroDecimateOutAt(plan, dstImage, 0, 0, 0, 0),
                                          plan.width, plan.height, &start);
    if (result == 1) return 1;
    reportSourceFailure(result, __LINE__);
    return 0;
}
