// Nearest-neighbour zoom kernels: every destination pixel is a copy of the source pixel the
// region worker chose. 8U and 16U values are copied as they are, 32F values as bit patterns.
// The fast kernel copies the same pixels with loops fixed to common channel counts and copies
// a destination row that repeats the row above it.
#include <string.h>

#include "kro.h"
#include "zoom/kernels/blend.h"
#include "zoom/kernels/columns.h"
#include "zoom/kernels/kernels.h"
#include "zoom/kernels/simd.h"

namespace {

// Copies one element bit for bit (a float NaN keeps its pattern).
template <typename T>
inline void copyElement(T* to, const T* from) {
    memcpy(to, from, sizeof(T));
}

// Pixel order. With kPacked, a four-channel pixel without mask or channel selection moves as
// one 32-bit unit.
template <typename T, bool kPacked>
void zoomNearestPixel(const T* src, T* dst, int32_t dstStep, int32_t width, int32_t height,
                      int32_t channels, int32_t dstChannels, const int32_t* rowOffsets,
                      const int32_t* colOffsets, const uint8_t* mask, int32_t maskStep,
                      int32_t maskBit) {
    if (kPacked && dstChannels == 4 && channels == 4 && !mask) {
        for (int32_t i = 0; i < height; ++i) {
            const T* row = src + rowOffsets[i];
            T* out = dst + static_cast<ptrdiff_t>(i) * dstStep;
            for (int32_t j = 0; j < width; ++j) memcpy(out + 4 * j, row + colOffsets[j], 4);
        }
        return;
    }
    for (int32_t i = 0; i < height; ++i) {
        const T* row = src + rowOffsets[i];
        T* pixel = dst + static_cast<ptrdiff_t>(i) * dstStep;
        const uint8_t* maskRow = mask ? mask + static_cast<ptrdiff_t>(i) * maskStep : nullptr;
        for (int32_t j = 0; j < width; ++j, pixel += dstChannels) {
            if (maskRow && !kroMaskBit(maskRow, maskBit + j)) continue;
            for (int32_t k = 0; k < channels; ++k) copyElement(pixel + k, row + colOffsets[j] + k);
        }
    }
}

// Plane order: the same tables and the same mask rows serve every plane.
template <typename T>
void zoomNearestPlane(const T* src, T* dst, int32_t dstStep, int32_t width, int32_t height,
                      int32_t planes, int32_t srcPlaneStep, int32_t dstPlaneStep,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const uint8_t* mask,
                      int32_t maskStep, int32_t maskBit) {
    for (int32_t p = 0; p < planes; ++p) {
        const T* srcPlane = src + static_cast<ptrdiff_t>(p) * srcPlaneStep;
        T* dstPlane = dst + static_cast<ptrdiff_t>(p) * dstPlaneStep;
        for (int32_t i = 0; i < height; ++i) {
            const T* row = srcPlane + rowOffsets[i];
            T* out = dstPlane + static_cast<ptrdiff_t>(i) * dstStep;
            const uint8_t* maskRow =
                mask ? mask + static_cast<ptrdiff_t>(i) * maskStep : nullptr;
            for (int32_t j = 0; j < width; ++j)
                if (!maskRow || kroMaskBit(maskRow, maskBit + j))
                    copyElement(out + j, row + colOffsets[j]);
        }
    }
}

}  // namespace

void kroZoomNearest1u(const uint8_t* src, uint8_t* dst, int32_t dstStep, int32_t width,
                      int32_t height, int32_t srcBit, int32_t dstBit, const int32_t* rowOffsets,
                      int32_t* colOffsets, const uint8_t* mask, int32_t maskStep,
                      int32_t maskBit) {
    // Column entries become bit indexes within a source row.
    for (int32_t j = 0; j < width; ++j) colOffsets[j] += srcBit;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* row = src + rowOffsets[i];
        uint8_t* out = dst + static_cast<ptrdiff_t>(i) * dstStep;
        const uint8_t* maskRow = mask ? mask + static_cast<ptrdiff_t>(i) * maskStep : nullptr;
        for (int32_t j = 0; j < width; ++j) {
            if (maskRow && !kroMaskBit(maskRow, maskBit + j)) continue;
            const int32_t d = dstBit + j;
            const uint8_t bit = static_cast<uint8_t>(0x80u >> (d & 7));
            if (kroMaskBit(row, colOffsets[j]))
                out[d >> 3] = static_cast<uint8_t>(out[d >> 3] | bit);
            else
                out[d >> 3] = static_cast<uint8_t>(out[d >> 3] & ~bit);
        }
    }
}

