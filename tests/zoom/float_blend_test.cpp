// The 8-bit and 16-bit linear blends and the 8-bit cubic blend, which the vector paths compute
// in single precision and finish in double where that cannot decide, against the defined values
// written out here and against the plain kernels, on every path: worked cases at the edges
// (equal row values, t at 0 and just below 1, the largest samples, values on a whole number,
// the clamp of the cubic, rows beyond the range the float bound holds for), lanes found by
// search whose single precision value truncates to another integer, and structured rows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/simd_levels.h"
#include "zoom/kernels/cubic.h"
#include "zoom/kernels/linear.h"
#include "zoom/kernels/simd.h"

namespace {

// The defined value, written out from the rule.
int32_t definedBlend(float u, float l, float t) {
    const double w = 1.0 - static_cast<double>(t);
    return static_cast<int32_t>(static_cast<double>(u) * w + static_cast<double>(l) * t +
                                0.0000001);
}

// The single precision value the vector paths start from.
float singleBlend(float u, float l, float t) { return u + t * (l - u); }

// Runs one row of the blend at weight t on every path and on the plain kernel; each must give
// `expected`.
template <typename T>
void expectRow(float t, const std::vector<float>& U, const std::vector<float>& L,
               const std::vector<T>& expected) {
    const int32_t count = static_cast<int32_t>(U.size());
    std::vector<T> plain(count);
    kroLinearBlend<T>(plain.data(), count, t, U.data(), L.data());
    ASSERT_EQ(plain, expected) << "plain, t = " << t;
    for (SimdLevel level : kroTestLevels()) {
        std::vector<T> out(count);
        kroZoomSimdOps(level)->rows<T>().linearBlend(out.data(), count, t, U.data(), L.data());
        for (int32_t n = 0; n < count; ++n)
            ASSERT_EQ(out[n], expected[n]) << kroSimdName(level) << " t = " << t << " U = " << U[n]
                                           << " L = " << L[n] << " lane " << n;
    }
}

// The rows of a case in both depths where its values are samples of the depth (or deliberately
// outside every depth's range): 37 lanes, a group of thirty-two (two of sixteen, four of eight)
// and a tail, every lane the case.
struct LinearCase {
    float u, l, t;
    int32_t expected;
    float largest;  // the largest depth maximum the case is meant for
};

template <typename T>
void expectCase(const LinearCase& c) {
    const std::vector<float> U(37, c.u), L(37, c.l);
    expectRow(c.t, U, L, std::vector<T>(37, static_cast<T>(c.expected)));
}

TEST(FloatLinearBlend, WorkedCasesAtTheEdges) {
    const float belowOne = std::nextafter(1.0f, 0.0f);  // 1 - 2^-24
    const float tiny = std::ldexp(1.0f, -24);
    constexpr float kAny = 65535.0f, kWords = 65535.0f, kBytes = 255.0f;
    const LinearCase cases[] = {
        {37.0f, 37.0f, 0.3f, 37, kAny},  // equal row values on a whole number
        {255.0f, 255.0f, belowOne, 255, kBytes},
        {65535.0f, 65535.0f, belowOne, 65535, kWords},
        {0.0f, 0.0f, 0.7f, 0, kAny},
        {200.0f, 17.0f, 0.0f, 200, kAny},  // t = 0: the upper value exactly
        {60000.0f, 17.0f, 0.0f, 60000, kWords},
        {10.0f, 20.0f, 0.5f, 15, kAny},     // on a whole number with different rows
        {0.0f, 255.0f, 0.5f, 127, kBytes},  // 127.5
        {0.0f, 65535.0f, 0.5f, 32767, kWords},
        // 255 (1 - 2^-24) = 254.9999848: the float sum rounds to 255 - 2^-16.
        {0.0f, 255.0f, belowOne, 254, kBytes},
        {255.0f, 0.0f, tiny, 254, kBytes},  // 255 - 255 * 2^-24
        // 65535 (1 - 2^-24): the float sum rounds to 65535 - 2^-8, a fraction in the upper band.
        {0.0f, 65535.0f, belowOne, 65534, kWords},
        {65535.0f, 0.0f, tiny, 65534, kWords},
        // 255 - 2^-24 (and 65535 - 2^-24): the nudge lifts a value less than 1e-7 below a
        // whole number; the float sums round up to that number, a fraction in the lower band.
        {254.0f, 255.0f, belowOne, 255, kBytes},
        {255.0f, 254.0f, tiny, 255, kBytes},
        {65534.0f, 65535.0f, belowOne, 65535, kWords},
        {65535.0f, 65534.0f, tiny, 65535, kWords},
        // Equal rows just below a whole number: 100 - 2^-17 and 40000 - 2^-8 keep the number
        // below (the nudge is 1e-7); 1 - 2^-24 is lifted to 1, so equal rows still need the
        // upper bound.
        {std::nextafter(100.0f, 0.0f), std::nextafter(100.0f, 0.0f), 0.25f, 99, kAny},
        {std::nextafter(40000.0f, 0.0f), std::nextafter(40000.0f, 0.0f), 0.25f, 39999, kWords},
        {belowOne, belowOne, 0.6f, 1, kAny},
        {belowOne, belowOne, 0.0f, 1, kAny},
        // 3 - 2^-23 stays below 3 after the nudge; 3 - 2^-46 and 255 - 2^-40 do not.
        {std::nextafter(3.0f, 0.0f), 3.0f, 0.5f, 2, kAny},
        {3.0f, std::nextafter(3.0f, 0.0f), tiny, 3, kAny},
        {std::nextafter(255.0f, 0.0f), 255.0f, belowOne, 255, kBytes},
        // Row values outside the depth's range (not made by the row pass) take the double
        // blend: -1 + 0.0000001 truncates to 0, -300 + 0.0000001 to -299 (stored as its low
        // bits), 65535.5 to 65535 and 70000 to 70000 (stored as their low bits).
        {-1.0f, -1.0f, 0.5f, 0, kAny},
        {-300.0f, -300.0f, 0.25f, -299, kAny},
        {65535.5f, 65535.5f, 0.5f, 65535, kAny},
        {70000.0f, 70000.0f, 0.5f, 70000, kAny},
        {256.0f, 256.0f, 0.5f, 256, kBytes},
        // Row weights outside [0, 1] (not made by the tables) take the double blend.
        {5.0f, 5.0f, -1e-9f, 5, kAny},
        {5.0f, 9.0f, 1.0000001f, 9, kAny},
    };
    for (const LinearCase& c : cases) {
        ASSERT_EQ(definedBlend(c.u, c.l, c.t), c.expected) << c.u << " " << c.l << " " << c.t;
        if (c.largest >= 255.0f) expectCase<uint8_t>(c);
        if (c.largest >= 65535.0f) expectCase<uint16_t>(c);
    }
}

// For each weight, pairs (U, L) whose exact blend lies just around a whole number k: L solved
// for a blend a little below k, then some float steps either side. Kept are the pairs where
// the single precision value alone would give another integer than the defined one (the float
// sum rounded over k, or below it while the nudge lifts the double value to k), each in a block
// of thirty-two with pairs the float value decides, at a position that moves through the block.
template <typename T>
void searchWrongLanes(float top, uint32_t seed) {
    const float weights[] = {
        std::ldexp(1.0f, -24),      1e-3f, 0.0625f, 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 6.0f / 7.0f,
        std::nextafter(1.0f, 0.0f), 1.0f};
    std::vector<float> uppers = {0.0f, 1.0f, top / 2, top - 1, top};
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < 40; ++i)
        uppers.push_back(std::uniform_real_distribution<float>(0.0f, top)(rng));
    const int32_t kStep = static_cast<int32_t>(top) / 51;
    int32_t roundedUp = 0, roundedDown = 0;
    for (float t : weights) {
        std::vector<float> U, L;
        std::vector<T> expected;
        for (float u : uppers)
            for (int32_t k = 0; k <= static_cast<int32_t>(top); k += kStep) {
                float l = static_cast<float>(u + (k - 5e-8 - u) / t);
                for (int32_t step = 0; step < 24; ++step) l = std::nextafter(l, -1.0f);
                for (int32_t step = 0; step < 48; ++step, l = std::nextafter(l, top + 1)) {
                    if (!(l >= 0.0f && l <= top)) continue;
                    const int32_t defined = definedBlend(u, l, t);
                    const int32_t single = static_cast<int32_t>(std::floor(singleBlend(u, l, t)));
                    if (single == defined) continue;
                    (single > defined ? roundedUp : roundedDown) += 1;
                    const size_t at = U.size() + (roundedUp + roundedDown) % 32;
                    const T decided = static_cast<T>(definedBlend(u, u, t));
                    U.insert(U.end(), 32, u);
                    L.insert(L.end(), 32, u);
                    expected.insert(expected.end(), 32, decided);
                    L[at] = l;
                    expected[at] = static_cast<T>(defined);
                }
            }
        if (!U.empty()) expectRow(t, U, L, expected);
    }
    EXPECT_GT(roundedUp, 0);
    EXPECT_GT(roundedDown, 0);
}

