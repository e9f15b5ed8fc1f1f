// Linear zoom: the row pass along x, the blend along y and the two-row cache that joins them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utility>

#include "zoom/kernels/blend.h"

// a + t (b - a) in double: the value of a row pass between samples a and b.
inline float kroLinearInterpolate(double a, double b, double t) {
    return static_cast<float>(a + t * (b - a));
}

// Row pass, pixel order: buffer position j * channels + k gets channel k of column j,
// interpolated between a and b one pixel step (srcChannels) right of a, stored as float.
template <typename T>
void kroLinearRowPixel(const T* row, int32_t width, int32_t channels, int32_t srcChannels,
                       const int32_t* colOffsets, const float* colWeights, float* out) {
    for (int32_t j = 0; j < width; ++j) {
        const T* s = row + colOffsets[j];
        const double t = colWeights[j];
        for (int32_t k = 0; k < channels; ++k) {
            out[j * channels + k] =
                kroLinearInterpolate(kroLoad(s + k), kroLoad(s + k + srcChannels), t);
        }
    }
}

// Row pass, plane order: one value per column, the right sample one element on.
template <typename T>
void kroLinearRowPlane(const T* row, int32_t width, const int32_t* colOffsets,
                       const float* colWeights, float* out) {
    kroLinearRowPixel(row, width, 1, 1, colOffsets, colWeights, out);
}

// The blended value U * (1 - t) + L * t; the upper weight is formed in double from the single
// precision t, so equal samples give back their value when t is a rounding error below 0.
struct KroLinearWeights {
    double w, t;
    explicit KroLinearWeights(float rowWeight) : w(1.0 - static_cast<double>(rowWeight)), t(rowWeight) {}
    double operator()(float upper, float lower) const {
        return static_cast<double>(upper) * w + static_cast<double>(lower) * t;
    }
};

template <typename T>
void kroLinearBlend(T* out, int32_t count, float t, const float* U, const float* L) {
    const KroLinearWeights mix(t);
    kroBlendRun(out, count, [&](int32_t n) { return kroZoomTruncate<T>(mix(U[n], L[n])); });
}

template <typename T>
void kroLinearBlendMask(T* out, int32_t count, float t, const float* U, const float* L,
                        const uint8_t* maskRow, int32_t maskBit) {
    const KroLinearWeights mix(t);
    kroBlendRunMask(out, count, maskRow, maskBit,
                    [&](int32_t n) { return kroZoomTruncate<T>(mix(U[n], L[n])); });
}

template <typename T>
void kroLinearBlendPixel(T* out, int32_t width, int32_t channels, int32_t dstChannels, float t,
                         const float* U, const float* L) {
    const KroLinearWeights mix(t);
    kroBlendPixels(out, width, channels, dstChannels, nullptr, 0,
                   [&](int32_t n) { return kroZoomTruncate<T>(mix(U[n], L[n])); });
}

template <typename T>
void kroLinearBlendPixelMask(T* out, int32_t width, int32_t channels, int32_t dstChannels,
                             float t, const float* U, const float* L, const uint8_t* maskRow,
                             int32_t maskBit) {
    const KroLinearWeights mix(t);
    kroBlendPixels(out, width, channels, dstChannels, maskRow, maskBit,
                   [&](int32_t n) { return kroZoomTruncate<T>(mix(U[n], L[n])); });
}

// The helpers under the names of their depths.
constexpr auto kroLinearRow8uPixel = &kroLinearRowPixel<uint8_t>;
constexpr auto kroLinearRow16uPixel = &kroLinearRowPixel<uint16_t>;
constexpr auto kroLinearRow32fPixel = &kroLinearRowPixel<float>;
constexpr auto kroLinearRow8uPlane = &kroLinearRowPlane<uint8_t>;
constexpr auto kroLinearRow16uPlane = &kroLinearRowPlane<uint16_t>;
constexpr auto kroLinearRow32fPlane = &kroLinearRowPlane<float>;
constexpr auto kroLinearBlend8u = &kroLinearBlend<uint8_t>;
constexpr auto kroLinearBlend16u = &kroLinearBlend<uint16_t>;
constexpr auto kroLinearBlend32f = &kroLinearBlend<float>;
constexpr auto kroLinearBlend8uMask = &kroLinearBlendMask<uint8_t>;
constexpr auto kroLinearBlend16uMask = &kroLinearBlendMask<uint16_t>;
constexpr auto kroLinearBlend32fMask = &kroLinearBlendMask<float>;
constexpr auto kroLinearBlend8uPixel = &kroLinearBlendPixel<uint8_t>;
constexpr auto kroLinearBlend16uPixel = &kroLinearBlendPixel<uint16_t>;
constexpr auto kroLinearBlend32fPixel = &kroLinearBlendPixel<float>;
constexpr auto kroLinearBlend8uPixelMask = &kroLinearBlendPixelMask<uint8_t>;
constexpr auto kroLinearBlend16uPixelMask = &kroLinearBlendPixelMask<uint16_t>;
constexpr auto kroLinearBlend32fPixelMask = &kroLinearBlendPixelMask<float>;

// The two-row cache over one plane. pass(offset, buffer) interpolates the source row at
// `offset` elements from the region start into a buffer; blend(i, U, L) writes destination
// row i from the upper and lower buffered rows. Each source row the block needs is passed
// once (plus the priming row 0).
template <class Pass, class Blend>
void kroLinearRowCache(int32_t srcStep, int32_t height, const int32_t* rowOffsets,
                       float* buffer1, float* buffer2, Pass pass, Blend blend) {
    float* U = buffer1;
    float* L = buffer2;
    pass(0, L);
    int32_t last = height > 0 ? rowOffsets[0] - 1 : 0;
    for (int32_t i = 0; i < height; ++i) {
        const int32_t r = rowOffsets[i];
        if (r > last) {
            std::swap(U, L);
            pass(r + srcStep, L);
            if (r > last + srcStep) pass(r, U);
            last = r;
        }
        blend(i, U, L);
    }
}
