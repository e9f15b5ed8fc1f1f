// The linear 8U two-axis decimation in single precision: the passes against the scalar double
// weighing on values at the edges of their bound (flat windows, blends exactly on a whole
// number and an ulp beside it, the largest differences, fractions at 0 and just below 1), and
// whole kernels on images of flat areas and steps against the plain kernel at every level.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "decim/fast.h"
#include "decim/kernels.h"
#include "decim/simd.h"
#include "decim/taps.h"
#include "support/simd_levels.h"

namespace {

// One entry: the two taps of row 0 and of row 1, and the entry's fraction.
struct Entry {
    uint8_t u0, w0, u1, w1;
    double f;
};

// Fractions where the bound is tight or the double result sits on an ulp: 0, tiny, a third as
// the accumulated float ratio 7/3 gives it, a half and its neighbours, just below 1, and 1.
std::vector<double> edgeFractions() {
    const double third = 7.0f / 3.0f - 2.0;  // 0.33333325...
    return {0.0,          0x1p-30,      third,        1.0 - third, nextafter(0.5, 0.0), 0.5,
            nextafter(0.5, 1.0), 0.25, 1.0 - 0x1p-22, nextafter(1.0, 0.0), 1.0};
}

std::vector<Entry> edgeEntries(std::mt19937& rng) {
    std::vector<Entry> e;
    const std::vector<double> fractions = edgeFractions();
    auto anyFraction = [&] { return fractions[rng() % fractions.size()]; };
    // Flat windows of every value, and flat rows of two values.
    for (int32_t v = 0; v < 256; ++v) {
        const uint8_t b = static_cast<uint8_t>(v);
        e.push_back({b, b, b, b, anyFraction()});
        const uint8_t o = static_cast<uint8_t>(rng());
        e.push_back({b, b, o, o, anyFraction()});
    }
    // Blends on a whole number (even and fourfold differences at halves and quarters) and the
    // fractions an ulp beside; the largest values and differences.
    for (int32_t k = 0; k < 128; ++k) {
        const uint8_t a = static_cast<uint8_t>(rng() % 128);
        const uint8_t b = static_cast<uint8_t>(a + 4 * (rng() % 32));
        const double f = k % 3 == 0 ? 0.5 : k % 3 == 1 ? nextafter(0.5, 0.0) : 0.25;
        e.push_back({a, b, b, a, f});
        e.push_back({b, a, a, a, f});
    }
    for (double f : fractions) {
        e.push_back({0, 255, 255, 0, f});
        e.push_back({255, 0, 255, 255, f});
        e.push_back({255, 255, 0, 255, f});
        e.push_back({0, 255, 0, 255, f});
    }
    // Smooth and random neighbours.
    for (int32_t k = 0; k < 300; ++k) {
        const uint8_t a = static_cast<uint8_t>(rng());
        auto near = [&](uint8_t v) {
            const int32_t n = v + static_cast<int32_t>(rng() % 7) - 3;
            return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
        };
        const double f = k % 2 ? anyFraction() : std::uniform_real_distribution<double>(0, 1)(rng);
        if (k % 3)
            e.push_back({a, near(a), near(a), near(a), f});
        else
            e.push_back({a, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                         static_cast<uint8_t>(rng()), f});
    }
    return e;
}

// The passes over rows holding the entries' taps (entry j at bytes 2j and 2j + 1, so that the
// groups load from 16-byte windows, except near the row's end, from single elements), for each
// row fraction; every entry must store the scalar double weighing's truncation. Returns the
// share of entries the floats left to double.
double checkPasses(const DecimateXYOps& ops, const std::vector<Entry>& entries,
                   const std::vector<double>& rowFractions) {
    const int32_t m = static_cast<int32_t>(entries.size());
    const int32_t stride = (m + kDecimateLanes - 1) / kDecimateLanes * kDecimateLanes;
    std::vector<uint8_t> row0(2 * stride), row1(2 * stride);
    std::vector<int32_t> offsets(stride);
    std::vector<double> coeffs(2 * stride);
    std::vector<float> fractions(stride);
    for (int32_t j = 0; j < stride; ++j) {
        const Entry& en = entries[j < m ? j : m - 1];  // padding repeats the last entry
        offsets[j] = 2 * j;
        row0[2 * j] = en.u0, row0[2 * j + 1] = en.w0;
        row1[2 * j] = en.u1, row1[2 * j + 1] = en.w1;
        const LinearTaps::Coeffs c = LinearTaps::coeffs(en.f);
        coeffs[j] = c.f, coeffs[stride + j] = c.g;
        fractions[j] = static_cast<float>(c.f);
    }
    std::vector<uint8_t> kinds(stride / 4);
    std::vector<uint8_t> windowBytes(stride / 4 * 16);
    uint8_t(*windows)[16] = reinterpret_cast<uint8_t(*)[16]>(windowBytes.data());
    for (int32_t g = 0; g < stride / 4; ++g) {
        kinds[g] = 8 * g + 16 <= 2 * stride ? kDecimateWindow : 0;
        for (int32_t l = 0; l < 4; ++l) {
            windows[g][4 * l] = static_cast<uint8_t>(2 * l);
            windows[g][4 * l + 1] = windows[g][4 * l + 2] = windows[g][4 * l + 3] = 0x80;
        }
    }
    const DecimateAcrossPlan plan{offsets.data(), kinds.data(), windows, coeffs.data(),
                                  1,              stride,       m};
    std::vector<float> line0(stride), line1(stride);
    std::vector<uint16_t> taps0(stride), taps1(stride);
    ops.acrossFloat8(row0.data(), plan, fractions.data(), line0.data(), taps0.data());
    ops.acrossFloat8(row1.data(), plan, fractions.data(), line1.data(), taps1.data());
    const float* lines[2] = {line0.data(), line1.data()};
    const uint16_t* taps[2] = {taps0.data(), taps1.data()};
    int64_t redone = 0;
    for (double rowFraction : rowFractions) {
        const LinearTaps::Coeffs along = LinearTaps::coeffs(rowFraction);
        const double as[2] = {along.f, along.g};
        std::vector<int32_t> out(stride);
        redone += ops.downFloat8(lines, taps, coeffs.data(), stride, as, m, out.data());
        for (int32_t j = 0; j < m; ++j) {
            const LinearTaps::Coeffs c{coeffs[j], coeffs[stride + j]};
            const double across[2] = {LinearTaps::weighElements(&row0[2 * j], 1, c),
                                      LinearTaps::weighElements(&row1[2 * j], 1, c)};
            const double want = LinearTaps::weighWith(across, along);
            EXPECT_EQ(out[j], static_cast<int32_t>(want))
                << "entry " << j << " taps " << +entries[j].u0 << " " << +entries[j].w0 << " / "
                << +entries[j].u1 << " " << +entries[j].w1 << " fractions " << entries[j].f
                << " " << rowFraction << " double " << want;
            if (::testing::Test::HasFailure()) return 1.0;
        }
    }
    return static_cast<double>(redone) / (static_cast<double>(stride) * rowFractions.size());
}

const DecimateXYOps* singleOps() {
    for (SimdLevel level : kroTestLevels()) {
        const DecimateXYOps* ops = kroDecimateXYOps(level);
        if (ops && ops->acrossFloat8) return ops;
    }
    return nullptr;
}

}  // namespace