TEST(FloatLinearBlend, LanesWhoseSinglePrecisionValueTruncatesWrongly) {
    searchWrongLanes<uint8_t>(255.0f, 1801);
    searchWrongLanes<uint16_t>(65535.0f, 1804);
}

// Rows as images give them, blended at weights from 0 to 1 on every path: the defined value of
// each lane is worked out here. Noise, gradients, flat areas (whole and fractional values),
// steps between 0 and the maximum, the maximum itself, row-pass values (whole numbers blended
// along x and rounded to float), and pairs solved for blends on and beside whole numbers, by
// 0, 1e-7, 1e-6 and about the float bounds either way (2^-15 for 8 bits; for 16 bits 3 * 2^-9
// for rows far apart and 2^-22 (1 + t |L - U|), about 2.5e-4 for rows a thousand apart).
template <typename T>
void structuredRows(float top, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> any(0.0f, top);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int32_t count = 1000 + 13;
    const double offsets[] = {0.0,     1e-7,      -1e-7,      1e-6,        -1e-6,       2.5e-4,
                              -2.5e-4, 3.0 / 512, -3.0 / 512, 1.0 / 32768, -1.0 / 32768};
    for (int32_t kind = 0; kind < 7; ++kind)
        for (float t : {0.0f, std::ldexp(1.0f, -24), 0.5f, unit(rng), unit(rng),
                        std::nextafter(1.0f, 0.0f), 1.0f}) {
            std::vector<float> U(count), L(count);
            const float flat =
                kind == 2 && t > 0.3f ? std::floor(any(rng)) + 0.375f : std::floor(any(rng));
            for (int32_t n = 0; n < count; ++n) {
                switch (kind) {
                    case 0:
                        U[n] = any(rng), L[n] = any(rng);
                        break;
                    case 1:
                        U[n] = top * n / count, L[n] = std::fmin(top, U[n] + 3.25f);
                        break;
                    case 2:
                        U[n] = L[n] = flat;
                        break;
                    case 3:
                        U[n] = (n / 37) % 2 ? top : 0.0f, L[n] = (n / 23) % 2 ? 0.0f : top;
                        break;
                    case 4:
                        U[n] = top, L[n] = n % 3 ? top : top - 1;
                        break;
                    case 5: {
                        const float a = std::floor(any(rng)), b = std::floor(any(rng));
                        const float x = unit(rng), y = unit(rng);
                        U[n] = kroLinearInterpolate(a, b, x);
                        L[n] = kroLinearInterpolate(b, std::floor(any(rng)), y);
                        break;
                    }
                    default: {
                        U[n] = any(rng);
                        // Every other blend near U, so that the rows are close as well.
                        const double near = U[n] + static_cast<int32_t>(rng() % 41) - 20;
                        const double k = std::floor(n % 2 ? any(rng) : near) + offsets[n % 11];
                        const float l = t > 0.0f ? static_cast<float>(U[n] + (k - U[n]) / t) : U[n];
                        L[n] = l >= 0.0f && l <= top ? l : U[n];
                    }
                }
            }
            std::vector<T> expected(count);
            for (int32_t n = 0; n < count; ++n)
                expected[n] = static_cast<T>(definedBlend(U[n], L[n], t));
            expectRow(t, U, L, expected);
        }
}