// Only the 8U member moves four-channel pixels as 32-bit units.
#define KRO_ZOOM_NEAREST_PIXEL_MEMBER(name, T, packed)                                         \
    void name(const T* src, T* dst, int32_t dstStep, int32_t width, int32_t height,           \
              int32_t channels, int32_t dstChannels, const int32_t* rowOffsets,               \
              const int32_t* colOffsets, const uint8_t* mask, int32_t maskStep,               \
              int32_t maskBit) {                                                              \
        zoomNearestPixel<T, packed>(src, dst, dstStep, width, height, channels, dstChannels,  \
                                    rowOffsets, colOffsets, mask, maskStep, maskBit);         \
    }
KRO_ZOOM_NEAREST_PIXEL_MEMBER(kroZoomNearest8uPixel, uint8_t, true)
KRO_ZOOM_NEAREST_PIXEL_MEMBER(kroZoomNearest16uPixel, uint16_t, false)
KRO_ZOOM_NEAREST_PIXEL_MEMBER(kroZoomNearest32fPixel, float, false)
#undef KRO_ZOOM_NEAREST_PIXEL_MEMBER

#define KRO_ZOOM_NEAREST_PLANE_MEMBER(name, T)                                                 \
    void name(const T* src, T* dst, int32_t dstStep, int32_t width, int32_t height,           \
              int32_t planes, int32_t srcPlaneStep, int32_t dstPlaneStep,                     \
              const int32_t* rowOffsets, const int32_t* colOffsets, const uint8_t* mask,      \
              int32_t maskStep, int32_t maskBit) {                                            \
        zoomNearestPlane<T>(src, dst, dstStep, width, height, planes, srcPlaneStep,           \
                            dstPlaneStep, rowOffsets, colOffsets, mask, maskStep, maskBit);   \
    }
KRO_ZOOM_NEAREST_PLANE_MEMBER(kroZoomNearest8uPlane, uint8_t)
KRO_ZOOM_NEAREST_PLANE_MEMBER(kroZoomNearest16uPlane, uint16_t)
KRO_ZOOM_NEAREST_PLANE_MEMBER(kroZoomNearest32fPlane, float)
#undef KRO_ZOOM_NEAREST_PLANE_MEMBER

namespace {

// One destination row of pixels of kChannels (0: `channels`) values, dstChannels apart.
// Where three values are copied and the pixel is not the row's last, four are moved at once:
// the fourth lands on the next pixel's first value, which that pixel then writes, and the
// fourth read stays within the source row when the column is left of the rightmost one (whose
// three values are read anyway).
template <typename T, int kChannels>
void nearestPixels(const T* row, T* out, int32_t width, int32_t channels, int32_t dstChannels,
                   const int32_t* colOffsets, int32_t rightmost) {
    const int32_t c = kChannels ? kChannels : channels;
    for (int32_t j = 0; j < width; ++j, out += dstChannels) {
        const T* from = row + colOffsets[j];
        if (kChannels == 3 && dstChannels == 3 && j + 1 < width && colOffsets[j] < rightmost)
            memcpy(out, from, 4 * sizeof(T));
        else
            memcpy(out, from, static_cast<size_t>(c) * sizeof(T));
    }
}

template <typename T>
using NearestRow = void (*)(const T*, T*, int32_t, int32_t, int32_t, const int32_t*, int32_t);

template <typename T>
NearestRow<T> nearestRowFor(int32_t channels) {
    switch (channels) {
        case 1:
            return &nearestPixels<T, 1>;
        case 3:
            return &nearestPixels<T, 3>;
        case 4:
            return &nearestPixels<T, 4>;
        default:
            return &nearestPixels<T, 0>;
    }
}

}  // namespace

