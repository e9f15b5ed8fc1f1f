// The SSE2 path: the baseline of x86-64, and of the 32-bit x86 builds (made with -msse2).
#include "zoom/zoom_simd.h"

#include "simd/level_table.h"

#if KRO_SIMD_X86

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "image/image.h"
#include "simd/target.h"

KRO_TARGET_SSE2_BEGIN

#include "simd/lanes_sse2.h"

namespace {

const ZoomSimdOps& scalarTail() {
    return kroZoomScalarOps;
}

}  // namespace

#include "zoom/zoom_simd_vector.h"

namespace {

// Vectors of four floats, for the single precision blend in groups of eight.
struct Sse2Float {
    typedef __m128 P;
    typedef __m128i I;
    static constexpr int32_t kGroup = 8;
    static P load(const float* p) { return _mm_loadu_ps(p); }
    static P set1(float x) { return _mm_set1_ps(x); }
    static I set1i(int32_t x) { return _mm_set1_epi32(x); }
    static P add(P a, P b) { return _mm_add_ps(a, b); }
    static P sub(P a, P b) { return _mm_sub_ps(a, b); }
    static P mul(P a, P b) { return _mm_mul_ps(a, b); }
    static P madd(P t, P d, P u) { return _mm_add_ps(u, _mm_mul_ps(t, d)); }
    // -1 in the lanes where a = b (never where either is NaN), else 0.
    static I equalLanes(P a, P b) { return _mm_castps_si128(_mm_cmpeq_ps(a, b)); }
    static I subi(I a, I b) { return _mm_sub_epi32(a, b); }
    static I andi(I a, I b) { return _mm_and_si128(a, b); }
    // Bit l set where lane l of a is greater than (equal to) that of b.
    static int32_t greaterBits(I a, I b) {
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(a, b)));
    }
    static int32_t equalBits(I a, I b) {
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)));
    }
    template <int kBits>
    static I shiftRight(I a) {
        return _mm_srai_epi32(a, kBits);
    }
    static I truncate(P a) { return _mm_cvttps_epi32(a); }
    // Eight results from 0 to 255 as bytes.
    static void storeGroup(uint8_t* out, const I* whole) {
        const __m128i words = _mm_packs_epi32(whole[0], whole[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    }
    // Whether every value seen lies in [-limit, limit] (NaN never does).
    struct AbsRange {
        __m128 outside;
        AbsRange() : outside(_mm_setzero_ps()) {}
        void add(P a, P b, P c, P d) {
            const __m128 sign = _mm_set1_ps(-0.0f), limit = _mm_set1_ps(512.0f);
            // Not-less-or-equal is true for NaN.
            outside = _mm_or_ps(outside, _mm_cmpnle_ps(_mm_andnot_ps(sign, a), limit));
            outside = _mm_or_ps(outside, _mm_cmpnle_ps(_mm_andnot_ps(sign, b), limit));
            outside = _mm_or_ps(outside, _mm_cmpnle_ps(_mm_andnot_ps(sign, c), limit));
            outside = _mm_or_ps(outside, _mm_cmpnle_ps(_mm_andnot_ps(sign, d), limit));
        }
        bool ok() const { return _mm_movemask_ps(outside) == 0; }
    };
    // Whether every value seen lies in [0, top]: the highest and lowest values, and whether any
    // was NaN (which the maximum and minimum may pass over).
    struct Range {
        __m128 high, low, nan;
        Range() : high(_mm_setzero_ps()), low(_mm_setzero_ps()), nan(_mm_setzero_ps()) {}
        void add(P u, P l) {
            high = _mm_max_ps(high, _mm_max_ps(u, l));
            low = _mm_min_ps(low, _mm_min_ps(u, l));
            nan = _mm_or_ps(nan, _mm_cmpunord_ps(u, l));
        }
        bool ok(float top) const {
            const __m128 inside = _mm_and_ps(_mm_cmple_ps(high, _mm_set1_ps(top)),
                                             _mm_cmpge_ps(low, _mm_setzero_ps()));
            return _mm_movemask_ps(_mm_andnot_ps(nan, inside)) == 0xF;
        }
    };
};

}  // namespace

#include "zoom/zoom_float_blend.h"

namespace {

// Blocks of pairs widen the eight source bytes they name to sixteen by unpacking them with
// themselves; SSE2 has no byte shuffle, so the other blocks go byte by byte.
void sse2NearestBytes(const uint8_t* row, uint8_t* out, int32_t width,
                      const int32_t* colOffsets, const ZoomByteBlock* blocks,
                      int32_t blockCount) {
    kroNearestBytesBy(row, out, width, colOffsets, blocks, blockCount,
                      [](const uint8_t* from, uint8_t* to, const ZoomByteBlock& k) {
                          if (k.pairs) {
                              const __m128i v = _mm_loadl_epi64(
                                  reinterpret_cast<const __m128i*>(from + k.control[0]));
                              _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                               _mm_unpacklo_epi8(v, v));
                          } else {
                              for (int32_t q = 0; q < 16; ++q) to[q] = from[k.control[q]];
                          }
                      });
}

constexpr ZoomSimdOps sse2Ops() {
    ZoomSimdOps ops = VecTable<Sse2, scalarTail>::ops();
    ops.u8.linearBlend = &floatLinearBlend8Row<Sse2Float, VecDoubleBlends<Sse2>, scalarTail>;
    ops.u8.cubicBlend = &floatCubicBlend8Row<Sse2Float, VecDoubleBlends<Sse2>, scalarTail>;
    ops.nearestBytes = &sse2NearestBytes;
    return ops;
}
const ZoomSimdOps kSse2Ops = sse2Ops();

}  // namespace

KRO_TARGET_END

const ZoomSimdOps* kroZoomSse2Ops() {
    return &kSse2Ops;
}

void kroZoomFillSse2(SimdLevelTable* table) {
    table->zoom = &kSse2Ops;
}

#else

const ZoomSimdOps* kroZoomSse2Ops() {
    return nullptr;
}

void kroZoomFillSse2(SimdLevelTable*) {}

#endif