TEST(FloatLinearBlend, StructuredRowsMatchTheDefinedValues) {
    structuredRows<uint8_t>(255.0f, 1805);
    structuredRows<uint16_t>(65535.0f, 1806);
}

// The defined cubic value: differences in double rounded to float, the sum in double, plus
// 0.0000001, truncated and clamped to the range of the depth (largest value top).
int32_t definedCubic(const float b[4], float t, double top) {
    const KroCubicCoeffs k(t);
    const double d1 = static_cast<double>(b[1]) - b[0];
    const double d2 = (static_cast<double>(b[2]) - b[1]) - d1;
    const double d3 = (static_cast<double>(b[3]) - 2.0 * b[2] + b[1]) - d2;
    const double m = b[0] + static_cast<double>(k.u) * static_cast<float>(d1) +
                     static_cast<double>(k.w) * static_cast<float>(d2) +
                     static_cast<double>(k.z) * static_cast<float>(d3);
    const double r = std::trunc(m + 0.0000001);
    return r < 0.0 ? 0 : r > top ? static_cast<int32_t>(top) : static_cast<int32_t>(r);
}

// The single precision value the 8-bit vector paths start from: the cubic in Lagrange form.
float singleCubic(const float b[4], float t) {
    const KroCubicCoeffs k(t);
    const double u = k.u, w = k.w, z = k.z;
    const float c0 = static_cast<float>(1.0 - u + w - z),
                c1 = static_cast<float>(u - 2.0 * w + 3.0 * z);
    const float c2 = static_cast<float>(w - 3.0 * z), c3 = k.z;
    return c0 * b[0] + c1 * b[1] + c2 * b[2] + c3 * b[3];
}

