// The decimation driver: plans the reduction, works out the destination block and hands it to
// the block worker once for a plain destination or tile by tile for a tiled one, carrying the
// sampling phases from tile to tile.
#include "../frame/frame.h"
#include "../pool/pool.h"
#include "decim.h"
#include "kernels.h"
#include "tiled_region.h"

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

// Everything a worker call needs besides the destination address and the two extent limits.
struct WorkerCall {
    DecimateWorker worker;
    DecimateKernel kernel;
    int32_t xMargin, yMargin;
    ImageHeader* src;
    int32_t channelStep, channelLimit, pixelStep, rowStep;
    float xRatio, yRatio;

    // The phases handed from block to block are single precision; the workers leave them so.
    int32_t run(unsigned char* dst, int32_t channelArg, int32_t widthLimit, int32_t heightLimit,
                float* xPhase, float* yPhase) const {
        double x = *xPhase, y = *yPhase;
        const int32_t result = worker(kernel, xMargin, yMargin, src, dst, channelArg, channelLimit,
                                      pixelStep, widthLimit, rowStep, heightLimit, xRatio, yRatio,
                                      &x, &y);
        *xPhase = static_cast<float>(x);
        *yPhase = static_cast<float>(y);
        return result;
    }
};

// The destination tiles a block at (x0, y0) of width x height pixels covers: the tile columns
// and rows, and each tile's part of the block.
struct TileSpan {
    TileSpan(const WorkerCall& call, const ImageHeader* dstImage, int32_t x0, int32_t y0,
             int32_t width, int32_t height)
        : x0_(x0), y0_(y0), width_(width), height_(height), pixelStep_(call.pixelStep),
          rowStep_(call.rowStep) {
        const TileInfo* tiles = dstImage->tileInfo;
        tw_ = tiles->width;
        th_ = tiles->height;
        firstCol = x0 / tw_;
        lastCol = (x0 + width - 1) / tw_;
        firstRow = y0 / th_;
        lastRow = (y0 + height - 1) / th_;
        xStart_ = x0 - firstCol * tw_;
        yStart_ = y0 - firstRow * th_;
        xBytes_ = kroElementsToBytes(xStart_ * call.pixelStep, dstImage->depth);
        yBytes_ = kroElementsToBytes(yStart_ * call.rowStep, dstImage->depth);
    }
    int32_t widthLimit(int32_t col) const {
        int32_t limit = col < lastCol ? pixelStep_ * tw_ : (x0_ + width_ - lastCol * tw_) * pixelStep_;
        return col == firstCol ? limit - xStart_ * pixelStep_ : limit;
    }
    int32_t heightLimit(int32_t row) const {
        int32_t limit = row < lastRow ? rowStep_ * th_ : (y0_ + height_ - lastRow * th_) * rowStep_;
        return row == firstRow ? limit - yStart_ * rowStep_ : limit;
    }
    // The block's first element in the tile's data.
    unsigned char* start(unsigned char* data, int32_t channelBytes, int32_t col, int32_t row) const {
        return data + channelBytes + (row == firstRow ? yBytes_ : 0) + (col == firstCol ? xBytes_ : 0);
    }
    int32_t firstCol, lastCol, firstRow, lastRow;

private:
    int32_t x0_, y0_, width_, height_, pixelStep_, rowStep_, tw_, th_;
    int32_t xStart_, yStart_, xBytes_, yBytes_;
};

// Walks the destination tiles that the block covers, in row-major order, each fetched for
// writing and given back before the next.
int32_t walkTiledDestination(const WorkerCall& call, ImageHeader* dstImage, int32_t x0,
                             int32_t y0, int32_t width, int32_t height, int32_t channelBytes,
                             int32_t channelArg, float xPhaseStart, float yPhaseStart) {
    TileInfo* tiles = dstImage->tileInfo;
    const TileSpan span(call, dstImage, x0, y0, width, height);
    const bool bits = dstImage->depth == KRO_DEPTH_1U;
    float rowStartY = yPhaseStart, xPhase = xPhaseStart, yPhase = yPhaseStart;
    int32_t result = 1;
    for (int32_t row = span.firstRow; row <= span.lastRow; ++row) {
        const int32_t heightLimit = span.heightLimit(row);
        xPhase = xPhaseStart;
        int32_t tileChannelArg = channelArg;
        for (int32_t col = span.firstCol; col <= span.lastCol; ++col) {
            const int32_t widthLimit = span.widthLimit(col);
            yPhase = rowStartY;
            tiles->callBack(dstImage, col, row, KRO_TILE_WRITE);
            unsigned char* data = tiles->tileData;
            if (!data) {
                kroReportError(KRO_STATUS_INTERNAL, kFunc, "dstImage->tileInfo->callBack crash",
                               kModule, __LINE__);
                return 0;
            }
            unsigned char* start = span.start(data, channelBytes, col, row);
            result = call.run(start, tileChannelArg, widthLimit, heightLimit, &xPhase, &yPhase);
            // The worker may have fetched source tiles of an image sharing this tile record.
            tiles->tileData = data;
            if (result != 1) {
                tiles->callBack(dstImage, col, row, KRO_TILE_RELEASE);
                reportSourceFailure(result, __LINE__);
                return 0;
            }
            tiles->callBack(dstImage, col, row, KRO_TILE_RELEASE);
            if (bits) tileChannelArg = 0;
        }
        rowStartY = yPhase;
    }
    return result;
}

