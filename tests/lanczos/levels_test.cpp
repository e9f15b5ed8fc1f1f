// The Lanczos runner's vector loops at every instruction level: the loops themselves against
// their arithmetic worked here (weights at and past the limits of each level's integer
// products, every tail length), and whole calls against the plain level's bytes.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <random>
#include <vector>

#include "kro.h"
#include "lanczos/plan.h"
#include "lanczos/simd.h"
#include "simd/level_table.h"
#include "support/simd_levels.h"
#include "zoom/test_image.h"

namespace {

TEST(LanczosLevels, LoopsMatchTheirArithmetic) {
    std::mt19937 rng(32);
    bool ran = false;
    // Around 2^16 (the one weight of a copied row, and the largest that SSE2's 16-bit halves
    // take), a centre weight above 1 at a cut edge, negative lobes, and far past any weight a
    // plan makes.
    const int32_t weights[] = {0,     1,     -1,     -9000,  32767,  32768, 65535,
                               65536, 65537, -65535, -65536, -65537, 80000, 1 << 21};
    for (SimdLevel level : kroTestLevels()) {
        const LanczosSimdOps* ops = kroSimdLevelTable(level).lanczos;
        if (!ops) continue;
        ran = true;
        for (int32_t count = 0; count <= 40; ++count) {
            // Exactly `count` bytes, so a read past them is seen by the sanitizers.
            std::unique_ptr<uint8_t[]> bytes(new uint8_t[count > 0 ? count : 1]);
            for (int32_t v = 0; v < count; ++v)
                bytes[v] = static_cast<uint8_t>(v % 5 == 0 ? 255 : rng() & 0xFF);
            for (int32_t q : weights) {
                std::vector<int32_t> column(count), expected(count);
                for (int32_t v = 0; v < count; ++v) {
                    column[v] = static_cast<int32_t>(rng() % (1u << 29)) - (1 << 28);
                    expected[v] = static_cast<int32_t>(static_cast<int64_t>(column[v]) +
                                                       static_cast<int64_t>(bytes[v]) * q);
                }
                ops->accumulate(column.data(), bytes.get(), q, count);
                EXPECT_EQ(column, expected)
                    << kroSimdName(level) << " q " << q << " count " << count;
            }
            for (int32_t n : {1, 2, 3, 6, 13}) {
                // Values of every magnitude and sign, so that the order of the sums shows.
                std::vector<std::vector<double>> rows(n, std::vector<double>(count));
                std::vector<const double*> at(n);
                std::vector<double> w(n), sums(count, -1.0), expected(count);
                std::uniform_real_distribution<double> unit(-1.0, 1.0);
                for (int32_t k = 0; k < n; ++k) {
                    w[k] = unit(rng);
                    for (double& r : rows[k])
                        r = ldexp(unit(rng), static_cast<int>(rng() % 60) - 30);
                    at[k] = rows[k].data();
                }
                for (int32_t v = 0; v < count; ++v) {
                    double s = 0.0;
                    for (int32_t k = 0; k < n; ++k) s = s + rows[k][v] * w[k];
                    expected[v] = s;
                }
                ops->down(sums.data(), at.data(), w.data(), n, count);
                for (int32_t v = 0; v < count; ++v)
                    EXPECT_EQ(memcmp(&sums[v], &expected[v], sizeof(double)), 0)
                        << kroSimdName(level) << " n " << n << " count " << count << " v " << v;
            }
        }
    }
    if (!ran) GTEST_SKIP() << "no level with Lanczos loops on this machine";
}

TEST(LanczosLevels, RowPassOverColumnSumsGivesTheIntegerSums) {
    // Column sums at the ends of their range (255 P_y in magnitude, P_y < 2^17) and at random,
    // under the x taps of enlargements, reductions and a copy.
    std::mt19937 rng(34);
    const int32_t factors[][2] = {{2, 1}, {7, 3}, {1, 1}, {1, 3}, {3, 7}};
    bool ran = false;
    for (SimdLevel level : kroTestLevels()) {
        const LanczosSimdOps* ops = kroSimdLevelTable(level).lanczos;
        if (!ops) continue;
        ran = true;
        for (const auto& f : factors)
            for (int32_t channels : {3, 4}) {
                const int32_t extent = 29, out = extent * f[0] / f[1];
                LanczosAxis axis;
                ASSERT_TRUE(kroLanczosAxisBuild(&axis, out, 0, extent, f[0], f[1]));
                // Exactly what the loop may read and write (4 - C values past the last pixel).
                const int32_t x0 = 1, x1 = out;
                const int32_t c0 = axis.first[x0];
                const int32_t pixels = axis.first[x1 - 1] + axis.count[x1 - 1] - c0;
                std::vector<int32_t> column(static_cast<size_t>(pixels) * channels + 4 - channels);
                const int32_t top = 255 * ((1 << 17) - 1);
                for (size_t v = 0; v < column.size(); ++v)
                    column[v] = v % 3 == 0   ? top
                                : v % 3 == 1 ? -top
                                             : static_cast<int32_t>(rng() % (2u * top)) - top;
                std::vector<double> row(static_cast<size_t>(x1 - x0) * channels + 4 - channels);
                ops->across(row.data(), column.data(), axis, c0, x0, x1, channels);
                for (int32_t j = x0; j < x1; ++j)
                    for (int32_t c = 0; c < channels; ++c) {
                        int64_t sum = 0;
                        for (int32_t k = 0; k < axis.count[j]; ++k)
                            sum +=
                                static_cast<int64_t>(
                                    column[static_cast<size_t>(axis.first[j] + k - c0) * channels +
                                           c]) *
                                axis.fixed[axis.offset[j] + k];
                        EXPECT_EQ(row[static_cast<size_t>(j - x0) * channels + c],
                                  static_cast<double>(sum))
                            << kroSimdName(level) << " factor " << f[0] << "/" << f[1] << " j " << j
                            << " c " << c;
                    }
                kroLanczosAxisRelease(&axis);
            }
    }
    if (!ran) GTEST_SKIP() << "no level with Lanczos loops on this machine";
}

bool hasWeightAbove(int32_t out, int32_t extent, int32_t dst, int32_t src, int32_t limit) {
    LanczosAxis axis;
    if (!kroLanczosAxisBuild(&axis, out, 0, extent, dst, src)) return false;
    bool found = false;
    for (int64_t k = 0; k < axis.offset[out]; ++k) found = found || axis.fixed[k] > limit;
    kroLanczosAxisRelease(&axis);
    return found;
}

TEST(LanczosLevels, CallsGiveThePlainBytesAtEveryLevel) {
    // The fixtures reach the limits above: an enlargement cuts its kernel at the edges to a
    // centre weight above 1, a factor of one has weights of exactly 2^16.
    ASSERT_TRUE(hasWeightAbove(74, 37, 2, 1, 1 << 16));
    ASSERT_TRUE(hasWeightAbove(37, 37, 1, 1, (1 << 16) - 1));
    // Enlargements, reductions and mixed factors: reductions along y take the columns first,
    // the others the rows first; widths give every tail of the loops' groups.
    const int32_t factors[][4] = {{2, 1, 2, 1}, {7, 3, 7, 3}, {1, 2, 1, 2},
                                  {3, 7, 3, 7}, {1, 3, 1, 3}, {3, 1, 1, 1},
                                  {2, 1, 1, 2}, {1, 1, 1, 1}, {1, 2, 5, 4}};
    std::mt19937 rng(33);
    const std::vector<SimdLevel> levels = kroTestLevels();
    for (int32_t depth : {KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F})
        for (int32_t order : {KRO_DATA_ORDER_PIXEL, KRO_DATA_ORDER_PLANE})
            for (int32_t channels : {1, 3, 4})
                for (const auto& f : factors)
                    for (int32_t w : {37, 53})
                        for (int32_t style = 0; style < 2; ++style) {
                            const int32_t h = 23;
                            TestImage src(channels, 0, depth, order, w, h);
                            // Noise, or extremes side by side (the largest overshoot).
                            uint8_t* data = src.data();
                            for (size_t i = 0; i < src.size(); ++i)
                                data[i] =
                                    static_cast<uint8_t>(style ? ((i / 3) % 2 ? 0xFF : 0) : rng());
                            if (depth == KRO_DEPTH_32F)  // finite values, below 2 in magnitude
                                for (size_t i = 3; i < src.size(); i += 4) data[i] &= 0xBE;
                            const int32_t dw = w * f[0] / f[1], dh = h * f[2] / f[3];
                            std::vector<uint8_t> plain;
                            for (SimdLevel level : levels) {
                                TestImage dst(channels, 0, depth, order, dw, dh);
                                kroSimdCapForTesting(level);
                                kroResize(src.get(), dst.get(), f[0], f[1], f[2], f[3],
                                          KRO_INTER_LANCZOS);
                                kroSimdCapForTesting(kSimdLevelCount);
                                ASSERT_EQ(kroGetErrStatus(), 0);
                                std::vector<uint8_t> out(dst.data(), dst.data() + dst.size());
                                if (level == kSimdPlain) {
                                    plain = out;
                                    continue;
                                }
                                EXPECT_TRUE(out == plain)
                                    << kroSimdName(level) << ": depth " << depth << " order "
                                    << order << " channels " << channels << " factors " << f[0]
                                    << "/" << f[1] << " x " << f[2] << "/" << f[3] << " width " << w
                                    << " style " << style;
                            }
                        }
}

}  // namespace
