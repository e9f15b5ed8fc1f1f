// The vector passes of the two-axis linear and cubic decimation, at every instruction level
// the machine has, against the scalar weighting they must repeat: the doubles of the pass along
// x must be identical to the bit (the stored results of a whole kernel would hide a change in
// the order of the additions, which moves a double by an ulp), and the pass along y must store
// what the scalar weighting truncated or rounded stores.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <string.h>

#include <limits>

#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "decim/kernels/simd.h"
#include "decim/kernels/taps.h"
#include "support/simd_levels.h"

namespace {

constexpr int32_t kEntries = 67;  // not a multiple of the lanes: a padded tail
constexpr int32_t kStride = 72;

template <typename T>
std::vector<T> randomRow(int32_t length, std::mt19937& rng) {
    std::vector<T> row(length);
    for (T& v : row) {
        if (sizeof(T) == 4)
            v = static_cast<T>(rng() % 8 == 0 ? -0.0f
                                              : std::uniform_real_distribution<float>(-1e4f, 1e4f)(rng));
        else
            v = static_cast<T>(rng());
    }
    return row;
}

// A row of runs: flat runs (equal taps) of zero, of the largest value and of a random value,
// steps between them, and for 32F infinities (whose sums give NaN) and the largest finite
// values. No NaN in the row: where a NaN of the row meets one that the weighing makes, which of
// the two a sum keeps depends on the order of its operands, which the compiler may swap in the
// scalar weighing, so the sign of the NaN stored is not the same at every level.
template <typename T>
std::vector<T> structuredRow(int32_t length, std::mt19937& rng) {
    const bool real = std::is_same<T, float>::value;
    const T top = real ? static_cast<T>(FLT_MAX) : std::numeric_limits<T>::max();
    std::vector<T> row(length);
    for (int32_t i = 0; i < length;) {
        const int32_t run = 1 + static_cast<int32_t>(rng() % 12);
        const uint32_t kind = rng() % (real ? 5 : 3);
        T v = kind == 0   ? T(0)
              : kind == 1 ? top
              : kind == 2 ? randomRow<T>(1, rng)[0]
              : kind == 3 ? static_cast<T>(INFINITY)
                          : static_cast<T>(-INFINITY);
        for (int32_t k = 0; k < run && i < length; ++k, ++i) row[i] = v;
    }
    return row;
}

template <typename Taps>
typename Taps::Coeffs randomCoeffs(std::mt19937& rng) {
    // Fractions as the kernels form them: a double position less its whole part.
    double pos = std::uniform_real_distribution<double>(0.0, 50.0)(rng);
    if (rng() % 6 == 0) pos = static_cast<double>(rng() % 50);  // a zero fraction
    return Taps::coeffs(pos - static_cast<int32_t>(pos));
}

// Runs the pass along x over one plan of kStride entries (the first kEntries real, the rest
// repeating the last) on `row`, with the loading kinds as the kernel describes them:
// consecutive starts, and (8U) groups whose taps fit a readable 16-byte window, which may end
// at the row's end; every entry must give the scalar double.
template <typename Taps, typename T>
void expectAcross(const DecimateXYOps& ops, int32_t level, const std::vector<T>& row,
                  int32_t pixelStep, const int32_t* offsets,
                  const std::vector<typename Taps::Coeffs>& kept) {
    constexpr int32_t kCoeffs = sizeof(typename Taps::Coeffs) / sizeof(double);
    const int32_t family = Taps::kTaps == 2 ? 0 : 1;
    const int32_t depth = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : 2;
    const int32_t length = static_cast<int32_t>(row.size());
    double coeffs[kCoeffs * kStride];
    for (int32_t j = 0; j < kStride; ++j) {
        double c[kCoeffs];
        memcpy(c, &kept[j], sizeof c);
        for (int32_t i = 0; i < kCoeffs; ++i) coeffs[i * kStride + j] = c[i];
    }
    uint8_t kinds[kStride / 4];
    uint8_t windows[kStride / 4][16];
    for (int32_t g = 0; g < kStride / 4; ++g) {
        const int32_t* o = offsets + 4 * g;
        kinds[g] = o[1] == o[0] + 1 && o[2] == o[0] + 2 && o[3] == o[0] + 3 ? kDecimateRun : 0;
        bool fits = sizeof(T) == 1 && o[0] + 16 <= length;
        for (int32_t l = 0; l < 4; ++l) {
            int32_t at = o[l] - o[0];
            fits = fits && at >= 0 && at + (Taps::kTaps - 1) * pixelStep < 16;
            windows[g][4 * l] = static_cast<uint8_t>(at);
            windows[g][4 * l + 1] = windows[g][4 * l + 2] = windows[g][4 * l + 3] = 0x80;
        }
        if (fits) kinds[g] |= kDecimateSpan;
    }
    double out[kStride];
    DecimateAcrossPlan plan{offsets, kinds, windows, coeffs, pixelStep, kStride, kEntries};
    ops.across[family][depth](reinterpret_cast<const unsigned char*>(row.data()), plan, out);
    for (int32_t j = 0; j < kEntries; ++j) {
        double want = Taps::weighElements(row.data() + offsets[j], pixelStep, kept[j]);
        ASSERT_EQ(memcmp(&want, &out[j], sizeof want), 0)
            << "level " << level << " entry " << j << ": " << want << " vs " << out[j];
    }
}

template <typename Taps, typename T>
void checkAcross(const DecimateXYOps& ops, int32_t level, std::mt19937& rng) {
    for (int32_t trial = 0; trial < 40; ++trial) {
        int32_t pixelStep = 1 + static_cast<int32_t>(rng() % 4);
        int32_t length = 400;
        std::vector<T> row = trial % 2 ? structuredRow<T>(length, rng) : randomRow<T>(length, rng);
        int32_t offsets[kStride];
        std::vector<typename Taps::Coeffs> kept(kStride);
        int32_t reach = length - (Taps::kTaps - 1) * pixelStep;
        for (int32_t j = 0; j < kStride; ++j) {
            int32_t from = j < kEntries ? j : kEntries - 1;  // padding repeats the last entry
            if (j == from) {
                // Runs of consecutive elements (interleaved channels, ratio 1), steps of a few
                // elements (windows), and scattered starts; the row's last elements are
                // reached, where a window may not be taken.
                int32_t step = static_cast<int32_t>(rng() % 4);
                int32_t kind = static_cast<int32_t>(rng() % 3);
                int32_t near = j > 0 ? offsets[j - 1] + (kind == 0 ? 1 : step) : 0;
                offsets[j] = kind < 2 && j > 0 && near < reach ? near
                             : rng() % 4 == 0     ? reach - 1 - static_cast<int32_t>(rng() % 8)
                                                  : static_cast<int32_t>(rng() % reach);
                kept[j] = randomCoeffs<Taps>(rng);
            } else {
                offsets[j] = offsets[from];
                kept[j] = kept[from];
            }
        }
        expectAcross<Taps, T>(ops, level, row, pixelStep, offsets, kept);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Groups of eight entries whose taps reach exactly `reach` elements from the first entry's
// start (one before and after 16 and 32, the sizes of the loads that eight lanes pick taps
// from), with the last group's last tap on the row's last element, and groups whose first
// entry does not start first (entries of an earlier column after a later one).
template <typename Taps, typename T>
void checkAcrossReach(const DecimateXYOps& ops, int32_t level, std::mt19937& rng) {
    for (int32_t pixelStep = 1; pixelStep <= 4; ++pixelStep)
        for (int32_t reach : {15, 16, 17, 31, 32, 33}) {
            const int32_t last = reach - 1 - (Taps::kTaps - 1) * pixelStep;  // the last start
            if (last < 7) continue;
            const int32_t groups = (kStride + 7) / 8;
            const int32_t length = groups * 40 + 8;
            std::vector<T> row = randomRow<T>(length, rng);
            int32_t offsets[kStride];
            std::vector<typename Taps::Coeffs> kept(kStride);
            for (int32_t j = 0; j < kStride; ++j) {
                const int32_t g = j / 8, l = j % 8;
                // Starts 0, then spread up to `last`; the last group ends at the row's end.
                const int32_t start = g == groups - 1 ? length - reach : 40 * g;
                int32_t at = l == 0 ? 0 : l == 7 ? last : (last * l) / 7;
                if (g % 3 == 1 && l == 1) at = 0;  // a second entry at the first start
                if (g % 3 == 2 && l == 0) at = 1;  // the first entry not the smallest
                offsets[j] = start + at;
                kept[j] = randomCoeffs<Taps>(rng);
            }
            // The entries past kEntries (read, not checked) are starts of the same pattern.
            expectAcross<Taps, T>(ops, level, row, pixelStep, offsets, kept);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

// Plans of a 7/3 ratio over packed pixels of 1, 3 and 4 channels, where pairs of groups of
// four are loaded from their two 16-byte windows at once: entry k * channels + ch starts at
// pixel floor(7k / 3), channel ch, and the row ends with the last entry's last tap. The
// fractions take 0 and the double just below 1 (the weights' ends) besides random ones, on
// random rows and rows of flat runs of 0, the largest value and equal samples.
template <typename Taps, typename T>
void checkAcrossPeriodic(const DecimateXYOps& ops, int32_t level, std::mt19937& rng) {
    for (int32_t channels : {1, 3, 4})
        for (int32_t trial = 0; trial < 4; ++trial) {
            int32_t offsets[kStride];
            std::vector<typename Taps::Coeffs> kept(kStride);
            for (int32_t j = 0; j < kStride; ++j) {
                const int32_t e = j < kEntries ? j : kEntries - 1;
                offsets[j] = (e / channels) * 7 / 3 * channels + e % channels;
                const int32_t end = static_cast<int32_t>(rng() % 3);
                kept[j] = end == 0   ? Taps::coeffs(0.0)
                          : end == 1 ? Taps::coeffs(nextafter(1.0, 0.0))
                                     : randomCoeffs<Taps>(rng);
            }
            const int32_t length = offsets[kStride - 1] + (Taps::kTaps - 1) * channels + 1;
            std::vector<T> row = trial % 2 ? structuredRow<T>(length, rng) : randomRow<T>(length, rng);
            expectAcross<Taps, T>(ops, level, row, channels, offsets, kept);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

template <typename Taps, typename T>
void acrossChecks(const DecimateXYOps& ops, int32_t level, std::mt19937& rng) {
    checkAcross<Taps, T>(ops, level, rng);
    checkAcrossReach<Taps, T>(ops, level, rng);
    checkAcrossPeriodic<Taps, T>(ops, level, rng);
}

template <typename Taps>
void checkDown(const DecimateXYOps& ops, int32_t level, bool toFloat, std::mt19937& rng) {
    constexpr int32_t kCoeffs = sizeof(typename Taps::Coeffs) / sizeof(double);
    const int32_t family = Taps::kTaps == 2 ? 0 : 1;
    for (int32_t trial = 0; trial < 40; ++trial) {
        std::vector<std::vector<double>> lines(Taps::kTaps, std::vector<double>(kStride));
        const double* rows[Taps::kTaps];
        // Values of the along-x pass: weighted integers near whole numbers (where a truncation
        // is decided by the last bits) and wide floats.
        for (int32_t r = 0; r < Taps::kTaps; ++r) {
            for (double& v : lines[r]) {
                double whole = static_cast<double>(rng() % 70000);
                v = toFloat ? std::uniform_real_distribution<double>(-1e4, 1e4)(rng)
                            : whole + (rng() % 2 ? 1e-12 * (rng() % 100) : 0.0);
            }
            rows[r] = lines[r].data();
        }
        typename Taps::Coeffs along = randomCoeffs<Taps>(rng);
        double as[kCoeffs];
        memcpy(as, &along, sizeof as);
        union {
            int32_t i[kStride];
            float f[kStride];
        } out;
        ops.down[family][toFloat ? 1 : 0](rows, as, kEntries, &out);
        for (int32_t j = 0; j < kEntries; ++j) {
            double across[Taps::kTaps];
            for (int32_t r = 0; r < Taps::kTaps; ++r) across[r] = lines[r][j];
            double want = Taps::weighWith(across, along);
            if (toFloat) {
                float f = static_cast<float>(want);
                ASSERT_EQ(memcmp(&f, &out.f[j], 4), 0) << "level " << level << " entry " << j;
            } else {
                ASSERT_EQ(static_cast<int32_t>(want), out.i[j]) << "level " << level << " entry " << j;
            }
        }
    }
}

// The levels at which decimation has vector passes of their own, each with its table (the
// SSE2 level's with and without its SSSE3 and SSE4.1 code).
std::vector<std::pair<SimdLevel, const DecimateXYOps*>> vectorLevels() {
    std::vector<std::pair<SimdLevel, const DecimateXYOps*>> list;
    for (SimdLevel level : kroTestLevels())
        for (bool sse41 : kroTestSse41Ways(level)) {
            KroTestSse41Scope scope(sse41);
            const DecimateXYOps* ops = kroDecimateXYOps(level);
            if (ops && (list.empty() || list.back().second != ops)) list.push_back({level, ops});
        }
    return list;
}

}  // namespace

TEST(DecimateVectorPasses, AlongXGivesTheScalarDoubles) {
    std::mt19937 rng(7);
    const auto levels = vectorLevels();
    if (levels.empty()) GTEST_SKIP() << "no vector level in this build";
    for (const auto& [level, ops] : levels) {
        acrossChecks<LinearTaps, uint8_t>(*ops, level, rng);
        acrossChecks<LinearTaps, uint16_t>(*ops, level, rng);
        acrossChecks<LinearTaps, float>(*ops, level, rng);
        acrossChecks<CubicTaps, uint8_t>(*ops, level, rng);
        acrossChecks<CubicTaps, uint16_t>(*ops, level, rng);
        acrossChecks<CubicTaps, float>(*ops, level, rng);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
}

TEST(DecimateVectorPasses, AlongYStoresTheScalarResults) {
    std::mt19937 rng(8);
    const auto levels = vectorLevels();
    if (levels.empty()) GTEST_SKIP() << "no vector level in this build";
    for (const auto& [level, ops] : levels) {
        for (bool toFloat : {false, true}) {
            checkDown<LinearTaps>(*ops, level, toFloat, rng);
            checkDown<CubicTaps>(*ops, level, toFloat, rng);
        }
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
}