// Rows of lanes (B0..B3 per lane) blended at weight t on every path and by the plain kernel.
template <typename T>
struct CubicRows {
    std::vector<float> B[4];
    std::vector<T> expected;
    void add(const float b[4], int32_t value) {
        for (int32_t i = 0; i < 4; ++i) B[i].push_back(b[i]);
        expected.push_back(static_cast<T>(value));
    }
    void check(float t) const {
        const int32_t count = static_cast<int32_t>(expected.size());
        std::vector<T> plain(count);
        kroCubicBlend<T>(plain.data(), count, t, B[0].data(), B[1].data(), B[2].data(),
                         B[3].data());
        ASSERT_EQ(plain, expected) << "plain, t = " << t;
        const KroCubicCoeffs k(t);
        const float coeffs[3] = {k.u, k.w, k.z};
        const float* const rows[4] = {B[0].data(), B[1].data(), B[2].data(), B[3].data()};
        for (SimdLevel level : kroTestLevels()) {
            std::vector<T> out(count);
            kroZoomSimdOps(level)->rows<T>().cubicBlend(out.data(), count, coeffs, rows);
            for (int32_t n = 0; n < count; ++n)
                ASSERT_EQ(out[n], expected[n])
                    << kroSimdName(level) << " t = " << t << " lane " << n << " B = " << B[0][n]
                    << " " << B[1][n] << " " << B[2][n] << " " << B[3][n];
        }
    }
};

