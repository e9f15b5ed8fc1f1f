// The NEON code of decimation (64-bit ARM): the two-axis linear and cubic passes in four double
// lanes (the 8U taps of a group picked from its 16-byte span by a table lookup), the 2 by 2
// means of super-sampling and nearest decimation by two. Advanced SIMD is part
// of the base architecture, so the code needs no target gate. The double lanes round as the
// scalar double arithmetic does (IEEE, round to nearest, no flush of subnormals on AArch64), and
// the build keeps contraction off, so no multiply and add pair is fused. Loads and stores of
// image samples go through byte vectors, which claim no alignment.
#include "decim/kernels/simd.h"

#if KRO_SIMD_ARM64

#include <arm_neon.h>
#include <string.h>

#include "image/image.h"
#include "simd/byte_spans.h"
#include "simd/neon/lanes.h"

namespace {

// Four double lanes (NeonQuadLanes: set1, load, store, add, mul), so that a group of four
// entries is done at once.
struct Neon : NeonQuadLanes {
    using NeonQuadLanes::add;  // beside the integer add below
    typedef uint8x16_t I;
    static constexpr int32_t kBytes = 16;
    static constexpr bool kSpans = true;
    // The taps of four 8U entries picked from one 16-byte span by a table lookup.
    typedef ByteSpans Shifts;
    static Shifts shifts(int32_t pixelStep) { return ByteSpans::forStep(pixelStep); }
    static void spanTaps(const uint8_t* base, const uint8_t* at, const Shifts& sh, int32_t taps,
                         D* v) {
        uint32x4_t q[4];
        sh.pick(base, at, taps, q);
        for (int32_t r = 0; r < taps; ++r) v[r] = widenU32(q[r]);
    }
    static D sub(D a, D b) { return a - b; }
    static D neg(D a) { return {vnegq_f64(a.lo), vnegq_f64(a.hi)}; }
    // The elements at row + off[0..3] + at, converted exactly.
    template <typename T>
    static D gather(const T* row, const int32_t* off, int32_t at) {
        double v[4];
        for (int32_t l = 0; l < 4; ++l) v[l] = static_cast<double>(kroLoad(row + off[l] + at));
        return load(v);
    }
    // Four consecutive elements, converted exactly; exactly their bytes are read.
    template <typename T>
    static D loadRun(const T* p) {
        if constexpr (sizeof(T) == 4) {
            return widen(loadFloats(reinterpret_cast<const float*>(p)));
        } else if constexpr (sizeof(T) == 2) {
            uint64_t w;
            memcpy(&w, p, 8);
            return widenU32(vmovl_u16(vcreate_u16(w)));
        } else {
            uint32_t w;
            memcpy(&w, p, 4);
            const uint16x8_t h = vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(w)));
            return widenU32(vmovl_u16(vget_low_u16(h)));
        }
    }
    // Truncation toward zero, as a scalar cast to int32_t gives it for the values in its range.
    static void storeTrunc(int32_t* p, D v) {
        vst1q_s32(p, trunc(v));
    }
    // Rounding to the nearest float, as a scalar cast does.
    static void storeFloat(float* p, D v) {
        storeFloats(p, narrow(v));
    }
    // Elements 0, 2, 4, 6 and 1, 3, 5, 7 of the eight floats at p.
    static D evens(const float* p) {
        return widen(vuzp1q_f32(loadFloats(p), loadFloats(p + 4)));
    }
    static D odds(const float* p) { return widen(vuzp2q_f32(loadFloats(p), loadFloats(p + 4))); }

    static I loadBytes(const void* p) { return vld1q_u8(static_cast<const uint8_t*>(p)); }
    static void storeBytes(void* p, I v) { vst1q_u8(static_cast<uint8_t*>(p), v); }
    // Integer lanes of kBits (16 or 32) bits.
    template <int kBits>
    static I set(int32_t x) {
        if constexpr (kBits == 16)
            return vreinterpretq_u8_u16(vdupq_n_u16(static_cast<uint16_t>(x)));
        else
            return vreinterpretq_u8_u32(vdupq_n_u32(static_cast<uint32_t>(x)));
    }
    template <int kBits>
    static I add(I a, I b) {
        if constexpr (kBits == 16)
            return vreinterpretq_u8_u16(
                vaddq_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
        else
            return vreinterpretq_u8_u32(
                vaddq_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
    }
    template <int kBits, int kShift>
    static I srli(I a) {
        if constexpr (kBits == 16)
            return vreinterpretq_u8_u16(vshrq_n_u16(vreinterpretq_u16_u8(a), kShift));
        else
            return vreinterpretq_u8_u32(vshrq_n_u32(vreinterpretq_u32_u8(a), kShift));
    }
    static I andBits(I a, I b) { return vandq_u8(a, b); }
    // Bytes 0-7 (8-15) of a and b interleaved, as the x86 unpacks do.
    static I unpacklo8(I a, I b) { return vzip1q_u8(a, b); }
    static I unpackhi8(I a, I b) { return vzip2q_u8(a, b); }
    static I unpacklo64(I a, I b) {
        return vreinterpretq_u8_u64(vzip1q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
    }
    static I shiftDown8(I a) { return vextq_u8(a, vdupq_n_u8(0), 8); }
    // Lanes of kBits bits to their low halves, for values below 2^(kBits / 2): 16-bit lanes
    // saturated to bytes (as the x86 pack), 32-bit lanes cut to their low 16 bits.
    template <int kBits>
    static I pack(I a, I b) {
        if constexpr (kBits == 16)
            return vcombine_u8(vqmovun_s16(vreinterpretq_s16_u8(a)),
                               vqmovun_s16(vreinterpretq_s16_u8(b)));
        else
            return vreinterpretq_u8_u16(vcombine_u16(vmovn_u32(vreinterpretq_u32_u8(a)),
                                                     vmovn_u32(vreinterpretq_u32_u8(b))));
    }
    static I inOrder(I a) { return a; }
};

}  // namespace

#include "simd/mean2x2.h"
#include "decim/kernels/xy_rows.h"

namespace {

// (S + 2) >> 2 of the sums S of the elements a byte lookup picks from both lines into 16-bit
// lanes (an index of 0x80 or more picks 0).
uint16x8_t meansOf(uint8x16_t u, uint8x16_t v, uint8x16_t left, uint8x16_t right) {
    auto pick = [](uint8x16_t bytes, uint8x16_t index) {
        return vreinterpretq_u16_u8(vqtbl1q_u8(bytes, index));
    };
    const uint16x8_t sum = vaddq_u16(vaddq_u16(pick(u, left), pick(u, right)),
                                     vaddq_u16(pick(v, left), pick(v, right)));
    return vshrq_n_u16(vaddq_u16(sum, vdupq_n_u16(2)), 2);
}

// 2 by 2 means of 8U pixels of three channels, four destination pixels (12 bytes) from the 24
// bytes of each line: the means of pixels 0, 1 come from the 16 bytes at 0, those of pixels
// 2, 3 from the 16 bytes at 8, so that no load reaches past the boxes. The lookups put the
// left and right pixels' elements of two destination pixels in 16-bit lanes 0 to 5; the means
// are below 2^8, so the narrowing keeps them.
int32_t mean2x2u8c3(uint8_t* to, int32_t toStep, const uint8_t* a, const uint8_t* b, int32_t count,
                    uint8_t*) {
    const uint8_t z = 0x80;
    const uint8_t kLeftLo[16] = {0, z, 1, z, 2, z, 6, z, 7, z, 8, z, z, z, z, z};
    const uint8_t kRightLo[16] = {3, z, 4, z, 5, z, 9, z, 10, z, 11, z, z, z, z, z};
    const uint8_t kLeftHi[16] = {4, z, 5, z, 6, z, 10, z, 11, z, 12, z, z, z, z, z};
    const uint8_t kRightHi[16] = {7, z, 8, z, 9, z, 13, z, 14, z, 15, z, z, z, z, z};
    const uint8_t kCompact[16] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, z, z, z, z};
    const uint8x16_t leftLo = vld1q_u8(kLeftLo), rightLo = vld1q_u8(kRightLo);
    const uint8x16_t leftHi = vld1q_u8(kLeftHi), rightHi = vld1q_u8(kRightHi);
    const uint8x16_t compact = vld1q_u8(kCompact);
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const uint8_t* u = a + 6 * k;
        const uint8_t* v = b + 6 * k;
        const uint16x8_t lo = meansOf(vld1q_u8(u), vld1q_u8(v), leftLo, rightLo);
        const uint16x8_t hi = meansOf(vld1q_u8(u + 8), vld1q_u8(v + 8), leftHi, rightHi);
        uint8_t means[16];
        vst1q_u8(means, vqtbl1q_u8(vcombine_u8(vmovn_u16(lo), vmovn_u16(hi)), compact));
        for (int32_t q = 0; q < 4; ++q) memcpy(to + (k + q) * toStep, means + 3 * q, 3);
    }
    return k;
}

