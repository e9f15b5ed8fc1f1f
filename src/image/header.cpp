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
    if (width < 0 || valuesPerPixel < 0 || bits < 0 || align < 1) return -1;
    // The row's bits and their rounding must stay inside 32 bits; larger rows would wrap to a
    // too-small step. Each factor is below 2^31, so the products below fit 64 bits once the
    // first one is known to be small.
    int64_t a = 8 * static_cast<int64_t>(align);
    int64_t values = static_cast<int64_t>(width) * valuesPerPixel;
    if (values > INT32_MAX) return -1;
    int64_t rowBits = values * bits;
    if (rowBits > INT32_MAX - (a - 1)) return -1;
    int64_t rounded = (rowBits + a - 1) & ~(a - 1);
    return static_cast<int32_t>(rounded / 8);
}

namespace {
// The row step of an image's rows by the alignment rule, -1 when a row does not fit 32 bits.
int32_t rowStepOf(int32_t width, int32_t nChannels, int32_t depth, int32_t dataOrder,
                  int32_t align) {
    bool plane = dataOrder == KRO_DATA_ORDER_PLANE;
    return kroRowStep(width, plane ? 1 : nChannels, kroDepthBits(depth), align);
}

// Bytes of all rows of all planes, -1 when they do not fit 32 bits.
int32_t imageSizeOf(int32_t step, int32_t height, int32_t nChannels, int32_t dataOrder) {
    if (step < 0 || height < 0 || nChannels < 0) return -1;
    int64_t rows =
        static_cast<int64_t>(height) * (dataOrder == KRO_DATA_ORDER_PLANE ? nChannels : 1);
    if (rows > INT32_MAX) return -1;
    int64_t size = rows * step;  // below 2^59: the step is below 2^28
    return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}
}  // namespace

bool kroImageGeometry(const ImageHeader* image, int32_t* widthStep, int32_t* imageSize) {
    int32_t step =
        rowStepOf(image->width, image->nChannels, image->depth, image->dataOrder, image->align);
    int32_t size = imageSizeOf(step, image->height, image->nChannels, image->dataOrder);
    if (size < 0) return false;
    *widthStep = step;
    *imageSize = size;
    return true;
}

namespace {
// The headers whose checks are under way, innermost first. A mask whose own mask chain leads
// back to one of them would be checked without end; such a chain is refused instead.
struct HeaderChain {
    const ImageHeader* header;
    const HeaderChain* outer;
};

bool onChain(const HeaderChain* chain, const ImageHeader* header) {
    for (; chain; chain = chain->outer)
        if (chain->header == header) return true;
    return false;
}

// Internal result of a check that met a looping mask chain: passed up through every level
// unchanged, and stored and returned as kMaskLoopStatus by the outermost check.
constexpr int32_t kMaskLoop = INT32_MIN;
// A mask chain that revisits a header: the mask variant of the pointer fault, since the
// chain's pointers, not the fields of one header, are at fault.
constexpr int32_t kMaskLoopStatus = KRO_STATUS_BAD_DATA_POINTERS - KRO_STATUS_MASK_OFFSET;

int32_t validate(const ImageHeader* image, const HeaderChain* outer);

int32_t checkFields(const ImageFields& f, const HeaderChain* chain) {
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
    // Rows, and the pixel data of plain images, whose byte counts would not fit the 32-bit
    // widthStep and imageSize fields: refused rather than stored wrapped.
    int32_t step = rowStepOf(f.width, f.nChannels, f.depth, f.dataOrder, f.align);
    if (step < 0) return KRO_STATUS_BAD_IMAGE_SIZE;
    if (!f.tiled && imageSizeOf(step, f.height, f.nChannels, f.dataOrder) < 0)
        return KRO_STATUS_BAD_IMAGE_SIZE;
    if (f.mask) {
        if (f.mask->depth != KRO_DEPTH_1U) return KRO_STATUS_BAD_DEPTH - KRO_STATUS_MASK_OFFSET;
        if (f.mask->tileInfo) return KRO_STATUS_MASK_TILED;
        if (onChain(chain, f.mask)) return kMaskLoop;
        int32_t r = validate(f.mask, chain);
        if (r == kMaskLoop) return r;
        if (r != 0) return r - KRO_STATUS_MASK_OFFSET;
    }
    return 0;
}

int32_t outermost(int32_t status) { return status == kMaskLoop ? kMaskLoopStatus : status; }
}  // namespace

int32_t kroFieldChecks(const ImageFields& f) { return outermost(checkFields(f, nullptr)); }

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

namespace {
// The header check of one link of a mask chain; `outer` holds the links around it.
int32_t validate(const ImageHeader* image, const HeaderChain* outer) {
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
        const HeaderChain chain{image, outer};
        status = checkFields(kroHeaderFields(image), &chain);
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
    // A looping chain is stored once, by the outermost check.
    if (status != 0 && status != kMaskLoop) kroSetErrStatus(status);
    return status;
}
}  // namespace

int32_t kroValidateHeader(const ImageHeader* image) {
    const int32_t status = validate(image, nullptr);
    if (status == kMaskLoop) kroSetErrStatus(kMaskLoopStatus);
    return outermost(status);
}

extern "C" KRO_API ImageHeader* kroCreateImageHeader(
    int32_t nChannels, int32_t alphaChannel, int32_t depth, const char* colorModel,
    const char* channelSeq, int32_t dataOrder, int32_t origin, int32_t align, int32_t width,
    int32_t height, ImageRoi* roi, ImageHeader* maskRoi, void* imageId, TileInfo* tileInfo) {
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
    // A tiled image may hold more pixels than one 32-bit byte count can tell: its row step
    // fits (the field checks saw to it), its contiguous size is then left at 0.
    header->widthStep = rowStepOf(width, nChannels, depth, dataOrder, align);
    int32_t size = imageSizeOf(header->widthStep, height, nChannels, dataOrder);
    header->imageSize = size < 0 ? 0 : size;
    kroSetBorders(header, 0, 15, 0);
    return header;
}
