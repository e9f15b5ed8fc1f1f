// The SSE2 path: the baseline of x86-64, and of the 32-bit x86 builds (made with -msse2).
#include "zoom/zoom_simd.h"

#if KRO_SIMD_X86

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "simd/target.h"

KRO_TARGET_SSE2_BEGIN

namespace {

// Four doubles as two halves of two.
struct Sse2 {
    typedef __m128d D;
    static constexpr int kParts = 2;
    static D set1(double x) { return _mm_set1_pd(x); }
    static D add(D a, D b) { return _mm_add_pd(a, b); }
    static D sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D min(D a, D b) { return _mm_min_pd(a, b); }
    static D max(D a, D b) { return _mm_max_pd(a, b); }
    static void widen(__m128 f, D* out) {
        out[0] = _mm_cvtps_pd(f);
        out[1] = _mm_cvtps_pd(_mm_movehl_ps(f, f));
    }
    static __m128 narrow(const D* in) {
        return _mm_movelh_ps(_mm_cvtpd_ps(in[0]), _mm_cvtpd_ps(in[1]));
    }
    static __m128i trunc(const D* in) {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(in[0]), _mm_cvttpd_epi32(in[1]));
    }
};

const ZoomSimdOps& scalarTail() {
    return kroZoomScalarOps;
}

}  // namespace

#include "zoom/zoom_simd_vector.h"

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
    ops.nearestBytes = &sse2NearestBytes;
    return ops;
}
const ZoomSimdOps kSse2Ops = sse2Ops();

}  // namespace

KRO_TARGET_END

const ZoomSimdOps* kroZoomSse2Ops() {
    return &kSse2Ops;
}

#else

const ZoomSimdOps* kroZoomSse2Ops() {
    return nullptr;
}

#endif
