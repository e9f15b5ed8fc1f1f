// Test support for the image AND: owned plain images and a straightforward per-element
// reference of the AND computed from the layout rules of the image records.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "image/image.h"
#include "kro.h"

// A plain image made by the library's own header and pixel allocators, with a ROI record the
// test may hang on it.
class OwnedImage {
public:
    OwnedImage(int32_t nChannels, int32_t depth, int32_t dataOrder, int32_t width, int32_t height,
               int32_t align = 4, int32_t alpha = 0) {
        header_ = kroCreateImageHeader(nChannels, alpha, depth, "GRAY", "GRAY", dataOrder, 0, align,
                                       width, height, nullptr, nullptr, nullptr, nullptr);
        kroAllocateImage(header_, 1, 0);
    }
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    ~OwnedImage() { kroDeallocate(header_, KRO_FREE_HEADER | KRO_FREE_DATA); }

    ImageHeader* get() { return header_; }
    ImageHeader* operator->() { return header_; }
    unsigned char* data() { return header_->imageData; }
    std::vector<unsigned char> bytes() const {
        return std::vector<unsigned char>(header_->imageData,
                                          header_->imageData + header_->imageSize);
    }
    void fill(unsigned char value) { memset(header_->imageData, value, header_->imageSize); }
    void randomize(std::mt19937& rng) {
        for (int32_t i = 0; i < header_->imageSize; ++i)
            header_->imageData[i] = static_cast<unsigned char>(rng());
    }
    void setRoi(int32_t coi, int32_t x, int32_t y, int32_t w, int32_t h) {
        roi_ = {coi, x, y, w, h};
        header_->roi = &roi_;
    }

private:
    ImageHeader* header_;
    ImageRoi roi_{};
};

// Address of row y of channel c's plane (plane order) or of the image (pixel order).
inline unsigned char* refRow(const ImageHeader* image, int32_t c, int32_t y) {
    int64_t offset = static_cast<int64_t>(y) * image->widthStep;
    if (image->dataOrder == KRO_DATA_ORDER_PLANE && (image->depth & 0x7FFFFFFF) != 1)
        offset += static_cast<int64_t>(c) * image->height * image->widthStep;
    return image->imageData + offset;
}

// Element c of pixel (x, y), as its bit pattern.
inline uint32_t refGet(const ImageHeader* image, int32_t c, int32_t x, int32_t y) {
    const int32_t bits = image->depth & 0x7FFFFFFF;
    const unsigned char* row = refRow(image, c, y);
    if (bits == 1) return (row[x / 8] >> (7 - x % 8)) & 1u;
    const int64_t index = image->dataOrder == KRO_DATA_ORDER_PIXEL
                              ? static_cast<int64_t>(x) * image->nChannels + c
                              : x;
    uint32_t v = 0;
    memcpy(&v, row + index * (bits / 8), bits / 8);  // little-endian host
    return v;
}

inline void refSet(ImageHeader* image, int32_t c, int32_t x, int32_t y, uint32_t v) {
    const int32_t bits = image->depth & 0x7FFFFFFF;
    unsigned char* row = refRow(image, c, y);
    if (bits == 1) {
        const unsigned char bit = static_cast<unsigned char>(0x80u >> (x % 8));
        row[x / 8] = static_cast<unsigned char>(v ? (row[x / 8] | bit) : (row[x / 8] & ~bit));
        return;
    }
    const int64_t index = image->dataOrder == KRO_DATA_ORDER_PIXEL
                              ? static_cast<int64_t>(x) * image->nChannels + c
                              : x;
    memcpy(row + index * (bits / 8), &v, bits / 8);
}

// An image's region clipped to the image.
struct RefRegion {
    int32_t x, y, w, h;
};

inline RefRegion refRegion(const ImageHeader* image) {
    if (!image->roi) return {0, 0, image->width, image->height};
    const ImageRoi& r = *image->roi;
    return {r.xOffset, r.yOffset, std::max(0, std::min(r.width, image->width - r.xOffset)),
            std::max(0, std::min(r.height, image->height - r.yOffset))};
}

