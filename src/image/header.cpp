// Header creation and validation: the field checks shared by creation, allocation and
// validation, in their fixed order.
#include <string.h>

#include "frame/frame.h"
#include "image/image.h"
#include "image/image_checks.h"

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
#define KRO_TEXT_OF(n) #n
#define KRO_TEXT(n) KRO_TEXT_OF(n)
const char* const kMaskChainTooLong =
    "Mask chain longer than " KRO_TEXT(KRO_MAX_MASK_CHAIN) " masks (KRO_MAX_MASK_CHAIN)";
#undef KRO_TEXT
#undef KRO_TEXT_OF

// The mask variant of the pointer fault, for a mask chain that comes back to a header it has
// passed: the chain's pointers, not the fields of one header, are at fault.
constexpr int32_t kMaskLoopStatus = KRO_STATUS_BAD_DATA_POINTERS - KRO_STATUS_MASK_OFFSET;

// The checks of a header's own fields shared with creation and allocation (field checks 1 to 9
// and the 32-bit limits of its rows and pixel data).
int32_t checkFields(const ImageFields& f) {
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
    return 0;
}

// The header check's first steps: the header itself, its data pointers, and a plain image's
// size and row step given at all.
int32_t checkPointers(const ImageHeader* image) {
    if (!image) return KRO_STATUS_NULL_HEADER;
    if ((image->imageData == nullptr) == (image->tileInfo == nullptr))
        return KRO_STATUS_BAD_DATA_POINTERS;
    if (image->imageSize < 1 && !image->tileInfo) return KRO_STATUS_BAD_IMAGE_SIZE;
    if (image->widthStep < 1 && !image->tileInfo) return KRO_STATUS_BAD_WIDTH_STEP;
    return 0;
}

// A plain image's pixel data must hold its rows: all rows (of all planes) at widthStep, the
// last one as long as a row of pixels is. An imageSize below that would let reads and writes
// run past the caller's buffer. (A source's rows may overlap, widthStep below the row; see
// kroValidateDestination for the destination's.)
int32_t checkSpan(const ImageHeader* image) {
    if (image->tileInfo) return 0;
    const int64_t rows = static_cast<int64_t>(image->height) *
                         (image->dataOrder == KRO_DATA_ORDER_PLANE ? image->nChannels : 1);
    const int64_t span = (rows - 1) * image->widthStep + kroRowBytes(image);
    return image->imageSize < span ? KRO_STATUS_BAD_IMAGE_SIZE : 0;
}

// The checks of one header up to its mask: pointers, fields and span.
int32_t checkHeader(const ImageHeader* image) {
    int32_t status = checkPointers(image);
    if (status == 0) status = checkFields(kroHeaderFields(image));
    if (status == 0) status = checkSpan(image);
    return status;
}

// What the header that carries a mask checks about the mask before the mask's own check.
int32_t checkAsMask(const ImageHeader* mask) {
    if (mask->depth != KRO_DEPTH_1U) return KRO_STATUS_BAD_DEPTH - KRO_STATUS_MASK_OFFSET;
    if (mask->tileInfo) return KRO_STATUS_MASK_TILED;
    return 0;
}

// The checks after the mask's: the tile record of a tiled image and the region of interest.
int32_t checkRecords(const ImageHeader* image) {
    if (const TileInfo* t = image->tileInfo) {
        if (!t->callBack) return KRO_STATUS_NULL_CALLBACK;
        if (t->width < 1 || t->height < 1 || t->width % 8 != 0 || t->height % 8 != 0)
            return KRO_STATUS_BAD_TILE_SIZE;
    }
    if (const ImageRoi* r = image->roi) {
        if (r->coi < 0 || r->coi > image->nChannels) return KRO_STATUS_BAD_COI;
        if (r->height < 1 || r->width < 1) return KRO_STATUS_BAD_ROI_SIZE;
        if (r->xOffset < 0 || r->yOffset < 0) return KRO_STATUS_BAD_ROI_OFFSET;
    }
    return 0;
}

// Whether the chain of masks from `first` on comes back to a header it has passed (the walk of
// two pointers at one and two links a step meets only on a loop), in steps linear in the
// chain's length.
bool chainLoops(const ImageHeader* first) {
    const ImageHeader* slow = first;
    const ImageHeader* fast = first;
    while (fast && fast->maskRoi) {
        slow = slow->maskRoi;
        fast = fast->maskRoi->maskRoi;
        if (slow == fast) return true;
    }
    return false;
}

// The mask status of a fault at `depth` links down a chain: each header that carries a mask
// reports its mask's fault minus the mask offset.
int32_t atDepth(int32_t status, int32_t depth) {
    return status == 0 ? 0 : status - depth * KRO_STATUS_MASK_OFFSET;
}

// The checks of a chain of masks, one link after another: what a header checks about its mask,
// then the mask's own checks up to its mask. The first fault on the way wins; failing tile or
// ROI records (checked after a header's mask) are the innermost one's, given in `records` as
// found so far and returned when the chain holds no other fault. `outer` is the header (or,
// for a header being created, the fields) that carries `mask`, at depth 0. A chain longer than
// KRO_MAX_MASK_CHAIN is refused after that many links; one that loops (from `outer` when it is
// a header, else from `mask`) keeps its own status.
int32_t checkChain(const ImageHeader* outer, const ImageHeader* mask, int32_t records) {
    int32_t depth = 0;
    for (const ImageHeader* m = mask; m; m = m->maskRoi) {
        if (int32_t status = checkAsMask(m)) return atDepth(status, depth);
        if (++depth > KRO_MAX_MASK_CHAIN)
            return chainLoops(outer ? outer : mask) ? kMaskLoopStatus : KRO_STATUS_UNSUPPORTED;
        if (int32_t status = checkHeader(m)) return atDepth(status, depth);
        if (int32_t status = checkRecords(m)) records = atDepth(status, depth);
    }
    return records;
}
}  // namespace

int32_t kroRowBytes(const ImageHeader* image) {
    const int64_t values = static_cast<int64_t>(image->width) *
                           (image->dataOrder == KRO_DATA_ORDER_PLANE ? 1 : image->nChannels);
    return static_cast<int32_t>((values * kroDepthBits(image->depth) + 7) / 8);
}

int32_t kroFieldChecks(const ImageFields& f) {
    const int32_t status = checkFields(f);
    return status != 0 ? status : checkChain(nullptr, f.mask, 0);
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
    int32_t status = checkHeader(image);
    if (status == 0) status = checkChain(image, image->maskRoi, checkRecords(image));
    if (status != 0) kroSetErrStatus(status);
    return status;
}

int32_t kroValidateDestination(const ImageHeader* image) {
    const int32_t status = kroValidateHeader(image);
    if (status != 0) return status;
    // Rows that overlap would have the destination's pixels written over one another (and by
    // several threads at once): a plain destination's rows must not overlap.
    if (!image->tileInfo && image->widthStep < kroRowBytes(image)) {
        kroSetErrStatus(KRO_STATUS_BAD_WIDTH_STEP);
        return KRO_STATUS_BAD_WIDTH_STEP;
    }
    return 0;
}

const char* kroHeaderFaultContext(int32_t status, const char* context) {
    return status == KRO_STATUS_UNSUPPORTED ? kMaskChainTooLong : context;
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
        kroReportError(status, "kroCreateImageHeader",
                       kroHeaderFaultContext(status, "Incorrect data-ins"), "kroalloc", __LINE__);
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
