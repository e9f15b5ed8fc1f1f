// The window calls' common ground: their window and parts checked, and the stand-in headers of
// the whole images that parts belong to.
#include "frame/frame.h"
#include "image/image.h"

namespace {
// A header over a part of an image, with the whole image's size; false when the part does not
// lie inside the whole image it names.
bool wholeOfPart(const ImageHeader* image, const KroImagePart* part, ImageHeader* whole,
                 int32_t* x, int32_t* y) {
    *x = *y = 0;
    *whole = *image;
    if (!part) return true;
    if (part->xOffset < 0 || part->yOffset < 0 ||
        static_cast<int64_t>(part->xOffset) + image->width > part->width ||
        static_cast<int64_t>(part->yOffset) + image->height > part->height)
        return false;
    whole->width = part->width;
    whole->height = part->height;
    *x = part->xOffset;
    *y = part->yOffset;
    return true;
}
}  // namespace

bool kroWindowStandIns(ImageHeader* srcImage, ImageHeader* dstImage, const KroWindow* window,
                       WindowStandIns* out, const char* func, const char* module) {
    if (!window) {
        kroReportError(KRO_STATUS_NULL_POINTER, func, "window == NULL", module, __LINE__);
        return false;
    }
    if (window->x0 < 0 || window->y0 < 0) {
        kroReportError(KRO_STATUS_BAD_ARG, func, "window->x0 < 0 || window->y0 < 0", module,
                       __LINE__);
        return false;
    }
    out->srcImage = out->dstImage = nullptr;
    out->srcX = out->srcY = out->dstX = out->dstY = 0;
    if (srcImage) {
        if (!wholeOfPart(srcImage, window->srcPart, &out->src, &out->srcX, &out->srcY)) {
            kroReportError(KRO_STATUS_BAD_ARG, func,
                           "srcPart does not lie inside the whole image", module, __LINE__);
            return false;
        }
        out->srcImage = &out->src;
    }
    if (dstImage) {
        if (!wholeOfPart(dstImage, window->dstPart, &out->dst, &out->dstX, &out->dstY)) {
            kroReportError(KRO_STATUS_BAD_ARG, func,
                           "dstPart does not lie inside the whole image", module, __LINE__);
            return false;
        }
        out->dstImage = &out->dst;
    }
    return true;
}

bool kroWindowSourceGiven(const KroRect* source, const char* func, const char* module) {
    if (source) return true;
    kroReportError(KRO_STATUS_NULL_POINTER, func, "source == NULL", module, __LINE__);
    return false;
}
