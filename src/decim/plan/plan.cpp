// The decimation plan: the interpolation carried out, the kernel for it, the block worker for
// the source's layout, the ratios and starting phases, the output size and the destination's
// geometry, made once per call.
#include "decim/plan/plan.h"

#include "decim/kernels/kernels.h"

int32_t kroDecimateClassify(const ImageHeader* srcImage, int32_t xDst, int32_t xSrc,
                            int32_t yDst, int32_t ySrc, int32_t interpolate, int32_t* integralX,
                            int32_t* integralY, int32_t* xMargin, int32_t* yMargin) {
    *integralX = xSrc % xDst == 0 ? 1 : 0;
    *integralY = ySrc % yDst == 0 ? 1 : 0;
    *xMargin = 0;
    *yMargin = 0;
    int32_t mode = interpolate;
    // The ROI as given, not clipped to the image.
    int64_t roiWidth = srcImage->roi ? srcImage->roi->width : srcImage->width;
    int64_t roiHeight = srcImage->roi ? srcImage->roi->height : srcImage->height;
    if (srcImage->width < 4 || srcImage->height < 4 ||
        (interpolate != KRO_INTER_SUPER && *integralX && *integralY) ||
        xDst * roiWidth / xSrc < 1 || yDst * roiHeight / ySrc < 1)
        mode = KRO_INTER_NN;
    const TileInfo* tiles = srcImage->tileInfo;
    if (tiles) {
        int64_t mx = 0, my = 0;
        if (mode == KRO_INTER_LINEAR || mode == KRO_INTER_CUBIC) {
            mx = *integralX ? 0 : mode;
            my = *integralY ? 0 : mode;
        } else if (mode == KRO_INTER_SUPER) {
            // The box rounded up: the pixels it may span beyond its start.
            mx = (static_cast<int64_t>(xDst) + xSrc - 1) / xDst;
            my = (static_cast<int64_t>(yDst) + ySrc - 1) / yDst;
        }
        if (mx > tiles->width || my > tiles->height) {
            mode = KRO_INTER_NN;
            mx = my = 0;
        }
        // Super-sampling margins are told negative, the linear and cubic ones positive.
        if (mode == KRO_INTER_SUPER) {
            mx = -mx;
            my = -my;
        }
        *xMargin = static_cast<int32_t>(mx);
        *yMargin = static_cast<int32_t>(my);
    }
    return mode;
}

namespace {
// Columns of the kernel table: nearest; linear y-integral, x-integral, neither; the same for
// cubic; super-sampling.
enum { kNearest, kLinearX, kLinearY, kLinear, kCubicX, kCubicY, kCubic, kSuper, kColumns };

constexpr DecimateKernel kBitKernels[kColumns] = {
    kroDecimate1u, kroDecimate1u, kroDecimate1u, kroDecimate1u,
    kroDecimate1u, kroDecimate1u, kroDecimate1u, kroDecimateSuper1u};
// The fast members of each family for elements of type T.
template <typename T>
constexpr DecimateKernel kFastKernels[kColumns] = {
    kroDecimateNearestFast<T>,
    kroDecimateAlongAxis<LinearTaps, T, kAlongX>,
    kroDecimateAlongAxis<LinearTaps, T, kAlongY>,
    kroDecimateAlongXYFast<LinearTaps, T>,
    kroDecimateAlongAxis<CubicTaps, T, kAlongX>,
    kroDecimateAlongAxis<CubicTaps, T, kAlongY>,
    kroDecimateAlongXYFast<CubicTaps, T>,
    kroDecimateSuperFast<T>};
}  // namespace

DecimateKernel kroDecimateKernelFor(int32_t depth, int32_t mode, int32_t integralX,
                                    int32_t integralY) {
    const DecimateKernel* row;
    switch (depth) {
        case KRO_DEPTH_1U: row = kBitKernels; break;
        case KRO_DEPTH_8U: row = kFastKernels<uint8_t>; break;
        case KRO_DEPTH_16U: row = kFastKernels<uint16_t>; break;
        case KRO_DEPTH_32F: row = kFastKernels<float>; break;
        default: return nullptr;
    }
    int32_t axis = integralY ? 0 : integralX ? 1 : 2;
    switch (mode) {
        case KRO_INTER_NN: return row[kNearest];
        case KRO_INTER_LINEAR: return row[kLinearX + axis];
        case KRO_INTER_CUBIC: return row[kCubicX + axis];
        case KRO_INTER_SUPER: return row[kSuper];
        default: return nullptr;
    }
}

DecimateWorker kroDecimateWorkerFor(const TileInfo* srcTileInfo, int32_t mode) {
    if (!srcTileInfo) return kroDecimateBlock;
    return mode == KRO_INTER_NN ? kroDecimateTiledSource : kroDecimateTiledMargin;
}

DecimatePlan kroDecimatePlanFor(ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                                int32_t yDst, int32_t ySrc, int32_t interpolate) {
    DecimatePlan p;
    p.src = src;
    p.dst = dst;
    p.mode = kroDecimateClassify(src, xDst, xSrc, yDst, ySrc, interpolate, &p.integralX,
                                 &p.integralY, &p.xMargin, &p.yMargin);
    p.kernel = kroDecimateKernelFor(src->depth, p.mode, p.integralX, p.integralY);
    p.worker = kroDecimateWorkerFor(src->tileInfo, p.mode);
    p.xRatio = static_cast<float>(static_cast<double>(xSrc) / xDst);
    p.yRatio = static_cast<float>(static_cast<double>(ySrc) / yDst);
    // Nearest starts a non-integral axis half a source pixel in.
    p.xPhase = p.mode == KRO_INTER_NN && !p.integralX ? 0.5f : 0.0f;
    p.yPhase = p.mode == KRO_INTER_NN && !p.integralY ? 0.5f : 0.0f;
    p.width = kroScaledSize(kroRoiWidth(src), kroRoiWidth(dst), xDst, xSrc);
    p.height = kroScaledSize(kroRoiHeight(src), kroRoiHeight(dst), yDst, ySrc);
    p.channels = kroCommonChannels(src, dst);
    p.from = kroRoiOrigin(src);
    p.to = kroRoiOrigin(dst);
    p.columns = src->width - p.from.xOffset;
    p.rows = src->height - p.from.yOffset;
    p.steps = kroImageSteps(dst);
    p.channelBytes = kroElementsToBytes(p.to.channel * p.steps.channelStep, dst->depth);
    p.channelArg = dst->depth == KRO_DEPTH_1U ? p.to.xOffset % 8 : p.steps.channelStep;
    p.channelLimit = p.steps.channelStep * p.channels;
    return p;
}
