// Test support for comparing the library with the reference: one image made twice (for the
// library's call and for the reference's), plain or tiled over the same pixels, with random
// contents, a ROI, an alpha channel and border words, and the comparison of two results.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kro.h"
#include "support/random_bytes.h"
#include "support/tiled_image.h"

namespace kro_compare {

// What an image of a case is: its layout, tiling, region and borders.
struct ImageParams {
    int32_t nChannels = 1, depth = KRO_DEPTH_8U, order = KRO_DATA_ORDER_PIXEL, align = 4;
    int32_t width = 1, height = 1;
    int32_t alpha = 0;
    bool tiled = false;
    int32_t tileWidth = 8, tileHeight = 8;
    bool hasRoi = false;
    ImageRoi roi{0, 0, 0, 1, 1};
    int32_t borderMode[4] = {0, 0, 0, 0};
    int32_t borderConst[4] = {0, 0, 0, 0};

    std::string describe() const {
        std::ostringstream os;
        os << width << "x" << height << " ch " << nChannels << " depth " << (depth & 0xFF)
           << " order " << order << " align " << align << " alpha " << alpha;
        if (tiled) os << " tiles " << tileWidth << "x" << tileHeight;
        if (hasRoi)
            os << " roi {coi " << roi.coi << ", " << roi.xOffset << ", " << roi.yOffset << ", "
               << roi.width << ", " << roi.height << "}";
        os << " borders";
        for (int s = 0; s < 4; ++s) os << " " << borderMode[s] << ":" << borderConst[s];
        return os.str();
    }
};

// One image served plain or tiled (TiledImage keeps the pixels in one plain buffer either way).
class CaseImage {
public:
    CaseImage(const ImageParams& params)
        : params_(params),
          image_(new TiledImage(params.nChannels, params.depth, params.order, params.align, params.width,
                                params.height, params.tileWidth, params.tileHeight)),
          roi_(params.roi) {
        for (ImageHeader* h : {image_->tiled(), image_->plain()}) {
            h->alphaChannel = params.alpha;
            h->roi = params.hasRoi ? &roi_ : nullptr;
        }
        image_->setBorders(params.borderMode, params.borderConst);
    }
    ImageHeader* header() { return params_.tiled ? image_->tiled() : image_->plain(); }
    unsigned char* pixels() { return image_->pixels(); }
    size_t bytes() const { return image_->bytes(); }
    std::string protocolProblems() const { return image_->protocolProblems(); }
    const ImageParams& params() const { return params_; }

private:
    ImageParams params_;
    std::unique_ptr<TiledImage> image_;
    ImageRoi roi_;
};

// Random contents: random bytes, except 32F images, whose samples are mostly moderate numbers
// (so that the arithmetic, not overflow, decides them) with now and then an infinity, a NaN, a
// zero of either sign or a denormal.
inline void fillRandom(unsigned char* data, size_t bytes, int32_t depth, std::mt19937& rng) {
    kroFillRandomBytes(data, bytes, rng);
    if (depth != KRO_DEPTH_32F) return;
    static const uint32_t kSpecial[] = {0x7F800000u, 0xFF800000u, 0x7FC00001u, 0xFFC00000u,
                                        0x80000000u, 0x00000000u, 0x00000001u, 0x807FFFFFu};
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t b;
        if (rng() % 64 == 0) {
            b = kSpecial[rng() % 8];
        } else {
            const float f = value(rng);
            memcpy(&b, &f, 4);
        }
        memcpy(data + i, &b, 4);
    }
}

// The first difference of two results, or "" when they agree: byte for byte, except that in
// 32F images two NaNs agree whatever their bits (which NaN an operation gives is the
// processor's and the operand order's, not a rule of the library).
inline std::string firstDifference(const unsigned char* library, const unsigned char* reference,
                                   size_t bytes, int32_t depth) {
    const size_t unit = depth == KRO_DEPTH_32F ? 4 : 1;
    for (size_t i = 0; i + unit <= bytes; i += unit) {
        if (memcmp(library + i, reference + i, unit) == 0) continue;
        if (unit == 4) {
            float a, b;
            memcpy(&a, library + i, 4);
            memcpy(&b, reference + i, 4);
            if (a != a && b != b) continue;
        }
        std::ostringstream os;
        os << "byte " << i << ": library";
        for (size_t k = 0; k < unit; ++k) os << " " << static_cast<int>(library[i + k]);
        os << ", reference";
        for (size_t k = 0; k < unit; ++k) os << " " << static_cast<int>(reference[i + k]);
        return os.str();
    }
    return "";
}

// The number of cases a randomized comparison runs (KRO_REF_CASES overrides `fallback`), and
// the one case to run alone (KRO_REF_CASE, -1 for all).
inline int32_t caseCount(int32_t fallback) {
    const char* v = getenv("KRO_REF_CASES");
    return v ? atoi(v) : fallback;
}
inline int32_t onlyCase() {
    const char* v = getenv("KRO_REF_CASE");
    return v ? atoi(v) : -1;
}

// Runs `cases` random cases (KRO_REF_CASES overrides it; KRO_REF_CASE runs one alone) from the
// fixed seed: make(rng) draws a case, run(case) gives "" when the library and the reference
// agree, else what differs. Each failing case is reported with its index, the seed and its
// parameters (describe()), at most ten of them.
template <class Make, class Run>
void runRandomCases(uint32_t seed, int32_t cases, Make make, Run run) {
    std::mt19937 rng(seed);
    const int32_t count = caseCount(cases), only = onlyCase();
    int32_t failures = 0;
    for (int32_t i = 0; i < count && failures < 10; ++i) {
        const auto c = make(rng);
        if (only >= 0 && i != only) continue;
        const std::string problem = run(c);
        if (problem.empty()) continue;
        ++failures;
        ADD_FAILURE() << "case " << i << " (seed " << seed << "; run alone with KRO_REF_CASE=" << i
                      << "): " << problem << "\n  " << c.describe();
    }
}

// Sets the returning error mode for a test and puts the thread's mode back afterwards.
class ReturningMode {
public:
    ReturningMode() : previous_(kroSetErrMode(KRO_ERRMODE_RETURN)) {}
    ~ReturningMode() { kroSetErrMode(previous_); }

private:
    int32_t previous_;
};

}  // namespace kro_compare
