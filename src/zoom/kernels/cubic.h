// Cubic zoom: four-point interpolation in Newton's forward-difference form, the row pass along
// x, the blend along y and the four-row cache that joins them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utility>

#include "zoom/kernels/blend.h"

// Forward differences of four samples, formed in double (d1 and d2 enter d2 and d3 before
// rounding) and each rounded to single precision.
struct KroCubicDifferences {
    float d1, d2, d3;
};
inline KroCubicDifferences kroCubicDifferences(double p0, double p1, double p2, double p3) {
    const double d1 = p1 - p0;
    const double d2 = (p2 - p1) - d1;
    const double d3 = (p3 - 2.0 * p2 + p1) - d2;
    return {static_cast<float>(d1), static_cast<float>(d2), static_cast<float>(d3)};
}

// Coefficients of the cubic through samples at -1, 0, 1, 2 evaluated at t, each formed in
// double and rounded to single precision.
struct KroCubicCoeffs {
    float u, w, z;
    explicit KroCubicCoeffs(float t) {
        const double td = t;
        const double third = static_cast<double>(1.0f / 3.0f);  // nearest float to 1/3
        u = static_cast<float>(td + 1.0);
        w = static_cast<float>(static_cast<double>(u) * (0.5 * td));
        z = static_cast<float>((td - 1.0) * static_cast<double>(w) * third);
    }
    // p0 + u d1 + w d2 + z d3, products and sums in double.
    double operator()(double p0, const KroCubicDifferences& d) const {
        return sum(p0, u, w, z, d);
    }
    double operator()(double p0, double p1, double p2, double p3) const {
        return (*this)(p0, kroCubicDifferences(p0, p1, p2, p3));
    }
    static double sum(double p0, float u, float w, float z, const KroCubicDifferences& d) {
        return p0 + static_cast<double>(u) * d.d1 + static_cast<double>(w) * d.d2 +
               static_cast<double>(z) * d.d3;
    }
};

// Row pass, pixel order: samples one pixel step before, at, one and two steps after the
// column entry; the value is stored as float at j * channels + k.
template <typename T>
void kroCubicRowPixel(const T* row, int32_t width, int32_t channels, int32_t srcChannels,
                      const int32_t* colOffsets, const float* colWeights, float* out) {
    for (int32_t j = 0; j < width; ++j) {
        const T* s = row + colOffsets[j];
        const KroCubicCoeffs cubic(colWeights[j]);
        for (int32_t k = 0; k < channels; ++k) {
            const T* p = s + k;
            out[j * channels + k] = static_cast<float>(
                cubic(kroLoad(p - srcChannels), kroLoad(p), kroLoad(p + srcChannels),
                      kroLoad(p + 2 * srcChannels)));
        }
    }
}

template <typename T>
void kroCubicRowPlane(const T* row, int32_t width, const int32_t* colOffsets,
                      const float* colWeights, float* out) {
    kroCubicRowPixel(row, width, 1, 1, colOffsets, colWeights, out);
}

// Blends of four buffered rows B0..B3 (source rows r - 1 .. r + 2); integer results clamped.
template <typename T>
void kroCubicBlend(T* out, int32_t count, float t, const float* B0, const float* B1,
                   const float* B2, const float* B3) {
    const KroCubicCoeffs cubic(t);
    kroBlendRun(out, count,
                [&](int32_t n) { return kroZoomClamp<T>(cubic(B0[n], B1[n], B2[n], B3[n])); });
}

template <typename T>
void kroCubicBlendMask(T* out, int32_t count, float t, const float* B0, const float* B1,
                       const float* B2, const float* B3, const uint8_t* maskRow,
                       int32_t maskBit) {
    const KroCubicCoeffs cubic(t);
    kroBlendRunMask(out, count, maskRow, maskBit,
                    [&](int32_t n) { return kroZoomClamp<T>(cubic(B0[n], B1[n], B2[n], B3[n])); });
}

template <typename T>
void kroCubicBlendPixel(T* out, int32_t width, int32_t channels, int32_t dstChannels, float t,
                        const float* B0, const float* B1, const float* B2, const float* B3) {
    const KroCubicCoeffs cubic(t);
    kroBlendPixels(out, width, channels, dstChannels, nullptr, 0,
                   [&](int32_t n) { return kroZoomClamp<T>(cubic(B0[n], B1[n], B2[n], B3[n])); });
}