template <typename T>
void kroZoomNearestFast(const ZoomCall& c, bool plane, const ZoomSimdOps& ops) {
    const T* src = reinterpret_cast<const T*>(c.src);
    T* dst = reinterpret_cast<T*>(c.dst);
    if (c.mask) {
        // Masked writes keep the plain per-pixel test.
        if (plane)
            zoomNearestPlane(src, dst, c.dstStep, c.width, c.height, c.channels, c.srcPlaneStep,
                             c.dstPlaneStep, c.rowOffsets, c.colOffsets, c.mask, c.maskStep,
                             c.maskBit);
        else
            zoomNearestPixel<T, sizeof(T) == 1>(src, dst, c.dstStep, c.width, c.height,
                                                 c.channels, c.dstChannels, c.rowOffsets,
                                                 c.colOffsets, c.mask, c.maskStep, c.maskBit);
        return;
    }
    const int32_t channels = plane ? 1 : c.channels;
    const int32_t dstChannels = plane ? 1 : c.dstChannels;
    const int32_t planes = plane ? c.channels : 1;
    int32_t rightmost = 0;
    for (int32_t j = 0; j < c.width; ++j)
        if (j == 0 || c.colOffsets[j] > rightmost) rightmost = c.colOffsets[j];
    const NearestRow<T> copyRow = nearestRowFor<T>(channels);
    // One byte per pixel: blocks of sixteen columns found in the column table move together.
    ZoomColumnsInUse use;
    const bool byBlocks = sizeof(T) == 1 && use.take(c, ops, 0, [&](ZoomColumns* own) {
        return kroZoomNearestColumns<T>(c, plane, ops, own);
    }) && use.columns().byBlocks;
    const ZoomBytePlan& bytePlan = use.columns().bytes;
    // A row on the same source row as the one above is that row again, when the row above holds
    // nothing but written values.
    const int64_t rowValues = static_cast<int64_t>(c.width) * channels;
    const bool repeat = channels == dstChannels && rowValues <= c.dstStep;
    for (int32_t p = 0; p < planes; ++p) {
        const T* srcPlane = src + static_cast<ptrdiff_t>(p) * c.srcPlaneStep;
        T* dstPlane = dst + static_cast<ptrdiff_t>(p) * c.dstPlaneStep;
        for (int32_t i = 0; i < c.height; ++i) {
            T* out = dstPlane + static_cast<ptrdiff_t>(i) * c.dstStep;
            if (repeat && i > 0 && c.rowOffsets[i] == c.rowOffsets[i - 1])
                memcpy(out, out - c.dstStep, static_cast<size_t>(rowValues) * sizeof(T));
            else if (byBlocks)
                ops.nearestBytes(reinterpret_cast<const uint8_t*>(srcPlane + c.rowOffsets[i]),
                                 reinterpret_cast<uint8_t*>(out), c.width, c.colOffsets,
                                 bytePlan.blocks, bytePlan.count);
            else
                copyRow(srcPlane + c.rowOffsets[i], out, c.width, channels, dstChannels,
                        c.colOffsets, rightmost);
        }
    }
}
template void kroZoomNearestFast<uint8_t>(const ZoomCall&, bool, const ZoomSimdOps&);
template void kroZoomNearestFast<uint16_t>(const ZoomCall&, bool, const ZoomSimdOps&);
template void kroZoomNearestFast<float>(const ZoomCall&, bool, const ZoomSimdOps&);

template <typename T>
bool kroZoomNearestColumns(const ZoomCall& c, bool plane, const ZoomSimdOps& ops,
                           ZoomColumns* columns) {
    // Masked writes keep the plain per-pixel test and read no plan. One byte per pixel: blocks
    // of sixteen columns found in the column table move together.
    if (c.mask) return false;
    columns->byBlocks = sizeof(T) == 1 && (plane || (c.channels == 1 && c.dstChannels == 1)) &&
                        kroZoomBytePlan(c.colOffsets, c.width, &columns->bytes);
    columns->ops = &ops;
    return true;
}
template bool kroZoomNearestColumns<uint8_t>(const ZoomCall&, bool, const ZoomSimdOps&,
                                             ZoomColumns*);
template bool kroZoomNearestColumns<uint16_t>(const ZoomCall&, bool, const ZoomSimdOps&,
                                              ZoomColumns*);
template bool kroZoomNearestColumns<float>(const ZoomCall&, bool, const ZoomSimdOps&,
                                           ZoomColumns*);

