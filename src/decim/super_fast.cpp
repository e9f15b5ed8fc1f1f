// Fast super-sampling decimation. The windows along x are the same on every row (the running
// x restarts from the phase), so they are walked once per call into a table of at most
// kDecimateChunk columns; rows are walked once per table, with all channels of a row done
// while its source lines are in the cache. Window sums of integer elements are formed in
// integers (see kroWindowSumAs). Rows whose windows are all 2 by 2 whole pixels (ratio 2 on
// both axes, whole-number phases) go through SSE2 loops for one-channel 8U and 16U lines,
// for 8U pixels of three and four channels and for one-channel 32F lines.
#include <math.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fast.h"
#include "kernels.h"
#include "simd.h"
#include "super_window.h"

namespace {

template <typename T>
struct SumType {
    using type = int64_t;
};
template <>
struct SumType<float> {
    using type = double;
};

// The window of one destination column: boundary columns as element offsets, and weights.
struct ColumnWindow {
    int32_t left, right;
    double leftWeight, rightWeight;
};

// True when every window of the table covers two whole columns, the second starting where the
// first ends: left weight exactly 1, the right column left out, windows two pixels apart.
bool twoWholeColumns(const ColumnWindow* table, int32_t count, int32_t pixelStep) {
    for (int32_t k = 0; k < count; ++k) {
        const ColumnWindow& w = table[k];
        if (w.leftWeight != 1.0 || w.rightWeight > kSuperEpsilon ||
            w.right - w.left != 2 * pixelStep ||
            w.left != table[0].left + static_cast<int64_t>(k) * 2 * pixelStep)
            return false;
    }
    return true;
}

#if defined(__SSE2__)
// 2 by 2 means of whole pixels. With both weights 1 the window sum of integer elements is the
// exact integer sum S of the four elements (see kroWindowSumAs), and norm is 0.25 (checked by
// the caller): S × 0.25 is exact (a power-of-two scaling), S × 0.25 + 0.5 is a multiple of 0.25
// below 2^17 and so exact as well, and its truncation is floor((S + 2) / 4) = (S + 2) >> 2.
// Each loop reads only the four elements of its windows; it returns the pixels it did, the
// rest is left to the general loop.

// One-channel 8U lines: 16 destination pixels from 32 bytes of each line.
int32_t mean2x2u8c1(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count) {
    const __m128i low = _mm_set1_epi16(0xFF), two = _mm_set1_epi16(2);
    int32_t k = 0;
    for (; k + 16 <= count; k += 16) {
        __m128i r[2];
        for (int32_t h = 0; h < 2; ++h) {
            __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * k + 16 * h));
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * k + 16 * h));
            __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(u, low), _mm_srli_epi16(u, 8)),
                                        _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8)));
            r[h] = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_packus_epi16(r[0], r[1]));
    }
    return k;
}

// One-channel 16U lines: 8 destination pixels from 32 bytes of each line.
int32_t mean2x2u16c1(uint16_t* to, const uint16_t* a, const uint16_t* b, int32_t count) {
    const __m128i low = _mm_set1_epi32(0xFFFF), two = _mm_set1_epi32(2);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        __m128i r[2];
        for (int32_t h = 0; h < 2; ++h) {
            __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * k + 8 * h));
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * k + 8 * h));
            __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(u, low), _mm_srli_epi32(u, 16)),
                                        _mm_add_epi32(_mm_and_si128(v, low), _mm_srli_epi32(v, 16)));
            __m128i mean = _mm_srli_epi32(_mm_add_epi32(sum, two), 2);
            // Sign-extended, the 16-bit means pack back without saturating.
            r[h] = _mm_srai_epi32(_mm_slli_epi32(mean, 16), 16);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_packs_epi32(r[0], r[1]));
    }
    return k;
}

// 8U pixels of four channels: 4 destination pixels from 32 bytes of each line.
int32_t mean2x2u8c4(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128i r[2];
        for (int32_t h = 0; h < 2; ++h) {
            __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * k + 16 * h));
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * k + 16 * h));
            // Lanes 0-3 pixel 0, 4-7 pixel 1 (and pixels 2, 3 in the high halves).
            __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(v, zero));
            __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(v, zero));
            lo = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
            hi = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
            r[h] = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(lo, hi), two), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * k), _mm_packus_epi16(r[0], r[1]));
    }
    return k;
}

