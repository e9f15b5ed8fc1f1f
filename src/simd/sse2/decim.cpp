// The SSE2 code of decimation: the two-axis linear and cubic passes in two double lanes, the
// 2 by 2 means of super-sampling and nearest decimation by two. SSE2 is the baseline of x86-64
// and of the 32-bit x86 builds (made with -msse2). Where the processor also has SSSE3 and
// SSE4.1, the SSE2 level runs the loops of simd/sse41/decim.cpp first (see simd/level_table.cpp).
#include "decim/kernels/simd.h"

#if KRO_SIMD_X86

#include <emmintrin.h>
#include <string.h>

#include "image/image.h"
#include "simd/target.h"

KRO_TARGET_SSE2_BEGIN

#include "simd/sse2/lanes.h"

#include "simd/mean2x2.h"
#include "decim/kernels/xy_rows.h"

namespace {

// 8U pixels of three channels: the means are formed at every byte position (element j with
// j + 3 of both lines) into `scratch`, and destination pixel k takes those at 6k to 6k + 2.
int32_t mean2x2u8c3(uint8_t* to, int32_t toStep, const uint8_t* a, const uint8_t* b,
                    int32_t count, uint8_t* scratch) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    // The last element the boxes read is 6 (count - 1) + 5; a block at j reads up to j + 10.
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

// Destination pixel k = source pixel 2k, for pixels of B bytes packed on both sides. Each
// block reads 32 source bytes; only blocks that read nothing past source pixel 2 (count - 1),
// the last one the row samples, are done here.
template <int B>
int32_t takeEvenOf(unsigned char* to, const unsigned char* from, int32_t count) {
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
            r = Sse2::pack<32>(a, b);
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
        case 1: return takeEvenOf<1>(to, from, count);
        case 2: return takeEvenOf<2>(to, from, count);
        case 4: return takeEvenOf<4>(to, from, count);
        case 8: return takeEvenOf<8>(to, from, count);
        default: return 0;
    }
}

}  // namespace

KRO_TARGET_END

const DecimateXYOps* kroDecimateXYOpsSse2() {
    static const DecimateXYOps ops = XYPasses<Sse2>::ops();
    return &ops;
}

const DecimateSuperOps* kroDecimateSuperOpsSse2() {
    using M = Mean2x2<Sse2>;
    static const DecimateSuperOps ops{M::oneChannel<uint8_t>, M::oneChannel<uint16_t>,
                                      M::u8c4,  mean2x2u8c3,
                                      M::f32c1, M::f32c3,
                                      nullptr};
    return &ops;
}

void kroDecimateFillSse2(SimdLevelTable* table) {
    table->decimateXY = kroDecimateXYOpsSse2();
    table->decimateSuper = kroDecimateSuperOpsSse2();
    table->decimateTakeEven = takeEven;
}

#else

const DecimateXYOps* kroDecimateXYOpsSse2() {
    return nullptr;
}
const DecimateSuperOps* kroDecimateSuperOpsSse2() {
    return nullptr;
}
void kroDecimateFillSse2(SimdLevelTable*) {}

#endif