// Two floats of a line (or one, in both lanes) as doubles; exactly their bytes are read.
float64x2_t pairAt(const float* p) {
    uint64_t pair;
    memcpy(&pair, p, 8);
    return vcvt_f64_f32(vreinterpret_f32_u64(vcreate_u64(pair)));
}
float64x2_t oneAt(const float* p) { return vdupq_n_f64(static_cast<double>(kroLoad(p))); }

// 32F pixels of three channels, one destination pixel at a time: channels 0 and 1 in one pair
// of double lanes, channel 2 in another (its second lane repeats it and is not stored), with the
// plain kernel's additions in its order (see simd/mean2x2.h). The loads read the six elements of
// the box's line only.
int32_t mean2x2f32c3(float* to, const float* a, const float* b, int32_t count, double norm) {
    const float64x2_t zero = vdupq_n_f64(0.0), scale = vdupq_n_f64(norm);
    auto mean = [&](float64x2_t s00, float64x2_t s10, float64x2_t s01, float64x2_t s11) {
        float64x2_t sum = vaddq_f64(zero, s11);
        sum = vaddq_f64(sum, vaddq_f64(s00, vaddq_f64(zero, s10)));
        sum = vaddq_f64(sum, vaddq_f64(zero, s01));
        return vcvt_f32_f64(vmulq_f64(sum, scale));
    };
    for (int32_t k = 0; k < count; ++k) {
        const float* u = a + 6 * k;
        const float* v = b + 6 * k;
        float means[4];
        vst1_f32(means, mean(pairAt(u), pairAt(u + 3), pairAt(v), pairAt(v + 3)));
        vst1_f32(means + 2, mean(oneAt(u + 2), oneAt(u + 5), oneAt(v + 2), oneAt(v + 5)));
        memcpy(to + 3 * k, means, 12);
    }
    return count;
}

