// Fast nearest-neighbour decimation. The running x restarts from the phase on every row, so
// every row samples the same source columns: they are worked out once per call (by the same
// accumulation as the plain kernel, a table of at most kDecimateChunk columns at a time) and
// each row is copied through the table. A table whose columns are evenly spaced is copied as
// one block (ratio 1) or, with SSE2, by packing every second pixel (ratio 2).
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fast.h"
#include "kernels.h"

namespace {

// Destination pixel k (pixels `toStep` elements apart) becomes the B bytes at source element
// offset offsets[k].
template <int B, typename T>
void gatherPixels(T* to, int32_t toStep, const T* line, const int32_t* offsets, int32_t count) {
    int32_t k = 0;
    if (toStep * static_cast<int32_t>(sizeof(T)) == B) {
        // Packed destination pixels, four at a time.
        unsigned char* at = reinterpret_cast<unsigned char*>(to);
        for (; k + 4 <= count; k += 4, at += 4 * B) {
            memcpy(at, line + offsets[k], B);
            memcpy(at + B, line + offsets[k + 1], B);
            memcpy(at + 2 * B, line + offsets[k + 2], B);
            memcpy(at + 3 * B, line + offsets[k + 3], B);
        }
    }
    for (; k < count; ++k) memcpy(to + k * toStep, line + offsets[k], B);
}

template <typename T>
void gatherAny(T* to, int32_t toStep, const T* line, const int32_t* offsets, int32_t count,
               int32_t bytes) {
    for (int32_t k = 0; k < count; ++k) memcpy(to + k * toStep, line + offsets[k], bytes);
}

template <typename T>
void gatherRow(T* to, int32_t toStep, const T* line, const int32_t* offsets, int32_t count,
               int32_t bytes) {
    switch (bytes) {
        case 1: return gatherPixels<1>(to, toStep, line, offsets, count);
        case 2: return gatherPixels<2>(to, toStep, line, offsets, count);
        case 3: return gatherPixels<3>(to, toStep, line, offsets, count);
        case 4: return gatherPixels<4>(to, toStep, line, offsets, count);
        case 6: return gatherPixels<6>(to, toStep, line, offsets, count);
        case 8: return gatherPixels<8>(to, toStep, line, offsets, count);
        case 12: return gatherPixels<12>(to, toStep, line, offsets, count);
        case 16: return gatherPixels<16>(to, toStep, line, offsets, count);
        default: return gatherAny(to, toStep, line, offsets, count, bytes);
    }
}

#if defined(__SSE2__)
// Destination pixel k = source pixel 2k, for pixels of B bytes packed on both sides. Each
// block reads 32 source bytes; only blocks that read nothing past source pixel 2 (count - 1),
// the last one the row samples, are done here. Returns the number of pixels done.
template <int B>
int32_t takeEvenSse2(unsigned char* to, const unsigned char* from, int32_t count) {
    const int32_t perBlock = 16 / B;
    int32_t k = 0;
    for (; k + perBlock + 1 <= count; k += perBlock) {
        const unsigned char* p = from + 2 * k * B;
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        __m128i r;
        if (B == 1) {
            const __m128i low = _mm_set1_epi16(0xFF);
            r = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
        } else if (B == 2) {
            // Sign-extended low halves pack back to the same 16 bits without saturating.
            r = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        } else if (B == 4) {
            r = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b),
                                                _MM_SHUFFLE(2, 0, 2, 0)));
        } else {
            r = _mm_unpacklo_epi64(a, b);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k * B), r);
    }
    return k;
}

int32_t takeEven(unsigned char* to, const unsigned char* from, int32_t count, int32_t bytes) {
    switch (bytes) {
        case 1: return takeEvenSse2<1>(to, from, count);
        case 2: return takeEvenSse2<2>(to, from, count);
        case 4: return takeEvenSse2<4>(to, from, count);
        case 8: return takeEvenSse2<8>(to, from, count);
        default: return 0;
    }
}
#endif

// How one row of a table is copied.
enum RowCopy { kGather, kBlock, kEvenPixels };

RowCopy rowCopyFor(SimdLevel level, const int32_t* offsets, int32_t count, int32_t runLength,
                   int32_t dstPixelStep, int32_t pixelBytes) {
    if (dstPixelStep != runLength || count < 2) return kGather;
    int64_t stride = static_cast<int64_t>(offsets[1]) - offsets[0];
    for (int32_t k = 2; k < count; ++k)
        if (offsets[k] != offsets[0] + k * stride) return kGather;
    if (stride == runLength) return kBlock;
    bool evenBytes = pixelBytes == 1 || pixelBytes == 2 || pixelBytes == 4 || pixelBytes == 8;
    if (level >= kSimdSse2 && stride == 2 * runLength && evenBytes) return kEvenPixels;
    return kGather;
}

}  // namespace

template <typename T>
int32_t kroDecimateNearestAt(SimdLevel level, KRO_DECIMATE_KERNEL_PARAMS) {
    (void)srcWidthLimit;
    (void)srcHeightLimit;
    if (kroEmptyBlock(dstChannelLimit, dstWidthLimit, dstHeightLimit)) return 1;
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    NearestRuns runs = kroNearestRuns(srcChannelStep, dstChannelStep, dstChannelLimit);
    int32_t runLength = runs.runLength, channelEnd = runs.channelEnd;
    int32_t pixelBytes = runLength * static_cast<int32_t>(sizeof(T));
    int32_t columns = kroStepCount(dstWidthLimit, dstPixelStep);
    int32_t offsets[kDecimateChunk];
    double x = *xPhase, y = *yPhase;
    for (int32_t first = 0; first < columns; first += kDecimateChunk) {
        int32_t count = columns - first < kDecimateChunk ? columns - first : kDecimateChunk;
        for (int32_t k = 0; k < count; ++k) {
            offsets[k] = static_cast<int32_t>(x) * srcPixelStep;
            x += xRatio;
        }
        RowCopy copy = rowCopyFor(level, offsets, count, runLength, dstPixelStep, pixelBytes);
        for (int32_t dc = 0, sc = 0; dc < channelEnd; dc += dstChannelStep, sc += srcChannelStep) {
            y = *yPhase;
            for (int32_t row = 0; row < dstHeightLimit; row += dstRowStep) {
                const T* line = s + sc + static_cast<int32_t>(y) * srcRowStep;
                T* to = d + dc + row + static_cast<int64_t>(first) * dstPixelStep;
                int32_t done = 0;
                if (copy == kBlock) {
                    memcpy(to, line + offsets[0], static_cast<size_t>(count) * pixelBytes);
                    done = count;
                }
#if defined(__SSE2__)
                if (copy == kEvenPixels)
                    done = takeEven(reinterpret_cast<unsigned char*>(to),
                                    reinterpret_cast<const unsigned char*>(line + offsets[0]),
                                    count, pixelBytes);
#endif
                if (done < count)
                    gatherRow(to + static_cast<int64_t>(done) * dstPixelStep, dstPixelStep, line,
                              offsets + done, count - done, pixelBytes);
                y += yRatio;
            }
        }
    }
    *xPhase = static_cast<float>(x);
    *yPhase = static_cast<float>(y);
    return 1;
}

template int32_t kroDecimateNearestAt<uint8_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateNearestAt<uint16_t>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
template int32_t kroDecimateNearestAt<float>(SimdLevel, KRO_DECIMATE_KERNEL_PARAMS);
