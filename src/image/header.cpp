// Header creation and validation: the field checks shared by creation, allocation and
// validation, in their fixed order.
#include <string.h>

#include "../frame/frame.h"
#include "image.h"
#include "image_checks.h"

namespace {
bool validDepth(int32_t depth) {
    return depth == KRO_DEPTH_1U || depth == KRO_DEPTH_8U || depth == KRO_DEPTH_16U ||
           depth == KRO_DEPTH_32F || depth == KRO_DEPTH_8S || depth == KRO_DEPTH_16S ||
           depth == KRO_DEPTH_32S;
}
}  // namespace

int32_t kroRowStep(int32_t width, int32_t valuesPerPixel, int32_t bits, int32_t align) {
    int64_t a = 8 * static_cast<int64_t>(align);
    int64_t rowBits = static_cast<int64_t>(width) * valuesPerPixel * bits;
    int64_t rounded = (rowBits + a - 1) & ~(a - 1);
    if (width < 0 || valuesPerPixel < 0 || rounded > INT32_MAX) return -1;
    return static_cast<int32_t>(rounded / 8);
}

bool kroImageGeometry(const ImageHeader* image, int32_t* widthStep, int32_t* imageSize) {
    bool plane = image->dataOrder == KRO_DATA_ORDER_PLANE;
    int32_t step = kroRowStep(image->width, plane ? 1 : image->nChannels,
                              kroDepthBits(image->depth), image->align);
    if (step < 0) return false;
    int64_t size = static_cast<int64_t>(step) * image->height * (plane ? image->nChannels : 1);
    if (size > INT32_MAX) return false;
    *widthStep = step;
    *imageSize = static_cast<int32_t>(size);
    return true;
}

int32_t kroFieldChecks(const ImageFields& f) {
    if (f.height < 1 || f.width < 1) return KRO_STATUS_BAD_IMAGE_SIZE;
    if (f.nChannels < 1) return KRO_STATUS_BAD_CHANNELS;
    if (f.nChannels != 1 && f.depth == KRO_DEPTH_1U) return KRO_STATUS_BAD_CHANNELS_1U;
    if (!f.hasColorModel) return KRO_STATUS_BAD_COLOR_MODEL;
    if (!validDepth(f.depth)) return KRO_STATUS_BAD_DEPTH;
    if (f.alphaChannel != 0 && f.alphaChannel != f.nChannels) return KRO_STATUS_BAD_ALPHA;
    if (f.dataOrder != KRO_DATA_ORDER_PIXEL && f.dataOrder != KRO_DATA_ORDER_PLANE)
        return KRO_STATUS_BAD_ORDER;
    if (f.origin != KRO_ORIGIN_TL && f.origin != KRO_ORIGIN_BL) return KRO_STATUS_BAD_ORIGIN;
    if (f.align != 4 && f.align != 8 && f.align != 16 && f.align != 32) return KRO_STATUS_BAD_ALIGN;
    // Rows and plain images whose byte counts would not fit the 32-bit fields.
    bool plane = f.dataOrder == KRO_DATA_ORDER_PLANE;
    int32_t step = kroRowStep(f.width, plane ? 1 : f.nChannels, kroDepthBits(f.depth), f.align);
    if (step < 0) return KRO_STATUS_BAD_IMAGE_SIZE;
    if (!f.tiled && static_cast<int64_t>(step) * f.height * (plane ? f.nChannels : 1) > INT32_MAX)
        return KRO_STATUS_BAD_IMAGE_SIZE;
    if (f.mask) {
        if (f.mask->depth != KRO_DEPTH_1U) return KRO_STATUS_BAD_DEPTH - KRO_STATUS_MASK_OFFSET;
        if (f.mask->tileInfo) return KRO_STATUS_MASK_TILED;
        int32_t r = kroValidateHeader(f.mask);
        if (r != 0) return r - KRO_STATUS_MASK_OFFSET;
    }
    return 0;
}

ImageFields kroHeaderFields(const ImageHeader* image) {
    ImageFields f;
    f.width = image->width;
    f.height = image->height;
    f.nChannels = image->nChannels;
    f.depth = image->depth;
    f.hasColorModel = true;
    f.alphaChannel = image->alphaChannel;
    f.dataOrder = image->dataOrder;
    f.origin = image->origin;
    f.align = image->align;
    f.mask = image->maskRoi;
    f.tiled = image->tileInfo != nullptr;
    return f;
}

