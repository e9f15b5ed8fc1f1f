// The AVX2 path: the double precision arithmetic four lanes wide, run where the level in force
// includes AVX2; the linear pass over whole numbers also takes fused multiply-add where the
// processor has it. The 32F blends and records, the 16U cubic blend and records and the row
// passes from records and from 32F samples run eight values a step, as two vectors of four
// (simd/avx2/lanes.h), by the double passes the AVX-512 level shares (zoom/kernels/double_rows.h);
// the four-lane passes finish their rows.
#include "zoom/kernels/simd.h"

#include "simd/level_table.h"

#if KRO_SIMD_X86

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "image/image.h"
#include "simd/target.h"

// Everything defined from here on is compiled for AVX2; nothing from a shared header is
// defined below this line, so no inline function of another unit is compiled for it.
KRO_TARGET_AVX2_BEGIN

#include "simd/x86/quad_loads.h"
#include "simd/avx2/lanes.h"

namespace {

const ZoomSimdOps& sse2Tail() {
    return *kroZoomSse2Ops();
}

}  // namespace

#include "simd/x86/quad_lanes.h"
#include "zoom/kernels/vector_rows.h"
#include "zoom/kernels/double_rows.h"

namespace {

// The four-lane passes, which finish the rows of the eight-lane ones.
constexpr ZoomSimdOps kQuadOps = VecTable<Avx2, sse2Tail>::ops();
const ZoomSimdOps& quadTail() {
    return kQuadOps;
}
typedef DoubleLanes<Avx2Lanes8, quadTail> Avx2Double;
typedef Avx2Lanes8::F F8;

// The bytes row[at[q]], q < 8, as floats. Each lane reads the four bytes from its sample and
// keeps the sample's own.
inline KRO_QUAD_INLINE F8 samplesAt(const uint8_t* row, __m256i at) {
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), at, 1);
    const __m256 f = _mm256_cvtepi32_ps(_mm256_and_si256(words, _mm256_set1_epi32(0xFF)));
    return {{_mm256_castps256_ps128(f), _mm256_extractf128_ps(f, 1)}};
}

// The cubic row pass straight from the samples, eight values a step: the four samples of each
// value gathered, then the arithmetic of the records (the differences formed in double from
// the samples, rounded to float; p0 the first sample) and of the gather from them; the rest of
// the row one value at a time.
void cubicSamples8u(const uint8_t* s, int32_t e, const int32_t* index, const float* cu, const float* cw,
                  const float* cz, int32_t count, float* out) {
    typedef Avx2Lanes8 L;
    const __m256i step = _mm256_set1_epi32(e);
    int32_t n = 0;
    for (; n + 8 <= count; n += 8) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + n));
        const F8 f0 = samplesAt(s, _mm256_sub_epi32(at, step));
        const F8 f1 = samplesAt(s, at);
        const __m256i at2 = _mm256_add_epi32(at, step);
        const F8 f2 = samplesAt(s, at2), f3 = samplesAt(s, _mm256_add_epi32(at2, step));
        F8 d1, d2, d3;
        Avx2Double::differences(L::widen(f0), L::widen(f1), L::widen(f2), L::widen(f3), &d1,
                                &d2, &d3);
        const L::D v = Avx2Double::cubicSum(L::widen(f0), L::load(cu + n), L::load(cw + n),
                                            L::load(cz + n), d1, d2, d3);
        L::storeF(out + n, L::narrow(v));
    }
    kroZoomScalarOps.u8.cubicSamples(s, e, index + n, cu + n, cw + n, cz + n, count - n,
                                            out + n);
}

}  // namespace

#include "zoom/kernels/float_blend.h"

KRO_TARGET_END
KRO_TARGET_AVX2_FMA_BEGIN

