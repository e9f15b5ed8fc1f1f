// Test images of the reliability tests: one geometry description turned into a plain or tiled
// image (tiles served by the protocol-checking TiledImage), with an optional ROI and 1-bit mask,
// filled with reproducible pseudo-random pixels; plus the leak check of sanitizer builds.
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "kro.h"
#include "support/tiled_image.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro under AddressSanitizer, while clang is asked through the feature test below.
#define KRO_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRO_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef KRO_TEST_LEAK_CHECK
extern "C" int __lsan_do_recoverable_leak_check(void);
#endif

// True when the sanitizer finds no unreachable block (always true without one).
inline bool noLeaks() {
#ifdef KRO_TEST_LEAK_CHECK
    // The recoverable check returns nonzero on a leak and lets the process run on, so a test can
    // assert it repeatedly.
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

// kChainedMasks: a random mask that carries a mask of its own (its left three quarters set).
enum MaskKind { kNoMask, kHalfMask, kRandomMask, kChainedMasks };

// Tests fill this by position, so the order of the fields is part of its use; the trailing ones
// may be left out and then mean plain, no ROI and no mask.
struct Geometry {
    int32_t depth, channels, order, width, height;
    int32_t tileWidth = 0, tileHeight = 0;  // 0: plain
    bool hasRoi = false;
    ImageRoi roi{};
    MaskKind mask = kNoMask;
};

// A 32-bit xorshift step that advances the caller's state in place. The state must not be zero:
// zero maps to itself, and every later value would be zero too.
inline uint32_t pictureRandom(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Not copyable, because the header points into this object: at roi_ and, through the masks, at the
// mask buffers.
class Picture {
public:
    Picture(const Geometry& g, uint32_t seed) : geometry_(g) {
        const int32_t tw = g.tileWidth ? g.tileWidth : 8, th = g.tileHeight ? g.tileHeight : 8;
        image_.reset(new TiledImage(g.channels, g.depth, g.order, 4, g.width, g.height, tw, th));
        // fill takes the seed by value, so the random mask below starts again from the same seed
        // as the pixels.
        fill(image_->pixels(), image_->bytes(), g.depth, seed);
        header_ = g.tileWidth ? image_->tiled() : image_->plain();
        if (g.hasRoi) {
            roi_ = g.roi;
            header_->roi = &roi_;
        }
        if (g.mask != kNoMask) {
            mask_ = kroCreateImageHeader(1, 0, KRO_DEPTH_1U, "GRAY", "GRAY", 0, 0, 4, g.width,
                                         g.height, nullptr, nullptr, nullptr, nullptr);
            // Zeroed first, since the loop only sets bits. The vector must not be resized later,
            // as the mask header keeps its address.
            maskBits_.assign(static_cast<size_t>(mask_->imageSize), 0);
            mask_->imageData = maskBits_.data();
            for (int32_t y = 0; y < g.height; ++y)
                for (int32_t x = 0; x < g.width; ++x) {
                    // For width 21 the half mask sets columns 0 to 9; the random one sets about
                    // three pixels in four.
                    bool on = g.mask == kHalfMask ? x < g.width / 2
                                                  : (pictureRandom(seed) & 3) != 0;
                    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of its
                    // row.
                    if (on) maskBits_[y * mask_->widthStep + x / 8] |= 0x80 >> (x % 8);
                }
            header_->maskRoi = mask_;
            if (g.mask == kChainedMasks) {
                ownMask_ = kroCreateImageHeader(1, 0, KRO_DEPTH_1U, "GRAY", "GRAY", 0, 0, 4,
                                                g.width, g.height, nullptr, nullptr, nullptr,
                                                nullptr);
                ownBits_.assign(static_cast<size_t>(ownMask_->imageSize), 0);
                ownMask_->imageData = ownBits_.data();
                // Integer division rounds down: width 21 gives 63 / 4, so columns 0 to 14 are set.
                for (int32_t y = 0; y < g.height; ++y)
                    for (int32_t x = 0; x < g.width * 3 / 4; ++x)
                        ownBits_[y * ownMask_->widthStep + x / 8] |= 0x80 >> (x % 8);
                mask_->maskRoi = ownMask_;
            }
        }
        original_.assign(image_->pixels(), image_->pixels() + image_->bytes());
    }
    ~Picture() {
        // Members are destroyed in reverse order, so image_ outlives roi_ and the mask buffers;
        // its header is detached from them first.
        header_->roi = nullptr;
        header_->maskRoi = nullptr;
        if (mask_) {
            mask_->maskRoi = nullptr;
            // Frees the header alone, since the bits belong to maskBits_.
            kroDeallocate(mask_, KRO_FREE_HEADER);
        }
        if (ownMask_) kroDeallocate(ownMask_, KRO_FREE_HEADER);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    ImageHeader* header() { return header_; }
    TiledImage& tiles() { return *image_; }
    std::vector<unsigned char> pixels() const {
        return std::vector<unsigned char>(image_->pixels(), image_->pixels() + image_->bytes());
    }
    const std::vector<unsigned char>& original() const { return original_; }
    // Puts back the pixels only; masks, ROI and recorded protocol problems stay as they are.
    void restore() { memcpy(image_->pixels(), original_.data(), original_.size()); }
    std::string protocolProblems() const { return image_->protocolProblems(); }

private:
    static void fill(unsigned char* p, size_t n, int32_t depth, uint32_t seed) {
        if (depth == KRO_DEPTH_32F) {
            for (size_t i = 0; i + 4 <= n; i += 4) {
                // Multiples of 1/16 from 0 to 255.9375, all exact in a float; raw random bytes
                // could form NaNs or infinities.
                float f = static_cast<float>(pictureRandom(seed) % 4096) / 16.0f;
                memcpy(p + i, &f, 4);
            }
            return;
        }
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(pictureRandom(seed) >> 9);
    }

    Geometry geometry_;
    std::unique_ptr<TiledImage> image_;
    ImageHeader* header_ = nullptr;
    ImageRoi roi_{};
    ImageHeader* mask_ = nullptr;
    std::vector<unsigned char> maskBits_;
    ImageHeader* ownMask_ = nullptr;  // the mask's own mask (kChainedMasks)
    std::vector<unsigned char> ownBits_;
    std::vector<unsigned char> original_;
};

enum Operation { kZoom, kDecimate, kResize };

// Each pair is a destination to source ratio: xDst 5 with xSrc 2 scales the width by 2.5.
inline void runOperation(Operation op, ImageHeader* src, ImageHeader* dst, int32_t xDst,
                         int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t interpolate) {
    switch (op) {
        case kZoom: kroZoom(src, dst, xDst, xSrc, yDst, ySrc, interpolate); break;
        case kDecimate: kroDecimate(src, dst, xDst, xSrc, yDst, ySrc, interpolate); break;
        case kResize: kroResize(src, dst, xDst, xSrc, yDst, ySrc, interpolate); break;
    }
}
