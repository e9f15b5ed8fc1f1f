// Test support for the pyramid tests: images that are plain or tiled (through the checking
// tiled image of the support folder), random pixels, and the levels a pyramid should hold,
// made by the plain kroDecimate calls that define them.
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>
#include <vector>

#include "kro.h"
#include "support/random_bytes.h"
#include "support/tiled_image.h"

// An image served plain (its header over the pixels) or tiled (tiles of the same pixels).
struct PyramidImage {
    std::unique_ptr<TiledImage> image;
    bool tiled;
    PyramidImage(int32_t channels, int32_t depth, int32_t order, int32_t width, int32_t height,
                 bool tiledImage, int32_t tileWidth, int32_t tileHeight)
        : image(new TiledImage(channels, depth, order, KRO_ALIGN_4BYTES, width, height,
                               tileWidth, tileHeight)),
          tiled(tiledImage) {}
    ImageHeader* header() { return tiled ? image->tiled() : image->plain(); }
    ImageHeader* plain() { return image->plain(); }
    std::vector<unsigned char> bytes() const {
        return std::vector<unsigned char>(image->pixels(), image->pixels() + image->bytes());
    }
};

// Random pixels; float images get finite values.
inline void fillPyramidPixels(TiledImage& image, std::mt19937& rng) {
    if (image.plain()->depth == KRO_DEPTH_32F) {
        std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
        for (size_t i = 0; i + 4 <= image.bytes(); i += 4) {
            const float f = d(rng);
            memcpy(image.pixels() + i, &f, 4);
        }
    } else {
        kroFillRandomBytes(image.pixels(), image.bytes(), rng);
    }
}

// The levels of a plan made by the plain calls: level k is kroDecimate of its source level
// (level k - 1, or the base by the product of the factors, not reduced) into a zeroed plain
// image of the size floor(extent * dst / src) of that source.
inline std::vector<std::unique_ptr<TiledImage>> expectedLevels(const KroPyramidPlan& plan,
                                                                TiledImage& base) {
    std::vector<std::unique_ptr<TiledImage>> out;
    const ImageHeader* b = base.plain();
    int64_t xDst = 1, xSrc = 1, yDst = 1, ySrc = 1;
    for (int32_t k = 1; k <= plan.count; ++k) {
        const KroRatio& f = plan.factors[k - 1];
        ImageHeader* src = base.plain();
        if (plan.source == KRO_PYRAMID_FROM_BASE) {
            xDst *= f.xDst, xSrc *= f.xSrc, yDst *= f.yDst, ySrc *= f.ySrc;
        } else {
            xDst = f.xDst, xSrc = f.xSrc, yDst = f.yDst, ySrc = f.ySrc;
            if (k > 1) src = out.back()->plain();
        }
        const int32_t w = static_cast<int32_t>(src->width * xDst / xSrc);
        const int32_t h = static_cast<int32_t>(src->height * yDst / ySrc);
        out.emplace_back(new TiledImage(b->nChannels, b->depth, b->dataOrder, b->align, w, h, 8, 8));
        kroDecimate(src, out.back()->plain(), static_cast<int32_t>(xDst),
                    static_cast<int32_t>(xSrc), static_cast<int32_t>(yDst),
                    static_cast<int32_t>(ySrc), plan.interpolate);
    }
    return out;
}
