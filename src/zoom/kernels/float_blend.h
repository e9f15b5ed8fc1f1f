// The 8-bit and 16-bit linear and cubic blends in single precision, with the double precision
// blends as their fallback. Included by an instruction set's translation unit after
// zoom/kernels/simd.h and <string.h>, for a float lane type F (groups of two vectors) and a
// fallback D: D::linear and D::cubic blend the first values of a row as the plain blends do and
// return how many (a multiple of eight, or all). Lanes the float value cannot decide are done
// again one by one with the plain blend's arithmetic (the 8-bit cubic: their group, by D).
// Internal linkage, as in zoom/kernels/vector_rows.h.
//
// The defined result of a value is r = trunc(fl(m + v)) with m = fl(fl(U w) + fl(L t)), all in
// double, w = fl(1 - t), v the double nearest 0.0000001 (0.99e-7 < v < 1.01e-7), U and L the two
// buffered row values (floats) and t the row weight (a float). The single precision value is
// m' = fl(U + fl(t fl(L - U))), and k = trunc(m'), f = m' - k.
//
// Claim (8-bit): when 0 <= U, L <= 255 and 0 <= t <= 1, then r = k in every lane where
//   2^-15 <= f < 1 - 2^-14, or U = L, or t = 0, in which lanes the lower bound may be dropped.
// Proof. Write mu = U + t (L - U) = U (1 - t) + L t, the exact value (in [0, 255]).
// - Single precision, half an ulp per rounding: d = fl(L - U) is off by at most 2^-24 |L - U|
//   <= 2^-24 * 255, which t <= 1 carries into the sum; fl(t d) adds at most 2^-17 (|t d| < 256)
//   and the final addition at most 2^-17 (its result is below 256). So |m' - mu| < 2^-16 +
//   2^-17 + 2^-17 = 2^-15.
// - Double precision: w is off by at most 2^-54, each product and the sum by at most 2^-53 of
//   its size, so |m - mu| < 255 * 2^-51 < 2^-43.
// - m' lies in [0, 255] (each rounding is monotone and the bounds are floats: fl(L - U) >= -U,
//   fl(t d) >= -U, then U + fl(t d) >= 0; likewise <= 255), so k = floor(m') <= 255 and f is
//   exact: m' itself for k = 0, else k <= m' < 2k and the subtraction is exact (Sterbenz).
// - Lower end: f >= 2^-15 gives m > m' - 2^-15 - 2^-43 >= k - 2^-43, so m + v > k and, k being
//   a double and rounding monotone, fl(m + v) >= k. Where U = L or t = 0, m' = U and
//   |m - U| < 2^-43 (t = 0: m = U exactly), so m + v > U >= k without any bound on f.
// - Upper end: f < 1 - 2^-14 gives m + v < k + 1 - 2^-14 + 2^-15 + 2^-43 + v < k + 1 - 2^-45,
//   a double below k + 1 <= 256, where doubles are 2^-45 apart or closer; so fl(m + v) < k + 1.
// Hence k <= fl(m + v) < k + 1 and r = k.
//
// Claim (16-bit). Near 65535 a float is only 2^-8 fine, so m' itself would need bands of
// several 2^-9 around each whole number (a sixth of the groups of sixteen would fall back). The
// lanes are blended relative to the whole number c = floor(min(U, L)) instead, where the error
// scales with t |L - U| rather than with the values: X = U - c, d = fl(L - U),
// y' = fl(X + fl(t d)) (or one fused multiply-add), k = c + floor(y'), f = y' - floor(y'), and
// the bound e = fl(|d| (t 2^-22) + 2^-22) (one fused multiply-add).
// When 0 <= U, L <= 65535 and 0 <= t <= 1, then r = k in every lane where y' >= 0, f >= e
//   (a bound dropped where U = L or t = 0) and fl(f + e) <= 1 - 2^-20.
// Proof. Write y = X + t (L - U) = mu - c, the exact blend relative to c, and D = |L - U|.
// - X is exact: 0 <= c <= U, and U - c is a multiple of U's ulp (at most 1) no larger than U;
//   y lies between min(U, L) - c in [0, 1) and max(U, L) - c.
// - Half an ulp is at most 2^-24 of the exact value: d is off by at most 2^-24 D, which t <= 1
//   carries into the sum; fl(t d) adds at most 2^-24 t |d| <= 2^-24 t D (1 + 2^-24); the sum,
//   of magnitude at most 1 + t D (1 + 2^-23), adds at most 2^-24 of that (a fused multiply-add
//   drops the middle term). With D <= |d| (1 + 2^-23): |y' - y| <= E, where
//   E <= 2^-24 (1 + 3 t |d|) (1 + 2^-21) <= 0.75 * 2^-22 (1 + t |d|) (1 + 2^-21). The bound e
//   (t 2^-22 exact, or below 2^-120 and negligible) is at least 2^-22 (1 + t |d|) (1 - 2^-24),
//   so e > E.
// - Double precision: |m - mu| <= 65535 (2^-54 + 3 * 2^-53) < 2^-35.
// - y' >= 0 makes floor(y') and f exact (Sterbenz where y' >= 1), and k a whole number below
//   2^17, exact as a float and as an integer.
// - Lower end: f >= e > E gives m >= c + y - 2^-35 >= c + y' - E - 2^-35 > k - 2^-35, so
//   m + v > k and fl(m + v) >= k (k a double, rounding monotone).
// - Upper end: fl(f + e) <= 1 - 2^-20 gives f + e <= 1 - 2^-20 + 2^-25, so m + v <= c + y' + E
//   + 2^-35 + v < k + f + e + 2^-35 + 1.01e-7 < k + 1 - 2^-21, a double below k + 1 <= 65536,
//   where doubles are 2^-36 apart or closer; so fl(m + v) < k + 1.
// - U = L or t = 0: y' = X = y exactly (d = 0, or t d = 0), and m = U exactly where t = 0; so
//   E = 0 and the lower end holds without f >= e.
// Lanes whose rows are a few hundred apart have e near 2^-14: in the benchmark's images about
// 0.03 % of lanes (0.8 % of the groups of thirty-two) are undecided.
//
// A lane outside the claim (values out of range, NaN, f in the excluded bands) is blended
// again alone, as the plain blend does it; a row whose values leave the range is blended again
// in double as a whole, and a row weight outside [0, 1] sends the whole row there.

