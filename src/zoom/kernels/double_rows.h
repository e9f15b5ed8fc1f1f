// The double precision row passes eight values a step, over a lane type L: the 32F linear and
// cubic blends, the 16U cubic blend, the 32F cubic records, the row passes from records and
// the linear row passes straight from 32F samples. Each lane does the double operations of the
// plain per-value code in its order (conversions float -> double exact, each rounding to float
// a cvtpd2ps in the default round-to-nearest, each truncation a cvttpd2dq, sums left to right,
// no fused multiply-add); only the number of values per instruction differs. The rest of a row
// goes through the table kTail() of a narrower path, or for the 32F passes straight from
// samples through the same arithmetic one value at a time.
//
// L gives eight floats F, eight doubles D and (all static):
//   F loadF(const float* p);  void storeF(float* p, F);
//   D widen(F) (exact);  D load(const float* p) (eight floats widened);  F narrow(D);
//   D set1(double);  add, sub, mul, min, max (min and max return their second operand where
//   the first is NaN);
//   void storeWords(uint16_t* out, D) (the truncation of eight values from 0 to 65535);
//   void loadRecords(records, index, F* p0, F* d1, F* d2, F* d3) (the cubic records of
//   index[0..7], field by field); void storeRecords(float* r, F p0, F d1, F d2, F d3);
//   void loadPairs(base, index, scale, F* a, F* b) (the floats at base + scale * index[q] and
//   the next one); void loadPairsStep3(row, index, F* a, F* b) (row[index[q]] and
//   row[index[q] + 3], reading only the floats from a to b);
//   for the 16U records, an int32 vector I of L::kWords lanes: I loadWords(const uint16_t* p)
//   (kWords samples), addi, subi, and void storeWholeRecords(float* r, I p0, I d1, I d2, I d3)
//   (kWords records of those whole numbers as floats);
//   and, for linearGroups32f only, void loadGroup(const float* from, const uint8_t control[16],
//   F* a, F* b) (from[control[q]] and from[control[8 + q]], reading the sixteen floats from
//   `from`).
// Included by an instruction set's translation unit inside its target region after
// zoom/kernels/simd.h, <string.h> and <stddef.h>; internal linkage, as in
// zoom/kernels/vector_rows.h.
// Every helper that returns D is always inlined (see KRO_QUAD_INLINE there: GCC 12 may clear
// the upper lanes of a vector returned in a register by an out-of-line helper of such a unit).

#ifndef KRO_QUAD_INLINE
#define KRO_QUAD_INLINE __attribute__((always_inline))
#endif

namespace {

template <class L, const ZoomSimdOps& (*kTail)()>
struct DoubleLanes {
    typedef typename L::D D;
    typedef typename L::F F;

    // The forward differences of p0..p3 as the plain code forms them: d1 = p1 - p0,
    // d2 = (p2 - p1) - d1, d3 = ((p3 - 2 p2) + p1) - d2, in double, d1 and d2 entering
    // unrounded; each rounded to float.
    static inline KRO_QUAD_INLINE void differences(const D& p0, const D& p1, const D& p2,
                                                   const D& p3, F* d1, F* d2, F* d3) {
        const D e1 = L::sub(p1, p0);
        const D e2 = L::sub(L::sub(p2, p1), e1);
        const D twice = L::mul(L::set1(2.0), p2);
        const D e3 = L::sub(L::add(L::sub(p3, twice), p1), e2);
        *d1 = L::narrow(e1);
        *d2 = L::narrow(e2);
        *d3 = L::narrow(e3);
    }

    // p0 + u d1 + w d2 + z d3, left to right.
    static inline KRO_QUAD_INLINE D cubicSum(const D& p0, const D& u, const D& w, const D& z,
                                             F d1, F d2, F d3) {
        D v = L::add(p0, L::mul(u, L::widen(d1)));
        v = L::add(v, L::mul(w, L::widen(d2)));
        return L::add(v, L::mul(z, L::widen(d3)));
    }

