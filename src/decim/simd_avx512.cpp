// The AVX-512 code of decimation: the two-axis linear and cubic passes in eight double lanes
// (no fused multiply-add: the build keeps contraction off and the passes call only separate
// multiplies and adds), and the linear 8U passes in sixteen float lanes with their own bound,
// run where the level in force includes AVX-512.
#include "decim/simd.h"

#if KRO_SIMD_X86

#if defined(__GNUC__) && !defined(__clang__)
// GCC's AVX-512 intrinsics start some results from an undefined vector, which its flow analysis
// then reports as possibly used uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>
#include <string.h>

#include <type_traits>

#include "image/image.h"
#include "simd/target.h"

// Everything defined from here on is compiled for AVX-512; the headers above define nothing
// that is instantiated below, so no function shared with another unit is compiled for it.
KRO_TARGET_AVX512_BEGIN

#include "decim/simd_windows_x86.h"

namespace {

struct Avx512 {
    typedef __m512d D;
    static constexpr int32_t kLanes = 8;
    static constexpr bool kWindows = true;
    // Eight lanes are two of the plan's groups of four entries; each group is loaded by its
    // own kind (a run, a 16-byte window or single elements) into four 32-bit values, integers
    // or floats, and the two groups are converted to doubles together. Every conversion is
    // exact, so a lane holds the same double whichever way its group was loaded.
    typedef ByteWindows Shifts;
    static Shifts shifts(int32_t pixelStep) { return ByteWindows::forStep(pixelStep); }
    // Four consecutive elements.
    template <typename T>
    static auto runQuad(const T* p) {
        if constexpr (sizeof(T) == 4) {
            return _mm_loadu_ps(reinterpret_cast<const float*>(p));
        } else if constexpr (sizeof(T) == 2) {
            return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        } else {
            uint32_t w;
            memcpy(&w, p, 4);
            return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(w)));
        }
    }
    // The elements at row + off[0..3] + at.
    template <typename T>
    static auto gatherQuad(const T* row, const int32_t* off, int32_t at) {
        if constexpr (sizeof(T) == 4) {
            return _mm_setr_ps(static_cast<float>(kroLoad(row + off[0] + at)),
                               static_cast<float>(kroLoad(row + off[1] + at)),
                               static_cast<float>(kroLoad(row + off[2] + at)),
                               static_cast<float>(kroLoad(row + off[3] + at)));
        } else {
            return _mm_setr_epi32(static_cast<int32_t>(kroLoad(row + off[0] + at)),
                                  static_cast<int32_t>(kroLoad(row + off[1] + at)),
                                  static_cast<int32_t>(kroLoad(row + off[2] + at)),
                                  static_cast<int32_t>(kroLoad(row + off[3] + at)));
        }
    }
    static D join(__m128i lo, __m128i hi) {
        return _mm512_cvtepi32_pd(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
    }
    static D join(__m128 lo, __m128 hi) {
        return _mm512_cvtps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1));
    }
    // 16U and 32F (8U loads its groups of four from 16-byte windows, which measured faster): the
    // taps of the eight entries picked from the 32 elements from the first entry's start, where
    // every tap lies among them, in two vectors of floats or one of 16-bit values. The loads are masked to the elements up to the last tap (a masked-off
    // element is neither read nor faults), so nothing beyond what the entries weigh is read;
    // each tap is one of the loaded elements, converted exactly. True when it loaded v.
    template <typename T, int32_t kTaps>
    static bool window32(const T* row, const DecimateAcrossPlan& p, int32_t j, D* v) {
        const int32_t first = p.off[j];
        const __m256i at = _mm256_sub_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.off + j)),
            _mm256_set1_epi32(first));
        // An entry starting before the first one: not this way.
        if (_mm256_movemask_ps(_mm256_castsi256_ps(at)) != 0) return false;
        __m256i top = _mm256_max_epi32(at, _mm256_permute2x128_si256(at, at, 1));
        top = _mm256_max_epi32(top, _mm256_shuffle_epi32(top, _MM_SHUFFLE(1, 0, 3, 2)));
        top = _mm256_max_epi32(top, _mm256_shuffle_epi32(top, _MM_SHUFFLE(2, 3, 0, 1)));
        // Elements from the first start to the last tap of any entry.
        const int32_t reach = _mm256_cvtsi256_si32(top) + (kTaps - 1) * p.pixelStep + 1;
        if (reach > 32) return false;
        const T* base = row + first;
        const __mmask32 all = static_cast<__mmask32>(reach >= 32 ? 0xFFFFFFFFu : (1u << reach) - 1);
        __m512 a, b;
        __m512i w;
        if constexpr (std::is_same<T, float>::value) {
            a = _mm512_maskz_loadu_ps(static_cast<__mmask16>(all), base);
            b = _mm512_maskz_loadu_ps(static_cast<__mmask16>(all >> 16), base + 16);
        } else {
            w = _mm512_maskz_loadu_epi16(all, base);
        }
        for (int32_t r = 0; r < kTaps; r += 2) {
            // Lanes 0-7: tap r of the entries; lanes 8-15: tap r + 1.
            const __m512i pick = _mm512_inserti64x4(
                _mm512_castsi256_si512(_mm256_add_epi32(at, _mm256_set1_epi32(r * p.pixelStep))),
                _mm256_add_epi32(at, _mm256_set1_epi32((r + 1) * p.pixelStep)), 1);
            if constexpr (std::is_same<T, float>::value) {
                const __m512 t = _mm512_permutex2var_ps(a, pick, b);
                v[r] = _mm512_cvtps_pd(_mm512_castps512_ps256(t));
                v[r + 1] = _mm512_cvtps_pd(_mm512_extractf32x8_ps(t, 1));
            } else {
                // The 16 picks as 16-bit indexes (low half of the index vector) into the 32
                // values; the first 16 results, widened, are taps r and r + 1.
                const __m512i idx = _mm512_castsi256_si512(_mm512_cvtepi32_epi16(pick));
                const __m512i t = _mm512_cvtepu16_epi32(
                    _mm512_castsi512_si256(_mm512_permutexvar_epi16(idx, w)));
                v[r] = _mm512_cvtepi32_pd(_mm512_castsi512_si256(t));
                v[r + 1] = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(t, 1));
            }
        }
        return true;
    }

    // The kTaps taps of the eight entries from entry j on (j a multiple of eight).
    template <typename T, int32_t kTaps>
    static void taps(const T* row, const DecimateAcrossPlan& p, const Shifts& sh, int32_t j,
                     D* v) {
        if constexpr (sizeof(T) > 1) {
            if (window32<T, kTaps>(row, p, j, v)) return;
        }
        decltype(runQuad(row)) q[2][kTaps];
        for (int32_t h = 0; h < 2; ++h) groupTaps<T, kTaps>(row, p, sh, j + 4 * h, q[h]);
        for (int32_t r = 0; r < kTaps; ++r) v[r] = join(q[0][r], q[1][r]);
    }
    // The kTaps taps of the four entries of the plan's group from entry e on, loaded by the
    // group's kind, as four 32-bit values each.
    template <typename T, int32_t kTaps, typename Q>
    static void groupTaps(const T* row, const DecimateAcrossPlan& p, const Shifts& sh, int32_t e,
                          Q* q) {
        const uint8_t kind = p.kinds[e / 4];
        const T* first = row + p.off[e];
        if constexpr (sizeof(T) == 1) {
            if ((kind & (kDecimateRun | kDecimateWindow)) == kDecimateWindow) {
                sh.pick(reinterpret_cast<const uint8_t*>(first), p.windows[e / 4], kTaps, q);
                return;
            }
        }
        for (int32_t r = 0; r < kTaps; ++r)
            q[r] = kind & kDecimateRun ? runQuad(first + r * p.pixelStep)
                                       : gatherQuad(row, p.off + e, r * p.pixelStep);
    }

    static D set1(double x) { return _mm512_set1_pd(x); }
    static D load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, D v) { _mm512_storeu_pd(p, v); }
    static D add(D a, D b) { return _mm512_add_pd(a, b); }
    static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
    static D neg(D a) {
        return _mm512_castsi512_pd(
            _mm512_xor_si512(_mm512_castpd_si512(a), _mm512_set1_epi64(INT64_MIN)));
    }
    // Truncation toward zero and rounding to the nearest float, as the scalar conversions.
    static void storeTrunc(int32_t* p, D v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvttpd_epi32(v));
    }
    static void storeFloat(float* p, D v) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }
};

}  // namespace