namespace {

// The 8-bit test runs on s = trunc(m' 2^15), exact and below 2^23: k = s >> 15 and
// s & 0x7FFF = floor(f 2^15), which is at least 1 exactly when f >= 2^-15 and at most 32765
// only when f < 1 - 2^-14. So a lane is decided when (s - 1) & 0x7FFF is at most 32764, or,
// where U = L or t = 0, when s & 0x7FFF is (slightly more than the claim asks for): one
// subtraction of 1 or 0 by lane, a mask and a comparison. Non-finite lanes need no check, as
// their s is INT32_MIN, never decided with the lower bound.
//
// The 16-bit test compares in single precision, each comparison true for NaN where it sends
// a lane to the double blend. It needs floor and comparisons to bit masks (F::floor, F::abs,
// F::lessBits and the like), which the AVX-512 lanes have; at the narrower levels the float
// lanes were slower than the double blend and are not built for 16 bits.
//
// In both, the range of U and L is checked for the whole row at its end (no NaN passes it;
// a row outside it is blended again in double). F::madd(t, d, u) is u + t d, rounded twice
// or, with a fused multiply-add, once (which only lowers the bounds).
//
// The lanes go in groups of F::kGroup values (two vectors). A group is stored as the float
// values give it, then its undecided lanes are overwritten one by one.
template <class F, class D, typename T, bool kWeightZero>
int32_t floatLinearBlend(T* out, int32_t count, float t, const float* U, const float* L) {
    typedef typename F::P P;
    typedef typename F::I I;
    constexpr bool kWords = sizeof(T) == 2;
    constexpr int32_t kLanes = F::kGroup / 2;
    const P weight = F::set1(t), scale = F::set1(32768.0f);
    const P spread = F::set1(t * 0x1p-22f), least = F::set1(0x1p-22f);
    const P highest = F::set1(1.0f - 0x1p-20f), zero = F::set1(0.0f);
    const I one = F::set1i(1), fraction = F::set1i(0x7FFF), widest = F::set1i(32764);
    const double upper = 1.0 - static_cast<double>(t), lower = t;
    typename F::Range range;
    int32_t n = 0;
    for (; n + F::kGroup <= count; n += F::kGroup) {
        I whole[2];
        uint32_t undecided = 0;
        for (int32_t p = 0; p < 2; ++p) {
            const P u = F::load(U + n + p * kLanes), l = F::load(L + n + p * kLanes);
            range.add(u, l);
            int32_t bits;
            if constexpr (kWords) {
                const P c = F::floor(F::min(u, l)), d = F::sub(l, u);
                const P y = F::madd(weight, d, F::sub(u, c));
                const P below = F::floor(y), f = F::sub(y, below);
                const P e = F::madd(F::abs(d), spread, least);
                const int32_t loose = kWeightZero ? 0 : F::lessBits(f, e) & ~F::equalBits(u, l);
                bits = loose | F::greaterBits(F::add(f, e), highest) | F::lessBits(y, zero);
                whole[p] = F::truncate(F::add(c, below));
            } else {
                const I s = F::truncate(F::mul(F::madd(weight, F::sub(l, u), u), scale));
                // -1 where the lower bound is dropped, else 0.
                const I equal = kWeightZero ? F::set1i(-1) : F::equalLanes(u, l);
                const I band = F::andi(F::subi(F::subi(s, one), equal), fraction);
                bits = F::greaterBits(band, widest);
                whole[p] = F::template shiftRight<15>(s);
            }
            undecided |= static_cast<uint32_t>(bits) << (p * kLanes);
        }
        F::storeGroup(out + n, whole);
        for (; undecided != 0; undecided &= undecided - 1) {
            const int32_t q = n + __builtin_ctz(undecided);
            // The plain blend's value; stored byte-wise, as a 16-bit row may start at any byte.
            const T value = static_cast<T>(static_cast<int32_t>(
                static_cast<double>(U[q]) * upper + static_cast<double>(L[q]) * lower + 0.0000001));
            memcpy(out + q, &value, sizeof value);
        }
    }
    if (!range.ok(kWords ? 65535.0f : 255.0f)) D::linear(out, n, t, U, L);
    return n;
}

// The blend of a whole row as a table entry: the groups, then the rest through the table
// kTail() of a slower path. A row weight outside [0, 1] takes the double blend.
template <class F, class D, const ZoomSimdOps& (*kTail)(), typename T>
void floatLinearBlendRow(T* out, int32_t count, float t, const float* U, const float* L) {
    const int32_t done = !(t >= 0.0f && t <= 1.0f) ? D::linear(out, count, t, U, L)
                         : t == 0.0f ? floatLinearBlend<F, D, T, true>(out, count, t, U, L)
                                     : floatLinearBlend<F, D, T, false>(out, count, t, U, L);
    kTail().template rows<T>().linearBlend(out + done, count - done, t, U + done, L + done);
}

// The 8-bit entry under the name the tables give it.
template <class F, class D, const ZoomSimdOps& (*kTail)()>
void floatLinearBlend8Row(uint8_t* out, int32_t count, float t, const float* U, const float* L) {
    floatLinearBlendRow<F, D, kTail, uint8_t>(out, count, t, U, L);
}

// The 8-bit cubic blend. The defined result is r = clamp(trunc(fl(m + v)), 0, 255) with
// m = p0 + u D1 + w D2 + z D3 in double, D1..D3 the forward differences d1 = B1 - B0,
// d2 = B2 - 2 B1 + B0, d3 = B3 - 3 B2 + 3 B1 - B0 formed in double and rounded to float, and
// u, w, z the row's coefficients (floats). In single precision the same cubic is summed in the
// Lagrange form y = fl(fl(fl(C0 B0 + C1 B1) + C2 B2) + C3 B3) (products rounded too), with
// C0 = 1 - u + w - z, C1 = u - 2 w + 3 z, C2 = w - 3 z, C3 = z formed in double and rounded
// to float; k = floor(y), f = y - k.
//
// Claim: when every |Bi| <= A = 512 and 0 <= u <= 2, 0 <= w <= 1, |z| <= 1/15 and
// sum |Ck| <= 1.26 (true for every row weight t in [0, 1]: the Lagrange weights sum to at most
// 1.25 in magnitude), then |y - m| < 2^-11; hence r = 0 where y < 0, r = 255 where y >= 256,
// and r = k where 2^-11 <= f < 1 - 2^-10.
// Proof. Let mu = B0 + u d1 + w d2 + z d3 = sum ck Bk exactly (ck the exact combinations).
// - |d1| <= 2A, |d2| <= 4A, |d3| <= 8A; rounding each to float (after at most 2^-52 relative
//   in double) moves it by at most 2^-24 |di| (1 + 2^-28), and the double sum rounds by under
//   2^-38 in all; so |m - mu| <= 2^-24 A (2 u + 4 w + 8 |z|) + 2^-38 <= 8.54 * 2^-15 + 2^-38.
// - Each Ck is within 2^-24 |ck| + 2^-49 of ck; each of the four products and three sums of y
//   rounds by at most 2^-24 of a magnitude below 1.27 A. So |y - mu| <= 2^-24 A * 1.26 *
//   (1 + 1 + 3) (1 + 2^-20) + 2^-38 < 6.31 * 2^-15.
// - Together |y - m| < 14.9 * 2^-15 < 2^-11.
// - y < 0: m < 2^-11, m + v < 1, the truncation is at most 0 and the clamp gives 0. y >= 256:
//   m > 255, so is the truncation, and the clamp gives 255. Otherwise, as for the linear blend:
//   f >= 2^-11 gives m > k, so fl(m + v) >= k; f < 1 - 2^-10 gives m + v < k + 1 - 2^-11 +
//   1.01e-7, a double below k + 1, so fl(m + v) < k + 1; and 0 <= k <= 255 needs no clamp.
// With s = trunc(y 2^11) (exact, |s| < 2^21): s < 0 only where y < 0 (then k = s >> 11 < 0;
// a y above -2^-11 gives s = 0, which is left undecided), s >= 2^19 exactly when y >= 256, and
// otherwise k = s >> 11 and s & 0x7FF = floor(f 2^11), decided from 1 to 2045. The results k
// saturate to 0 and 255 in the byte pack, which is the clamp. A row whose values leave [-A, A] (or
// are NaN) is blended again in double; a row whose coefficients break the conditions goes to double
// from the start. A level with fused multiply-adds sums in three of them: the roundings it drops
// only lower the bound.
//
// The 16-bit cubic blend. Near 65535 the fixed bound above would be 14.9 * 2^-24 A = 0.073 for
// the row values a 16-bit row pass makes (A = 1.25 * 65535 < 81920): bands of 0.146 around
// every whole number, a seventh of the lanes. As for the 16-bit linear blend, the cubic is
// taken relative to the whole number c = trunc(B0) instead, in the Newton form, where every
// error scales with the rows' differences: X = B0 - c, h1 = fl(B1 - B0), h2 = fl(B2 - B1),
// h3 = fl(B3 - B2), g2 = fl(h2 - h1), g3 = fl(fl(h3 - h2) - g2),
// y' = fl(fl(fl(X + u h1) + w g2) + z g3) (three fused multiply-adds), S = fl(fl(|h1| + |h2|)
// + |h3|), e = fl(S 2^-20 + 2^-20), k = c + floor(y'), f = fl(y' - floor(y')).
// The defined result is r = clamp(trunc(fl(m + v)), 0, 65535) with m the double sum of
// p0 = B0 and u d1 + w d2 + z d3, the differences formed in double and rounded to float.
// Claim: when every |Bi| <= 2^17 and 0 <= u <= 2, 0 <= w <= 1, |z| <= 1/15, then
//   r = clamp(k, 0, 65535) in every lane where f >= e (dropped where S = 0) and
//   fl(f + e) <= 1 - 2^-20.
// Proof. Write Dj = |B(j) - B(j-1)| exactly, S' = D1 + D2 + D3, and M = p0 + u d1 + w d2 + z d3
// with the same float differences, exactly.
// - Double precision: the products are exact; the differences in double are off by at most
//   2^-34 + 2^-49 S' (the largest intermediate, B3 - 2 B2, is below 3 * 2^17), and the three
//   sums by at most 2^-34 + 2^-50 S'; so |m - M| < 2^-32 + 2^-47 S', and each float difference
//   dj is within 2^-24 |dj's exact value| + 2^-32 + 2^-47 S' of it.
// - Single precision, half an ulp per rounding (at most 2^-24 of the exact value): h1 is within
//   2^-24 D1 of B1 - B0, so |h1 - d1| <= 2 * 2^-24 S' (+ the double terms); g2 is within
//   2^-24 (D1 + D2 + |d2|) <= 2 * 2^-24 S' of the exact second difference, so
//   |g2 - d2| <= 3 * 2^-24 S'; g3 is within 2^-24 (3 D1 + 6 D2 + 3 D3) <= 6 * 2^-24 S' of the
//   exact third difference (at most 2 S' in size), so |g3 - d3| <= 8 * 2^-24 S'. Weighed by
//   u <= 2, w <= 1, |z| <= 1/15: at most 7.6 * 2^-24 S'. The three fused multiply-adds round
//   results of at most 1 + 2 S', 1 + 3 S' and 1 + 3.2 S' (|X| < 1): at most 2^-24 (3 + 8.2 S').
//   X is exact (|c| <= |B0| and B0 - c is a multiple of B0's ulp below 1 in size). So
//   |y' - (M - c)| <= E with E < 2^-24 (3.01 + 15.81 S') (1 + 2^-20).
// - S' <= S (1 + 2^-21) and e >= 2^-20 (1 + S) (1 - 2^-22), so e - E > 12 * 2^-24.
// - f is y' - floor(y') exactly where y' >= 0 or y' <= -1 (Sterbenz), else within 2^-25 of it.
// - Lower end: y' - floor(y') >= f - 2^-25 >= e - 2^-25 > E + 2^-32 + 2^-47 S' gives
//   m >= c + y' - E - 2^-32 - 2^-47 S' > c + floor(y') = k, so fl(m + v) >= k.
// - Upper end: fl(f + e) <= 1 - 2^-20 gives y' - floor(y') + E < 1 - 2^-20 + 2^-24 - 12 * 2^-24,
//   so m + v < k + 1 - 2^-20 + 2^-32 + 2^-47 S' + v < k + 1 - 2^-21, a double below k + 1
//   (|k| < 2^22, where doubles are 2^-30 apart or closer); so fl(m + v) < k + 1.
// - S = 0: the four values are equal, every difference is 0 in both computations, y' = X and
//   m = p0 exactly, so E = 0 and the lower end holds without f >= e.
// Hence k <= fl(m + v) < k + 1: for k >= 0 the truncation is k, for k < 0 it is at most 0;
// either way the clamp gives clamp(k, 0, 65535), which the saturating word store makes.
// Smooth rows a few hundred apart have e near 2^-10 (bands of about 0.2 %).
template <class F, class D, typename T>
int32_t floatCubicBlend(T* out, int32_t count, const float coeffs[3], const float* const B[4]) {
    typedef typename F::P P;
    typedef typename F::I I;
    constexpr bool kWords = sizeof(T) == 2;
    const double u = coeffs[0], w = coeffs[1], z = coeffs[2];
    const float c[4] = {static_cast<float>(1.0 - u + w - z),
                        static_cast<float>(u - 2.0 * w + 3.0 * z),
                        static_cast<float>(w - 3.0 * z), coeffs[2]};
    double total = 0.0;
    for (float ck : c) total += ck < 0.0f ? -static_cast<double>(ck) : ck;
    if (!(u >= 0.0 && u <= 2.0 && w >= 0.0 && w <= 1.0 && z >= -1.0 / 15.0 && z <= 1.0 / 15.0 &&
          total <= 1.26))
        return D::cubic(out, count, coeffs, B);
    constexpr int32_t kLanes = F::kGroup / 2;
    const P c0 = F::set1(c[0]), c1 = F::set1(c[1]), c2 = F::set1(c[2]), c3 = F::set1(c[3]);
    const P scale = F::set1(2048.0f);
    const P cu = F::set1(coeffs[0]), cw = F::set1(coeffs[1]), cz = F::set1(coeffs[2]);
    const P least = F::set1(0x1p-20f), highest = F::set1(1.0f - 0x1p-20f);
    const P none = F::set1(0.0f);
    const I one = F::set1i(1), fraction = F::set1i(0x7FF), widest = F::set1i(2044);
    const I zero = F::set1i(0);
    const ZoomSimdRows<T>& exact = kroZoomScalarOps.rows<T>();
    typename F::AbsRange range;
    int32_t n = 0;
    for (; n + F::kGroup <= count; n += F::kGroup) {
        I whole[2];
        uint32_t undecided = 0;
        for (int32_t p = 0; p < 2; ++p) {
            const int32_t at = n + p * kLanes;
            const P b0 = F::load(B[0] + at), b1 = F::load(B[1] + at);
            const P b2 = F::load(B[2] + at), b3 = F::load(B[3] + at);
            range.add(b0, b1, b2, b3);
            int32_t bits;
            if constexpr (kWords) {
                const P base = F::truncateWhole(b0);
                const P h1 = F::sub(b1, b0), h2 = F::sub(b2, b1), h3 = F::sub(b3, b2);
                const P g2 = F::sub(h2, h1), g3 = F::sub(F::sub(h3, h2), g2);
                const P y = F::madd(cz, g3, F::madd(cw, g2, F::madd(cu, h1, F::sub(b0, base))));
                const P spread = F::add(F::add(F::abs(h1), F::abs(h2)), F::abs(h3));
                const P e = F::madd(spread, least, least);
                const P below = F::floor(y), f = F::sub(y, below);
                const int32_t loose = F::lessBits(f, e) & ~F::equalBits(spread, none);
                bits = loose | F::greaterBits(F::add(f, e), highest);
                whole[p] = F::truncate(F::add(base, below));
            } else {
                const P sum = F::madd(c3, b3, F::madd(c2, b2, F::madd(c1, b1, F::mul(c0, b0))));
                const I s = F::truncate(F::mul(sum, scale));
                const I band = F::andi(F::subi(s, one), fraction);
                bits = F::greaterBits(band, widest) &
                       F::equalBits(F::template shiftRight<19>(s), zero);
                whole[p] = F::template shiftRight<11>(s);
            }
            undecided |= static_cast<uint32_t>(bits) << (p * kLanes);
        }
        if constexpr (kWords) {
            F::storeGroup(out + n, whole);
            for (; undecided != 0; undecided &= undecided - 1) {
                const int32_t q = n + __builtin_ctz(undecided);
                const float* const lane[4] = {B[0] + q, B[1] + q, B[2] + q, B[3] + q};
                exact.cubicBlend(out + q, 1, coeffs, lane);
            }
        } else if (undecided == 0) {
            F::storeGroup(out + n, whole);
        } else {
            const float* const rest[4] = {B[0] + n, B[1] + n, B[2] + n, B[3] + n};
            D::cubic(out + n, F::kGroup, coeffs, rest);
        }
    }
    bool inside;
    if constexpr (kWords)
        inside = range.within(131072.0f);
    else
        inside = range.ok();
    if (!inside) D::cubic(out, n, coeffs, B);
    return n;
}

template <class F, class D, const ZoomSimdOps& (*kTail)(), typename T>
void floatCubicBlendRow(T* out, int32_t count, const float coeffs[3], const float* const B[4]) {
    const int32_t done = floatCubicBlend<F, D, T>(out, count, coeffs, B);
    const float* const rest[4] = {B[0] + done, B[1] + done, B[2] + done, B[3] + done};
    kTail().template rows<T>().cubicBlend(out + done, count - done, coeffs, rest);
}

// The 8-bit entry under the name the tables give it.
template <class F, class D, const ZoomSimdOps& (*kTail)()>
void floatCubicBlend8Row(uint8_t* out, int32_t count, const float coeffs[3],
                         const float* const B[4]) {
    floatCubicBlendRow<F, D, kTail, uint8_t>(out, count, coeffs, B);
}

}  // namespace