// One destination tile of the parallel walk: where its block starts and what bounds it.
struct TileBlock {
    int32_t column, row;
    unsigned char* data;  // the tile as obtained
    unsigned char* start;
    int32_t widthLimit, heightLimit;
    double xPhase, yPhase;
};

struct TileBatch {
    const WorkerCall* call;
    int32_t channelArg;
    TileBlock* blocks;
};

void runTileBlock(void* context, int32_t index) {
    const TileBatch& batch = *static_cast<const TileBatch*>(context);
    TileBlock& b = batch.blocks[index];
    const WorkerCall& c = *batch.call;
    c.worker(c.kernel, c.xMargin, c.yMargin, c.src, b.start, batch.channelArg, c.channelLimit,
             c.pixelStep, b.widthLimit, c.rowStep, b.heightLimit, c.xRatio, c.yRatio, &b.xPhase,
             &b.yPhase);
}

// The walk of walkTiledDestination with several tiles held at once, for a plain source and a
// destination of one element or more per value whose caller opted in: the calling thread
// obtains up to `threads` tiles in row-major order, the pool fills them, the calling thread
// gives them back in the same order. Each tile's starting phases are the ones the one-tile
// walk hands it: a kernel leaves the phase of the sample after its last, in single precision,
// which the same steps the kernels take give here.
int32_t walkTiledDestinationParallel(const WorkerCall& call, int32_t mode, ImageHeader* dstImage,
                                     int32_t x0, int32_t y0, int32_t width, int32_t height,
                                     int32_t channelBytes, int32_t channelArg, float xPhaseStart,
                                     float yPhaseStart, int32_t threads) {
    TileInfo* tiles = dstImage->tileInfo;
    const TileSpan span(call, dstImage, x0, y0, width, height);
    const int32_t firstCol = span.firstCol, firstRow = span.firstRow;
    const RoiOrigin origin = kroRoiOrigin(call.src);
    const int32_t columns = call.src->width - origin.xOffset;
    const int32_t rows = call.src->height - origin.yOffset;

    // Limits and starting phases of every tile column and row, as the one-tile walk has them,
    // and the blocks of one batch; without the memory for them, the one-tile walk.
    const int32_t nCols = span.lastCol - firstCol + 1, nRows = span.lastRow - firstRow + 1;
    const int64_t bytes = static_cast<int64_t>(sizeof(TileBlock)) * threads +
                          (static_cast<int64_t>(nCols) + nRows) * 8;
    void* block = bytes <= INT32_MAX ? kroMalloc(static_cast<int32_t>(bytes)) : nullptr;
    if (!block)
        return walkTiledDestination(call, dstImage, x0, y0, width, height, channelBytes,
                                    channelArg, xPhaseStart, yPhaseStart);
    TileBlock* blocks = static_cast<TileBlock*>(block);
    int32_t* widthLimits = reinterpret_cast<int32_t*>(blocks + threads);
    int32_t* heightLimits = widthLimits + nCols;
    float* xPhases = reinterpret_cast<float*>(heightLimits + nRows);
    float* yPhases = xPhases + nCols;
    float x = xPhaseStart, y = yPhaseStart;
    for (int32_t k = 0; k < nCols; ++k) {
        const int32_t limit = span.widthLimit(firstCol + k);
        widthLimits[k] = limit;
        xPhases[k] = x;
        x = static_cast<float>(kroDecimatePhaseAt(mode, x, call.xRatio, columns, limit / call.pixelStep));
    }
    for (int32_t k = 0; k < nRows; ++k) {
        const int32_t limit = span.heightLimit(firstRow + k);
        heightLimits[k] = limit;
        yPhases[k] = y;
        y = static_cast<float>(kroDecimatePhaseAt(mode, y, call.yRatio, rows, limit / call.rowStep));
    }

    TileBatch batch{&call, channelArg, blocks};
    const int32_t total = nCols * nRows;
    for (int32_t first = 0; first < total; first += threads) {
        const int32_t count = total - first < threads ? total - first : threads;
        int32_t held = 0;
        bool failed = false;
        for (; held < count; ++held) {
            const int32_t k = first + held, col = firstCol + k % nCols, row = firstRow + k / nCols;
            tiles->callBack(dstImage, col, row, KRO_TILE_WRITE);
            unsigned char* data = tiles->tileData;
            if (!data) {
                failed = true;
                break;
            }
            blocks[held] = TileBlock{col, row, data, span.start(data, channelBytes, col, row),
                                     widthLimits[k % nCols], heightLimits[k / nCols],
                                     xPhases[k % nCols], yPhases[k / nCols]};
        }
        // The tiles obtained before a failed one are filled and given back, as the one-tile
        // walk has done with them by then.
        kroRunTasks(held, threads, runTileBlock, &batch);
        for (int32_t i = 0; i < held; ++i) {
            tiles->tileData = blocks[i].data;
            tiles->callBack(dstImage, blocks[i].column, blocks[i].row, KRO_TILE_RELEASE);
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
    int32_t integralX, integralY, xMargin, yMargin;
    int32_t mode = kroDecimateClassify(srcImage, xDst, xSrc, yDst, ySrc, interpolate,
                                       &integralX, &integralY, &xMargin, &yMargin);
    WorkerCall call;
    call.kernel = kroDecimateKernelFor(srcImage->depth, mode, integralX, integralY);
    call.worker = kroDecimateWorkerFor(srcImage->tileInfo, mode);
    call.xMargin = xMargin;
    call.yMargin = yMargin;
    call.src = srcImage;
    call.xRatio = static_cast<float>(static_cast<double>(xSrc) / xDst);
    call.yRatio = static_cast<float>(static_cast<double>(ySrc) / yDst);
    float xPhase = 0, yPhase = 0;
    if (mode == KRO_INTER_NN) {
        if (!integralX) xPhase = 0.5f;
        if (!integralY) yPhase = 0.5f;
    }

    RoiOrigin origin = kroRoiOrigin(dstImage);
    int32_t width = kroScaledSize(kroRoiWidth(srcImage), kroRoiWidth(dstImage), xDst, xSrc);
    int32_t height = kroScaledSize(kroRoiHeight(srcImage), kroRoiHeight(dstImage), yDst, ySrc);
    // A source or destination region that starts past its image leaves nothing to write.
    if (width < 1 || height < 1) return 1;
    int32_t channels = kroCommonChannels(srcImage, dstImage);
    ImageSteps steps = kroImageSteps(dstImage);
    const int32_t depth = dstImage->depth;
    call.channelStep = steps.channelStep;
    call.channelLimit = steps.channelStep * channels;
    call.pixelStep = steps.pixelStep;
    call.rowStep = steps.rowStep;
    const int32_t channelBytes = kroElementsToBytes(origin.channel * steps.channelStep, depth);
    // A 1-bit destination passes the bit offset of its first pixel in place of the channel step.
    const int32_t channelArg = depth == KRO_DEPTH_1U ? origin.xOffset % 8 : steps.channelStep;

    if (dstImage->tileInfo) {
        const int32_t threads = kroCallThreads();
        if (threads > 1 && call.worker == kroDecimateBlock && depth != KRO_DEPTH_1U &&
            kroTileParallel(dstImage->tileInfo))
            return walkTiledDestinationParallel(call, mode, dstImage, origin.xOffset,
                                                origin.yOffset, width, height, channelBytes,
                                                channelArg, xPhase, yPhase, threads);
        return walkTiledDestination(call, dstImage, origin.xOffset, origin.yOffset, width,
                                    height, channelBytes, channelArg, xPhase, yPhase);
    }

    unsigned char* start = dstImage->imageData + channelBytes +
                           kroElementsToBytes(origin.yOffset * steps.rowStep, depth) +
                           kroElementsToBytes(origin.xOffset * steps.pixelStep, depth);
    if (call.worker == kroDecimateBlock) {
        // A plain source and destination: no callback, so the block may go to the pool.
        kroDecimateWindows(DecimateRegion{call.kernel, mode, srcImage, start, channelArg,
                                          call.channelLimit, call.pixelStep, call.rowStep, depth,
                                          width, height, call.xRatio, call.yRatio, xPhase,
                                          yPhase});
        return 1;
    }
    int32_t result = call.run(start, channelArg, steps.pixelStep * width, steps.rowStep * height,
                              &xPhase, &yPhase);
    if (result == 1) return 1;
    reportSourceFailure(result, __LINE__);
    return 0;
}
