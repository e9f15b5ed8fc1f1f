// The NEON path (64-bit ARM): the blends of buffered rows in two double lanes, the nearest
// rows of one byte per pixel by one table lookup per block, and the linear row pass of bytes
// by one table lookup per group of eight pairs; the other row primitives are the scalar ones. Advanced SIMD is part of the base architecture, so the code needs no target gate.
//
// Every lane does the plain per-value operations in their order: conversions float -> double
// are exact, double arithmetic rounds as the scalar double arithmetic (IEEE, round to nearest,
// no flush of subnormals on AArch64; the build keeps contraction off, so no multiply and add
// pair is fused), each rounding to float is an FCVTN (round to nearest, as a scalar cast), and
// truncations are FCVTZS (toward zero, as a scalar cast to an integer). Loads and stores go
// through byte vectors, which claim no alignment.
#include "zoom/kernels/simd.h"

#include "simd/level_table.h"

#if KRO_SIMD_ARM64

#include <arm_neon.h>
#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "simd/neon/lanes.h"
#include "simd/plain/zoom.h"

namespace {

// Eight blended values to the destination depth: floats rounded, integers plus 0.0000001 and
// truncated, keeping the low 8 or 16 bits as a scalar cast does (kClamp: clamped to the depth's
// range first, which for a value x = v + 0.0000001 equals clamping trunc(x): trunc(x) >= max
// exactly when x >= max, and trunc(x) <= 0 when x < 0 gives 0 either way).
template <bool kClamp, typename T>
inline void storeBlend8(T* out, Quad a, Quad b) {
    if constexpr (std::is_same<T, float>::value) {
        storeFloats(out, narrow(a));
        storeFloats(out + 4, narrow(b));
    } else {
        const Quad nudge = splat(0.0000001);
        Quad x = a + nudge, y = b + nudge;
        if (kClamp) {
            constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
            const float64x2_t low = vdupq_n_f64(0.0), high = vdupq_n_f64(kMax);
            for (Quad* q : {&x, &y}) {
                q->lo = vminq_f64(vmaxq_f64(q->lo, low), high);
                q->hi = vminq_f64(vmaxq_f64(q->hi, low), high);
            }
        }
        const int16x8_t words = vcombine_s16(vmovn_s32(trunc(x)), vmovn_s32(trunc(y)));
        if constexpr (sizeof(T) == 1)
            vst1_u8(out, vreinterpret_u8_s8(vmovn_s16(words)));
        else
            vst1q_u8(reinterpret_cast<uint8_t*>(out), vreinterpretq_u8_s16(words));
    }
}

// p0 + u d1 + w d2 + z d3 for the forward differences of four values of B0..B3, rounded to
// float as the records round them, with the sums left to right.
inline Quad cubicValue(const float* const B[4], int32_t n, Quad u, Quad w, Quad z) {
    const Quad p0 = load(B[0] + n), p1 = load(B[1] + n), p2 = load(B[2] + n);
    const Quad p3 = load(B[3] + n);
    const Quad e1 = p1 - p0;
    const Quad e2 = (p2 - p1) - e1;
    const Quad e3 = ((p3 - splat(2.0) * p2) + p1) - e2;
    Quad v = p0 + u * widen(narrow(e1));
    v = v + w * widen(narrow(e2));
    return v + z * widen(narrow(e3));
}

template <typename T>
void cubicBlend(T* out, int32_t count, const float coeffs[3], const float* const B[4]) {
    const Quad u = splat(coeffs[0]), w = splat(coeffs[1]), z = splat(coeffs[2]);
    int32_t n = 0;
    for (; n + 8 <= count; n += 8)
        storeBlend8<true>(out + n, cubicValue(B, n, u, w, z), cubicValue(B, n + 4, u, w, z));
    const float* const rest[4] = {B[0] + n, B[1] + n, B[2] + n, B[3] + n};
    kroScalarCubicBlend<T>(out + n, count - n, coeffs, rest);
}

// U[n] (1 - t) + L[n] t.
template <typename T>
void linearBlend(T* out, int32_t count, float t, const float* U, const float* L) {
    const Quad lower = splat(t), upper = splat(1.0 - static_cast<double>(t));
    auto value = [&](int32_t n) { return load(U + n) * upper + load(L + n) * lower; };
    int32_t n = 0;
    for (; n + 8 <= count; n += 8) storeBlend8<false>(out + n, value(n), value(n + 4));
    kroScalarLinearBlend<T>(out + n, count - n, t, U + n, L + n);
}

// Every block by one table lookup of the sixteen source bytes from its base.
void lookUpNearestBytes(const uint8_t* row, uint8_t* out, int32_t width, const int32_t* colOffsets,
                        const ZoomByteBlock* blocks, int32_t blockCount) {
    kroNearestBytesBy(row, out, width, colOffsets, blocks, blockCount,
                      [](const uint8_t* from, uint8_t* to, const ZoomByteBlock& k) {
                          vst1q_u8(to, vqtbl1q_u8(vld1q_u8(from), vld1q_u8(k.control)));
                      });
}

// The linear row pass of bytes by groups of eight values: the sixteen samples of a group by one
// table lookup of the sixteen source bytes from its base (a of value q in byte q, b in byte
// 8 + q), widened to double exactly, then a + t (b - a) in double and rounded to float, the
// plain row pass's operations in its order for every weight.
void linearPairs8u(const uint8_t* row, const ZoomPairGroup* groups, int32_t groupCount,
                   const float* weights, float* out) {
    for (int32_t g = 0; g < groupCount; ++g) {
        const ZoomPairGroup& k = groups[g];
        const uint8x16_t pairs = vqtbl1q_u8(vld1q_u8(row + k.base), vld1q_u8(k.control));
        const uint16x8_t a16 = vmovl_u8(vget_low_u8(pairs)), b16 = vmovl_u8(vget_high_u8(pairs));
        const ptrdiff_t at = 8 * static_cast<ptrdiff_t>(g);
        for (int32_t h = 0; h < 2; ++h) {
            const uint16x4_t a4 = h ? vget_high_u16(a16) : vget_low_u16(a16);
            const uint16x4_t b4 = h ? vget_high_u16(b16) : vget_low_u16(b16);
            const Quad a = widen(vcvtq_f32_u32(vmovl_u16(a4)));
            const Quad b = widen(vcvtq_f32_u32(vmovl_u16(b4)));
            const Quad t = load(weights + at + 4 * h);
            storeFloats(out + at + 4 * h, narrow(a + t * (b - a)));
        }
    }
}

template <typename T>
ZoomSimdRows<T> neonRows() {
    return {&kroScalarCubicRecords<T>, &kroScalarLinearRecords<T>, &cubicBlend<T>, &linearBlend<T>};
}

}  // namespace

void kroZoomFillNeon(SimdLevelTable* table) {
    static const ZoomSimdOps ops = {
        neonRows<uint8_t>(),    neonRows<uint16_t>(),   neonRows<float>(),  &kroScalarCubicGather,
        &kroScalarLinearGather, &kroScalarLinearGather, &lookUpNearestBytes, &linearPairs8u};
    table->zoom = &ops;
}

#else

void kroZoomFillNeon(SimdLevelTable*) {}

#endif
