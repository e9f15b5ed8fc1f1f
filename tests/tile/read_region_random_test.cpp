// The region reader over random images, tile sizes, rectangles and border words, against a
// per-pixel reference worked from the border rules.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "support/random_bytes.h"
#include "support/tiled_image.h"
#include "tile/tile.h"

namespace {

// In C++ % takes the sign of the dividend, so a negative remainder is moved up by n. With n = 5,
// position -1 gives -1 and then 4. n must be positive.
int64_t floorMod(int64_t v, int64_t n) {
    int64_t r = v % n;
    return r < 0 ? r + n : r;
}

// The source coordinate of position v along an axis of size n under a non-constant mode.
int64_t mapCoordinate(int64_t v, int64_t n, int32_t mode) {
    switch (mode) {
    case KRO_BORDER_REPLICATE:
        return v < 0 ? 0 : (v >= n ? n - 1 : v);
    // The pattern repeats every 2n positions, and the edge pixel appears twice. With n = 5,
    // position 5 maps to 4, and position -1 becomes 9 and then 0.
    case KRO_BORDER_REFLECT: {
        int64_t r = floorMod(v, 2 * n);
        return r < n ? r : 2 * n - 1 - r;
    }
    // Wraps around: with n = 5, position -1 reads pixel 4. The constant mode would land here too,
    // so locate() must deal with it before calling.
    default:
        return floorMod(v, n);
    }
}

// Coordinates are in image pixels and mean something only when side is -1; for a constant they are
// left at 0.
struct Source {
    int side;  // -1 for an image pixel, else the side whose constant applies
    int64_t x, y;
};

// Which pixel (or which side's constant) lands at image position (p, q).
Source locate(const ImageHeader& im, int64_t p, int64_t q) {
    const int64_t w = im.width, h = im.height;
    // Only the low two bits select the mode; the test sets higher bits at random in some border
    // words.
    auto mode = [&](int side) { return im.borderMode[side] & 3; };
    // Rows are tested before columns, so a corner belongs to the top (0) or bottom (1) side, and
    // the left (2) and right (3) sides apply only beside the image's own rows.
    if (q < 0 || q >= h) {
        int side = q < 0 ? 0 : 1;
        if (mode(side) == KRO_BORDER_CONSTANT) return {side, 0, 0};
        // In a corner, the mode of the top or bottom side maps x as well as y.
        int64_t x = (p < 0 || p >= w) ? mapCoordinate(p, w, mode(side)) : p;
        return {-1, x, mapCoordinate(q, h, mode(side))};
    }
    if (p < 0 || p >= w) {
        int side = p < 0 ? 2 : 3;
        if (mode(side) == KRO_BORDER_CONSTANT) return {side, 0, 0};
        return {-1, mapCoordinate(p, w, mode(side)), q};
    }
    return {-1, p, q};
}

// One element of the side's constant in the depth's byte layout.
std::vector<unsigned char> constantElement(int32_t depth, int32_t value) {
    std::vector<unsigned char> out;
    if (depth == KRO_DEPTH_8U || depth == KRO_DEPTH_8S) {
        // Integer constants keep their low bits rather than saturating: 70000 becomes 112 in 8
        // bits and 4464 in 16.
        out.push_back(static_cast<unsigned char>(value & 0xFF));
    } else if (depth == KRO_DEPTH_16U || depth == KRO_DEPTH_16S) {
        uint16_t v = static_cast<uint16_t>(value & 0xFFFF);
        out.resize(2);
        memcpy(out.data(), &v, 2);
    } else if (depth == KRO_DEPTH_32F) {
        // The constant is converted as a number, not copied as a bit pattern; values within 70000
        // of zero are exact in a float.
        float f = static_cast<float>(value);
        out.resize(4);
        memcpy(out.data(), &f, 4);
    } else {
        out.resize(4);
        memcpy(out.data(), &value, 4);
    }
    return out;
}

// The leftmost pixel is the highest bit: x = 10 is found in byte 1 after a shift by 5.
bool bitAt(const unsigned char* row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Compares the buffer with the reference; returns the number of mismatching positions and
// describes the first one.
int compare(const ImageHeader& im, const unsigned char* buffer, int32_t step, int32_t x, int32_t y,
            int32_t w, int32_t h, std::string* first) {
    const bool bits = im.depth == KRO_DEPTH_1U;
    const bool planeOrder = im.dataOrder == KRO_DATA_ORDER_PLANE;
    // The mask drops the top bit of the depth, leaving bits per channel. For 1-bit images this
    // gives 0, so the byte sizes below are used only for the other depths.
    const int32_t element = (im.depth & 0x7FFFFFFF) / 8;
    const int32_t pixelBytes = element * (planeOrder ? 1 : im.nChannels);
    const int32_t planes = planeOrder && !bits ? im.nChannels : 1;
    // Each side's constant as one pixel of the buffer, made once rather than at every position.
    std::vector<unsigned char> constants(4 * static_cast<size_t>(pixelBytes));
    for (int side = 0; side < 4 && !bits; ++side) {
        std::vector<unsigned char> e = constantElement(im.depth, im.borderConst[side]);
        // Every channel gets the same constant. Three 16-bit channels in pixel order take element
        // bytes 0, 1, 0, 1, 0, 1.
        for (int32_t i = 0; i < pixelBytes; ++i) constants[side * pixelBytes + i] = e[i % element];
    }
    int bad = 0;
    for (int32_t pl = 0; pl < planes; ++pl)
        for (int32_t k = 0; k < h; ++k)
            for (int32_t c = 0; c < w; ++c) {
                Source s = locate(im, static_cast<int64_t>(x) + c, static_cast<int64_t>(y) + k);
                // Planes in the buffer are h rows apart, while those in the image are im.height
                // rows apart.
                const unsigned char* got = buffer + (static_cast<size_t>(pl) * h + k) * step;
                bool same;
                if (bits) {
                    // A 1-bit image uses just the lowest bit of the constant.
                    bool want = s.side >= 0
                                    ? (im.borderConst[s.side] & 1) != 0
                                    : bitAt(im.imageData + s.y * im.widthStep, s.x);
                    same = bitAt(got, c) == want;
                } else {
                    const unsigned char* want =
                        s.side >= 0 ? &constants[s.side * pixelBytes]
                                    : im.imageData +
                                          (static_cast<size_t>(pl) * im.height + s.y) * im.widthStep +
                                          s.x * pixelBytes;
                    same = memcmp(got + static_cast<size_t>(c) * pixelBytes, want, pixelBytes) == 0;
                }
                // bad goes up only on a mismatch, because && skips the increment otherwise; *first
                // is written once and stays untouched when everything matches.
                if (!same && bad++ == 0)
                    *first = "plane " + std::to_string(pl) + " row " + std::to_string(k) + " column " +
                             std::to_string(c);
            }
    return bad;
}

}  // namespace

// Reads each random rectangle through the plain and the tiled header of one image and holds both
// to the same reference. The fixed seed repeats the cases with a given standard library, but
// uniform_int_distribution may differ between libraries.
TEST(ReadRegionRandom, MatchesThePerPixelBorderRules) {
    std::mt19937 rng(20240611);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int32_t depths[] = {KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F,
                              KRO_DEPTH_8S, KRO_DEPTH_16S, KRO_DEPTH_32S};
    const int32_t aligns[] = {4, 8, 16, 32};
    for (int round = 0; round < 400; ++round) {
        const int32_t depth = depths[uniform(0, 6)];
        // The reference treats a 1-bit image as one channel in one plane.
        const int32_t channels = depth == KRO_DEPTH_1U ? 1 : uniform(1, 4);
        const int32_t order = uniform(0, 1);
        const int32_t width = uniform(1, 70), height = uniform(1, 50);
        // Multiples of 8 keep each tile column starting on a byte at 1-bit depth, which
        // TiledImage::transfer relies on.
        const int32_t tileWidth = 8 * uniform(1, 4), tileHeight = 8 * uniform(1, 4);
        TiledImage image(channels, depth, order, aligns[uniform(0, 3)], width, height, tileWidth,
                         tileHeight);
        kroFillRandomBytes(image.pixels(), image.bytes(), rng);
        int32_t modes[4], constants[4];
        for (int s = 0; s < 4; ++s) {
            // About one word in four also gets bits above the mode, which must not change the
            // result.
            modes[s] = uniform(0, 3) | (uniform(0, 3) == 0 ? uniform(1, 255) << 2 : 0);
            // The range exceeds 16 bits, so narrow depths have to cut the constant down.
            constants[s] = uniform(-70000, 70000);
        }
        image.setBorders(modes, constants);
        for (int r = 0; r < 4; ++r) {
            // Starts reach past a full reflect period on either side, so a rectangle may lie
            // wholly outside the image.
            const int32_t x = uniform(-2 * width - 10, 2 * width + 10);
            const int32_t y = uniform(-2 * height - 10, 2 * height + 10);
            const int32_t w = uniform(1, 3 * width + 20), h = uniform(1, 3 * height + 20);
            const int64_t rowBits = static_cast<int64_t>(w) * (depth & 0x7FFFFFFF) *
                                    (order == KRO_DATA_ORDER_PIXEL ? channels : 1);
            const int32_t align = image.plain()->align;
            // Rounds the row up to whole align units: 5 pixels of three 8-bit channels are 120
            // bits, which at align 4 gives 16 bytes.
            const int32_t wantStep = static_cast<int32_t>((rowBits + 8 * align - 1) / (8 * align) * align);
            for (ImageHeader* header : {image.plain(), image.tiled()}) {
                int32_t step = 0;
                unsigned char* buffer = kroReadRegion(header, x, y, w, h, &step);
                ASSERT_NE(buffer, nullptr);
                ASSERT_EQ(step, wantStep);
                std::string first;
                // The plain header serves as reference for both reads, since only its imageData is
                // set to the pixels.
                int bad = compare(*image.plain(), buffer, step, x, y, w, h, &first);
                // Freed before the check because a failing ASSERT_EQ returns from the test at
                // once.
                kroFreeRegion(buffer);
                ASSERT_EQ(bad, 0) << (header == image.tiled() ? "tiled" : "plain") << " depth "
                                  << depth << " channels " << channels << " order " << order << " image "
                                  << width << "x" << height << " tiles " << tileWidth << "x" << tileHeight
                                  << " rect " << x << "," << y << " " << w << "x" << h << " modes "
                                  << modes[0] << " " << modes[1] << " " << modes[2] << " " << modes[3]
                                  << "; first at " << first;
            }
            ASSERT_EQ(image.protocolProblems(), "");
            // Empties only the call log, which would otherwise grow over the rectangles; recorded
            // faults stay.
            image.clearCalls();
        }
    }
}
