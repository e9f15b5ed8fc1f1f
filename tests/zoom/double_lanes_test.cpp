// The double precision row primitives (16U and 32F blends, 32F and 16U cubic records, the row
// passes from records and from 32F samples, alone and in pair groups) on every path against
// the primitives one value at a time, which do the plain kernels' per-value arithmetic: rows
// that start with every short length so each vector width meets its tail, float values of
// every class (NaN, infinities, subnormals, the largest magnitudes, signed zeros) and 16U
// extremes; then whole zooms and resizes of such images at every level the machine has, byte
// for byte against the plain level.
#include <gtest/gtest.h>
#include <string.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/simd_levels.h"
#include "zoom/test_image.h"
#include "zoom/kernels/cubic.h"
#include "zoom/kernels/linear.h"
#include "zoom/kernels/simd.h"
#include "simd/plain/zoom.h"

namespace {

// Float values a row may hold: every class of value, and values on and beside whole numbers.
const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::denorm_min(),
                          -std::numeric_limits<float>::denorm_min(),
                          FLT_MIN * 0.75f,
                          FLT_MAX,
                          -FLT_MAX,
                          3.0e38f,
                          1.0e-38f,
                          0.0f,
                          -0.0f,
                          1.0f,
                          std::nextafter(1.0f, 0.0f),
                          65535.0f,
                          std::nextafter(65535.0f, 0.0f),
                          std::nextafter(65535.0f, 1e6f),
                          65536.0f,
                          -1.0f};

// A mix of random finite floats across magnitudes and the values above.
std::vector<float> floatRow(std::mt19937& rng, int32_t count) {
    std::vector<float> row(count);
    for (float& v : row) {
        const uint32_t r = rng();
        if (r % 4 == 0)
            v = kSpecial[(r >> 8) % (sizeof kSpecial / sizeof kSpecial[0])];
        else
            v = std::ldexp(static_cast<float>(static_cast<int32_t>(r >> 8) % 20001 - 10000) / 7.0f,
                           static_cast<int32_t>(r % 61) - 30);
    }
    return row;
}

// Buffered 16U row values: row passes of 16-bit samples, so near the range and past it by the
// cubic's overshoot, often whole numbers, at 0 and 65535 and a float step beside them.
std::vector<float> wordRow(std::mt19937& rng, int32_t count) {
    const float edges[] = {0.0f, 65535.0f, std::nextafter(65535.0f, 0.0f),
                           std::nextafter(65535.0f, 1e6f), -std::nextafter(0.0f, 1.0f), 1.0f,
                           std::nextafter(1.0f, 0.0f), -0.5f, 65535.5f};
    std::vector<float> row(count);
    for (float& v : row) {
        const uint32_t r = rng();
        if (r % 4 == 0)
            v = edges[(r >> 8) % (sizeof edges / sizeof edges[0])];
        else if (r % 4 == 1)
            v = static_cast<float>((r >> 8) % 65536);
        else
            v = static_cast<float>(static_cast<int32_t>((r >> 4) % 75000) - 5000) +
                static_cast<float>(r % 16) / 16.0f;
    }
    return row;
}

// Equal bytes, except that two NaNs count as equal: where two different NaNs meet in one
// operation (a NaN sample and the NaN of inf * 0, say), which one's sign and payload the result
// keeps depends on the operand order the compiler picks for + and *, which the source does not fix,
// in the plain code as in the vector code.
bool sameValue(float a, float b) {
    return memcmp(&a, &b, 4) == 0 || (std::isnan(a) && std::isnan(b));
}
bool sameValue(uint16_t a, uint16_t b) {
    return a == b;
}
template <typename T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (size_t n = 0; n < a.size(); ++n)
        if (!sameValue(a[n], b[n])) return false;
    return true;
}

// The first element of two images' pixel data where they differ (as sameValue tells), or size.
size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                       int32_t depth) {
    const size_t e = depth == KRO_DEPTH_32F ? 4 : 2;
    for (size_t at = 0; at + e <= a.size(); at += e) {
        if (memcmp(&a[at], &b[at], e) == 0) continue;
        float x, y;
        memcpy(&x, &a[at], 4);
        memcpy(&y, &b[at], 4);
        if (e == 2 || !sameValue(x, y)) return at;
    }
    return a.size();
}

// Row weights and the cubic's coefficients at them: 0, just above, a half, just below 1, 1, and
// the edge weight 2 of the last rows.
const float kWeights[] = {0.0f, std::ldexp(1.0f, -24), 0.5f, 0.3f, std::nextafter(1.0f, 0.0f),
                          1.0f, 2.0f};

