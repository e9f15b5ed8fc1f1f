// The decimation driver: plans the reduction, works out the destination block and hands it to
// the block worker once for a plain destination or tile by tile for a tiled one, carrying the
// sampling phases from tile to tile.
#include "../frame/frame.h"
#include "decim.h"
#include "kernels.h"

namespace {
const char* const kFunc = "kroDecimate";
const char* const kModule = "krodecim";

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

// Walks the destination tiles that the block covers, in row-major order, each fetched for
// writing and given back before the next.
int32_t walkTiledDestination(const WorkerCall& call, ImageHeader* dstImage, int32_t x0,
                             int32_t y0, int32_t width, int32_t height, int32_t channelBytes,
                             int32_t channelArg, float xPhaseStart, float yPhaseStart) {
    TileInfo* tiles = dstImage->tileInfo;
    const int32_t tw = tiles->width, th = tiles->height, depth = dstImage->depth;
    const int32_t firstCol = x0 / tw, lastCol = (x0 + width - 1) / tw;
    const int32_t firstRow = y0 / th, lastRow = (y0 + height - 1) / th;
    const int32_t xStart = x0 - firstCol * tw, yStart = y0 - firstRow * th;
    const int32_t xBytes = kroElementsToBytes(xStart * call.pixelStep, depth);
    const int32_t yBytes = kroElementsToBytes(yStart * call.rowStep, depth);
    const bool bits = depth == KRO_DEPTH_1U;
    float rowStartY = yPhaseStart, xPhase = xPhaseStart, yPhase = yPhaseStart;
    int32_t result = 1;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        int32_t heightLimit = row < lastRow ? call.rowStep * th : (y0 + height - lastRow * th) * call.rowStep;
        if (row == firstRow) heightLimit -= yStart * call.rowStep;
        xPhase = xPhaseStart;
        int32_t tileChannelArg = channelArg;
        for (int32_t col = firstCol; col <= lastCol; ++col) {
            int32_t widthLimit = col < lastCol ? call.pixelStep * tw : (x0 + width - lastCol * tw) * call.pixelStep;
            if (col == firstCol) widthLimit -= xStart * call.pixelStep;
            yPhase = rowStartY;
            tiles->callBack(dstImage, col, row, KRO_TILE_WRITE);
            unsigned char* data = tiles->tileData;
            if (!data) {
                kroReportError(KRO_STATUS_INTERNAL, kFunc, "dstImage->tileInfo->callBack crash",
                               kModule, __LINE__);
                return 0;
            }
            unsigned char* start = data + channelBytes + (row == firstRow ? yBytes : 0) +
                                   (col == firstCol ? xBytes : 0);
            result = call.run(start, tileChannelArg, widthLimit, heightLimit, &xPhase, &yPhase);
            // The worker may have fetched source tiles of an image sharing this tile record.
            tiles->tileData = data;
            if (result == 0) {
                tiles->callBack(dstImage, col, row, KRO_TILE_RELEASE);
                kroReportError(KRO_STATUS_INTERNAL, kFunc, "srcImage->tileInfo->callBack crash",
                               kModule, __LINE__);
                return 0;
            }
            tiles->callBack(dstImage, col, row, KRO_TILE_RELEASE);
            if (bits) tileChannelArg = 0;
        }
        rowStartY = yPhase;
    }
    return result;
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

    if (dstImage->tileInfo)
        return walkTiledDestination(call, dstImage, origin.xOffset, origin.yOffset, width,
                                    height, channelBytes, channelArg, xPhase, yPhase);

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
    if (result == 0)
        kroReportError(KRO_STATUS_INTERNAL, kFunc, "srcImage->tileInfo->callBack crash", kModule,
                       __LINE__);
    return result;
}
