// The NEON lanes (64-bit ARM): four values in double precision as two vectors of two, their
// arithmetic, and the exact conversions from and to four floats or 32-bit integers. Every lane
// does the plain per-value operations: conversions to double are exact, double arithmetic
// rounds as the scalar double arithmetic (IEEE, round to nearest, no flush of subnormals on
// AArch64; the build keeps contraction off, so no multiply and add pair is fused), each rounding
// to float is an FCVTN (round to nearest, as a scalar cast) and truncations are FCVTZS (toward
// zero, as a scalar cast to an integer). Loads and stores of samples go through byte vectors,
// which claim no alignment. Included after <arm_neon.h> and <stdint.h>; internal linkage.
#pragma once

namespace {

struct Quad {
    float64x2_t lo, hi;
};

inline Quad operator+(Quad a, Quad b) { return {vaddq_f64(a.lo, b.lo), vaddq_f64(a.hi, b.hi)}; }
inline Quad operator-(Quad a, Quad b) { return {vsubq_f64(a.lo, b.lo), vsubq_f64(a.hi, b.hi)}; }
inline Quad operator*(Quad a, Quad b) { return {vmulq_f64(a.lo, b.lo), vmulq_f64(a.hi, b.hi)}; }
inline Quad splat(double x) { return {vdupq_n_f64(x), vdupq_n_f64(x)}; }
// Four floats, or four unsigned integers, converted exactly.
inline Quad widen(float32x4_t f) { return {vcvt_f64_f32(vget_low_f32(f)), vcvt_high_f64_f32(f)}; }
inline Quad widenU32(uint32x4_t v) {
    return {vcvtq_f64_u64(vmovl_u32(vget_low_u32(v))), vcvtq_f64_u64(vmovl_high_u32(v))};
}
inline float32x4_t narrow(Quad q) { return vcvt_high_f32_f64(vcvt_f32_f64(q.lo), q.hi); }
// Truncated toward zero; each value lies within int32_t.
inline int32x4_t trunc(Quad q) {
    return vcombine_s32(vmovn_s64(vcvtq_s64_f64(q.lo)), vmovn_s64(vcvtq_s64_f64(q.hi)));
}
inline float32x4_t loadFloats(const float* p) {
    return vreinterpretq_f32_u8(vld1q_u8(reinterpret_cast<const uint8_t*>(p)));
}
inline Quad load(const float* p) { return widen(loadFloats(p)); }
inline void storeFloats(float* p, float32x4_t v) {
    vst1q_u8(reinterpret_cast<uint8_t*>(p), vreinterpretq_u8_f32(v));
}

// The four double lanes as a lane type of the vector templates (set1, load, store, add, mul).
struct NeonQuadLanes {
    typedef Quad D;
    static constexpr int32_t kLanes = 4;
    static D set1(double x) { return splat(x); }
    static D load(const double* p) { return {vld1q_f64(p), vld1q_f64(p + 2)}; }
    static void store(double* p, D v) {
        vst1q_f64(p, v.lo);
        vst1q_f64(p + 2, v.hi);
    }
    static D add(D a, D b) { return a + b; }
    static D mul(D a, D b) { return a * b; }
};

}  // namespace