TEST(DoubleLanes, BlendsMatchThePlainArithmeticOnEveryPath) {
    std::mt19937 rng(77);
    for (int32_t count = 0; count <= 70; ++count) {
        const std::vector<float> fU = floatRow(rng, count), fL = floatRow(rng, count);
        const std::vector<float> f2 = floatRow(rng, count), f3 = floatRow(rng, count);
        const std::vector<float> wU = wordRow(rng, count), wL = wordRow(rng, count);
        const std::vector<float> w2 = wordRow(rng, count), w3 = wordRow(rng, count);
        const float* const fB[4] = {fU.data(), fL.data(), f2.data(), f3.data()};
        const float* const wB[4] = {wU.data(), wL.data(), w2.data(), w3.data()};
        for (float t : kWeights) {
            const KroCubicCoeffs k(t);
            const float coeffs[3] = {k.u, k.w, k.z};
            std::vector<float> linear(count), cubic(count);
            std::vector<uint16_t> words(count);
            kroScalarLinearBlend<float>(linear.data(), count, t, fU.data(), fL.data());
            kroScalarCubicBlend<float>(cubic.data(), count, coeffs, fB);
            kroScalarCubicBlend<uint16_t>(words.data(), count, coeffs, wB);
            for (SimdLevel level : kroTestLevels()) {
                const ZoomSimdOps& ops = *kroZoomSimdOps(level);
                std::vector<float> linearFast(count), cubicFast(count);
                std::vector<uint16_t> wordsFast(count);
                ops.f32.linearBlend(linearFast.data(), count, t, fU.data(), fL.data());
                ops.f32.cubicBlend(cubicFast.data(), count, coeffs, fB);
                ops.u16.cubicBlend(wordsFast.data(), count, coeffs, wB);
                EXPECT_TRUE(sameBytes(linearFast, linear))
                    << kroSimdName(level) << " 32F linear, count " << count << " t " << t;
                EXPECT_TRUE(sameBytes(cubicFast, cubic))
                    << kroSimdName(level) << " 32F cubic, count " << count << " t " << t;
                EXPECT_TRUE(sameBytes(wordsFast, words))
                    << kroSimdName(level) << " 16U cubic, count " << count << " t " << t;
            }
        }
    }
}

TEST(DoubleLanes, RecordsAndRowPassesMatchThePlainArithmeticOnEveryPath) {
    std::mt19937 rng(78);
    // Weights around the bounds of the whole-number shortcut (0, 2^-13, 1) mixed with ordinary
    // ones, so groups with and without an inexact weight occur.
    const float bound = std::ldexp(1.0f, -13);
    const float weights[] = {0.0f, -0.0f, bound, std::nextafter(bound, 0.0f), 1.0f,
                             std::nextafter(1.0f, 0.0f), 1e-9f, 0.25f, 0.7f, 2.0f};
    for (int32_t count = 0; count <= 70; ++count) {
        const int32_t span = count + 5, e = 1 + count % 4;  // pixel steps 1 to 4
        const std::vector<float> source = floatRow(rng, span + 3 * e);
        const float* s = source.data() + e;  // the cubic reads one pixel step before
        std::vector<int32_t> index(count);
        std::vector<float> t(count), cu(count), cw(count), cz(count);
        const bool sameWeight = rng() % 2 == 0;
        for (int32_t n = 0; n < count; ++n) {
            index[n] = static_cast<int32_t>(rng() % span);
            t[n] = sameWeight ? weights[count % 10] : weights[rng() % 10];
            const KroCubicCoeffs k(t[n]);
            cu[n] = k.u;
            cw[n] = k.w;
            cz[n] = k.z;
        }
        // Whole-number records, as 8U and 16U rows make them.
        std::vector<float> whole(2 * static_cast<size_t>(span));
        for (float& v : whole) {
            const uint32_t r = rng();
            v = r % 3 == 0 ? 65535.0f : r % 3 == 1 ? 0.0f : static_cast<float>(r % 65536);
        }
        std::vector<float> linearRecords(2 * static_cast<size_t>(span)),
            cubicRecords(4 * static_cast<size_t>(span));
        kroScalarLinearRecords<float>(s, e, span, linearRecords.data());
        kroScalarCubicRecords<float>(s, e, span, cubicRecords.data());
        // 16U samples at and between the extremes (the largest differences).
        std::vector<uint16_t> words(source.size());
        for (uint16_t& v : words) {
            const uint32_t r = rng();
            v = static_cast<uint16_t>(r % 3 == 0 ? 65535 : r % 3 == 1 ? 0 : r >> 16);
        }
        const uint16_t* ws = words.data() + e;
        std::vector<float> wordRecords(4 * static_cast<size_t>(span));
        kroScalarCubicRecords<uint16_t>(ws, e, span, wordRecords.data());
        std::vector<float> linear(count), cubic(count), wholeOut(count);
        kroScalarLinearGather(linearRecords.data(), index.data(), t.data(), count, linear.data());
        kroScalarCubicGather(cubicRecords.data(), index.data(), cu.data(), cw.data(), cz.data(),
                             count, cubic.data());
        kroScalarLinearGather(whole.data(), index.data(), t.data(), count, wholeOut.data());
        for (SimdLevel level : kroTestLevels()) {
            const ZoomSimdOps& ops = *kroZoomSimdOps(level);
            std::vector<float> lr(linearRecords.size()), cr(cubicRecords.size());
            ops.f32.linearRecords(s, e, span, lr.data());
            ops.f32.cubicRecords(s, e, span, cr.data());
            EXPECT_TRUE(sameBytes(lr, linearRecords)) << kroSimdName(level) << " count " << count;
            EXPECT_TRUE(sameBytes(cr, cubicRecords)) << kroSimdName(level) << " count " << count;
            std::vector<float> wr(wordRecords.size());
            ops.u16.cubicRecords(ws, e, span, wr.data());
            EXPECT_TRUE(sameBytes(wr, wordRecords)) << kroSimdName(level) << " count " << count;
            std::vector<float> l(count), c(count), w(count);
            ops.linearGather(linearRecords.data(), index.data(), t.data(), count, l.data());
            ops.cubicGather(cubicRecords.data(), index.data(), cu.data(), cw.data(), cz.data(),
                            count, c.data());
            ops.linearGatherWhole(whole.data(), index.data(), t.data(), count, w.data());
            EXPECT_TRUE(sameBytes(l, linear)) << kroSimdName(level) << " count " << count;
            EXPECT_TRUE(sameBytes(c, cubic)) << kroSimdName(level) << " count " << count;
            EXPECT_TRUE(sameBytes(w, wholeOut)) << kroSimdName(level) << " count " << count;
            if (ops.linearPairs32f && (e == 1 || e == 3)) {  // straight from the samples
                std::vector<float> direct(count);
                ops.linearPairs32f(s, e, index.data(), t.data(), count, direct.data());
                EXPECT_TRUE(sameBytes(direct, linear))
                    << kroSimdName(level) << " count " << count << " step " << e;
            }
        }
    }
}