namespace {

// The four source bits from bit `from` of a row, each twice, as one destination byte. The
// second byte is read only when the four bits reach into it (they are bits the columns name).
inline uint8_t doubledNibble(const uint8_t* row, int32_t from) {
    static constexpr uint8_t kSpread[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                                            0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};
    const uint8_t* at = row + (from >> 3);
    const int32_t o = from & 7;
    const uint32_t nibble = o <= 4 ? (at[0] >> (4 - o)) & 15u
                                   : ((static_cast<uint32_t>(at[0]) << 8 | at[1]) >> (12 - o)) & 15u;
    return kSpread[nibble];
}

}  // namespace

// 1-bit: each destination byte of the row's bit range is assembled in a register and stored
// once, its bits outside the range kept; a row on the same source row as the row above copies
// that row's range.
void kroZoomNearest1uFast(const ZoomCall& c) {
    if (c.mask || c.width < 1) {
        kroZoomNearest1u(c.src, c.dst, c.dstStep, c.width, c.height, c.srcBit, c.dstBit,
                         c.rowOffsets, c.colOffsets, c.mask, c.maskStep, c.maskBit);
        return;
    }
    int32_t* bits = c.colOffsets;  // made bit indexes within a source row, as the plain kernel does
    for (int32_t j = 0; j < c.width; ++j) bits[j] += c.srcBit;
    const int32_t first = c.dstBit >> 3, last = (c.dstBit + c.width - 1) >> 3;
    const int32_t headBit = c.dstBit & 7, tailBit = (c.dstBit + c.width - 1) & 7;
    auto rangeMask = [&](int32_t byte) {
        const uint32_t head = byte == first ? 0xFFu >> headBit : 0xFFu;
        const uint32_t tail = byte == last ? (0xFFu << (7 - tailBit)) & 0xFFu : 0xFFu;
        return static_cast<uint8_t>(head & tail);
    };
    // Whole destination bytes whose eight columns read four neighbouring source bits, each
    // twice (a doubling), found in the column table: their source bit, or -1.
    const int32_t bytes = last - first + 1;
    // At most width / 8 + 2 entries, so the size stays within 32 bits.
    int32_t* pairFrom = static_cast<int32_t*>(kroMalloc(bytes * 4));
    bool anyPairs = false;
    if (pairFrom)
        for (int32_t b = first; b <= last; ++b) {
            int32_t& from = pairFrom[b - first];
            from = -1;
            if ((b == first && headBit) || (b == last && tailBit != 7)) continue;
            const int32_t j = b * 8 - c.dstBit;
            bool pairs = true;
            for (int32_t q = 1; q < 8 && pairs; ++q) pairs = bits[j + q] == bits[j] + q / 2;
            if (pairs) {
                from = bits[j];
                anyPairs = true;
            }
        }
    for (int32_t i = 0; i < c.height; ++i) {
        uint8_t* out = c.dst + static_cast<ptrdiff_t>(i) * c.dstStep;
        if (i > 0 && c.rowOffsets[i] == c.rowOffsets[i - 1] && c.dstStep > last) {
            const uint8_t* above = out - c.dstStep;
            for (int32_t b = first; b <= last; ++b) {
                const uint8_t m = rangeMask(b);
                out[b] = static_cast<uint8_t>((out[b] & ~m) | (above[b] & m));
            }
            continue;
        }
        const uint8_t* row = c.src + c.rowOffsets[i];
        int32_t j = 0;
        for (int32_t b = first; b <= last; ++b) {
            if (anyPairs && pairFrom[b - first] >= 0) {
                out[b] = doubledNibble(row, pairFrom[b - first]);
                j += 8;
                continue;
            }
            const int32_t q0 = b == first ? headBit : 0, q1 = b == last ? tailBit : 7;
            uint32_t v = 0;
            for (int32_t q = q0; q <= q1; ++q, ++j)
                v |= ((row[bits[j] >> 3] >> (7 - (bits[j] & 7))) & 1u) << (7 - q);
            const uint8_t m = rangeMask(b);
            out[b] = static_cast<uint8_t>((out[b] & ~m) | v);
        }
    }
    kroFree(pairFrom);
}