    // The cubic blend of values n..n + 7 of four buffered rows.
    static inline KRO_QUAD_INLINE D cubicBlendAt(const float* const B[4], int32_t n, const D& u,
                                                 const D& w, const D& z) {
        const D p0 = L::load(B[0] + n);
        F d1, d2, d3;
        differences(p0, L::load(B[1] + n), L::load(B[2] + n), L::load(B[3] + n), &d1, &d2, &d3);
        return cubicSum(p0, u, w, z, d1, d2, d3);
    }

    // a + t (b - a) of eight values, rounded to float.
    static inline KRO_QUAD_INLINE F linearOf(F a, F b, const float* t) {
        const D x = L::widen(a);
        return L::narrow(L::add(x, L::mul(L::load(t), L::sub(L::widen(b), x))));
    }

    static void cubicBlend32f(float* out, int32_t count, const float coeffs[3],
                              const float* const B[4]) {
        const D u = L::set1(coeffs[0]), w = L::set1(coeffs[1]), z = L::set1(coeffs[2]);
        const float* const rows[4] = {B[0], B[1], B[2], B[3]};
        int32_t n = 0;
        for (; n + 8 <= count; n += 8) L::storeF(out + n, L::narrow(cubicBlendAt(rows, n, u, w, z)));
        const float* const rest[4] = {B[0] + n, B[1] + n, B[2] + n, B[3] + n};
        kTail().f32.cubicBlend(out + n, count - n, coeffs, rest);
    }

    // 16U results: plus 0.0000001, clamped to [0, 65535] and truncated. The plain code
    // truncates first and clamps after; for x = v + 0.0000001 the two agree: trunc(x) >= 65535
    // exactly when x >= 65535, and x < 0 gives trunc(x) <= 0, so 0, either way. A NaN becomes
    // 0 by max, as the narrower levels' clamp makes it.
    static void cubicBlend16u(uint16_t* out, int32_t count, const float coeffs[3],
                              const float* const B[4]) {
        const D u = L::set1(coeffs[0]), w = L::set1(coeffs[1]), z = L::set1(coeffs[2]);
        const D nudge = L::set1(0.0000001), low = L::set1(0.0), high = L::set1(65535.0);
        const float* const rows[4] = {B[0], B[1], B[2], B[3]};
        int32_t n = 0;
        for (; n + 8 <= count; n += 8) {
            const D x = L::add(cubicBlendAt(rows, n, u, w, z), nudge);
            L::storeWords(out + n, L::min(L::max(x, low), high));
        }
        const float* const rest[4] = {B[0] + n, B[1] + n, B[2] + n, B[3] + n};
        kTail().u16.cubicBlend(out + n, count - n, coeffs, rest);
    }

    // U (1 - t) + L t, the upper weight formed in double from the float t.
    static void linearBlend32f(float* out, int32_t count, float t, const float* U,
                               const float* Lo) {
        const D lower = L::set1(t), upper = L::set1(1.0 - static_cast<double>(t));
        int32_t n = 0;
        for (; n + 8 <= count; n += 8)
            L::storeF(out + n, L::narrow(L::add(L::mul(L::load(U + n), upper),
                                                L::mul(L::load(Lo + n), lower))));
        kTail().f32.linearBlend(out + n, count - n, t, U + n, Lo + n);
    }

    // Cubic records (p0, d1, d2, d3) of eight x a step, the differences in double rounded to
    // float.
    static void cubicRecords32f(const float* s, int32_t e, int32_t count, float* records) {
        int32_t x = 0;
        for (; x + 8 <= count; x += 8) {
            const float* p = s + x;
            const F f0 = L::loadF(p - e);
            F d1, d2, d3;
            differences(L::widen(f0), L::load(p), L::load(p + e), L::load(p + 2 * e), &d1, &d2,
                        &d3);
            L::storeRecords(records + 4 * static_cast<ptrdiff_t>(x), f0, d1, d2, d3);
        }
        kTail().f32.cubicRecords(s + x, e, count - x, records + 4 * static_cast<ptrdiff_t>(x));
    }