TEST(DoubleLanes, FloatPairsFromTheRowReadUpToTheRowEndOnly) {
    // Rows of exactly the floats the pass reads, the last value's b the row's last float, so a
    // load past it is a heap overflow under the sanitizers; every length to meet each width's
    // tail, values of every class, and the weights of the plain arithmetic's edges.
    std::mt19937 rng(81);
    bool ran = false;
    for (int32_t e : {1, 3}) {
        for (int32_t count = 1; count <= 41; ++count) {
            const int32_t size = count + e;
            const std::vector<float> values = floatRow(rng, size);
            std::vector<float> row(values);  // exactly `size` floats on the heap
            std::vector<int32_t> index(count);
            std::vector<float> t(count), expected(count);
            for (int32_t n = 0; n < count; ++n) {
                // Runs of neighbours, repeats and jumps, ending on the row's last pair.
                index[n] = n == count - 1 ? size - 1 - e : static_cast<int32_t>(rng() % count);
                t[n] = kWeights[rng() % (sizeof kWeights / sizeof kWeights[0])];
                expected[n] = kroLinearInterpolate(row[index[n]], row[index[n] + e], t[n]);
            }
            for (SimdLevel level : kroTestLevels()) {
                const ZoomSimdOps& ops = *kroZoomSimdOps(level);
                if (!ops.linearPairs32f) continue;
                ran = true;
                std::vector<float> out(count);
                ops.linearPairs32f(row.data(), e, index.data(), t.data(), count, out.data());
                EXPECT_TRUE(sameBytes(out, expected))
                    << kroSimdName(level) << " step " << e << " count " << count;
            }
        }
    }
    if (!ran) GTEST_SKIP() << "no level with the float pairs from the row (AVX2 and AVX-512 code only)";
}

