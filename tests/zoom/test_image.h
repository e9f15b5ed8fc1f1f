// Test images for the zoom tests: a header from kroCreateImageHeader over pixel data of exactly
// imageSize bytes (so the sanitizer sees any access past it), with element and bit access.
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>

#include "kro.h"
#include "support/random_bytes.h"

// Owns a library header and a zeroed pixel buffer, and hands the header to the code under test
// through get(). Tests fill pixels with set, setBit or randomize, may attach a region or a mask,
// run a call and read the result back. Every accessor finds its place from the header's own
// widthStep, depth and data order, so row padding is taken into account. Coordinates count from
// the image's corner, not from the region, and are not range checked.
class TestImage {
public:
    TestImage(int32_t channels, int32_t alpha, int32_t depth, int32_t order, int32_t width,
              int32_t height, int32_t align = 4) {
        header_ = kroCreateImageHeader(channels, alpha, depth, "RGBA", "RGBA", order,
                                       KRO_ORIGIN_TL, align, width, height, nullptr, nullptr,
                                       nullptr, nullptr);
        size_ = static_cast<size_t>(header_->imageSize);
        data_.reset(new uint8_t[size_]);
        memset(data_.get(), 0, size_);
        header_->imageData = data_.get();
    }
    ~TestImage() {
        // The region is a member of this object and the mask header belongs to another TestImage,
        // so both are detached before the header is released.
        header_->roi = nullptr;
        header_->maskRoi = nullptr;
        kroDeallocate(header_, KRO_FREE_HEADER);
    }
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    ImageHeader* get() const { return header_; }
    uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }

    void setRoi(int32_t coi, int32_t x, int32_t y, int32_t width, int32_t height) {
        // The header points at roi_ itself, so a second call replaces the region. Nothing is
        // clipped, and tests do pass regions that reach past the image.
        roi_ = ImageRoi{coi, x, y, width, height};
        header_->roi = &roi_;
    }
    // Only the pointer is kept, so the mask image must outlive every call that uses this header.
    void setMask(const TestImage& mask) { header_->maskRoi = mask.get(); }

    // Byte offset of element (x, y) of channel c.
    size_t offset(int32_t x, int32_t y, int32_t c) const {
        const size_t e = static_cast<size_t>(header_->depth / 8);
        const size_t row = static_cast<size_t>(y) * header_->widthStep;
        if (header_->dataOrder == KRO_DATA_ORDER_PIXEL)
            return row + (static_cast<size_t>(x) * header_->nChannels + c) * e;
        // Planes follow one another, each widthStep * height bytes: with a step of 8, height 3 and
        // 16-bit elements, (2, 1) of channel 1 is at 24 + 8 + 4 = 36.
        return static_cast<size_t>(c) * header_->widthStep * header_->height + row + x * e;
    }
    template <typename T>
    T get(int32_t x, int32_t y, int32_t c = 0) const {
        T v;
        memcpy(&v, data_.get() + offset(x, y, c), sizeof(T));
        return v;
    }
    template <typename T>
    void set(int32_t x, int32_t y, int32_t c, T v) {
        memcpy(data_.get() + offset(x, y, c), &v, sizeof(T));
    }
    // Channel value as a double (8U, 16U or 32F).
    double value(int32_t x, int32_t y, int32_t c) const {
        switch (header_->depth) {
            case KRO_DEPTH_8U: return get<uint8_t>(x, y, c);
            case KRO_DEPTH_16U: return get<uint16_t>(x, y, c);
            default: return get<float>(x, y, c);
        }
    }
    bool bit(int32_t x, int32_t y) const {
        // The leftmost pixel is the top bit: x = 10 is in byte 1, shifted down by 5.
        return (data_[static_cast<size_t>(y) * header_->widthStep + x / 8] >> (7 - x % 8)) & 1;
    }
    void setBit(int32_t x, int32_t y, bool on) {
        uint8_t& b = data_[static_cast<size_t>(y) * header_->widthStep + x / 8];
        const uint8_t m = static_cast<uint8_t>(0x80u >> (x % 8));
        b = static_cast<uint8_t>(on ? (b | m) : (b & ~m));
    }
    // Random content; float images get finite values with a fraction.
    void randomize(std::mt19937& rng) {
        if (header_->depth == KRO_DEPTH_32F) {
            std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
            // Raw random bytes could form NaNs or infinities, so floats are drawn one by one,
            // through any row padding as well.
            for (size_t i = 0; i + 4 <= size_; i += 4) {
                const float f = d(rng);
                memcpy(data_.get() + i, &f, 4);
            }
        } else {
            kroFillRandomBytes(data_.get(), size_, rng);
        }
    }

private:
    ImageHeader* header_;
    std::unique_ptr<uint8_t[]> data_;
    size_t size_;
    ImageRoi roi_{};
};