    // 16U cubic records from int32 arithmetic, kWords x a step. The differences of 16-bit
    // samples are whole numbers that the double arithmetic forms exactly (no intermediate
    // reaches 2^20) and that floats hold exactly (|d3| <= 8 * 65535 < 2^24), and never -0 (a
    // whole number less itself is +0), so int32 arithmetic gives the same floats:
    // d1 = p1 - p0, d2 = (p2 - p1) - d1, d3 = ((p3 - 2 p2) + p1) - d2.
    static void cubicRecords16u(const uint16_t* s, int32_t e, int32_t count, float* records) {
        typedef typename L::I I;
        int32_t x = 0;
        for (; x + L::kWords <= count; x += L::kWords) {
            const uint16_t* p = s + x;
            const I p0 = L::loadWords(p - e), p1 = L::loadWords(p), p2 = L::loadWords(p + e),
                    p3 = L::loadWords(p + 2 * e);
            const I e1 = L::subi(p1, p0);
            const I e2 = L::subi(L::subi(p2, p1), e1);
            const I e3 = L::subi(L::addi(L::subi(p3, L::addi(p2, p2)), p1), e2);
            L::storeWholeRecords(records + 4 * static_cast<ptrdiff_t>(x), p0, e1, e2, e3);
        }
        kTail().u16.cubicRecords(s + x, e, count - x, records + 4 * static_cast<ptrdiff_t>(x));
    }

    static void cubicGather(const float* records, const int32_t* index, const float* cu,
                            const float* cw, const float* cz, int32_t count, float* out) {
        int32_t n = 0;
        for (; n + 8 <= count; n += 8) {
            F p0, d1, d2, d3;
            L::loadRecords(records, index + n, &p0, &d1, &d2, &d3);
            const D v =
                cubicSum(L::widen(p0), L::load(cu + n), L::load(cw + n), L::load(cz + n), d1, d2, d3);
            L::storeF(out + n, L::narrow(v));
        }
        kTail().cubicGather(records, index + n, cu + n, cw + n, cz + n, count - n, out + n);
    }

    static void linearGather(const float* records, const int32_t* index, const float* weights,
                             int32_t count, float* out) {
        int32_t n = 0;
        for (; n + 8 <= count; n += 8) {
            F a, b;
            L::loadPairs(records, index + n, 2, &a, &b);
            L::storeF(out + n, linearOf(a, b, weights + n));
        }
        kTail().linearGather(records, index + n, weights + n, count - n, out + n);
    }

    // a + t (b - a) of a = row[index[n]], b = row[index[n] + e] for e = 1 or 3, the values the
    // records of the row give, with no records: for e = 1 the pairs load as they stand; for
    // e = 3 the four floats from a end with b. Either way only the floats from a to b are read.
    static void linearPairs32f(const float* row, int32_t e, const int32_t* index,
                               const float* weights, int32_t count, float* out) {
        int32_t n = 0;
        F a, b;
        if (e == 1) {
            for (; n + 8 <= count; n += 8) {
                L::loadPairs(row, index + n, 1, &a, &b);
                L::storeF(out + n, linearOf(a, b, weights + n));
            }
        } else {
            for (; n + 8 <= count; n += 8) {
                L::loadPairsStep3(row, index + n, &a, &b);
                L::storeF(out + n, linearOf(a, b, weights + n));
            }
        }
        for (; n < count; ++n) {
            float x, y;
            memcpy(&x, row + index[n], 4);
            memcpy(&y, row + index[n] + e, 4);
            const double t = weights[n];
            out[n] = static_cast<float>(x + t * (static_cast<double>(y) - x));
        }
    }

    // The linear row pass of 32F samples by groups of eight values (see ZoomPairGroup): a and b
    // of a group from the sixteen floats from its base (within the span the row pass reads),
    // then the double arithmetic.
    static void linearGroups32f(const float* row, const ZoomPairGroup* groups, int32_t groupCount,
                                const float* weights, float* out) {
        for (int32_t g = 0; g < groupCount; ++g) {
            const ZoomPairGroup& k = groups[g];
            F a, b;
            L::loadGroup(row + k.base, k.control, &a, &b);
            L::storeF(out + 8 * static_cast<ptrdiff_t>(g),
                      linearOf(a, b, weights + 8 * static_cast<ptrdiff_t>(g)));
        }
    }
};

}  // namespace