TEST(DoubleLanes, FloatPairGroupsMatchThePlainArithmeticOnEveryPath) {
    // Groups of eight values, each reading its a and b anywhere in the sixteen floats from its
    // base, over a row of every class of value; weights as above.
    std::mt19937 rng(80);
    const std::vector<float> row = floatRow(rng, 400);
    std::vector<ZoomPairGroup> groups(40);
    std::vector<float> t, expected;
    for (ZoomPairGroup& k : groups) {
        k.base = static_cast<int32_t>(rng() % (row.size() - 15));
        for (uint8_t& c : k.control) c = static_cast<uint8_t>(rng() % 16);
        for (int32_t q = 0; q < 8; ++q) {
            t.push_back(kWeights[rng() % (sizeof kWeights / sizeof kWeights[0])]);
            expected.push_back(kroLinearInterpolate(row[k.base + k.control[q]],
                                                    row[k.base + k.control[8 + q]], t.back()));
        }
    }
    bool ran = false;
    for (SimdLevel level : kroTestLevels()) {
        const ZoomSimdOps& ops = *kroZoomSimdOps(level);
        if (!ops.linearGroups32f) continue;
        ran = true;
        std::vector<float> out(expected.size());
        ops.linearGroups32f(row.data(), groups.data(), static_cast<int32_t>(groups.size()),
                            t.data(), out.data());
        EXPECT_TRUE(sameBytes(out, expected)) << kroSimdName(level);
    }
    // Only the AVX-512 double lanes have this pass; other levels take the records.
    if (!ran) GTEST_SKIP() << "no level with the float pair groups (AVX-512 code only)";
}

// Whole calls: the same image zoomed or resized at every level gives the plain level's bytes.
struct CallCase {
    int32_t depth, order, channels;
    int32_t xDst, xSrc, yDst, ySrc;
    int32_t interpolate;
};

void fill(TestImage& image, std::mt19937& rng, int32_t style) {
    uint8_t* data = image.data();
    const size_t size = image.size();
    if (image.get()->depth == KRO_DEPTH_16U) {
        for (size_t i = 0; i + 2 <= size; i += 2) {
            // Noise, or extremes side by side (the cubic's largest overshoot), or flat runs.
            const uint32_t r = rng();
            const uint16_t v = style == 0   ? static_cast<uint16_t>(r)
                               : style == 1 ? static_cast<uint16_t>(r % 2 ? 65535 : 0)
                                            : static_cast<uint16_t>((i / 64) * 977);
            memcpy(data + i, &v, 2);
        }
        return;
    }
    const std::vector<float> values = floatRow(rng, static_cast<int32_t>(size / 4));
    for (size_t i = 0; i + 4 <= size; i += 4) {
        // Every class of value, or finite noise only, or a smooth ramp.
        float v = values[i / 4];
        if (style == 1 && !std::isfinite(v)) v = 1.0f;
        if (style == 2) v = static_cast<float>(i % 997) * 0.37f;
        memcpy(data + i, &v, 4);
    }
}

TEST(DoubleLanes, ZoomsAndResizesGiveThePlainBytesAtEveryLevel) {
    const int32_t factors[][4] = {{2, 1, 2, 1}, {7, 3, 7, 3}, {3, 2, 1, 2}, {5, 4, 3, 5}};
    std::vector<CallCase> cases;
    for (int32_t depth : {KRO_DEPTH_16U, KRO_DEPTH_32F})
        for (int32_t interpolate : {KRO_INTER_LINEAR, KRO_INTER_CUBIC})
            for (const auto& f : factors) {
                for (int32_t channels : {1, 3, 4})
                    cases.push_back({depth, KRO_DATA_ORDER_PIXEL, channels, f[0], f[1], f[2], f[3],
                                     interpolate});
                cases.push_back(
                    {depth, KRO_DATA_ORDER_PLANE, 3, f[0], f[1], f[2], f[3], interpolate});
            }
    std::mt19937 rng(79);
    const std::vector<SimdLevel> levels = kroTestLevels();
    for (const CallCase& c : cases) {
        for (int32_t style = 0; style < 3; ++style) {
            const int32_t w = 45, h = 17;
            TestImage src(c.channels, 0, c.depth, c.order, w, h);
            fill(src, rng, style);
            const int32_t dw = w * c.xDst / c.xSrc, dh = h * c.yDst / c.ySrc;
            std::vector<uint8_t> plain;
            for (SimdLevel level : levels) {
                TestImage dst(c.channels, 0, c.depth, c.order, dw, dh);
                kroSimdCapForTesting(level);
                kroResize(src.get(), dst.get(), c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate);
                kroSimdCapForTesting(kSimdLevelCount);
                ASSERT_EQ(kroGetErrStatus(), 0);
                std::vector<uint8_t> out(dst.data(), dst.data() + dst.size());
                if (level == kSimdPlain) {
                    plain = out;
                    continue;
                }
                const size_t at = firstDifference(out, plain, c.depth);
                EXPECT_EQ(at, out.size())
                    << kroSimdName(level) << ": depth " << c.depth << " order " << c.order
                    << " channels " << c.channels << " factors " << c.xDst << "/" << c.xSrc
                    << " x " << c.yDst << "/" << c.ySrc << " interpolation " << c.interpolate
                    << " style " << style << ", first difference at byte " << at;
            }
        }
    }
}

}  // namespace
