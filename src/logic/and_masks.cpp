// Intersection of the masks of the three images of an AND into the one mask that governs it.
#include "logic/and_place.h"
#include "image/image.h"
#include "logic/logic.h"

ImageHeader* kroAndMasks(ImageHeader* maskA, ImageHeader* maskB, ImageHeader* maskDst,
                         int32_t* outcome) {
    ImageHeader* const given[3] = {maskA, maskB, maskDst};
    ImageHeader* present[3];
    int count = 0;
    for (ImageHeader* mask : given)
        if (mask) present[count++] = mask;
    *outcome = KRO_MASKAND_BORROWED;
    if (count == 0) return nullptr;
    // One mask serves as it is, its own ROI included.
    if (count == 1) return present[0];

    AndPlace places[3];
    int32_t width = 0x7FFFFFFF, height = 0x7FFFFFFF;
    for (int i = 0; i < count; ++i) {
        places[i] = kroAndPlace(present[i], 0);
        width = kroAndMin(width, places[i].width);
        height = kroAndMin(height, places[i].height);
    }
    if (width <= 0 || height <= 0) {
        *outcome = KRO_MASKAND_EMPTY;
        return nullptr;
    }
    static const char kGray[4] = {'G', 'R', 'A', 'Y'};
    static const char kSeq[4] = {'G', 0, 0, 0};
    ImageHeader* combined = kroCreateImageHeader(
        1, 0, KRO_DEPTH_1U, kGray, kSeq, KRO_DATA_ORDER_PLANE, present[0]->origin, KRO_ALIGN_8BYTES,
        width, height, nullptr, nullptr, nullptr, nullptr);
    if (!combined) {
        *outcome = KRO_MASKAND_NO_MEMORY;
        return nullptr;
    }
    kroAllocateImage(combined, 0, 0);
    if (!combined->imageData) {
        kroDeallocate(combined, KRO_FREE_HEADER | KRO_FREE_DATA);
        *outcome = KRO_MASKAND_NO_MEMORY;
        return nullptr;
    }
    // Byte-wise row passes lined up with the new mask's bit 0: the first two masks, then the
    // third into the result. Bits after the last pixel of each row are kept as allocated.
    unsigned char* out = combined->imageData;
    const int32_t step = combined->widthStep;
    kroAndBitRows(places[0].start, places[1].start, out, places[0].bit, places[1].bit, 0, width,
                  height, places[0].step, places[1].step, step);
    if (count == 3)
        kroAndBitRows(out, places[2].start, out, 0, places[2].bit, 0, width, height, step,
                      places[2].step, step);
    *outcome = KRO_MASKAND_OWNED;
    return combined;
}