namespace {

// The linear row pass over records of whole numbers a, b from 0 to 65535, by a single precision
// fused multiply-add where that is exact. With d = b - a (a whole number below 2^16 in
// magnitude, exact in float and double) and a weight t that is 0 or lies in [2^-13, 1]:
// t = m 2^k with m < 2^24 and k >= -36, so t d = (m d) 2^k with |m d| < 2^40 is exact in double;
// a + t d is a multiple of 2^k between a and b, below 2^16, so it has at most 16 + 36 = 52
// significant bits and is exact in double too. The double arithmetic thus rounds the exact
// value once, to float, and so does fma(t, d, a). Groups of eight with a weight outside those
// bounds (a rounding residue near 0, say) take the double arithmetic.
void linearGatherWholeFma(const float* records, const int32_t* index, const float* weights,
                          int32_t count, float* out) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 smallest = _mm256_set1_ps(1.0f / 8192.0f);
    int32_t n = 0;
    for (; n + 8 <= count; n += 8) {
        const __m256 t = _mm256_loadu_ps(weights + n);
        const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(t, smallest, _CMP_GE_OQ),
                                             _mm256_cmp_ps(t, one, _CMP_LE_OQ));
        const __m256 exact = _mm256_or_ps(inRange, _mm256_cmp_ps(t, zero, _CMP_EQ_OQ));
        if (_mm256_movemask_ps(exact) != 0xFF) {
            vecLinearGather<Avx2>(records, index + n, weights + n, 8, out + n);
            continue;
        }
        const __m128 x0 = loadPairs(records, index[n], index[n + 1]);
        const __m128 y0 = loadPairs(records, index[n + 2], index[n + 3]);
        const __m128 x1 = loadPairs(records, index[n + 4], index[n + 5]);
        const __m128 y1 = loadPairs(records, index[n + 6], index[n + 7]);
        const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(x0), x1, 1);
        const __m256 y = _mm256_insertf128_ps(_mm256_castps128_ps256(y0), y1, 1);
        const __m256 a = _mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 b = _mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1));
        _mm256_storeu_ps(out + n, _mm256_fmadd_ps(t, _mm256_sub_ps(b, a), a));
    }
    sse2Tail().linearGather(records, index + n, weights + n, count - n, out + n);
}

// The linear row pass of bytes by groups of eight values: the sixteen samples of a group by one
// byte shuffle of the sixteen source bytes from its base, widened to floats, then the fused
// multiply-add of linearGatherWholeFma, exact under the same bounds of the weights; a group
// with a weight outside them takes the double arithmetic lane for lane.
void linearPairs8u(const uint8_t* row, const ZoomPairGroup* groups, int32_t groupCount,
                   const float* weights, float* out) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 smallest = _mm256_set1_ps(1.0f / 8192.0f);
    for (int32_t g = 0; g < groupCount; ++g) {
        const ZoomPairGroup& k = groups[g];
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k.base));
        const __m128i control = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.control));
        const __m128i pairs = _mm_shuffle_epi8(v, control);
        const __m256 a = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(pairs));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(pairs, pairs)));
        const __m256 t = _mm256_loadu_ps(weights + 8 * static_cast<ptrdiff_t>(g));
        float* to = out + 8 * static_cast<ptrdiff_t>(g);
        const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(t, smallest, _CMP_GE_OQ),
                                             _mm256_cmp_ps(t, one, _CMP_LE_OQ));
        const __m256 exact = _mm256_or_ps(inRange, _mm256_cmp_ps(t, zero, _CMP_EQ_OQ));
        if (_mm256_movemask_ps(exact) == 0xFF) {
            _mm256_storeu_ps(to, _mm256_fmadd_ps(t, _mm256_sub_ps(b, a), a));
            continue;
        }
        const __m128 halves[3][2] = {
            {_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1)},
            {_mm256_castps256_ps128(b), _mm256_extractf128_ps(b, 1)},
            {_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1)}};
        for (int32_t h = 0; h < 2; ++h) {
            const __m256d ad = _mm256_cvtps_pd(halves[0][h]), bd = _mm256_cvtps_pd(halves[1][h]);
            const __m256d td = _mm256_cvtps_pd(halves[2][h]);
            const __m256d r = _mm256_add_pd(ad, _mm256_mul_pd(td, _mm256_sub_pd(bd, ad)));
            _mm_storeu_ps(to + 4 * h, _mm256_cvtpd_ps(r));
        }
    }
}

