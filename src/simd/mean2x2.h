// The 2 by 2 means of whole pixels in super-sampling, written once over a lane type V (SSE2 and
// NEON: 16 bytes, AVX2: 32 bytes of integers, or two and four double lanes). Included by one unit
// per instruction level after its lane type, inside that unit's target region; everything here
// lives in an unnamed namespace, so each unit keeps its own copy compiled for its own level.
//
// Integer elements: with both weights 1 the box sum is the exact integer sum S of the four
// elements, and norm is 0.25 (checked by the caller): S × 0.25 is exact (a power-of-two
// scaling), S × 0.25 + 0.5 is a multiple of 0.25 below 2^17 and so exact as well, and its
// truncation is floor((S + 2) / 4) = (S + 2) >> 2, which the loops form in 16-bit (8U) or
// 32-bit (16U) lanes, where S + 2 cannot overflow. Packs work within each 16-byte part of a
// vector, so V::inOrder puts the 8-byte quarters of a 32-byte result back in order.
//
// 32F elements: the plain kernel's sums in double lanes, u = (0 + s11) + (s00 + (0 + s10)),
// then u + (0 + s01), times norm, rounded to float. Of its three additions of 0 only the first
// changes a result (see sum2x2).
//
// Each loop reads only the four elements of its boxes and returns the destination pixels it
// made; the rest is left to the caller.
#pragma once

#include <stdint.h>

#include <type_traits>

namespace {

template <class V>
struct Mean2x2 {
    using I = typename V::I;
    using D = typename V::D;

    // The sum of the two elements in each lane of kBits bits (each element below 2^(kBits /
    // 2)): by the lane type's own pair sum of bytes where it has one (W::pairSums8, 16-bit
    // lanes), else the low element plus the high one; both are the same exact integer sum.
    template <int kBits, typename W, typename = std::enable_if_t<kBits == 16>>
    static auto pairSums(I u, I, int) -> decltype(W::pairSums8(u)) {
        return W::pairSums8(u);
    }
    template <int kBits, typename W>
    static I pairSums(I u, I low, long) {
        return V::template add<kBits>(V::andBits(u, low), V::template srli<kBits, kBits / 2>(u));
    }

    // One-channel lines of T (8U in 16-bit lanes, 16U in 32-bit lanes, each lane holding the
    // two elements of a box's line): V::kBytes / sizeof(T) destination pixels from
    // 2 V::kBytes bytes of each line. The means are below 2^8 (2^16), so the pack keeps them.
    template <typename T>
    static int32_t oneChannel(T* to, const T* a, const T* b, int32_t count) {
        constexpr int kBits = 16 * sizeof(T);
        constexpr int32_t kRound = V::kBytes / static_cast<int32_t>(sizeof(T));
        const I low = V::template set<kBits>(kBits == 16 ? 0xFF : 0xFFFF);
        const I two = V::template set<kBits>(2);
        int32_t k = 0;
        for (; k + kRound <= count; k += kRound) {
            I r[2];
            for (int32_t h = 0; h < 2; ++h) {
                const I u = V::loadBytes(a + 2 * k + kRound * h);
                const I v = V::loadBytes(b + 2 * k + kRound * h);
                const I sum = V::template add<kBits>(pairSums<kBits, V>(u, low, 0),
                                                     pairSums<kBits, V>(v, low, 0));
                r[h] = V::template srli<kBits, 2>(V::template add<kBits>(sum, two));
            }
            V::storeBytes(to + k, V::inOrder(V::template pack<kBits>(r[0], r[1])));
        }
        return k;
    }

