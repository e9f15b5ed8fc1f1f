// The two passes of the vector two-axis linear and cubic decimation, written once over a lane
// type V (SSE2: two doubles; SSE4.1 and NEON: four, as two vectors of two; AVX2: four; AVX-512:
// eight). Included by one unit per instruction level,
// after that unit has chosen its target; everything here lives in an unnamed namespace so that
// each unit keeps its own copy, compiled for its own level.
//
// Every lane does the double operations of the scalar weighting in the same order: linear
// f v1 + g v0; cubic ((6 v1 + t a) + t^2 b) + t^3 d) times the float constant 1/6 as a double,
// with a = ((-2 v0 - 3 v1) + 6 v2) - v3, b = (3 v0 - 6 v1) + 3 v2,
// d = ((-v0 + 3 v1) - 3 v2) + v3. For integer elements the scalar kernel forms a, b and d in
// integers; the double operations above are exact for them (every value is an integer below
// 2^24 in magnitude), so both give the same doubles.
#pragma once

#include <stdint.h>

#include <type_traits>

#include "decim/kernels/simd.h"

namespace {

// Whether a level's across passes take two lane vectors of 8U entries per step
// (V::kPairSteps, with V::pairTaps loading a pair of groups of four together).
template <typename V, typename = void>
struct PairStepsOf : std::false_type {};
template <typename V>
struct PairStepsOf<V, std::enable_if_t<V::kPairSteps>> : std::true_type {};

// Whether a level loads all taps of a group of four 32F entries together (V::kPickTaps, with
// V::pickTaps).
template <typename V, typename = void>
struct PickTapsOf : std::false_type {};
template <typename V>
struct PickTapsOf<V, std::enable_if_t<V::kPickTaps>> : std::true_type {};

template <typename V>
struct XYPasses {
    using D = typename V::D;
    static constexpr int32_t L = V::kLanes;
    // Lane vectors of entries weighed per step of the across passes: two for linear 8U where
    // the level loads pairs of groups (eight entries: the plan's arrays are padded to a
    // multiple of kDecimateLanes, so whole steps stay within them), else one. (Cubic pair
    // steps measured slower at AVX2: its four taps' arithmetic, not their loads, bounds it.)
    template <typename T, int32_t kTaps>
    static constexpr int32_t kHalves =
        PairStepsOf<V>::value && sizeof(T) == 1 && kTaps == 2 ? 2 : 1;

    // Whether the across passes of T at pixel step 1 load a group's neighbouring taps
    // together (V::pickTaps): 16U and 32F, whose taps would otherwise be gathered one by one.
    template <typename T>
    static constexpr bool kPicks = PickTapsOf<V>::value && L <= 4 && sizeof(T) != 1;

    // The kTaps taps of the lanes' entries from entry j on, as doubles; kPick: the pixel step
    // is 1 and kPicks holds.
    template <typename T, int32_t kTaps, bool kPick>
    static void tapsOf(const T* row, const DecimateAcrossPlan& p, const typename V::Shifts& sh,
                       int32_t j, D* v) {
        if constexpr (L > 4) {
            // Lanes of more than one group: the level loads each group by its kind itself.
            V::template taps<T, kTaps>(row, p, sh, j, v);
        } else {
            uint8_t kind = p.kinds[j / 4];
            // Consecutive starts load with the fewest operations; spans come next.
            if constexpr (V::kSpans && sizeof(T) == 1) {
                if ((kind & (kDecimateRun | kDecimateSpan)) == kDecimateSpan) {
                    V::spanTaps(reinterpret_cast<const uint8_t*>(row) + p.off[j],
                                  p.spans[j / 4], sh, kTaps, v);
                    return;
                }
            }
            if constexpr (kPick) {
                if (!(kind & kDecimateRun)) {
                    V::template pickTaps<T, kTaps>(row, p.off + j, v);
                    return;
                }
            }
            for (int32_t r = 0; r < kTaps; ++r)
                v[r] = kind & kDecimateRun ? V::loadRun(row + p.off[j] + r * p.pixelStep)
                                           : V::gather(row, p.off + j, r * p.pixelStep);
        }
    }

    // The taps of the kHalves lane vectors of entries from entry j on: v[h] those of the
    // entries from j + h L.
    template <typename T, int32_t kTaps, bool kPick>
    static void stepTaps(const T* row, const DecimateAcrossPlan& p, const typename V::Shifts& sh,
                         int32_t j, D (*v)[kTaps]) {
        if constexpr (kHalves<T, kTaps> == 2) {
            if (V::template pairTaps<kTaps>(reinterpret_cast<const uint8_t*>(row), p, sh, j, v))
                return;
        }
        for (int32_t h = 0; h < kHalves<T, kTaps>; ++h)
            tapsOf<T, kTaps, kPick>(row, p, sh, j + h * L, v[h]);
    }