TEST(DecimateXYSingle, PassesGiveTheDoubleTruncationAtTheEdgesOfTheBound) {
    const DecimateXYOps* ops = singleOps();
    if (!ops) GTEST_SKIP() << "no single precision passes at the levels in force";
    std::mt19937 rng(5);
    std::vector<double> rowFractions = edgeFractions();
    // Outside [0, 1] every entry is made in double.
    rowFractions.push_back(-0.25);
    rowFractions.push_back(1.5);
    for (int32_t k = 0; k < 6; ++k)
        rowFractions.push_back(std::uniform_real_distribution<double>(0, 1)(rng));
    checkPasses(*ops, edgeEntries(rng), rowFractions);
}

TEST(DecimateXYSingle, FloatsDecideMostRandomEntries) {
    const DecimateXYOps* ops = singleOps();
    if (!ops) GTEST_SKIP() << "no single precision passes at the levels in force";
    std::mt19937 rng(6);
    std::vector<Entry> entries(1000);
    for (Entry& e : entries)
        e = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
             static_cast<uint8_t>(rng()), std::uniform_real_distribution<double>(0, 1)(rng)};
    std::vector<double> rowFractions;
    for (int32_t k = 0; k < 8; ++k)
        rowFractions.push_back(std::uniform_real_distribution<double>(0, 1)(rng));
    // Random blends lie within 2^-11 of a whole number about once in a thousand.
    EXPECT_LT(checkPasses(*ops, entries, rowFractions), 0.01);
}