    // 8U pixels of four channels: V::kBytes / 4 destination pixels from 2 V::kBytes bytes of
    // each line.
    static int32_t u8c4(uint8_t* to, const uint8_t* a, const uint8_t* b, int32_t count) {
        constexpr int32_t kRound = V::kBytes / 4;
        const I zero = V::template set<16>(0), two = V::template set<16>(2);
        int32_t k = 0;
        for (; k + kRound <= count; k += kRound) {
            I r[2];
            for (int32_t h = 0; h < 2; ++h) {
                const I u = V::loadBytes(a + 8 * k + V::kBytes * h);
                const I v = V::loadBytes(b + 8 * k + V::kBytes * h);
                // In each 16-byte part: pixels 0, 1 in the low unpack, 2, 3 in the high one.
                I lo = V::template add<16>(V::unpacklo8(u, zero), V::unpacklo8(v, zero));
                I hi = V::template add<16>(V::unpackhi8(u, zero), V::unpackhi8(v, zero));
                lo = V::template add<16>(lo, V::shiftDown8(lo));
                hi = V::template add<16>(hi, V::shiftDown8(hi));
                const I sum = V::template add<16>(V::unpacklo64(lo, hi), two);
                r[h] = V::template srli<16, 2>(sum);
            }
            V::storeBytes(to + 4 * k, V::inOrder(V::template pack<16>(r[0], r[1])));
        }
        return k;
    }

    // The sum of the plain kernel, ((0 + s11) + (s00 + (0 + s10))) + (0 + s01), as
    // ((0 + s11) + (s00 + s10)) + s01, the same double in every case, NaN payloads included.
    // 0 + x is x but for x = -0 (+0 then; a NaN x comes back as it is). So the inner sums
    // differ only for s10 = -0, and then only as +0 against -0 when s00 is -0 too: a zero t
    // either way, and (0 + s11) + t is the same for both zeros, since 0 + s11 is never -0 (a
    // nonzero or NaN left operand ignores a zero right one; +0 + +0 and +0 + -0 are +0). That
    // sum u is never -0 (a sum is -0 only when both operands are), so u + s01 and u + (0 + s01)
    // agree as well: they differ only for s01 = -0, where both are u (also for u = +0).
    static D sum2x2(D s00, D s10, D s01, D s11) {
        return V::add(V::add(V::add(V::set1(0.0), s11), V::add(s00, s10)), s01);
    }

    // 32F pixels of three channels in two double lanes (V::kLanes 2), two destination pixels
    // (six floats) a round from the twelve floats of each line. Destination float o (pixel
    // o / 3, channel o % 3) takes s00 at element e = 6 (o / 3) + o % 3 of the line and s10 at
    // e + 3, so the lane pairs o = (0, 1), (2, 3), (4, 5) take s00 at (0, 1), (2, 6), (7, 8)
    // and s10 at (3, 4), (5, 9), (10, 11): V::floatPair<gap>(p) loads p[0] and p[gap]. The
    // loads read the twelve elements of the round's boxes only; the sums are sum2x2's.
    template <int32_t kAt, int32_t kGap>
    static void f32c3Pair(float* to, const float* u, const float* v, D scale) {
        const D s00 = V::template floatPair<kGap>(u + kAt);
        const D s10 = V::template floatPair<kGap>(u + kAt + 3);
        const D s01 = V::template floatPair<kGap>(v + kAt);
        const D s11 = V::template floatPair<kGap>(v + kAt + 3);
        V::storeFloat(to, V::mul(sum2x2(s00, s10, s01, s11), scale));
    }
    static int32_t f32c3(float* to, const float* a, const float* b, int32_t count, double norm) {
        static_assert(V::kLanes == 2, "pairs of destination floats");
        const D scale = V::set1(norm);
        int32_t k = 0;
        for (; k + 2 <= count; k += 2) {
            const float* u = a + 6 * k;
            const float* v = b + 6 * k;
            f32c3Pair<0, 1>(to + 3 * k, u, v, scale);
            f32c3Pair<2, 4>(to + 3 * k + 2, u, v, scale);
            f32c3Pair<7, 1>(to + 3 * k + 4, u, v, scale);
        }
        return k;
    }

    // One-channel 32F lines: V::kLanes destination pixels at a time.
    static int32_t f32c1(float* to, const float* a, const float* b, int32_t count, double norm) {
        const D scale = V::set1(norm);
        int32_t k = 0;
        for (; k + V::kLanes <= count; k += V::kLanes) {
            const D s00 = V::evens(a + 2 * k), s10 = V::odds(a + 2 * k);
            const D s01 = V::evens(b + 2 * k), s11 = V::odds(b + 2 * k);
            V::storeFloat(to + k, V::mul(sum2x2(s00, s10, s01, s11), scale));
        }
        return k;
    }
};

}  // namespace