// 8U pixels of three channels: the means are formed at every byte position (element j with
// j + 3 of both lines) into `scratch`, and destination pixel k takes those at 6k to 6k + 2.
int32_t mean2x2u8c3(uint8_t* to, int32_t toStep, const uint8_t* a, const uint8_t* b,
                    int32_t count, uint8_t* scratch) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    // The last element the windows read is 6 (count - 1) + 5; a block at j reads up to j + 10.
    int32_t j = 0;
    for (; j + 11 <= 6 * count; j += 8) {
        auto load = [&](const uint8_t* p) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        };
        __m128i sum = _mm_add_epi16(_mm_add_epi16(load(a + j), load(a + j + 3)),
                                    _mm_add_epi16(load(b + j), load(b + j + 3)));
        __m128i mean = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(scratch + j), _mm_packus_epi16(mean, mean));
    }
    int32_t k = 0;
    for (; 6 * k + 3 <= j; ++k) memcpy(to + k * toStep, scratch + 6 * k, 3);
    return k;
}

// One-channel 32F lines, two destination pixels at a time in double lanes, with the plain
// kernel's additions in its order: interior s11, then s00 + (0 + s10), then 0 + s01 (the
// additions of 0 are kept: they turn a -0 into +0 as the plain sums do).
int32_t mean2x2f32c1(float* to, const float* a, const float* b, int32_t count, double norm) {
    const __m128d zero = _mm_setzero_pd(), scale = _mm_set1_pd(norm);
    int32_t k = 0;
    for (; k + 2 <= count; k += 2) {
        __m128 u = _mm_loadu_ps(a + 2 * k), v = _mm_loadu_ps(b + 2 * k);
        __m128d s00 = _mm_cvtps_pd(_mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128d s10 = _mm_cvtps_pd(_mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 1, 3, 1)));
        __m128d s01 = _mm_cvtps_pd(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128d s11 = _mm_cvtps_pd(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 3, 1)));
        __m128d sum = _mm_add_pd(zero, s11);
        sum = _mm_add_pd(sum, _mm_add_pd(s00, _mm_add_pd(zero, s10)));
        sum = _mm_add_pd(sum, _mm_add_pd(zero, s01));
        __m128 mean = _mm_cvtpd_ps(_mm_mul_pd(sum, scale));
        _mm_storel_pi(reinterpret_cast<__m64*>(to + k), mean);
    }
    return k;
}

// Runs the loop that fits the layout; returns the destination pixels done (all channels).
template <typename T>
int32_t mean2x2(SimdLevel level, T* to, int32_t toStep, const T* a, const T* b, int32_t count,
                int32_t channels, int32_t pixelStep, double norm, uint8_t* scratch) {
    const bool packed = toStep == pixelStep;
    // The AVX2 loops first; what they leave (fewer pixels than a round) the SSE2 loops or
    // the general loop finish.
    const DecimateSuperOps* wide = level >= kSimdAvx2 ? kroDecimateSuperOpsAvx2() : nullptr;
    const bool f32 = sizeof(T) == 4 && (channels == 1 || channels == 3);
    const bool integer = sizeof(T) != 4 && norm == 0.25 &&
                         (sizeof(T) == 2 ? channels == 1 : channels == 1 || channels == 3 || channels == 4);
    if (wide && packed && channels == pixelStep && (f32 || integer)) {
        const float* af = reinterpret_cast<const float*>(a);
        const float* bf = reinterpret_cast<const float*>(b);
        float* tf = reinterpret_cast<float*>(to);
        const uint8_t* ab = reinterpret_cast<const uint8_t*>(a);
        const uint8_t* bb = reinterpret_cast<const uint8_t*>(b);
        uint8_t* tb = reinterpret_cast<uint8_t*>(to);
        int32_t done =
            f32             ? (channels == 1 ? wide->mean2x2f32c1(tf, af, bf, count, norm)
                                             : wide->mean2x2f32c3(tf, af, bf, count, norm))
            : sizeof(T) == 2 ? wide->mean2x2u16c1(reinterpret_cast<uint16_t*>(to),
                                                  reinterpret_cast<const uint16_t*>(a),
                                                  reinterpret_cast<const uint16_t*>(b), count)
            : channels == 1 ? wide->mean2x2u8c1(tb, ab, bb, count)
            : channels == 3 ? wide->mean2x2u8c3(tb, ab, bb, count)
                            : wide->mean2x2u8c4(tb, ab, bb, count);
        if (done == count) return done;
        int32_t step = channels;
        return done + mean2x2(kSimdSse2, to + done * step, toStep, a + 2 * done * step,
                              b + 2 * done * step, count - done, channels, pixelStep, norm,
                              scratch);
    }
    if (sizeof(T) == 4) {
        if (channels == 1 && pixelStep == 1 && packed)
            return mean2x2f32c1(reinterpret_cast<float*>(to), reinterpret_cast<const float*>(a),
                                reinterpret_cast<const float*>(b), count, norm);
        return 0;
    }
    if (norm != 0.25) return 0;
    if (sizeof(T) == 2)
        return channels == 1 && pixelStep == 1 && packed
                   ? mean2x2u16c1(reinterpret_cast<uint16_t*>(to),
                                  reinterpret_cast<const uint16_t*>(a),
                                  reinterpret_cast<const uint16_t*>(b), count)
                   : 0;
    uint8_t* t = reinterpret_cast<uint8_t*>(to);
    const uint8_t* u = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* v = reinterpret_cast<const uint8_t*>(b);
    if (channels == 1 && pixelStep == 1 && packed) return mean2x2u8c1(t, u, v, count);
    if (channels == 4 && pixelStep == 4 && packed) return mean2x2u8c4(t, u, v, count);
    if (channels == 3 && pixelStep == 3) return mean2x2u8c3(t, toStep, u, v, count, scratch);
    return 0;
}
#endif

}  // namespace

