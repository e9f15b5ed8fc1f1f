// kroDecimate: the argument checks in their fixed order, then the driver. Header faults end
// the call at once; every other failed check is reported and the checks go on, and the call
// ends without touching the destination when the thread's status is negative afterwards.
#include <stdint.h>
#include "frame/frame.h"
#include "image/image.h"
#include "decim/decim.h"
#include "lanczos/lanczos.h"

namespace {
const char* const kFunc = "Decimate";
const char* const kModule = "krodecim";

int32_t coiOf(const ImageHeader* image) { return image->roi ? image->roi->coi : 0; }

int32_t colourChannels(const ImageHeader* image) {
    return image->nChannels - (image->alphaChannel != 0 ? 1 : 0);
}

void check(bool failed, int32_t status, const char* context, int32_t line) {
    if (failed) kroReportError(status, kFunc, context, kModule, line);
}

// A source COI may go into a destination with one colour channel and the reverse; without a
// COI on either side the colour channel counts must agree.
void checkChannels(const ImageHeader* src, const ImageHeader* dst) {
    int32_t srcCoi = coiOf(src), dstCoi = coiOf(dst);
    if (srcCoi != 0 && dstCoi == 0)
        check(colourChannels(dst) != 1, KRO_STATUS_BAD_COI,
              "srcImage->roi->coi > 0 && dstImage->roi->coi == 0", __LINE__);
    else if (srcCoi == 0 && dstCoi != 0)
        check(colourChannels(src) != 1, KRO_STATUS_BAD_COI,
              "dstImage->roi->coi > 0 && srcImage->roi->coi == 0", __LINE__);
    else if (srcCoi == 0 && dstCoi == 0)
        check(colourChannels(src) != colourChannels(dst), KRO_STATUS_BAD_CHANNELS,
              "srcImage->nChannels != dstImage->nChannels", __LINE__);
}

// The kernels address 1-bit images in bits with 32-bit positions: a plain 1-bit image whose
// rows hold more than 2^31 - 1 bits in all cannot be addressed.
bool bitsAddressable(const ImageHeader* image) {
    if (image->depth != KRO_DEPTH_1U || image->tileInfo) return true;
    return static_cast<int64_t>(image->widthStep) * 8 * image->height <= INT32_MAX;
}

bool supportedDepth(int32_t depth) {
    return depth == KRO_DEPTH_1U || depth == KRO_DEPTH_8U || depth == KRO_DEPTH_16U ||
           depth == KRO_DEPTH_32F;
}
}  // namespace

bool kroDecimateChecks(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst, int32_t xSrc,
                       int32_t yDst, int32_t ySrc, int32_t interpolate) {
    if (int32_t status = kroValidateHeader(srcImage)) {
        kroReportError(status, kFunc, kroHeaderFaultContext(status, "Incorrect Image"), kModule,
                       __LINE__);
        return false;
    }
    if (int32_t status = kroValidateDestination(dstImage)) {
        kroReportError(status, kFunc, kroHeaderFaultContext(status, "Incorrect Image"), kModule,
                       __LINE__);
        return false;
    }
    check(srcImage == dstImage, KRO_STATUS_BAD_ARG, "srcImage == dstImage", __LINE__);
    check(srcImage->depth != dstImage->depth, KRO_STATUS_BAD_DEPTH,
          "srcImage->depth != dstImage->depth", __LINE__);
    check(!supportedDepth(srcImage->depth), KRO_STATUS_BAD_DEPTH, "depth != 1U, 8U, 16U or 32F",
          __LINE__);
    check(srcImage->origin != dstImage->origin, KRO_STATUS_BAD_ORIGIN,
          "srcImage->origin != dstImage->origin", __LINE__);
    check(srcImage->dataOrder != dstImage->dataOrder, KRO_STATUS_BAD_ORDER,
          "srcImage->dataOrder != dstImage->dataOrder", __LINE__);
    checkChannels(srcImage, dstImage);
    check((interpolate < KRO_INTER_NN || interpolate > KRO_INTER_SUPER) &&
              interpolate != KRO_INTER_LANCZOS,
          KRO_STATUS_BAD_ARG,
          "interpolate != KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC or KRO_INTER_SUPER",
          __LINE__);
    check(xDst < 1, KRO_STATUS_BAD_ARG, "xDst <= 0", __LINE__);
    check(xSrc < 1, KRO_STATUS_BAD_ARG, "xSrc <= 0", __LINE__);
    check(yDst < 1, KRO_STATUS_BAD_ARG, "yDst <= 0", __LINE__);
    check(ySrc < 1, KRO_STATUS_BAD_ARG, "ySrc <= 0", __LINE__);
    check(xDst > xSrc, KRO_STATUS_BAD_ARG, "xDst > xSrc", __LINE__);
    check(yDst > ySrc, KRO_STATUS_BAD_ARG, "yDst > ySrc", __LINE__);
    check(!bitsAddressable(srcImage) || !bitsAddressable(dstImage), KRO_STATUS_BAD_IMAGE_SIZE,
          "1-bit image over 2^31 bits", __LINE__);
    return kroGetErrStatus() >= 0;
}

extern "C" KRO_API void kroDecimate(ImageHeader* srcImage, ImageHeader* dstImage, int32_t xDst,
                                    int32_t xSrc, int32_t yDst, int32_t ySrc,
                                    int32_t interpolate) {
    if (!kroDecimateChecks(srcImage, dstImage, xDst, xSrc, yDst, ySrc, interpolate)) return;
    // Lanczos has a driver of its own; 1-bit images are decimated by nearest neighbour.
    if (interpolate == KRO_INTER_LANCZOS && srcImage->depth != KRO_DEPTH_1U)
        kroLanczosDecimate(srcImage, dstImage, xDst, xSrc, yDst, ySrc, nullptr);
    else
        kroDecimateDriver(srcImage, dstImage, xDst, xSrc, yDst, ySrc,
                          interpolate == KRO_INTER_LANCZOS ? KRO_INTER_NN : interpolate);
}
