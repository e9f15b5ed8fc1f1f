// The 8-bit linear blend in single precision, with the double precision blend as its fallback.
// Included by an instruction set's translation unit after zoom/zoom_simd_vector.h, for a float
// lane type F (groups of two vectors) and the double lane type V of the fallback; internal
// linkage, as there.
//
// The defined result of a value is r = trunc(fl(m + v)) with m = fl(fl(U w) + fl(L t)), all in
// double, w = fl(1 - t), v the double nearest 0.0000001 (0.99e-7 < v < 1.01e-7), U and L the two
// buffered row values (floats) and t the row weight (a float). The single precision value is
// m' = fl(U + fl(t fl(L - U))), and k = trunc(m'), f = m' - k.
//
// Claim: when 0 <= U, L <= 255 and 0 <= t <= 1, then r = k in every lane where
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
// Hence k <= fl(m + v) < k + 1 and r = k. A lane outside the claim (values out of range, NaN,
// f in the excluded bands) sends its group of eight to the double blend, which computes r as
// the plain blend does; a row weight outside [0, 1] sends the whole row there.
//
// On photographs and noise about 0.1 % of groups of eight go to the double blend: the excluded
// bands are 3 * 2^-15 wide; flat areas (U = L) never do.

namespace {

// In the loop below the test of the claim runs on s = trunc(m' 2^15), exact and below 2^23:
// k = s >> 15 and s & 0x7FFF = floor(f 2^15), which is at least 1 exactly when f >= 2^-15
// and at most 32765 only when f < 1 - 2^-14. So a lane is decided when (s - 1) & 0x7FFF is at
// most 32764, or, where U = L or t = 0, when s & 0x7FFF is (slightly more than the claim asks
// for): one subtraction of 1 or 0 by lane, a mask and a comparison. The range of U and L is
// checked for the whole row at its end (a row outside it is blended again in double);
// non-finite lanes need no check, as their s is INT32_MIN, never decided. F::madd(t, d, u) is
// u + t d rounded twice (a fused multiply-add, rounding once, would only lower the bound).
//
// The lanes go in groups of F::kGroup values (two vectors); a group with an undecided lane is
// blended in double as a whole.
template <class F, class V, bool kWeightZero>
int32_t floatLinearBlend8(uint8_t* out, int32_t count, float t, const float* U, const float* L) {
    typedef typename F::P P;
    typedef typename F::I I;
    constexpr int32_t kLanes = F::kGroup / 2;
    const P weight = F::set1(t), scale = F::set1(32768.0f);
    const I one = F::set1i(1), fraction = F::set1i(0x7FFF), widest = F::set1i(32764);
    typename F::Range range;
    int32_t n = 0;
    for (; n + F::kGroup <= count; n += F::kGroup) {
        I whole[2];
        int32_t undecided = 0;
        for (int32_t p = 0; p < 2; ++p) {
            const P u = F::load(U + n + p * kLanes), l = F::load(L + n + p * kLanes);
            range.add(u, l);
            const I s = F::truncate(F::mul(F::madd(weight, F::sub(l, u), u), scale));
            // -1 where the lower bound is dropped, else 0.
            const I equal = kWeightZero ? F::set1i(-1) : F::casti(F::eq(u, l));
            const I band = F::andi(F::subi(F::subi(s, one), equal), fraction);
            undecided |= F::mask(F::castp(F::greater(band, widest)));
            whole[p] = F::shift15(s);
        }
        if (undecided == 0)
            F::storeGroup(out + n, whole);
        else
            vecLinearBlend<V>(out + n, F::kGroup, t, U + n, L + n);
    }
    if (!range.ok()) vecLinearBlend<V>(out, n, t, U, L);
    return n;
}

// The blend of a whole row as a table entry: the groups, then the rest through the table
// kTail() of a slower path. A row weight outside [0, 1] takes the double blend.
template <class F, class V, const ZoomSimdOps& (*kTail)()>
void floatLinearBlend8Row(uint8_t* out, int32_t count, float t, const float* U, const float* L) {
    const int32_t done = !(t >= 0.0f && t <= 1.0f) ? vecLinearBlend<V>(out, count, t, U, L)
                         : t == 0.0f ? floatLinearBlend8<F, V, true>(out, count, t, U, L)
                                     : floatLinearBlend8<F, V, false>(out, count, t, U, L);
    kTail().u8.linearBlend(out + done, count - done, t, U + done, L + done);
}

}  // namespace
