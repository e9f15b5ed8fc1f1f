// The AVX-512 code of decimation: the two-axis linear and cubic passes in eight double lanes
// (no fused multiply-add: the build keeps contraction off and the passes call only separate
// multiplies and adds), run where the level in force includes AVX-512.
#include "decim/kernels/simd.h"

#if KRO_SIMD_X86

#include "image/image.h"
// Opens the AVX-512 region.
#include "simd/avx512/unit.h"

#include "simd/avx512/lanes.h"
#include "simd/byte_spans.h"
#include "simd/x86/quad_loads.h"
#include "simd/x86/pair_spans.h"

namespace {

// The lanes of the two-axis passes: Avx512 with the taps of eight entries at once.
struct Avx512Taps : Avx512 {
    static constexpr bool kSpans = true;
    // Eight lanes are two of the plan's groups of four entries; each group is loaded by its
    // own kind (a run, a 16-byte span or single elements) into four 32-bit values, integers
    // or floats, and the two groups are converted to doubles together. Every conversion is
    // exact, so a lane holds the same double whichever way its group was loaded.
    // 8U: the 16-byte spans of a group of four, and for a pair of groups the byte offsets of
    // taps 2i and 2i + 1 in the four 128-bit lanes of pairSpans.
    struct Shifts {
        ByteSpans quad;
        __m512i pair[2];
    };
    static Shifts shifts(int32_t pixelStep) {
        Shifts s;
        s.quad = ByteSpans::forStep(pixelStep);
        const PairSpans w = PairSpans::forStep(s.quad);
        for (int32_t i = 0; i < 2; ++i)
            s.pair[i] = _mm512_inserti64x4(_mm512_castsi256_si512(w.tap[2 * i]), w.tap[2 * i + 1], 1);
        return s;
    }
    // 8U, both groups of entries j .. j + 7 with spans: the taps of all eight entries from one
    // byte shuffle per two taps, PairSpans twice over. The 128-bit lanes of `bytes` hold the
    // 16-byte spans of the groups A, B, A, B (the second group's span broadcast under a
    // mask), those of `at` the groups' shuffles A, B, A, B; lanes 0 and 1 get tap 2i's offset
    // added, lanes 2 and 3 tap 2i + 1's. So the low 256 bits are tap 2i of entries j .. j + 7
    // and the high 256 bits tap 2i + 1, each a byte of the row widened to 32 bits: the same
    // integers as the per-group loads, converted exactly to the same doubles.
    template <int32_t kTaps>
    static void pairSpans(const uint8_t* row, const DecimateAcrossPlan& p, const Shifts& sh,
                            int32_t j, D* v) {
        const __m512i bytes = _mm512_mask_broadcast_i32x4(
            _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + p.off[j]))),
            0xF0F0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + p.off[j + 4])));
        const __m512i at = _mm512_broadcast_i64x4(PairSpans::shuffles(p, j));
        for (int32_t i = 0; i < kTaps / 2; ++i) {
            const __m512i t = _mm512_shuffle_epi8(bytes, _mm512_add_epi8(at, sh.pair[i]));
            v[2 * i] = _mm512_cvtepi32_pd(_mm512_castsi512_si256(t));
            v[2 * i + 1] = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(t, 1));
        }
    }
    static D join(__m128i lo, __m128i hi) {
        return _mm512_cvtepi32_pd(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
    }
    static D join(__m128 lo, __m128 hi) {
        return _mm512_cvtps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1));
    }
    // 16U and 32F (8U loads its groups of four from 16-byte spans, which measured faster): the
    // taps of the eight entries picked from the 32 elements from the first entry's start, where
    // every tap lies among them, in two vectors of floats or one of 16-bit values. The loads are masked to the elements up to the last tap (a masked-off
    // element is neither read nor faults), so nothing beyond what the entries weigh is read;
    // each tap is one of the loaded elements, converted exactly. True when it loaded v.
    template <typename T, int32_t kTaps>
    static bool span32(const T* row, const DecimateAcrossPlan& p, int32_t j, D* v) {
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
            if (span32<T, kTaps>(row, p, j, v)) return;
        } else {
            if (PairSpans::both(p, j))
                return pairSpans<kTaps>(reinterpret_cast<const uint8_t*>(row), p, sh, j, v);
        }
        decltype(runQuad(row)) q[2][kTaps];
        for (int32_t h = 0; h < 2; ++h) {
            const int32_t e = j + 4 * h;
            const uint8_t kind = p.kinds[e / 4];
            const T* first = row + p.off[e];
            if constexpr (sizeof(T) == 1) {
                if ((kind & (kDecimateRun | kDecimateSpan)) == kDecimateSpan) {
                    sh.quad.pick(reinterpret_cast<const uint8_t*>(first), p.spans[e / 4], kTaps, q[h]);
                    continue;
                }
            }
            for (int32_t r = 0; r < kTaps; ++r)
                q[h][r] = kind & kDecimateRun ? runQuad(first + r * p.pixelStep)
                                              : gatherQuad(row, p.off + e, r * p.pixelStep);
        }
        for (int32_t r = 0; r < kTaps; ++r) v[r] = join(q[0][r], q[1][r]);
    }
};

}  // namespace

#include "decim/kernels/xy_rows.h"

KRO_TARGET_END

// The table is filled by code built for AVX-512, so only once the processor is known to have
// it.
void kroDecimateFillAvx512(SimdLevelTable* table) {
    if (!kroSimdIncludes(kroSimdProcessorLevel(), kSimdAvx512)) return;
    static const DecimateXYOps ops = XYPasses<Avx512Taps>::ops();
    table->decimateXY = &ops;
}

#else

void kroDecimateFillAvx512(SimdLevelTable*) {}

#endif
