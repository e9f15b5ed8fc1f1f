// Kernel arithmetic and row caches: blends and conversions of the linear and cubic families,
// the number and order of row passes, and the bit and element copies of nearest neighbour.
#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <limits>
#include <vector>

#include "zoom/kernels/cubic.h"
#include "zoom/kernels/kernels.h"
#include "zoom/kernels/linear.h"

namespace {

template <typename T>
T blendLinear(float upper, float lower, float t) {
    T out{};
    kroLinearBlend<T>(&out, 1, t, &upper, &lower);
    return out;
}

TEST(ZoomLinear, BlendConversions) {
    EXPECT_EQ(blendLinear<uint8_t>(10, 11, 0.5f), 10);  // 10.5 truncated
    EXPECT_EQ(blendLinear<uint8_t>(200, 100, 0.25f), 175);
    EXPECT_EQ(blendLinear<float>(1.5f, 2.5f, 0.5f), 2.0f);
    // Equal samples give back their value when t is a rounding error below 0 (the upper
    // weight formed in double; a single precision 1 - t would give 106.99999999).
    EXPECT_EQ(blendLinear<uint8_t>(107, 107, -9.5e-10f), 107);
    // t = 0 and t = 1 pick one row in every depth.
    EXPECT_EQ(blendLinear<uint8_t>(37, 201, 0.0f), 37);
    EXPECT_EQ(blendLinear<uint8_t>(37, 201, 1.0f), 201);
    EXPECT_EQ(blendLinear<uint16_t>(40000, 123, 0.0f), 40000);
    EXPECT_EQ(blendLinear<uint16_t>(40000, 123, 1.0f), 123);
    EXPECT_EQ(blendLinear<float>(-3.25f, 7.5f, 0.0f), -3.25f);
    EXPECT_EQ(blendLinear<float>(-3.25f, 7.5f, 1.0f), 7.5f);
}

TEST(ZoomLinear, RowPassInterpolatesPixelsAndSkipsTheOtherChannels) {
    // Pixel order, two channels processed of three: samples a at colOffsets, b one pixel on.
    const uint8_t row[] = {10, 100, 7, 20, 200, 7, 40, 0, 7};
    const int32_t cols[] = {0, 3, 3};
    const float weights[] = {0.5f, 0.25f, 1.0f};
    float out[6];
    kroLinearRow8uPixel(row, 3, 2, 3, cols, weights, out);
    EXPECT_EQ(std::vector<float>(out, out + 6),
              (std::vector<float>{15.0f, 150.0f, 25.0f, 150.0f, 40.0f, 0.0f}));
}

TEST(ZoomLinear, CachePassesEachSourceRowOnce) {
    // Destination rows on source rows 0, 0, 1, 3 (row step 10): rows 0 (priming), 1, 2, then
    // 4 and 3 when the source moves on by two rows.
    const int32_t rows[] = {0, 0, 10, 30};
    std::vector<int32_t> passes;
    std::vector<std::pair<float, float>> blends;
    float b1[1], b2[1];
    kroLinearRowCache(
        10, 4, rows, b1, b2,
        [&](int32_t offset, float* out) {
            passes.push_back(offset / 10);
            out[0] = static_cast<float>(offset / 10);
        },
        [&](int32_t, const float* U, const float* L) { blends.push_back({U[0], L[0]}); });
    EXPECT_EQ(passes, (std::vector<int32_t>{0, 1, 2, 4, 3}));
    EXPECT_EQ(blends, (std::vector<std::pair<float, float>>{{0, 1}, {0, 1}, {1, 2}, {3, 4}}));
}

TEST(ZoomCubic, CoefficientsPassThroughTheSamples) {
    const double p[4] = {17, -4, 250, 33};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(KroCubicCoeffs(static_cast<float>(k - 1))(p[0], p[1], p[2], p[3]), p[k]) << k;
    EXPECT_EQ(KroCubicCoeffs(0.5f)(0, 255, 255, 0), 286.875);
    EXPECT_EQ(KroCubicCoeffs(0.5f)(255, 0, 0, 255), -31.875);
}

template <typename T>
T blendCubic(float p0, float p1, float p2, float p3, float t) {
    T out{};
    kroCubicBlend<T>(&out, 1, t, &p0, &p1, &p2, &p3);
    return out;
}

TEST(ZoomCubic, BlendClampsIntegerResults) {
    EXPECT_EQ(blendCubic<uint8_t>(0, 255, 255, 0, 0.5f), 255);  // 286.875
    EXPECT_EQ(blendCubic<uint8_t>(255, 0, 0, 255, 0.5f), 0);    // -31.875
    EXPECT_EQ(blendCubic<uint8_t>(0, 0, 255, 255, 0.5f), 127);  // 127.5
    EXPECT_EQ(blendCubic<uint16_t>(0, 65535, 65535, 0, 0.5f), 65535);
    EXPECT_EQ(blendCubic<float>(0, 1, 1, 0, 0.5f), 1.125f);  // not clamped
    EXPECT_EQ(blendCubic<uint8_t>(9, 20, 31, 77, 2.0f), 77);
    EXPECT_EQ(blendCubic<uint8_t>(9, 20, 31, 77, -1.0f), 9);
}

TEST(ZoomCubic, CachePassesOneRowPerRowMovedUpToFour) {
    // Source row r advancing by 1, 2, 3 and 5 rows costs 1, 2, 3 and 4 row passes; the first
    // row adds r0 + 2 to the three primed rows.
    const int32_t S = 8;
    const int32_t rows[] = {1 * S, 2 * S, 4 * S, 7 * S, 12 * S};
    float store[4][1];
    float* const buffers[4] = {store[0], store[1], store[2], store[3]};
    std::vector<int32_t> passes;
    std::vector<int32_t> perRow;
    size_t before = 0;
    kroCubicRowCache(
        S, 5, rows, buffers,
        [&](int32_t offset, float* out) {
            passes.push_back(offset / S);
            out[0] = static_cast<float>(offset / S);
        },
        [&](int32_t i, const float* const* B) {
            perRow.push_back(static_cast<int32_t>(passes.size() - before));
            before = passes.size();
            const int32_t r = rows[i] / S;
            for (int k = 0; k < 4; ++k) EXPECT_EQ(B[k][0], r - 1 + k) << "row " << i;
        });
    EXPECT_EQ(perRow, (std::vector<int32_t>{3 + 1, 1, 2, 3, 4}));
    EXPECT_EQ(passes, (std::vector<int32_t>{0, 1, 2, 3, 4, 6, 5, 9, 8, 7, 14, 13, 12, 11}));
}

TEST(ZoomNearest, BitKernelWritesOnlyItsBits) {
    // Destination block at bit 5 of a byte, two pixels wide: bits of value 4 and 2 change.
    const uint8_t src[] = {0xFF};
    uint8_t dst[] = {0x00};
    const int32_t rows[] = {0};
    int32_t cols[] = {0, 1};
    kroZoomNearest1u(src, dst, 1, 2, 1, 0, 5, rows, cols, nullptr, 0, 0);
    EXPECT_EQ(dst[0], 0x06);
    uint8_t cleared[] = {0xFF};
    const uint8_t zero[] = {0x00};
    int32_t cols2[] = {0, 1};
    kroZoomNearest1u(zero, cleared, 1, 2, 1, 0, 5, rows, cols2, nullptr, 0, 0);
    EXPECT_EQ(cleared[0], 0xF9);
    // Source region at bit 3: entry 0 reads bit 3 of the row, value 0x10 of byte 0.
    const uint8_t one[] = {0x10};
    uint8_t out[] = {0x00};
    int32_t cols3[] = {0};
    kroZoomNearest1u(one, out, 1, 1, 1, 3, 0, rows, cols3, nullptr, 0, 0);
    EXPECT_EQ(out[0], 0x80);
}

TEST(ZoomNearest, FourChannelPixelsWithAndWithoutMask) {
    const uint8_t src[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t rows[] = {0};
    const int32_t cols[] = {4, 0, 4};
    const uint8_t ones[] = {0xFF};
    uint8_t plain[12] = {}, masked[12] = {};
    kroZoomNearest8uPixel(src, plain, 12, 3, 1, 4, 4, rows, cols, nullptr, 0, 0);
    kroZoomNearest8uPixel(src, masked, 12, 3, 1, 4, 4, rows, cols, ones, 1, 0);
    const std::vector<uint8_t> want{5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 12), want);
    EXPECT_EQ(std::vector<uint8_t>(masked, masked + 12), want);
    // Three channels into four: the fourth value of every pixel is left alone; a 0 bit leaves
    // the whole pixel.
    uint8_t three[12];
    memset(three, 0xEE, sizeof three);
    const uint8_t mask[] = {0xA0};  // pixels 0 and 2
    kroZoomNearest8uPixel(src, three, 12, 3, 1, 3, 4, rows, cols, mask, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(three, three + 12),
              (std::vector<uint8_t>{5, 6, 7, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 5, 6, 7, 0xEE}));
}

TEST(ZoomNearest, FloatsKeepTheirBitPattern) {
    const uint32_t pattern = 0x7FA00001u;  // a signalling NaN with payload
    float src[2];
    memcpy(&src[0], &pattern, 4);
    src[1] = 1.0f;
    float dst[2] = {};
    const int32_t rows[] = {0};
    const int32_t cols[] = {0, 0};
    kroZoomNearest32fPixel(src, dst, 2, 2, 1, 1, 1, rows, cols, nullptr, 0, 0);
    uint32_t got[2];
    memcpy(got, dst, 8);
    EXPECT_EQ(got[0], pattern);
    EXPECT_EQ(got[1], pattern);
}

TEST(ZoomNearest, PlaneMaskRestartsInEveryPlane) {
    // Two planes of 2 x 2, mask rows 10 and 01: the same pixels change in both planes.
    const uint16_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint16_t dst[8] = {};
    const int32_t rows[] = {0, 2};
    const int32_t cols[] = {0, 1};
    const uint8_t mask[] = {0x80, 0x40};
    kroZoomNearest16uPlane(src, dst, 2, 2, 2, 2, 4, 4, rows, cols, mask, 1, 0);
    EXPECT_EQ(std::vector<uint16_t>(dst, dst + 8), (std::vector<uint16_t>{1, 0, 0, 4, 5, 0, 0, 8}));
}

}  // namespace