inline bool refHasCoi(const ImageHeader* image) { return image->roi && image->roi->coi != 0; }

// Whether equal, unrestricted images are ANDed as whole buffers, padding included.
inline bool refWhole(const ImageHeader* a, const ImageHeader* b, const ImageHeader* d) {
    const ImageHeader* all[3] = {a, b, d};
    for (const ImageHeader* im : all) {
        if (im->alphaChannel != 0 || im->maskRoi) return false;
        if (im->width != d->width || im->height != d->height || im->imageSize != d->imageSize ||
            im->align != d->align)
            return false;
        if (im->roi &&
            (im->roi->xOffset != 0 || im->roi->yOffset != 0 || im->roi->width < im->width ||
             im->roi->height < im->height || im->roi->coi == 0 || im->nChannels != 1))
            return false;
    }
    return true;
}

// What the destination holds after AND(a, b) -> d, given the images before the call (a, b and
// d must not share pixel buffers; pass copies for an in-place call). `wholeBuffers` false
// leaves out the whole-buffer rule (tiled images are always ANDed region by region).
inline void refAnd(const ImageHeader* a, const ImageHeader* b, ImageHeader* d, bool wholeBuffers) {
    if (wholeBuffers && refWhole(a, b, d)) {
        for (int32_t i = 0; i < d->imageSize / 4 * 4; ++i)
            d->imageData[i] = a->imageData[i] & b->imageData[i];
        return;
    }
    std::vector<const ImageHeader*> masks;
    for (const ImageHeader* m : {a->maskRoi, b->maskRoi, d->maskRoi})
        if (m) masks.push_back(m);
    const RefRegion ra = refRegion(a), rb = refRegion(b), rd = refRegion(d);
    int32_t w = std::min({ra.w, rb.w, rd.w}), h = std::min({ra.h, rb.h, rd.h});
    std::vector<RefRegion> mr;
    for (const ImageHeader* m : masks) {
        mr.push_back(refRegion(m));
        w = std::min(w, mr.back().w);
        h = std::min(h, mr.back().h);
    }
    const bool all = !refHasCoi(a) && !refHasCoi(b) && !refHasCoi(d);
    auto first = [](const ImageHeader* im) { return refHasCoi(im) ? im->roi->coi - 1 : 0; };
    const int32_t nCh = refHasCoi(d) ? 1 : d->nChannels - (d->alphaChannel ? 1 : 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            bool gate = true;
            for (size_t i = 0; i < masks.size(); ++i)
                gate = gate && refGet(masks[i], 0, mr[i].x + x, mr[i].y + y) != 0;
            if (!gate) continue;
            for (int32_t k = 0; k < (all ? nCh : 1); ++k) {
                const uint32_t v = refGet(a, first(a) + k, ra.x + x, ra.y + y) &
                                   refGet(b, first(b) + k, rb.x + x, rb.y + y);
                refSet(d, first(d) + k, rd.x + x, rd.y + y, v);
            }
        }
    }
}

// A header copy whose pixel data is an owned copy of the original's.
class Snapshot {
public:
    explicit Snapshot(const ImageHeader* image)
        : header_(*image), bytes_(image->imageData, image->imageData + image->imageSize) {
        header_.imageData = bytes_.data();
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ImageHeader* get() { return &header_; }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    ImageHeader header_;
    std::vector<unsigned char> bytes_;
};

// Every element of the picture of `actual` equals that of `expected` (padding not compared).
inline void expectSamePicture(const ImageHeader* expected, const ImageHeader* actual) {
    for (int32_t c = 0; c < actual->nChannels; ++c)
        for (int32_t y = 0; y < actual->height; ++y)
            for (int32_t x = 0; x < actual->width; ++x)
                ASSERT_EQ(refGet(expected, c, x, y), refGet(actual, c, x, y))
                    << "channel " << c << " pixel " << x << "," << y;
}