#include "decim/simd_xy.h"

namespace {

// The two-axis linear decimation of 8U samples in sixteen float lanes, exact by the bound below
// where it decides a lane, the double passes' value (from the kept taps) where it does not.
//
// The value stored for an entry is r = trunc(m), with, in double, A_i = fl(fl(f w_i) +
// fl(g u_i)) for the source rows i = 0, 1 (u_i, w_i the row's two taps, integers in [0, 255];
// f the entry's fraction, g = fl(1 - f)) and m = fl(fl(F A_1) + fl(G A_0)) (F the row's
// fraction, G = fl(1 - F)). The float values are taken relative to the first tap u_0, so that
// every error scales with the differences, not with the values (a float is only 2^-16 fine
// near 255, while the ratios' own rounding leaves many values within 2^-20 of a whole number):
// with d_i = w_i - u_i, B = u_1 - u_0 (exact), f' = fl32(f), F' = fl32(F),
//   o_i = fl32(f' d_i) (the across pass), t = fl32(B + o_1), D = fl32(t - o_0),
//   y = fl32(o_0 + F' D) (one fused multiply-add), K = floor(y), h = fl32(y - K),
//   S = |d_0| + |d_1| + |B| (exact), e = fl32(S 2^-21 + 2^-24) (one fused multiply-add).
// Claim: when f and F lie in [0, 1], r = u_0 + K in every lane where h >= e and
// fl32(h + e) <= 1 - 2^-20.
// Proof. Write a_i = f d_i and mu = u_0 + (1 - F) a_0 + F (B + a_1), the exact blend of the
// exact row values u_i + a_i, in [0, 255]; mu' = mu - u_0.
// - Double: each product and sum rounds by at most 2^-53 of a magnitude below 256, and
//   |g - (1 - f)| <= 2^-54, so |A_i - (u_i + a_i)| < 3 * 2^-45 + 2^-46 < 2^-42; likewise m is
//   within 2^-42 of (1 - F) A_0 + F A_1, itself within 2^-42 of mu: |m - mu| < 2^-41.
// - Single, half an ulp per rounding (2^-24 of the exact value; a fraction below 2^-126 is off
//   by at most 2^-150 instead, which no bound here notices): f' is within 2^-24 f of f and the
//   product rounds once more, so |o_i - a_i| <= 1.0001 * 2^-23 |d_i|; t rounds by at most
//   2^-24 (|B| + |d_1|) 1.0001, D by 2^-24 S 1.0001, y by 2^-24 (|D| + |o_0|) <= 2^-24 2 S
//   1.0001, and |F' - F| |D| <= 2^-24 S 1.0001. Summing, weighed by (1 - F) and F where they
//   enter so: |y - mu'| <= 2^-24 S (2 + 1 + 1 + 1 + 2) 1.0001 < 0.876 * 2^-21 S =: E.
// - K is exact and below 2^9 in size; h is y - K exactly where y >= 0 or y < -1 (Sterbenz)
//   and within 2^-25 of it where -1 <= y < 0; h = y - K + eps, |eps| <= 2^-25, h in [0, 1].
// - e >= (S 2^-21 + 2^-24)(1 - 2^-24), so e - 2^-25 > E + 2^-41.
// - Lower end: h >= e gives y - K >= e - 2^-25 > E + 2^-41, so mu' > K + 2^-41 and
//   m > mu - 2^-41 > u_0 + K, hence trunc(m) >= u_0 + K (and u_0 + K >= 0: mu < u_0 + K + 1
//   below, with mu >= 0).
// - Upper end: fl32(h + e) <= 1 - 2^-20 gives h + e < 1 - 2^-20 + 2^-24, and mu' + 2^-41 <
//   y - K + E + 2^-41 <= h + 2^-25 + E + 2^-41 < h + e < 1 + K, so m < mu + 2^-41 < u_0 + K + 1
//   and trunc(m) <= u_0 + K.
// Flat windows (S = 0) give y = 0 and h = 0 < e = 2^-24: they always go to double, where m may
// be u_0 or just below it.
struct XYFloat8 {
    static __m512i join4(__m128i a, __m128i b, __m128i c, __m128i d) {
        return _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1)),
            _mm256_inserti128_si256(_mm256_castsi128_si256(c), d, 1), 1);
    }

    static void across(const unsigned char* row, const DecimateAcrossPlan& plan,
                       const float* fraction, float* out, uint16_t* taps) {
        const DecimateAcrossPlan p = plan;  // a local copy: the stores to out leave it alone
        const Avx512::Shifts sh = Avx512::shifts(p.pixelStep);
        for (int32_t j = 0; j < p.m; j += 16) {
            // Four groups of four, each loaded by its kind as the double pass loads it.
            __m128i q[4][2];
            for (int32_t h = 0; h < 4; ++h)
                Avx512::groupTaps<uint8_t, 2>(row, p, sh, j + 4 * h, q[h]);
            const __m512i v0 = join4(q[0][0], q[1][0], q[2][0], q[3][0]);
            const __m512i v1 = join4(q[0][1], q[1][1], q[2][1], q[3][1]);
            const __m512 d = _mm512_cvtepi32_ps(_mm512_sub_epi32(v1, v0));
            _mm512_storeu_ps(out + j, _mm512_mul_ps(_mm512_loadu_ps(fraction + j), d));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps + j),
                                _mm512_cvtepi32_epi16(_mm512_or_si512(v0, _mm512_slli_epi32(v1, 8))));
        }
    }

    // The double passes' values of the eight entries from j on, from their kept taps: the
    // operations of the double passes in their order on the same values.
    static __m256i doubleHalf(const uint16_t* const* taps, const double* coeffs, int32_t stride,
                              int32_t j, __m512d rowF, __m512d rowG) {
        const __m512d f = _mm512_loadu_pd(coeffs + j), g = _mm512_loadu_pd(coeffs + stride + j);
        __m512d across[2];
        for (int32_t r = 0; r < 2; ++r) {
            const __m256i both = _mm256_cvtepu16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[r] + j)));
            const __m512d v0 = _mm512_cvtepi32_pd(_mm256_and_si256(both, _mm256_set1_epi32(0xFF)));
            const __m512d v1 = _mm512_cvtepi32_pd(_mm256_srli_epi32(both, 8));
            across[r] = _mm512_add_pd(_mm512_mul_pd(f, v1), _mm512_mul_pd(g, v0));
        }
        return _mm512_cvttpd_epi32(
            _mm512_add_pd(_mm512_mul_pd(rowF, across[1]), _mm512_mul_pd(rowG, across[0])));
    }

    static int32_t down(const float* const* rows, const uint16_t* const* taps,
                        const double* coeffs, int32_t stride, const double* along, int32_t m,
                        int32_t* out) {
        const float* o0 = rows[0];
        const float* o1 = rows[1];
        // A row fraction outside [0, 1] leaves every entry to double.
        const __mmask16 all = along[0] >= 0.0 && along[0] <= 1.0 ? 0 : 0xFFFF;
        const __m512 weight = _mm512_set1_ps(static_cast<float>(along[0]));
        const __m512 spread = _mm512_set1_ps(0x1p-21f), least = _mm512_set1_ps(0x1p-24f);
        const __m512 highest = _mm512_set1_ps(1.0f - 0x1p-20f);
        const __m512d rowF = _mm512_set1_pd(along[0]), rowG = _mm512_set1_pd(along[1]);
        const __m512i byte = _mm512_set1_epi32(0xFF);
        int32_t redone = 0;
        for (int32_t j = 0; j < m; j += 16) {
            const __m512i t0 = _mm512_cvtepu16_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps[0] + j)));
            const __m512i t1 = _mm512_cvtepu16_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps[1] + j)));
            const __m512i u0 = _mm512_and_si512(t0, byte), u1 = _mm512_and_si512(t1, byte);
            const __m512i d0 = _mm512_sub_epi32(_mm512_srli_epi32(t0, 8), u0);
            const __m512i d1 = _mm512_sub_epi32(_mm512_srli_epi32(t1, 8), u1);
            const __m512i b = _mm512_sub_epi32(u1, u0);
            const __m512i sum = _mm512_add_epi32(
                _mm512_add_epi32(_mm512_abs_epi32(d0), _mm512_abs_epi32(d1)), _mm512_abs_epi32(b));
            const __m512 e = _mm512_fmadd_ps(_mm512_cvtepi32_ps(sum), spread, least);
            const __m512 a0 = _mm512_loadu_ps(o0 + j);
            const __m512 t = _mm512_add_ps(_mm512_cvtepi32_ps(b), _mm512_loadu_ps(o1 + j));
            const __m512 y = _mm512_fmadd_ps(weight, _mm512_sub_ps(t, a0), a0);
            const __m512 below = _mm512_roundscale_ps(y, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __m512 h = _mm512_sub_ps(y, below);
            __m512i k = _mm512_add_epi32(u0, _mm512_cvttps_epi32(below));
            const __mmask16 open = static_cast<__mmask16>(
                _mm512_cmp_ps_mask(h, e, _CMP_LT_OQ) |
                _mm512_cmp_ps_mask(_mm512_add_ps(h, e), highest, _CMP_GT_OQ) | all);
            if (open) {
                // Each half with an undecided entry is made in double, the decided entries of
                // the half taking the same value.
                __m256i lo = _mm512_castsi512_si256(k), hi = _mm512_extracti64x4_epi64(k, 1);
                if (open & 0xFF) lo = doubleHalf(taps, coeffs, stride, j, rowF, rowG);
                if (open >> 8) hi = doubleHalf(taps, coeffs, stride, j + 8, rowF, rowG);
                k = _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
                redone += __builtin_popcount(open);
            }
            _mm512_storeu_si512(out + j, k);
        }
        return redone;
    }
};

}  // namespace

KRO_TARGET_END

// The table is filled by code built for AVX-512, so only once the processor is known to have
// it.
const DecimateXYOps* kroDecimateXYOpsAvx512() {
    if (!kroSimdIncludes(kroSimdProcessorLevel(), kSimdAvx512)) return nullptr;
    static const DecimateXYOps ops = [] {
        DecimateXYOps o = XYPasses<Avx512>::ops();
        o.acrossFloat8 = XYFloat8::across;
        o.downFloat8 = XYFloat8::down;
        return o;
    }();
    return &ops;
}

#else

const DecimateXYOps* kroDecimateXYOpsAvx512() {
    return nullptr;
}

#endif
