// AND kernels of 8-, 16- and 32-bit elements, with and without a governing mask.
#include <string.h>

#include "logic/and_place.h"
#include "logic/logic.h"

namespace {

// Rows of element positions to AND: `group` consecutive elements at each of `count` positions
// per row; with a mask row, position x is written only where mask bit maskBit + x is 1.
struct ElementRows {
    const unsigned char* a;
    const unsigned char* b;
    unsigned char* d;
    const unsigned char* m;
    int32_t stepA, stepB, stepD, stepM;
    int32_t strideA, strideB, strideD;  // bytes from one position to the next
    int32_t count, rows, group, maskBit;
};

template <typename T>
inline void andElement(unsigned char* d, const unsigned char* a, const unsigned char* b) {
    T va, vb;
    memcpy(&va, a, sizeof(T));
    memcpy(&vb, b, sizeof(T));
    const T vd = static_cast<T>(va & vb);
    memcpy(d, &vd, sizeof(T));
}

template <typename T, bool Gated, bool Single>
void andElementRows(const ElementRows& r) {
    const unsigned char* a = r.a;
    const unsigned char* b = r.b;
    const unsigned char* m = r.m;
    unsigned char* d = r.d;
    for (int32_t y = 0; y < r.rows; ++y) {
        for (int32_t x = 0; x < r.count; ++x) {
            if (Gated) {
                const int32_t j = r.maskBit + x;
                if (!((m[j >> 3] >> (7 - (j & 7))) & 1)) continue;
            }
            unsigned char* pd = d + x * r.strideD;
            const unsigned char* pa = a + x * r.strideA;
            const unsigned char* pb = b + x * r.strideB;
            if (Single) {
                andElement<T>(pd, pa, pb);
            } else {
                for (int32_t c = 0; c < r.group; ++c)
                    andElement<T>(pd + c * sizeof(T), pa + c * sizeof(T), pb + c * sizeof(T));
            }
        }
        a += r.stepA;
        b += r.stepB;
        d += r.stepD;
        if (Gated) m += r.stepM;
    }
}

template <typename T, bool Gated>
void andElements(const ImageHeader* srcA, const ImageHeader* srcB, ImageHeader* dst,
                 const ImageHeader* mask, int32_t channelA, int32_t channelB, int32_t channelDst,
                 int32_t nCh, int32_t allChannels, int32_t alpha) {
    if (!Gated && kroAndWholeTest(srcA, srcB, dst, alpha)) {
        kroAndWholeWords(srcA, srcB, dst);
        return;
    }
    const AndPlace a = kroAndPlace(srcA, channelA);
    const AndPlace b = kroAndPlace(srcB, channelB);
    const AndPlace d = kroAndPlace(dst, channelDst);
    AndPlace m = {nullptr, a.width, a.height, 0, 0};
    if (Gated) m = kroAndPlace(mask, 0);
    const int32_t width = kroAndMin(kroAndMin(a.width, b.width), kroAndMin(d.width, m.width));
    const int32_t height = kroAndMin(kroAndMin(a.height, b.height), kroAndMin(d.height, m.height));
    if (width <= 0 || height <= 0) return;

    const int32_t size = sizeof(T);
    ElementRows r = {a.start, b.start, d.start, m.start, a.step, b.step, d.step, m.step,
                     size,    size,    size,    width,   height, 1,      m.bit};
    if (dst->dataOrder != KRO_DATA_ORDER_PIXEL) {
        // One pass per plane; the mask is read again from its first row for every plane.
        const int64_t planeA = static_cast<int64_t>(a.step) * srcA->height;
        const int64_t planeB = static_cast<int64_t>(b.step) * srcB->height;
        const int64_t planeD = static_cast<int64_t>(d.step) * dst->height;
        for (int32_t p = 0; p < nCh; ++p) {
            r.a = a.start + p * planeA;
            r.b = b.start + p * planeB;
            r.d = d.start + p * planeD;
            andElementRows<T, Gated, true>(r);
        }
        return;
    }
    r.strideA = srcA->nChannels * size;
    r.strideB = srcB->nChannels * size;
    r.strideD = dst->nChannels * size;
    const bool onePerPixel = Gated ? (nCh < 2 && alpha == 0) : allChannels == 0;
    if (onePerPixel) {
        andElementRows<T, Gated, true>(r);
    } else if (Gated || alpha != 0) {
        // nCh elements per pixel; each image then steps over its own channel count, which
        // leaves an alpha element out.
        r.group = nCh;
        andElementRows<T, Gated, false>(r);
    } else {
        // Every channel of every pixel: each row is one run of width * nCh elements.
        r.strideA = r.strideB = r.strideD = size;
        r.count = width * nCh;
        andElementRows<T, Gated, true>(r);
    }
}

}  // namespace

const AndKernel kroAnd8u = andElements<uint8_t, false>;
const AndKernel kroAnd8uMask = andElements<uint8_t, true>;
const AndKernel kroAnd16u = andElements<uint16_t, false>;
const AndKernel kroAnd16uMask = andElements<uint16_t, true>;
const AndKernel kroAnd32s = andElements<uint32_t, false>;
const AndKernel kroAnd32sMask = andElements<uint32_t, true>;
