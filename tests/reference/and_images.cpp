// The reference image AND: the checks, the common region of the three images and their masks,
// the element by element AND under the governing mask, and the whole-buffer pass.
#include <string.h>

#include <algorithm>
#include <vector>

#include "reference/image_model.h"
#include "reference/reference.h"

namespace kro_ref {

namespace {

// "Whole-buffer test: the alpha flag is 0; the three images have equal width, height, imageSize
// and align; every image that has an ImageRoi has offsets 0, a width and height not less than
// the image's, and one channel with a non-zero coi." Plain images only: a tiled image's pieces
// reach the whole-buffer pass only where the pass gives the same pixels as the region pass.
bool wholeBuffers(const ImageHeader* a, const ImageHeader* b, const ImageHeader* d) {
    const ImageHeader* all[3] = {a, b, d};
    for (const ImageHeader* h : all) {
        if (h->tileInfo || h->alphaChannel != 0) return false;
        if (h->width != a->width || h->height != a->height || h->imageSize != a->imageSize ||
            h->align != a->align)
            return false;
        if (const ImageRoi* r = h->roi) {
            if (r->xOffset != 0 || r->yOffset != 0 || r->width < h->width ||
                r->height < h->height || r->coi == 0 || h->nChannels != 1)
                return false;
        }
    }
    return true;
}

int32_t clippedAtLeastZero(int32_t v) { return v < 0 ? 0 : v; }

}  // namespace

int32_t andImages(const ImageHeader* srcA, const ImageHeader* srcB, ImageHeader* dst) {
    // Checks 1 to 3: the header checks, "Incorrect Image" with the status they leave.
    for (const ImageHeader* h : {srcA, srcB, static_cast<const ImageHeader*>(dst)}) {
        const int32_t status = checkHeader(h);
        if (status != 0) return status;
    }
    // Checks 4 to 9, each -5 and an end: depths, then data orders (not for 1-bit images, whose
    // one channel makes both orders the same), then the processed channel counts.
    if (srcA->depth != dst->depth || dst->depth != srcB->depth) return KRO_STATUS_BAD_ARG;
    if (dst->depth != KRO_DEPTH_1U &&
        (srcA->dataOrder != dst->dataOrder || dst->dataOrder != srcB->dataOrder))
        return KRO_STATUS_BAD_ARG;
    // "The processed channel count: 1 if the image has an ImageRoi whose coi is not 0;
    // otherwise nChannels, less 1 if alphaChannel is not 0. The channel index: coi - 1, else 0."
    const Channels ca = processedChannels(srcA), cb = processedChannels(srcB),
                   cd = processedChannels(dst);
    if (ca.count != cd.count || cb.count != cd.count) return KRO_STATUS_BAD_ARG;

    // The masks of the three images ("any of them null, in the order A, B, destination"). Two
    // or three masks with an empty common region: "returns at once: nothing is written and no
    // status is set". Their own masks play no part.
    std::vector<Mask> masks;
    for (const ImageHeader* h : {srcA, srcB, static_cast<const ImageHeader*>(dst)})
        if (h->maskRoi) masks.emplace_back(h->maskRoi);
    int32_t w = INT32_MAX, h = INT32_MAX;
    for (const Mask& m : masks) {
        w = std::min(w, m.region().width);
        h = std::min(h, m.region().height);
    }
    if (masks.size() >= 2 && (w == 0 || h == 0)) return 0;
    // Check 12: "This function does not support depth 32F".
    if (dst->depth == KRO_DEPTH_32F) return KRO_STATUS_BAD_ARG;

    if (masks.empty() && wholeBuffers(srcA, srcB, dst)) {
        // "For each index i below imageSize / 4, destination word i = word i of A AND word i of
        // B. Row padding is ANDed along with the pixels."
        std::vector<unsigned char> a(srcA->imageData, srcA->imageData + dst->imageSize);
        std::vector<unsigned char> b(srcB->imageData, srcB->imageData + dst->imageSize);
        for (int32_t i = 0; i < dst->imageSize / 4 * 4; ++i)
            dst->imageData[i] = static_cast<unsigned char>(a[i] & b[i]);
        return 0;
    }

    // "Each image takes part with its own region of interest, clipped to the image. The kernels
    // process the common size, the smallest width and the smallest height among the
    // participating images (three, or four with the governing mask), each anchored at its own
    // region's top-left pixel."
    const Region ra = clippedRegion(srcA), rb = clippedRegion(srcB), rd = clippedRegion(dst);
    w = std::min({w, clippedAtLeastZero(ra.width), clippedAtLeastZero(rb.width),
                  clippedAtLeastZero(rd.width)});
    h = std::min({h, clippedAtLeastZero(ra.height), clippedAtLeastZero(rb.height),
                  clippedAtLeastZero(rd.height)});
    if (w == 0 || h == 0) return 0;
    const Image a(srcA), b(srcB);
    Image d(dst);
    // A tile that cannot be had ends the AND with -5.
    if (!a.ok() || !b.ok() || !d.ok()) return KRO_STATUS_BAD_ARG;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // "A mask bit of 1 lets the AND write that element; a mask bit of 0 leaves the
            // destination element as it was." With two or three masks the governing mask is
            // their AND, each read from its own region's start.
            bool gate = true;
            for (const Mask& m : masks) gate = gate && m.at(x, y);
            if (!gate) continue;
            for (int32_t k = 0; k < cd.count; ++k)
                d.setBits(rd.x + x, rd.y + y, cd.first + k,
                          a.bits(ra.x + x, ra.y + y, ca.first + k) &
                              b.bits(rb.x + x, rb.y + y, cb.first + k));
        }
    return d.store(dst) ? 0 : KRO_STATUS_BAD_ARG;
}

}  // namespace kro_ref