namespace {

// One-channel or interleaved 8U images of flat squares of every value, steps between 0 and
// 255, smooth ramps and noise, decimated by the plain and the fast kernel (stack tables, and
// one heap table where streamBytes is 0) at every level: the same bytes and phases.
void compareImages(int32_t channels, int32_t width, int32_t height, float xRatio, float yRatio,
                   double phase, double streamBytes, std::mt19937& rng) {
    const int32_t rowStep = width * channels + 3;
    std::vector<uint8_t> src(static_cast<size_t>(rowStep) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width * channels; ++x) {
            const int32_t area = (x / (5 * channels)) % 4;
            uint8_t& v = src[static_cast<size_t>(y) * rowStep + x];
            v = area == 0   ? static_cast<uint8_t>((x / (5 * channels) + 7 * (y / 5)) % 256)
                : area == 1 ? ((x + y) % 2 ? 255 : 0)
                : area == 2 ? static_cast<uint8_t>((x / channels + y) % 256)
                            : static_cast<uint8_t>(rng());
        }
    // Samples stay inside: the last one's right tap is at most the last column and row.
    const int32_t dstW = static_cast<int32_t>((width - 2 - phase) / xRatio) + 1;
    const int32_t dstH = static_cast<int32_t>((height - 2 - phase) / yRatio) + 1;
    const int32_t dstRowStep = dstW * channels;
    std::vector<uint8_t> want(static_cast<size_t>(dstRowStep) * dstH, 0xA5);
    double wx = phase, wy = phase;
    kroDecimateAlongXY<LinearTaps, uint8_t>(
        src.data(), want.data(), 1, channels, channels, channels * dstW, dstRowStep,
        dstRowStep * dstH, 1, channels, channels * width, rowStep, rowStep * height, xRatio,
        yRatio, &wx, &wy);
    for (SimdLevel level : kroTestLevels()) {
        std::vector<uint8_t> got(want.size(), 0xA5);
        double gx = phase, gy = phase;
        kroDecimateAlongXYStreaming<LinearTaps, uint8_t>(
            level, streamBytes, src.data(), got.data(), 1, channels, channels, channels * dstW,
            dstRowStep, dstRowStep * dstH, 1, channels, channels * width, rowStep,
            rowStep * height, xRatio, yRatio, &gx, &gy);
        ASSERT_TRUE(got == want) << "level " << level << " channels " << channels << " width "
                                 << width << " ratios " << xRatio << " " << yRatio << " phase "
                                 << phase << " stream " << streamBytes;
        ASSERT_EQ(gx, wx);
        ASSERT_EQ(gy, wy);
    }
}

}  // namespace

TEST(DecimateXYSingle, ImagesOfFlatAreasAndStepsMatchThePlainKernel) {
    std::mt19937 rng(9);
    const float ratios[] = {7.0f / 3.0f, 2.0f, 1.5f, 1.0f};
    for (int32_t channels : {1, 3, 4})
        for (float ratio : ratios)
            for (double phase : {0.0, 0.5, 0.25})
                for (double stream : {-1.0, 0.0}) {
                    // 0 sends rows of more than one stack table to one heap table.
                    const int32_t width = stream == 0.0 ? 900 : 130;
                    compareImages(channels, width, 40, ratio, 7.0f / 3.0f, phase, stream, rng);
                    ASSERT_FALSE(::testing::Test::HasFatalFailure());
                }
}