int32_t kroValidateHeader(const ImageHeader* image) {
    int32_t status = 0;
    if (!image) {
        status = KRO_STATUS_NULL_HEADER;
    } else if ((image->imageData == nullptr) == (image->tileInfo == nullptr)) {
        status = KRO_STATUS_BAD_DATA_POINTERS;
    } else if (image->imageSize < 1 && !image->tileInfo) {
        status = KRO_STATUS_BAD_IMAGE_SIZE;
    } else if (image->widthStep < 1 && !image->tileInfo) {
        status = KRO_STATUS_BAD_WIDTH_STEP;
    } else {
        status = kroFieldChecks(kroHeaderFields(image));
    }
    if (status == 0 && image->tileInfo) {
        const TileInfo* t = image->tileInfo;
        if (!t->callBack) {
            status = KRO_STATUS_NULL_CALLBACK;
        } else if (t->width < 1 || t->height < 1 || t->width % 8 != 0 || t->height % 8 != 0) {
            status = KRO_STATUS_BAD_TILE_SIZE;
        }
    }
    if (status == 0 && image->roi) {
        const ImageRoi* r = image->roi;
        if (r->coi < 0 || r->coi > image->nChannels) {
            status = KRO_STATUS_BAD_COI;
        } else if (r->height < 1 || r->width < 1) {
            status = KRO_STATUS_BAD_ROI_SIZE;
        } else if (r->xOffset < 0 || r->yOffset < 0) {
            status = KRO_STATUS_BAD_ROI_OFFSET;
        }
    }
    if (status != 0) kroSetErrStatus(status);
    return status;
}

extern "C" KRO_API ImageHeader* kroCreateImageHeader(int32_t nChannels, int32_t alphaChannel,
                                                     int32_t depth, const char* colorModel,
                                                     const char* channelSeq, int32_t dataOrder,
                                                     int32_t origin, int32_t align, int32_t width,
                                                     int32_t height, ImageRoi* roi,
                                                     ImageHeader* maskRoi, void* imageId,
                                                     TileInfo* tileInfo) {
    ImageFields f;
    f.width = width;
    f.height = height;
    f.nChannels = nChannels;
    f.depth = depth;
    f.hasColorModel = colorModel != nullptr && channelSeq != nullptr;
    f.alphaChannel = alphaChannel;
    f.dataOrder = dataOrder;
    f.origin = origin;
    f.align = align;
    f.mask = maskRoi;
    f.tiled = tileInfo != nullptr;
    int32_t status = kroFieldChecks(f);
    if (status != 0) {
        kroReportError(status, "kroCreateImageHeader", "Incorrect data-ins", "kroalloc", __LINE__);
        return nullptr;
    }
    ImageHeader* header = static_cast<ImageHeader*>(kroMalloc(sizeof(ImageHeader)));
    if (!header) return nullptr;
    memset(header, 0, sizeof(ImageHeader));
    header->headerSize = sizeof(ImageHeader);
    header->headerId = 0;
    header->nChannels = nChannels;
    header->alphaChannel = alphaChannel;
    header->depth = depth;
    memcpy(header->colorModel, colorModel, 4);
    memcpy(header->channelSeq, channelSeq, 4);
    header->dataOrder = dataOrder;
    header->origin = origin;
    header->align = align;
    header->width = width;
    header->height = height;
    header->roi = roi;
    header->maskRoi = maskRoi;
    header->imageId = imageId;
    header->tileInfo = tileInfo;
    header->imageData = nullptr;
    header->imageDataOrigin = nullptr;
    int32_t step = 0, size = 0;
    if (kroImageGeometry(header, &step, &size)) {
        header->widthStep = step;
        header->imageSize = size;
    } else {
        // Only a tiled header gets here (a plain one failed the field checks): its row step
        // fits, its contiguous size has no meaning.
        header->widthStep = kroRowStep(width, dataOrder == KRO_DATA_ORDER_PLANE ? 1 : nChannels,
                                       kroDepthBits(depth), align);
        header->imageSize = 0;
    }
    kroSetBorders(header, 0, 15, 0);
    return header;
}
