// The SSE2 code of decimation: the two-axis linear and cubic passes in two double lanes, the
// 2 by 2 means of super-sampling and nearest decimation by two. SSE2 is the baseline of x86-64
// and of the 32-bit x86 builds (made with -msse2).
#include "decim/simd.h"

#if KRO_SIMD_X86

#include <emmintrin.h>
#include <string.h>

#include "image/image.h"
#include "simd/target.h"

KRO_TARGET_SSE2_BEGIN

namespace {

struct Sse2 {
    typedef __m128d D;
    typedef __m128i I;
    static constexpr int32_t kLanes = 2;
    static constexpr int32_t kBytes = 16;
    static constexpr bool kWindows = false;  // no byte shuffle in SSE2
    struct Shifts {};
    static Shifts shifts(int32_t) { return Shifts{}; }
    static D set1(double x) { return _mm_set1_pd(x); }
    static D load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, D v) { _mm_storeu_pd(p, v); }
    static D add(D a, D b) { return _mm_add_pd(a, b); }
    static D sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D neg(D a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
    // The elements at row + off[0..1] + at, converted exactly.
    template <typename T>
    static D gather(const T* row, const int32_t* off, int32_t at) {
        if (sizeof(T) == 4)
            return _mm_cvtps_pd(_mm_setr_ps(static_cast<float>(kroLoad(row + off[0] + at)),
                                            static_cast<float>(kroLoad(row + off[1] + at)), 0,
                                            0));
        return _mm_cvtepi32_pd(
            _mm_setr_epi32(static_cast<int32_t>(kroLoad(row + off[0] + at)),
                           static_cast<int32_t>(kroLoad(row + off[1] + at)), 0, 0));
    }
    // Two consecutive elements, converted exactly.
    template <typename T>
    static D loadRun(const T* p) {
        if constexpr (sizeof(T) == 4) {
            double pair;  // the two floats' bytes, loaded without an alignment claim
            memcpy(&pair, p, 8);
            return _mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(pair)));
        } else if constexpr (sizeof(T) == 2) {
            uint32_t w;
            memcpy(&w, p, 4);
            return _mm_cvtepi32_pd(_mm_unpacklo_epi16(_mm_cvtsi32_si128(static_cast<int32_t>(w)),
                                                      _mm_setzero_si128()));
        } else {
            uint16_t w;
            memcpy(&w, p, 2);
            __m128i z = _mm_setzero_si128();
            return _mm_cvtepi32_pd(
                _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(w), z), z));
        }
    }
    static void storeTrunc(int32_t* p, D v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_cvttpd_epi32(v));
    }
    static void storeFloat(float* p, D v) {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v));
    }
    // Elements 0 and 2, and 1 and 3, of the four floats at p.
    static D evens(const float* p) {
        const __m128 u = _mm_loadu_ps(p);
        return _mm_cvtps_pd(_mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    static D odds(const float* p) {
        const __m128 u = _mm_loadu_ps(p);
        return _mm_cvtps_pd(_mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 1, 3, 1)));
    }

    static I loadBytes(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void storeBytes(void* p, I v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    // Integer lanes of kBits (16 or 32) bits.
    template <int kBits>
    static I set(int32_t x) {
        if constexpr (kBits == 16) return _mm_set1_epi16(static_cast<int16_t>(x));
        else return _mm_set1_epi32(x);
    }
    template <int kBits>
    static I add(I a, I b) {
        if constexpr (kBits == 16) return _mm_add_epi16(a, b);
        else return _mm_add_epi32(a, b);
    }
    template <int kBits, int kShift>
    static I srli(I a) {
        if constexpr (kBits == 16) return _mm_srli_epi16(a, kShift);
        else return _mm_srli_epi32(a, kShift);
    }
    static I andBits(I a, I b) { return _mm_and_si128(a, b); }
    static I unpacklo8(I a, I b) { return _mm_unpacklo_epi8(a, b); }
    static I unpackhi8(I a, I b) { return _mm_unpackhi_epi8(a, b); }
    static I unpacklo64(I a, I b) { return _mm_unpacklo_epi64(a, b); }
    static I shiftDown8(I a) { return _mm_srli_si128(a, 8); }
    // Lanes of kBits bits to their low halves, for values below 2^(kBits / 2). The 32-bit
    // lanes' low 16 bits, sign-extended, pack back without saturating whatever the lane holds.
    template <int kBits>
    static I pack(I a, I b) {
        if constexpr (kBits == 16)
            return _mm_packus_epi16(a, b);
        else
            return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                   _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    }
    static I inOrder(I a) { return a; }
};

}  // namespace

#include "decim/simd_mean2x2.h"
#include "decim/simd_xy.h"

namespace {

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
                                      M::f32c1, nullptr,
                                      nullptr};
    return &ops;
}

DecimateTakeEven* kroDecimateTakeEvenSse2() {
    return takeEven;
}

#else

const DecimateXYOps* kroDecimateXYOpsSse2() {
    return nullptr;
}
const DecimateSuperOps* kroDecimateSuperOpsSse2() {
    return nullptr;
}
DecimateTakeEven* kroDecimateTakeEvenSse2() {
    return nullptr;
}

#endif