// Every block by one byte shuffle of the sixteen source bytes from its base. The loop is
// written out here rather than taken from kroNearestBytesBy, so that it is compiled for this
// instruction set and the shuffle stays inline.
void shuffleNearestBytes(const uint8_t* row, uint8_t* out, int32_t width,
                         const int32_t* colOffsets, const ZoomByteBlock* blocks,
                         int32_t blockCount) {
    int32_t j = 0;
    for (int32_t b = 0; b < blockCount; ++b) {
        const ZoomByteBlock& k = blocks[b];
        for (; j < k.column; ++j) out[j] = row[colOffsets[j]];
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k.base));
        const __m128i control = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.control));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k.column),
                         _mm_shuffle_epi8(v, control));
        j = k.column + 16;
    }
    for (; j < width; ++j) out[j] = row[colOffsets[j]];
}

}  // namespace

KRO_TARGET_END

namespace {

constexpr ZoomSimdOps avx2Ops() {
    ZoomSimdOps ops = kQuadOps;
    ops.f32.cubicRecords = &Avx2Double::cubicRecords32f;
    ops.f32.cubicBlend = &Avx2Double::cubicBlend32f;
    ops.f32.linearBlend = &Avx2Double::linearBlend32f;
    ops.u16.cubicBlend = &Avx2Double::cubicBlend16u;
    ops.u16.cubicRecords = &Avx2Double::cubicRecords16u;
    ops.cubicGather = &Avx2Double::cubicGather;
    ops.linearGather = &Avx2Double::linearGather;
    // The 32F pair groups stay with AVX-512: at this level their two permutes and a blend per
    // run measured slower than the records, and the pairs straight from the row faster.
    ops.linearPairs32f = &Avx2Double::linearPairs32f;
    ops.u8.linearBlend = &floatLinearBlend8Row<Avx2Float, VecDoubleBlends<Avx2>, sse2Tail>;
    ops.u8.cubicBlend = &floatCubicBlend8Row<Avx2Float, VecDoubleBlends<Avx2>, sse2Tail>;
    ops.nearestBytes = &shuffleNearestBytes;
    // Strong reductions of bytes take the cubic samples straight from the row: the four-lane
    // byte records cost more than the gathers. The eight-lane 16U and 32F records, and the
    // linear records of every depth, measured faster than gathering the samples (the linear
    // gathers were 1.1 to 1.4 times the time of the records on 8000 to 1920 columns).
    ops.u8.cubicSamples = &cubicSamples8u;
    return ops;
}
constexpr ZoomSimdOps withFma() {
    ZoomSimdOps ops = avx2Ops();
    ops.linearGatherWhole = &linearGatherWholeFma;
    ops.linearPairs8u = &linearPairs8u;
    return ops;
}
const ZoomSimdOps kAvx2Ops = avx2Ops();
const ZoomSimdOps kAvx2FmaOps = withFma();

}  // namespace

const ZoomSimdOps* kroZoomAvx2Ops() {
    return kroSimdHasFma() ? &kAvx2FmaOps : &kAvx2Ops;
}

void kroZoomFillAvx2(SimdLevelTable* table) {
    if (kroSimdIncludes(kroSimdProcessorLevel(), kSimdAvx2)) table->zoom = kroZoomAvx2Ops();
}

#else

const ZoomSimdOps* kroZoomAvx2Ops() {
    return nullptr;
}

void kroZoomFillAvx2(SimdLevelTable*) {}

#endif