TEST(FloatCubicBlend, WorkedCasesAtTheEdges) {
    const float below = std::nextafter(1.0f, 0.0f);
    struct Case {
        float b[4], t;
        int32_t bytes, words;  // the results at 8 and 16 bits
    };
    // With t = 0 the cubic is B1 exactly (u = 1, w = 0, z = -0).
    const Case cases[] = {
        {{37.0f, 37.0f, 37.0f, 37.0f}, 0.3f, 37, 37},  // flat rows: every difference 0
        {{255.0f, 255.0f, 255.0f, 255.0f}, below, 255, 255},
        {{65535.0f, 65535.0f, 65535.0f, 65535.0f}, below, 255, 65535},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0.5f, 0, 0},
        // Flat rows just below a whole number: 1 - 2^-24 is lifted by the nudge, 40000 - 2^-8
        // is not.
        {{below, below, below, below}, 0.5f, 1, 1},
        {{39999.996f, 39999.996f, 39999.996f, 39999.996f}, 0.5f, 255, 39999},
        // Lagrange weights (-1/16, 9/16, 9/16, -1/16): 127.5 and 32767.5.
        {{0.0f, 0.0f, 255.0f, 255.0f}, 0.5f, 127, 127},
        {{0.0f, 0.0f, 65535.0f, 65535.0f}, 0.5f, 255, 32767},
        // Overshoot at a step: (-1/16) 65535 + (9/16) 65535 * 2 = 69631.875, clamped above;
        // (9/16 - 1/16 * 2) 0 - 1/16 * 65535 * 2 below 0, clamped below.
        {{0.0f, 65535.0f, 65535.0f, 0.0f}, 0.5f, 255, 65535},
        {{65535.0f, 0.0f, 0.0f, 65535.0f}, 0.5f, 0, 0},
        {{0.0f, 300.0f, 0.0f, 0.0f}, 0.0f, 255, 300},
        {{0.0f, 65536.0f, 0.0f, 0.0f}, 0.0f, 255, 65535},
        {{0.0f, 65535.996f, 0.0f, 0.0f}, 0.0f, 255, 65535},
        {{0.0f, -5.0f, 0.0f, 0.0f}, 0.0f, 0, 0},                       // clamped below
        {{0.0f, -0.5f, 0.0f, 0.0f}, 0.0f, 0, 0},                       // truncated toward zero
        {{0.0f, std::nextafter(1.0f, 0.0f), 0.0f, 0.0f}, 0.0f, 1, 1},  // lifted by the nudge
        {{0.0f, std::nextafter(7.0f, 0.0f), 0.0f, 0.0f}, 0.0f, 6, 6},  // 7 - 2^-21 stays below
        // B1 = 50000 - 2^-8 at t = 0: d1 = 50000 - 2^-8 exactly, so the cubic is just below.
        {{0.0f, 49999.996f, 0.0f, 0.0f}, 0.0f, 255, 49999},
        // Rows beyond +-512 (8 bits) or +-2^17 (16 bits), not made by the row pass, take the
        // double blend.
        {{513.0f, 100.0f, 0.0f, 0.0f}, 0.0f, 100, 100},
        {{-600.0f, 20.0f, 30.0f, 40.0f}, 0.0f, 20, 20},
        {{140000.0f, 100.0f, 0.0f, 0.0f}, 0.0f, 100, 100},
        {{-140000.0f, 20.0f, 30.0f, 40.0f}, 0.0f, 20, 20},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(definedCubic(c.b, c.t, 255.0), c.bytes) << c.b[1] << " t " << c.t;
        ASSERT_EQ(definedCubic(c.b, c.t, 65535.0), c.words) << c.b[1] << " t " << c.t;
        CubicRows<uint8_t> bytes;
        CubicRows<uint16_t> words;
        for (int32_t n = 0; n < 37; ++n) {  // groups and a tail
            bytes.add(c.b, c.bytes);
            words.add(c.b, c.words);
        }
        bytes.check(c.t);
        words.check(c.t);
    }
}

