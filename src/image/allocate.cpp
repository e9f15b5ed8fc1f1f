// Pixel-data allocation for plain integer images, with optional fill.
#include <stdint.h>
#include <string.h>

#include "frame/frame.h"
#include "image/image.h"
#include "image/image_checks.h"

namespace {
// Gives a plain image header its pixel block. The header is first checked for existing data, a
// tile record, 32F depth and faulty fields, and a refusal is reported and leaves it unchanged. The
// geometry then sets the byte count, the heap supplies a block, and an optional fill repeats one
// 32-bit word across it.
const char* const kFunc = "kroAllocateImage";
const char* const kModule = "kroalloc";

// One 32-bit word repeating the fill value at the image's bits per value.
uint32_t fillPattern(int32_t bits, int32_t value) {
    // Only the low bits of the value count, so negative values work too: -1 at 8 bits masks to
    // 0xFF and becomes 0xFFFFFFFF.
    uint32_t v = static_cast<uint32_t>(value);
    switch (bits) {
        case 1:
            return (v & 1u) ? 0xFFFFFFFFu : 0u;
        case 8:
            return (v & 0xFFu) * 0x01010101u;
        case 16:
            return (v & 0xFFFFu) * 0x00010001u;
        default:
            return v;
    }
}
}  // namespace

void kroAllocateImage(ImageHeader* image, int32_t fillFlag, int32_t fillValue) {
    if (!image) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "( image == ((void *)0) )", kModule, __LINE__);
        return;
    }
    if (image->imageData) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "( image->imageData != ((void *)0) )", kModule,
                       __LINE__);
        return;
    }
    if (image->tileInfo) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "( image->tileInfo != ((void *)0) )", kModule,
                       __LINE__);
        return;
    }
    if (image->depth == KRO_DEPTH_32F) {
        kroReportError(KRO_STATUS_BAD_ARG, kFunc, "( image->depth == 32 )", kModule, __LINE__);
        return;
    }
    int32_t status = kroFieldChecks(kroHeaderFields(image));
    if (status != 0) {
        kroReportError(status, kFunc, kroHeaderFaultContext(status, "Incorrect data-ins"), kModule,
                       __LINE__);
        return;
    }
    int32_t step = 0, size = 0;
    kroImageGeometry(image, &step, &size);  // the field checks guarantee it fits
    // The extra align - 1 bytes leave room to move the start up to an aligned address.
    unsigned char* block =
        static_cast<unsigned char*>(kroHeapAlloc(static_cast<size_t>(image->align) + size - 1));
    // The heap's own address must be kept, since kroDeallocate frees this pointer and not
    // imageData.
    image->imageDataOrigin = block;
    if (!block) {
        kroReportError(KRO_STATUS_NO_MEMORY, kFunc, "for allocate image data", kModule, __LINE__);
        return;
    }
    // Rounds up to a multiple of align, a power of two after the field checks: with align 32, a
    // block at 0x1009 gives 0x1020.
    uintptr_t a = static_cast<uintptr_t>(image->align);
    image->imageData =
        reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(block) + a - 1) & ~(a - 1));
    image->imageSize = size;
    image->widthStep = step;
    if (fillFlag != 0) {
        uint32_t pattern = fillPattern(kroDepthBits(image->depth), fillValue);
        // Rows are padded to at least 4 bytes, so size is a multiple of 4 and no tail remains;
        // padding is filled too.
        for (int32_t offset = 0; offset + 4 <= size; offset += 4)
            memcpy(image->imageData + offset, &pattern, 4);
    }
}