template <typename T>
int32_t kroDecimateSuperAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    using Sum = typename SumType<T>::type;
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    int32_t columns = static_cast<int32_t>(floor(static_cast<double>(srcWidthLimit) / srcPixelStep));
    int32_t rows = static_cast<int32_t>(floor(static_cast<double>(srcHeightLimit) / srcRowStep));
    double norm = 1.0 / (static_cast<double>(yRatio) * static_cast<double>(xRatio));
    int32_t count = kroStepCount(dstWidthLimit, dstPixelStep);
    // The vector loops take all channels of a pixel at once, which needs them interleaved.
    int32_t channels = kroStepCount(dstChannelLimit, dstChannelStep);
    bool interleaved = srcChannelStep == 1 && dstChannelStep == 1;
    ColumnWindow table[kDecimateChunk];
    uint8_t scratch[6 * kDecimateChunk];
    (void)scratch;
    double x = *xPhase, y = *yPhase;
    for (int32_t first = 0; first < count; first += kDecimateChunk) {
        int32_t n = count - first < kDecimateChunk ? count - first : kDecimateChunk;
        for (int32_t k = 0; k < n; ++k) {
            WindowEdge h = kroNextWindow(x, xRatio, columns);
            table[k] = ColumnWindow{h.first * srcPixelStep, h.last * srcPixelStep,
                                    1 - (h.start - h.first), h.end - h.last};
            x = h.end;
        }
        bool wholeColumns = level >= kSimdSse2 && twoWholeColumns(table, n, srcPixelStep);
        y = *yPhase;
        for (int32_t row = 0; row < dstHeightLimit; row += dstRowStep) {
            WindowEdge v = kroNextWindow(y, yRatio, rows);
            double topWeight = 1 - (v.start - v.first), bottomWeight = v.end - v.last;
            int32_t top = v.first * srcRowStep, bottom = v.last * srcRowStep;
            T* line = d + row + static_cast<int64_t>(first) * dstPixelStep;
            bool wholeRow = wholeColumns && topWeight == 1.0 &&
                            !(bottomWeight > kSuperEpsilon) && bottom - top == 2 * srcRowStep;
            (void)wholeRow;
            // Interleaved channels go through one vector loop together, planes one by one.
            auto vectorLoop = [&](int32_t dc, int32_t sc, int32_t together) {
#if defined(__SSE2__)
                if (!wholeRow) return 0;
                const T* a = s + sc + top + table[0].left;
                return mean2x2(level, line + dc, dstPixelStep, a, a + srcRowStep, n, together,
                               srcPixelStep, norm, scratch);
#else
                (void)dc, (void)sc, (void)together;
                return 0;
#endif
            };
            int32_t doneAll = interleaved ? vectorLoop(0, 0, channels) : 0;
            for (int32_t dc = 0, sc = 0; dc < dstChannelLimit;
                 dc += dstChannelStep, sc += srcChannelStep) {
                int32_t done = interleaved ? doneAll : vectorLoop(dc, sc, 1);
                const T* channel = s + sc;
                for (int32_t k = done; k < n; ++k) {
                    const ColumnWindow& w = table[k];
                    line[dc + static_cast<int64_t>(k) * dstPixelStep] = kroWindowSumAs<Sum>(
                        channel, top, bottom, srcRowStep, w.left, w.right, srcPixelStep,
                        topWeight, bottomWeight, w.leftWeight, w.rightWeight, norm);
                }
            }
            y = v.end;
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

template int32_t kroDecimateSuperAt<uint8_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateSuperAt<uint16_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateSuperAt<float>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