// Random rows within the overshoot a row pass can have, B2 solved for a cubic just around a
// whole number k (and 0 and the largest value, where the clamp starts), then float steps either
// side; kept are the lanes where the float value alone (the Lagrange form in single precision)
// would give another result, each in a block of thirty-two with lanes it decides (all four rows
// k + 0.5), at a position that moves through the block.
template <typename T>
void searchWrongCubicLanes(float top, float spread, uint32_t seed) {
    const float weights[] = {std::ldexp(1.0f, -24), 0.01f, 0.25f, 1.0f / 3.0f, 0.5f, 0.75f,
                             6.0f / 7.0f, std::nextafter(1.0f, 0.0f)};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> sample(-0.12f * top, 1.12f * top);
    std::uniform_real_distribution<float> offset(-spread, spread);
    const int32_t whole = static_cast<int32_t>(top);
    int32_t high = 0, low = 0;
    for (float t : weights) {
        const KroCubicCoeffs k(t);
        const double u = k.u, w = k.w, z = k.z;
        const double c0 = 1.0 - u + w - z, c1 = u - 2.0 * w + 3.0 * z, c2 = w - 3.0 * z;
        CubicRows<T> rows;
        for (int32_t trial = 0; trial < 3000; ++trial) {
            // Every other lane with rows close together (B0, B3 near B1), as smooth images have.
            const float b1 = sample(rng);
            float b[4] = {trial % 2 ? sample(rng) : b1 + offset(rng), b1, 0.0f,
                          trial % 2 ? sample(rng) : b1 + offset(rng)};
            const int32_t target = trial % 3 == 0   ? 0
                                   : trial % 3 == 1 ? whole
                                   : trial % 2      ? 1 + trial % (whole - 1)
                                                    : static_cast<int32_t>(std::fmax(b1, 0.0f));
            b[2] = static_cast<float>((target - 1e-7 - c0 * b[0] - c1 * b[1] - z * b[3]) / c2);
            for (int32_t step = 0; step < 6; ++step) b[2] = std::nextafter(b[2], -1e9f);
            for (int32_t step = 0; step < 12; ++step, b[2] = std::nextafter(b[2], 1e9f)) {
                if (!(b[2] >= -2.0f * top && b[2] <= 2.0f * top)) continue;
                const int32_t defined = definedCubic(b, t, top);
                const double single = std::floor(singleCubic(b, t));
                const int32_t alone = single < 0.0   ? 0
                                      : single > top ? whole
                                                     : static_cast<int32_t>(single);
                if (alone == defined) continue;
                (alone > defined ? high : low) += 1;
                const float fill = static_cast<float>(target % 200) + 0.5f;
                const float decided[4] = {fill, fill, fill, fill};
                const size_t at = rows.expected.size() + (high + low) % 32;
                for (int32_t q = 0; q < 32; ++q) rows.add(decided, definedCubic(decided, t, top));
                for (int32_t i = 0; i < 4; ++i) rows.B[i][at] = b[i];
                rows.expected[at] = static_cast<T>(defined);
            }
        }
        rows.check(t);
    }
    EXPECT_GT(high, 0);
    EXPECT_GT(low, 0);
}

TEST(FloatCubicBlend, LanesWhoseSinglePrecisionValueTruncatesWrongly) {
    searchWrongCubicLanes<uint8_t>(255.0f, 8.0f, 1802);
    searchWrongCubicLanes<uint16_t>(65535.0f, 2000.0f, 1807);
}