template <typename T>
void kroCubicBlendPixelMask(T* out, int32_t width, int32_t channels, int32_t dstChannels,
                            float t, const float* B0, const float* B1, const float* B2,
                            const float* B3, const uint8_t* maskRow, int32_t maskBit) {
    const KroCubicCoeffs cubic(t);
    kroBlendPixels(out, width, channels, dstChannels, maskRow, maskBit,
                   [&](int32_t n) { return kroZoomClamp<T>(cubic(B0[n], B1[n], B2[n], B3[n])); });
}

// The helpers under the names of their depths.
constexpr auto kroCubicRow8uPixel = &kroCubicRowPixel<uint8_t>;
constexpr auto kroCubicRow16uPixel = &kroCubicRowPixel<uint16_t>;
constexpr auto kroCubicRow32fPixel = &kroCubicRowPixel<float>;
constexpr auto kroCubicRow8uPlane = &kroCubicRowPlane<uint8_t>;
constexpr auto kroCubicRow16uPlane = &kroCubicRowPlane<uint16_t>;
constexpr auto kroCubicRow32fPlane = &kroCubicRowPlane<float>;
constexpr auto kroCubicBlend8u = &kroCubicBlend<uint8_t>;
constexpr auto kroCubicBlend16u = &kroCubicBlend<uint16_t>;
constexpr auto kroCubicBlend32f = &kroCubicBlend<float>;
constexpr auto kroCubicBlend8uMask = &kroCubicBlendMask<uint8_t>;
constexpr auto kroCubicBlend16uMask = &kroCubicBlendMask<uint16_t>;
constexpr auto kroCubicBlend32fMask = &kroCubicBlendMask<float>;
constexpr auto kroCubicBlend8uPixel = &kroCubicBlendPixel<uint8_t>;
constexpr auto kroCubicBlend16uPixel = &kroCubicBlendPixel<uint16_t>;
constexpr auto kroCubicBlend32fPixel = &kroCubicBlendPixel<float>;
constexpr auto kroCubicBlend8uPixelMask = &kroCubicBlendPixelMask<uint8_t>;
constexpr auto kroCubicBlend16uPixelMask = &kroCubicBlendPixelMask<uint16_t>;
constexpr auto kroCubicBlend32fPixelMask = &kroCubicBlendPixelMask<float>;

// The four-row cache over one plane. pass(offset, buffer) interpolates the source row at
// `offset` elements from the region start; blend(i, B) writes destination row i from
// B[0..3] = rows r - 1 .. r + 2. Moving on by one, two or three source rows costs as many row
// passes, by four or more all four.
template <class Pass, class Blend>
void kroCubicRowCache(int32_t srcStep, int32_t height, const int32_t* rowOffsets,
                      float* const buffers[4], Pass pass, Blend blend) {
    if (height < 1) return;  // nothing to write, and no first row to prime from
    const int32_t r0 = rowOffsets[0];
    float* B[4] = {buffers[0], buffers[1], buffers[2], buffers[3]};
    pass(r0 - srcStep, B[1]);
    pass(r0, B[2]);
    pass(r0 + srcStep, B[3]);
    int32_t last = r0 - 1;
    for (int32_t i = 0; i < height; ++i) {
        const int32_t r = rowOffsets[i];
        if (r > last) {
            float* oldest = B[0];
            B[0] = B[1];
            B[1] = B[2];
            B[2] = B[3];
            B[3] = oldest;
            pass(r + 2 * srcStep, B[3]);
            if (r >= last + 2 * srcStep) {
                std::swap(B[0], B[2]);  // (B0, B1, B2) becomes (B1, B2, B0)
                std::swap(B[0], B[1]);
                pass(r + srcStep, B[2]);
            }
            if (r >= last + 3 * srcStep) {
                std::swap(B[0], B[1]);
                pass(r, B[1]);
            }
            if (r >= last + 4 * srcStep) pass(r - srcStep, B[0]);
            last = r;
        }
        blend(i, static_cast<const float* const*>(B));
    }
}
