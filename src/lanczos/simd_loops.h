// The Lanczos vector loops over lanes L (simd/lanes_*.h) and the 8-bit column step W of a
// unit, included by each per-instruction-set unit inside its target region; internal linkage,
// so each unit compiles its own copy for its level.
//
// `down` keeps, in every lane, the plain loop's operations in its order (a sum that starts at
// 0, then one product and one sum per row, rows in order; no fused operations since the build
// keeps contraction off), so each value is the plain loop's double. `accumulate` forms the same
// 32-bit integers as the plain loop; W::step says why they are exact.
#pragma once

namespace {

template <typename L, typename W>
struct LanczosLoops {
    typedef typename L::D D;
    static constexpr int32_t kGroup = 4 * L::kLanes;

    static void down(double* sums, const double* const* rows, const double* w, int32_t n,
                     int64_t count) {
        int64_t v = 0;
        for (; v + kGroup <= count; v += kGroup) {
            const D zero = L::set1(0.0);
            D s0 = zero, s1 = zero, s2 = zero, s3 = zero;
            for (int32_t k = 0; k < n; ++k) {
                const double* r = rows[k] + v;
                const D wk = L::set1(w[k]);
                s0 = L::add(s0, L::mul(L::load(r), wk));
                s1 = L::add(s1, L::mul(L::load(r + L::kLanes), wk));
                s2 = L::add(s2, L::mul(L::load(r + 2 * L::kLanes), wk));
                s3 = L::add(s3, L::mul(L::load(r + 3 * L::kLanes), wk));
            }
            L::store(sums + v, s0);
            L::store(sums + v + L::kLanes, s1);
            L::store(sums + v + 2 * L::kLanes, s2);
            L::store(sums + v + 3 * L::kLanes, s3);
        }
        for (; v < count; ++v) {
            double s = 0.0;
            for (int32_t k = 0; k < n; ++k) s += rows[k][v] * w[k];
            sums[v] = s;
        }
    }

    static void accumulate(int32_t* column, const uint8_t* p, int32_t q, int64_t count) {
        int64_t v = 0;
        if (W::takes(q))
            for (; v + W::kBlock <= count; v += W::kBlock) W::step(column + v, p + v, q);
        for (; v < count; ++v) column[v] += static_cast<int32_t>(p[v]) * q;
    }

    // The taps of destination column j weighed into acc, pixel k's channels loaded by
    // load(k, v) into the kParts vectors v: one product and sum per tap.
    template <typename Load>
    static void weigh(const LanczosAxis& axis, int32_t j, Load load, D* acc) {
        const int32_t* q = axis.fixed + axis.offset[j];
        const int32_t n = axis.count[j];
        D v[W::kParts];
        for (int p = 0; p < W::kParts; ++p) acc[p] = L::set1(0.0);
        for (int32_t k = 0; k < n; ++k) {
            const D wk = L::set1(static_cast<double>(q[k]));
            load(k, v);
            for (int p = 0; p < W::kParts; ++p) acc[p] = L::add(acc[p], L::mul(v[p], wk));
        }
    }

    // The column sums are integers with |V| <= 255 P_y < 2^30 and the weights |q| < 2^22, so
    // every product is an integer below 2^52, and every partial sum, in any order, is at most
    // sum_k |V_k q_k| <= 255 P_y (P_x + N_x) < 2^53 (N_x = P_x - 2^16 the negative weights'
    // magnitude): exact in double, so each value is the plain loop's 64-bit integer sum.
    static void across(double* out, const int32_t* column, const LanczosAxis& axis, int32_t c0,
                       int32_t x0, int32_t x1, int32_t channels) {
        D acc[W::kParts];
        for (int32_t j = x0; j < x1; ++j, out += channels) {
            const int32_t* in = column + static_cast<int64_t>(axis.first[j] - c0) * channels;
            weigh(
                axis, j, [&](int32_t k, D* v) { W::widen(in + k * channels, v); }, acc);
            for (int p = 0; p < W::kParts; ++p) L::store(out + p * L::kLanes, acc[p]);
        }
    }

    static LanczosSimdOps ops() { return LanczosSimdOps{down, accumulate, across}; }
};

}  // namespace