TEST(FloatCubicBlend, RowsBeyondTheBoundedRangeAreBlendedInDouble) {
    // Values far beyond the bounded range (+-512 for bytes, +-2^17 for words) make the float
    // sum too coarse to decide anything; lanes where it would be wrong (each in a group of
    // thirty-two with lanes it decides) must still come out as the double blend gives them.
    std::mt19937 rng(1803);
    std::uniform_real_distribution<double> offset(-0.01, 0.01);
    const float t = 0.5f;
    const float fill[4] = {50.5f, 50.5f, 50.5f, 50.5f};
    for (float range : {1e4f, 4e6f}) {
        std::uniform_real_distribution<float> sample(-range, range);
        CubicRows<uint8_t> bytes;
        CubicRows<uint16_t> words;
        int32_t wrong = 0;
        for (int32_t trial = 0; trial < 4000; ++trial) {
            float b[4] = {sample(rng), sample(rng), sample(rng), 0.0f};
            // B3 solved for a cubic near 100 (the weights at t = 0.5 are -1/16, 9/16, 9/16,
            // -1/16).
            b[3] = static_cast<float>(-16.0 * (100.0 + offset(rng) + 1.0 / 16 * b[0] -
                                               9.0 / 16 * b[1] - 9.0 / 16 * b[2]));
            const int32_t defined = definedCubic(b, t, 255.0);
            const double single = std::floor(singleCubic(b, t));
            if (single == defined) continue;
            ++wrong;
            const size_t at = bytes.expected.size() + wrong % 32;
            for (int32_t q = 0; q < 32; ++q) {
                bytes.add(fill, definedCubic(fill, t, 255.0));
                words.add(fill, definedCubic(fill, t, 65535.0));
            }
            for (int32_t i = 0; i < 4; ++i) bytes.B[i][at] = words.B[i][at] = b[i];
            bytes.expected[at] = static_cast<uint8_t>(defined);
            words.expected[at] = static_cast<uint16_t>(definedCubic(b, t, 65535.0));
        }
        EXPECT_GT(wrong, 0);
        bytes.check(t);
        words.check(t);
    }
}

// Rows as images give them, blended at weights from 0 to 1 on every path against the defined
// value worked out here: noise, gradients, flat areas (whole and fractional), steps between 0
// and the largest value (overshooting the clamps), the largest value itself, and rows close
// together with B2 solved for a cubic on and beside a whole number (by 0, 1e-7, 1e-6, 1e-4 and
// 1e-3 either way, around the bound 2^-20 (1 + |differences|) of the 16-bit blend).
template <typename T>
void structuredCubicRows(float top, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> any(0.0f, top), unit(0.0f, 1.0f);
    const double offsets[] = {0.0, 1e-7, -1e-7, 1e-6, -1e-6, 1e-4, -1e-4, 1e-3, -1e-3};
    const int32_t count = 1000 + 13;
    for (int32_t kind = 0; kind < 6; ++kind)
        for (float t : {0.0f, std::ldexp(1.0f, -24), 0.5f, unit(rng), unit(rng),
                        std::nextafter(1.0f, 0.0f)}) {
            const KroCubicCoeffs k(t);
            const double u = k.u, w = k.w, z = k.z;
            const double c0 = 1.0 - u + w - z, c1 = u - 2.0 * w + 3.0 * z, c2 = w - 3.0 * z;
            const float flat = std::floor(any(rng)) + (kind == 2 && t > 0.3f ? 0.375f : 0.0f);
            CubicRows<T> rows;
            for (int32_t n = 0; n < count; ++n) {
                float b[4];
                for (int32_t i = 0; i < 4; ++i) {
                    const float x = static_cast<float>(n + i * 7) / count;
                    b[i] = kind == 0   ? any(rng)
                           : kind == 1 ? top * x
                           : kind == 2 ? flat
                           : kind == 3 ? ((n + i) / 3) % 2 ? top : 0.0f
                           : kind == 4 ? top - static_cast<float>((n * i) % 3)
                                       : 0.0f;
                }
                if (kind == 5) {
                    b[1] = any(rng);
                    b[0] = b[1] + static_cast<float>(static_cast<int32_t>(rng() % 61) - 30);
                    b[3] = b[1] + static_cast<float>(static_cast<int32_t>(rng() % 61) - 30);
                    const double target = std::floor(b[1]) + offsets[n % 9];
                    b[2] =
                        c2 != 0.0
                            ? static_cast<float>((target - c0 * b[0] - c1 * b[1] - z * b[3]) / c2)
                            : b[1];
                }
                rows.add(b, definedCubic(b, t, top));
            }
            rows.check(t);
        }
}

TEST(FloatCubicBlend, StructuredRowsMatchTheDefinedValues) {
    structuredCubicRows<uint8_t>(255.0f, 1808);
    structuredCubicRows<uint16_t>(65535.0f, 1809);
}

}  // namespace
