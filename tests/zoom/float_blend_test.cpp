// The 8-bit linear blend, which the vector paths compute in single precision and hand to the
// double blend where that cannot decide, against the defined value trunc(U (1 - t) + L t +
// 0.0000001) in double and against the plain kernel, on every path: worked cases at the edges
// (equal row values, t at 0 and just below 1, the largest samples, values on a whole number),
// and lanes found by search whose single precision value truncates to another integer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/simd_levels.h"
#include "zoom/zoom_linear.h"
#include "zoom/zoom_simd.h"

namespace {

// The defined value, written out from the rule.
int32_t definedBlend(float u, float l, float t) {
    const double w = 1.0 - static_cast<double>(t);
    return static_cast<int32_t>(static_cast<double>(u) * w + static_cast<double>(l) * t +
                                0.0000001);
}

// The single precision value the vector paths start from.
float singleBlend(float u, float l, float t) {
    return u + t * (l - u);
}

// Runs one row of the blend at weight t on every path and on the plain kernel; each must give
// `expected`.
void expectRow(float t, const std::vector<float>& U, const std::vector<float>& L,
               const std::vector<uint8_t>& expected) {
    const int32_t count = static_cast<int32_t>(U.size());
    std::vector<uint8_t> plain(count);
    kroLinearBlend<uint8_t>(plain.data(), count, t, U.data(), L.data());
    ASSERT_EQ(plain, expected) << "plain, t = " << t;
    for (SimdLevel level : kroTestLevels()) {
        std::vector<uint8_t> out(count);
        kroZoomSimdOps(level)->u8.linearBlend(out.data(), count, t, U.data(), L.data());
        for (int32_t n = 0; n < count; ++n)
            ASSERT_EQ(out[n], expected[n]) << kroSimdName(level) << " t = " << t << " U = " << U[n]
                                           << " L = " << L[n] << " lane " << n;
    }
}

TEST(FloatLinearBlend, WorkedCasesAtTheEdges) {
    const float belowOne = std::nextafter(1.0f, 0.0f);  // 1 - 2^-24
    const float tiny = std::ldexp(1.0f, -24);
    struct Case {
        float u, l, t;
        int32_t expected;
    };
    const Case cases[] = {
        {37.0f, 37.0f, 0.3f, 37},    // equal row values on a whole number
        {255.0f, 255.0f, belowOne, 255},
        {0.0f, 0.0f, 0.7f, 0},
        {200.0f, 17.0f, 0.0f, 200},  // t = 0: the upper value exactly
        {10.0f, 20.0f, 0.5f, 15},    // on a whole number with different rows
        {0.0f, 255.0f, 0.5f, 127},   // 127.5
        // 255 (1 - 2^-24) = 254.9999848: the float sum rounds to 255 - 2^-16.
        {0.0f, 255.0f, belowOne, 254},
        {255.0f, 0.0f, tiny, 254},   // 255 - 255 * 2^-24
        // 255 - 2^-24: the nudge lifts a value less than 1e-7 below a whole number.
        {254.0f, 255.0f, belowOne, 255},
        {255.0f, 254.0f, tiny, 255},
        // Equal rows just below a whole number: 100 - 2^-17 keeps 99 (the nudge is 1e-7).
        {std::nextafter(100.0f, 0.0f), std::nextafter(100.0f, 0.0f), 0.25f, 99},
        // 3 - 2^-23 stays below 3 after the nudge; 3 - 2^-46 and 255 - 2^-40 do not.
        {std::nextafter(3.0f, 0.0f), 3.0f, 0.5f, 2},
        {3.0f, std::nextafter(3.0f, 0.0f), tiny, 3},
        {std::nextafter(255.0f, 0.0f), 255.0f, belowOne, 255},
        // Row values outside the byte range (not made by the row pass) take the double
        // blend: -1 + 0.0000001 truncates to 0, -300 + 0.0000001 to -299 (stored as 213).
        {-1.0f, -1.0f, 0.5f, 0},
        {-300.0f, -300.0f, 0.25f, -299},
        // Row weights outside [0, 1] (not made by the tables) take the double blend.
        {5.0f, 5.0f, -1e-9f, 5},
        {5.0f, 9.0f, 1.0000001f, 9},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(definedBlend(c.u, c.l, c.t), c.expected) << c.u << " " << c.l << " " << c.t;
        // Two groups of eight and a tail, every lane the case.
        const std::vector<float> U(19, c.u), L(19, c.l);
        expectRow(c.t, U, L, std::vector<uint8_t>(19, static_cast<uint8_t>(c.expected)));
    }
}

TEST(FloatLinearBlend, LanesWhoseSinglePrecisionValueTruncatesWrongly) {
    // For each weight, pairs (U, L) whose exact blend lies just around a whole number k: L
    // solved for a blend a little below k, then some float steps either side. Kept are the
    // pairs where the single precision value alone would give another integer than the
    // defined one (the float sum rounded over k, or below it while the nudge lifts the double
    // value to k), each in a group of eight with seven pairs the float value decides.
    const float weights[] = {std::ldexp(1.0f, -24), 1e-3f, 0.0625f, 0.25f, 1.0f / 3.0f, 0.5f,
                             0.75f, 6.0f / 7.0f, std::nextafter(1.0f, 0.0f), 1.0f};
    std::vector<float> uppers = {0.0f, 1.0f, 128.0f, 254.0f, 255.0f};
    std::mt19937 rng(1801);
    for (int32_t i = 0; i < 40; ++i)
        uppers.push_back(std::uniform_real_distribution<float>(0.0f, 255.0f)(rng));
    int32_t roundedUp = 0, roundedDown = 0;
    for (float t : weights) {
        std::vector<float> U, L;
        std::vector<uint8_t> expected;
        for (float u : uppers)
            for (int32_t k = 0; k <= 255; k += 5) {
                float l = static_cast<float>(u + (k - 5e-8 - u) / t);
                for (int32_t step = 0; step < 24; ++step) l = std::nextafter(l, -1.0f);
                for (int32_t step = 0; step < 48; ++step, l = std::nextafter(l, 256.0f)) {
                    if (!(l >= 0.0f && l <= 255.0f)) continue;
                    const int32_t defined = definedBlend(u, l, t);
                    const int32_t single = static_cast<int32_t>(std::floor(singleBlend(u, l, t)));
                    if (single == defined) continue;
                    (single > defined ? roundedUp : roundedDown) += 1;
                    // A group of its own, among lanes the float value decides.
                    const size_t at = U.size() + (roundedUp + roundedDown) % 8;
                    const uint8_t decided = static_cast<uint8_t>(definedBlend(u, u, t));
                    U.insert(U.end(), 8, u);
                    L.insert(L.end(), 8, u);
                    expected.insert(expected.end(), 8, decided);
                    L[at] = l;
                    expected[at] = static_cast<uint8_t>(defined);
                }
            }
        if (!U.empty()) expectRow(t, U, L, expected);
    }
    EXPECT_GT(roundedUp, 0);
    EXPECT_GT(roundedDown, 0);
}

}  // namespace
