// The decimation kernels, one template per family. The fixed kernel names (kroDecimateNearest8u
// and the like) name the plain kernels, as the zoom's fixed names do; the kernel table hands out
// the fast members (fast.h), which give the same bytes.
#pragma once

#include <stdint.h>

#include "decim/plan/block.h"
#include "decim/kernels/fast.h"

// 1-bit images: nearest copy of bits (every interpolation but super-sampling), and the
// area-weighted majority of super-sampling.
int32_t kroDecimate1u(KRO_DECIMATE_KERNEL_PARAMS);
int32_t kroDecimateSuper1u(KRO_DECIMATE_KERNEL_PARAMS);

// Nearest neighbour: the plain template under the fixed names.
template <typename T>
int32_t kroDecimateNearest(KRO_DECIMATE_KERNEL_PARAMS);
inline constexpr DecimateKernel kroDecimateNearest8u = &kroDecimateNearest<uint8_t>;
inline constexpr DecimateKernel kroDecimateNearest16u = &kroDecimateNearest<uint16_t>;
inline constexpr DecimateKernel kroDecimateNearest32f = &kroDecimateNearest<float>;

// How nearest copies channels: the processed channels of a pixel form one run when
// consecutive elements are consecutive channels on both sides (interleaved data, or planes of
// one element each); otherwise each channel is walked on its own.
struct NearestRuns {
    int32_t runLength, channelEnd;
};
inline NearestRuns kroNearestRuns(int32_t srcChannelStep, int32_t dstChannelStep,
                                  int32_t dstChannelLimit) {
    bool wholePixels = srcChannelStep == 1 && dstChannelStep == 1;
    return NearestRuns{wholePixels ? dstChannelLimit : 1, wholePixels ? 1 : dstChannelLimit};
}

// Linear and cubic interpolation, written once over the taps of the family (two taps for
// linear, four for cubic): along x only (y ratio integral), along y only (x ratio integral)
// and on both axes (the plain template; the fast one is in fast.h).
struct LinearTaps;
struct CubicTaps;
enum DecimateAxis { kAlongX, kAlongY };
template <typename Taps, typename T, DecimateAxis kAxis>
int32_t kroDecimateAlongAxis(KRO_DECIMATE_KERNEL_PARAMS);
template <typename Taps, typename T>
int32_t kroDecimateAlongXY(KRO_DECIMATE_KERNEL_PARAMS);

// Instantiated in along_axis.cpp and along_xy.cpp, for the taps of taps.h.
#define KRO_DECIMATE_TAPS_INSTANCES(Taps, T)                                   \
    extern template int32_t kroDecimateAlongAxis<Taps, T, kAlongX>(KRO_DECIMATE_KERNEL_PARAMS); \
    extern template int32_t kroDecimateAlongAxis<Taps, T, kAlongY>(KRO_DECIMATE_KERNEL_PARAMS); \
    extern template int32_t kroDecimateAlongXY<Taps, T>(KRO_DECIMATE_KERNEL_PARAMS);
KRO_DECIMATE_TAPS_INSTANCES(LinearTaps, uint8_t)
KRO_DECIMATE_TAPS_INSTANCES(LinearTaps, uint16_t)
KRO_DECIMATE_TAPS_INSTANCES(LinearTaps, float)
KRO_DECIMATE_TAPS_INSTANCES(CubicTaps, uint8_t)
KRO_DECIMATE_TAPS_INSTANCES(CubicTaps, uint16_t)
KRO_DECIMATE_TAPS_INSTANCES(CubicTaps, float)
#undef KRO_DECIMATE_TAPS_INSTANCES

inline constexpr DecimateKernel kroDecimateLinearX8u = &kroDecimateAlongAxis<LinearTaps, uint8_t, kAlongX>;
inline constexpr DecimateKernel kroDecimateLinearX16u = &kroDecimateAlongAxis<LinearTaps, uint16_t, kAlongX>;
inline constexpr DecimateKernel kroDecimateLinearX32f = &kroDecimateAlongAxis<LinearTaps, float, kAlongX>;
inline constexpr DecimateKernel kroDecimateLinearY8u = &kroDecimateAlongAxis<LinearTaps, uint8_t, kAlongY>;
inline constexpr DecimateKernel kroDecimateLinearY16u = &kroDecimateAlongAxis<LinearTaps, uint16_t, kAlongY>;
inline constexpr DecimateKernel kroDecimateLinearY32f = &kroDecimateAlongAxis<LinearTaps, float, kAlongY>;
inline constexpr DecimateKernel kroDecimateLinear8u = &kroDecimateAlongXY<LinearTaps, uint8_t>;
inline constexpr DecimateKernel kroDecimateLinear16u = &kroDecimateAlongXY<LinearTaps, uint16_t>;
inline constexpr DecimateKernel kroDecimateLinear32f = &kroDecimateAlongXY<LinearTaps, float>;

inline constexpr DecimateKernel kroDecimateCubicX8u = &kroDecimateAlongAxis<CubicTaps, uint8_t, kAlongX>;
inline constexpr DecimateKernel kroDecimateCubicX16u = &kroDecimateAlongAxis<CubicTaps, uint16_t, kAlongX>;
inline constexpr DecimateKernel kroDecimateCubicX32f = &kroDecimateAlongAxis<CubicTaps, float, kAlongX>;
inline constexpr DecimateKernel kroDecimateCubicY8u = &kroDecimateAlongAxis<CubicTaps, uint8_t, kAlongY>;
inline constexpr DecimateKernel kroDecimateCubicY16u = &kroDecimateAlongAxis<CubicTaps, uint16_t, kAlongY>;
inline constexpr DecimateKernel kroDecimateCubicY32f = &kroDecimateAlongAxis<CubicTaps, float, kAlongY>;
inline constexpr DecimateKernel kroDecimateCubic8u = &kroDecimateAlongXY<CubicTaps, uint8_t>;
inline constexpr DecimateKernel kroDecimateCubic16u = &kroDecimateAlongXY<CubicTaps, uint16_t>;
inline constexpr DecimateKernel kroDecimateCubic32f = &kroDecimateAlongXY<CubicTaps, float>;

// Super-sampling (area average), plain, and its box sum: the weighted sum of the box with
// corners (c0, r0)-(c1, r1), given as element offsets from the channel start, times norm and
// converted for the depth.
template <typename T>
int32_t kroDecimateSuper(KRO_DECIMATE_KERNEL_PARAMS);
template <typename T>
T kroSuperWindowSum(const T* channel, int32_t top, int32_t bottom, int32_t rowStep,
                    int32_t left, int32_t right, int32_t pixelStep, double topWeight,
                    double bottomWeight, double leftWeight, double rightWeight, double norm);
inline constexpr DecimateKernel kroDecimateSuper8u = &kroDecimateSuper<uint8_t>;
inline constexpr DecimateKernel kroDecimateSuper16u = &kroDecimateSuper<uint16_t>;
inline constexpr DecimateKernel kroDecimateSuper32f = &kroDecimateSuper<float>;

// A phase below the smallest normal float counts as zero: the first sample then lies on a
// whole source column or row and is copied.
inline bool kroPhaseIsZero(float phase) { return phase < 1.17549435e-38f; }

// True when a kernel has no destination element to write.
inline bool kroEmptyBlock(int32_t channelLimit, int32_t widthLimit, int32_t heightLimit) {
    return channelLimit < 1 || widthLimit < 1 || heightLimit < 1;
}
