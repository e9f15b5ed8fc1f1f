// Image model: header checks, pixel allocation, borders and row geometry shared by all
// subsystems.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kro.h"

// Samples of pixel data at any address. A caller's buffer may start anywhere, so a row of
// 16-bit or float samples need not be aligned for its type: every load and store of a
// multi-byte sample goes through these, which are defined for any address (and are one plain
// load or store in an optimised build).
template <typename T>
inline T kroLoad(const T* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
inline void kroStore(T* p, T v) {
    memcpy(p, &v, sizeof v);
}

// Bits per channel value of a depth code.
inline int32_t kroDepthBits(int32_t depth) { return depth & 0x7FFFFFFF; }

// Row step in bytes of a row of `width` pixels by the alignment rule; in pixel order
// `valuesPerPixel` is the channel count, in plane order 1. Returns -1 when the row does not
// fit the 32-bit field.
int32_t kroRowStep(int32_t width, int32_t valuesPerPixel, int32_t bits, int32_t align);

// The alignment rule applied to a header's own fields: widthStep and imageSize, or false when
// either would not fit 32 bits.
bool kroImageGeometry(const ImageHeader* image, int32_t* widthStep, int32_t* imageSize);

// Checks a header; returns 0 or the first fault's status, which it also stores. A mask chain
// longer than KRO_MAX_MASK_CHAIN gives KRO_STATUS_UNSUPPORTED, which the check gives for
// nothing else; one that loops gives -112.
int32_t kroValidateHeader(const ImageHeader* image);

// The header check of an operation's destination: kroValidateHeader, and then a plain image's
// rows must not overlap (widthStep at least the bytes of a row), else KRO_STATUS_BAD_WIDTH_STEP,
// also stored.
int32_t kroValidateDestination(const ImageHeader* image);

// The context to report a failed header check with: the usual one, or for a mask chain that
// is too long (KRO_STATUS_UNSUPPORTED) a text that says so.
const char* kroHeaderFaultContext(int32_t status, const char* context);

// Bytes that one row of a header's pixels takes up (a plane's row in plane order), without the
// padding of the alignment rule; for a header whose fields pass the field checks.
int32_t kroRowBytes(const ImageHeader* image);

// Gives a plain integer image its pixel data, optionally filled with a value.
void kroAllocateImage(ImageHeader* image, int32_t fillFlag, int32_t fillValue);

// Sets the border mode and (clamped) constant of the sides selected by bits 1, 2, 4, 8.
void kroSetBorders(ImageHeader* image, int32_t mode, int32_t sides, int32_t constant);

// The C-heap allocation used for pixel data and aligned blocks.
void* kroHeapAlloc(size_t size);
void kroHeapFree(void* block);

// Test hook: the n-th call of kroHeapAlloc from now on, on the calling thread, returns null
// (n = 1: the next one); later calls succeed again. 0 turns it off.
void kroTestFailAllocationAfter(int32_t n);

// The stand-ins of a window call: headers of the whole images that parts belong to (the
// callers' headers with the whole images' sizes; the headers themselves without parts; null
// for a null header), and each part's offset in its whole image.
struct WindowStandIns {
    ImageHeader src, dst;
    ImageHeader* srcImage;
    ImageHeader* dstImage;
    int32_t srcX, srcY, dstX, dstY;
};
// Checks the window (given, starting at a non-negative column and row) and the parts (inside
// the whole images they name) and makes the stand-ins; false after a report under `func`.
bool kroWindowStandIns(ImageHeader* srcImage, ImageHeader* dstImage, const KroWindow* window,
                       WindowStandIns* out, const char* func, const char* module);
// A companion's result record is given; false after a report.
bool kroWindowSourceGiven(const KroRect* source, const char* func, const char* module);