// Destination pixel k = source pixel 2k, for pixels of B bytes packed on both sides: the even
// lanes of B bytes of 32 source bytes. As in the SSE2 loop, only blocks that read nothing past
// source pixel 2 (count - 1), the last one the row samples, are done here.
template <int B>
uint8x16_t evenLanes(uint8x16_t a, uint8x16_t b) {
    if constexpr (B == 1)
        return vuzp1q_u8(a, b);
    else if constexpr (B == 2)
        return vreinterpretq_u8_u16(vuzp1q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
    else if constexpr (B == 4)
        return vreinterpretq_u8_u32(vuzp1q_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
    else
        return vreinterpretq_u8_u64(vuzp1q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
}

template <int B>
int32_t takeEvenOf(unsigned char* to, const unsigned char* from, int32_t count) {
    const int32_t perBlock = 16 / B;
    int32_t k = 0;
    for (; k + perBlock + 1 <= count; k += perBlock) {
        const unsigned char* p = from + 2 * k * B;
        vst1q_u8(to + k * B, evenLanes<B>(vld1q_u8(p), vld1q_u8(p + 16)));
    }
    return k;
}

int32_t takeEven(unsigned char* to, const unsigned char* from, int32_t count, int32_t bytes) {
    switch (bytes) {
        case 1:
            return takeEvenOf<1>(to, from, count);
        case 2:
            return takeEvenOf<2>(to, from, count);
        case 4:
            return takeEvenOf<4>(to, from, count);
        case 8:
            return takeEvenOf<8>(to, from, count);
        default:
            return 0;
    }
}

}  // namespace

void kroDecimateFillNeon(SimdLevelTable* table) {
    using M = Mean2x2<Neon>;
    static const DecimateXYOps xy = XYPasses<Neon>::ops();
    static const DecimateSuperOps super{M::oneChannel<uint8_t>, M::oneChannel<uint16_t>,
                                        M::u8c4,  mean2x2u8c3,
                                        M::f32c1, mean2x2f32c3,
                                        nullptr};
    table->decimateXY = &xy;
    table->decimateSuper = &super;
    table->decimateTakeEven = takeEven;
}

#else

void kroDecimateFillNeon(SimdLevelTable*) {}

#endif