    template <typename T, bool kPick>
    static void acrossLinearWith(const unsigned char* bytes, const DecimateAcrossPlan& plan,
                                 double* out) {
        const T* row = reinterpret_cast<const T*>(bytes);
        const DecimateAcrossPlan p = plan;  // a local copy: the stores to out leave it alone
        const typename V::Shifts sh = V::shifts(p.pixelStep);
        constexpr int32_t H = kHalves<T, 2>;
        for (int32_t j = 0; j < p.m; j += H * L) {
            D v[H][2];
            stepTaps<T, 2, kPick>(row, p, sh, j, v);
            for (int32_t h = 0; h < H; ++h) {
                const int32_t e = j + h * L;
                D f = V::load(p.coeffs + e), g = V::load(p.coeffs + p.stride + e);
                V::store(out + e, V::add(V::mul(f, v[h][1]), V::mul(g, v[h][0])));
            }
        }
    }

    // The cubic of four values at the fraction t (squares and cubes given).
    static D cubic(D v0, D v1, D v2, D v3, D t, D tt, D ttt) {
        const D three = V::set1(3), six = V::set1(6);
        const D c6 = V::set1(static_cast<double>(1.0f / 6.0f));
        D a = V::sub(V::add(V::sub(V::mul(V::set1(-2), v0), V::mul(three, v1)), V::mul(six, v2)),
                     v3);
        D b = V::add(V::sub(V::mul(three, v0), V::mul(six, v1)), V::mul(three, v2));
        D d = V::add(V::sub(V::add(V::neg(v0), V::mul(three, v1)), V::mul(three, v2)), v3);
        D sum = V::add(V::mul(six, v1), V::mul(t, a));
        sum = V::add(sum, V::mul(tt, b));
        sum = V::add(sum, V::mul(ttt, d));
        return V::mul(sum, c6);
    }

    template <typename T, bool kPick>
    static void acrossCubicWith(const unsigned char* bytes, const DecimateAcrossPlan& plan,
                                double* out) {
        const T* row = reinterpret_cast<const T*>(bytes);
        const DecimateAcrossPlan p = plan;  // a local copy: the stores to out leave it alone
        const typename V::Shifts sh = V::shifts(p.pixelStep);
        for (int32_t j = 0; j < p.m; j += L) {
            D v[4];
            tapsOf<T, 4, kPick>(row, p, sh, j, v);
            V::store(out + j, cubic(v[0], v[1], v[2], v[3], V::load(p.coeffs + j),
                                    V::load(p.coeffs + p.stride + j),
                                    V::load(p.coeffs + 2 * p.stride + j)));
        }
    }

    // The passes along x (linear or cubic), with the pixel step looked at once per row.
    template <typename T, bool kCubic, bool kPick>
    static void acrossWith(const unsigned char* bytes, const DecimateAcrossPlan& plan,
                           double* out) {
        if constexpr (kCubic)
            acrossCubicWith<T, kPick>(bytes, plan, out);
        else
            acrossLinearWith<T, kPick>(bytes, plan, out);
    }
    template <typename T, bool kCubic>
    static void across(const unsigned char* bytes, const DecimateAcrossPlan& plan, double* out) {
        if constexpr (kPicks<T>) {
            if (plan.pixelStep == 1) return acrossWith<T, kCubic, true>(bytes, plan, out);
        }
        acrossWith<T, kCubic, false>(bytes, plan, out);
    }

    template <bool kFloat>
    static void put(void* out, int32_t j, D v) {
        if (kFloat)
            V::storeFloat(static_cast<float*>(out) + j, v);
        else
            V::storeTrunc(static_cast<int32_t*>(out) + j, v);
    }

    template <bool kFloat>
    static void downLinear(const double* const* rows, const double* along, int32_t m,
                           void* out) {
        const D f = V::set1(along[0]), g = V::set1(along[1]);
        for (int32_t j = 0; j < m; j += L)
            put<kFloat>(out, j,
                        V::add(V::mul(f, V::load(rows[1] + j)), V::mul(g, V::load(rows[0] + j))));
    }

    template <bool kFloat>
    static void downCubic(const double* const* rows, const double* along, int32_t m,
                          void* out) {
        const D t = V::set1(along[0]), tt = V::set1(along[1]), ttt = V::set1(along[2]);
        for (int32_t j = 0; j < m; j += L)
            put<kFloat>(out, j,
                        cubic(V::load(rows[0] + j), V::load(rows[1] + j), V::load(rows[2] + j),
                              V::load(rows[3] + j), t, tt, ttt));
    }

    static DecimateXYOps ops() {
        DecimateXYOps o{};
        o.across[0][0] = across<uint8_t, false>;
        o.across[0][1] = across<uint16_t, false>;
        o.across[0][2] = across<float, false>;
        o.across[1][0] = across<uint8_t, true>;
        o.across[1][1] = across<uint16_t, true>;
        o.across[1][2] = across<float, true>;
        o.down[0][0] = downLinear<false>;
        o.down[0][1] = downLinear<true>;
        o.down[1][0] = downCubic<false>;
        o.down[1][1] = downCubic<true>;
        return o;
    }
};

}  // namespace
