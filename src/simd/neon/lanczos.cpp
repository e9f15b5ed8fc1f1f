// The NEON loops of the Lanczos runner (64-bit ARM): the column pass and the 8-bit row passes
// in four double lanes (two vectors of two), the 8-bit column sums in 32-bit lanes. Advanced
// SIMD is part of the base architecture, so the code needs no target gate; the double lanes
// round as the scalar double arithmetic does and the build keeps contraction off, so no
// multiply and add pair is fused.
#include "lanczos/simd.h"

#if KRO_SIMD_ARM64

#include <arm_neon.h>
#include <string.h>

#include "lanczos/simd_loops.h"
#include "simd/neon/lanes.h"

namespace {

// column[v] += p[v] q for 16 bytes in 32-bit lanes: the products and sums are the 32-bit ones
// of the plain loop, which the caller's bound keeps from wrapping.
struct NeonWords {
    static constexpr int32_t kBlock = 16;
    static bool takes(int32_t) { return true; }
    static void step(int32_t* column, const uint8_t* p, int32_t q) {
        const uint8x16_t bytes = vld1q_u8(p);
        const int16x8_t words[2] = {vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(bytes))),
                                    vreinterpretq_s16_u16(vmovl_high_u8(bytes))};
        for (int h = 0; h < 2; ++h) {
            int32_t* c = column + 8 * h;
            vst1q_s32(c, vmlaq_n_s32(vld1q_s32(c), vmovl_s16(vget_low_s16(words[h])), q));
            vst1q_s32(c + 4, vmlaq_n_s32(vld1q_s32(c + 4), vmovl_high_s16(words[h]), q));
        }
    }
    // Four 32-bit integers as four doubles, converted exactly.
    static constexpr int kParts = 1;
    static void widen(const int32_t* p, Quad* out) {
        const int32x4_t v = vld1q_s32(p);
        out[0] = {vcvtq_f64_s64(vmovl_s32(vget_low_s32(v))), vcvtq_f64_s64(vmovl_high_s32(v))};
    }
};

}  // namespace

void kroLanczosFillNeon(SimdLevelTable* table) {
    static const LanczosSimdOps ops = LanczosLoops<NeonQuadLanes, NeonWords>::ops();
    table->lanczos = &ops;
}

#else

void kroLanczosFillNeon(SimdLevelTable*) {}

#endif
