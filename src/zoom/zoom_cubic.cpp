// Cubic zoom kernels: separable four-point interpolation through the four-row cache, one
// template per data order instantiated for 8U, 16U and 32F.
#include "zoom/zoom_cubic.h"
#include "zoom/zoom_kernels.h"

namespace {

// Interleaved data: one pass of the row cache serves all channels together. srcChannels and
// dstChannels are handed on beside channels, so the number of values processed per pixel can
// differ from the distance between pixels on either side.
template <typename T>
void zoomCubicPixel(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,
                    int32_t height, int32_t channels, int32_t srcChannels, int32_t dstChannels,
                    const int32_t* rowOffsets, const int32_t* colOffsets,
                    const float* rowWeights, const float* colWeights, float* const buffers[4],
                    const uint8_t* mask, int32_t maskStep, int32_t maskBit) {
    // The cache drives the work through two callbacks: the first fills a float row from a source
    // offset, the second blends four such rows into destination row i.
    kroCubicRowCache(
        srcStep, height, rowOffsets, buffers,
        [&](int32_t offset, float* out) {
            // The offset is added to a T pointer, so rowOffsets count elements, not bytes.
            kroCubicRowPixel(src + offset, width, channels, srcChannels, colOffsets, colWeights,
                             out);
        },
        [&](int32_t i, const float* const* B) {
            // Widened before multiplying: row 50000 at a step of 50000 elements is 2500000000,
            // past the int32_t range.
            T* out = dst + static_cast<ptrdiff_t>(i) * dstStep;
            const uint8_t* maskRow = mask ? mask + static_cast<ptrdiff_t>(i) * maskStep : nullptr;
            const float t = rowWeights[i];
            // The mask is tested first because the two blends below take none. Without one, equal
            // channel counts leave no gaps between pixels, so the row is blended as one flat run:
            // 100 pixels of 3 channels are 300 values.
            if (maskRow)
                kroCubicBlendPixelMask(out, width, channels, dstChannels, t, B[0], B[1], B[2],
                                       B[3], maskRow, maskBit);
            else if (channels == dstChannels)
                kroCubicBlend(out, width * channels, t, B[0], B[1], B[2], B[3]);
            else
                kroCubicBlendPixel(out, width, channels, dstChannels, t, B[0], B[1], B[2], B[3]);
        });
}

template <typename T>
void zoomCubicPlane(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,
                    int32_t height, int32_t planes, int32_t srcPlaneStep, int32_t dstPlaneStep,
                    const int32_t* rowOffsets, const int32_t* colOffsets,
                    const float* rowWeights, const float* colWeights, float* const buffers[4],
                    const uint8_t* mask, int32_t maskStep, int32_t maskBit) {
    // Planes run one after another because they share the four row buffers. Each starts its own
    // cache pass, as rows buffered from one plane are wrong for the next; offsets and weights are
    // the same for all.
    for (int32_t p = 0; p < planes; ++p) {
        const T* srcPlane = src + static_cast<ptrdiff_t>(p) * srcPlaneStep;
        T* dstPlane = dst + static_cast<ptrdiff_t>(p) * dstPlaneStep;
        kroCubicRowCache(
            srcStep, height, rowOffsets, buffers,
            [&](int32_t offset, float* out) {
                kroCubicRowPlane(srcPlane + offset, width, colOffsets, colWeights, out);
            },
            [&](int32_t i, const float* const* B) {
                T* out = dstPlane + static_cast<ptrdiff_t>(i) * dstStep;
                const float t = rowWeights[i];
                // The mask row depends on i alone, so one mask governs every plane.
                if (mask)
                    kroCubicBlendMask(out, width, t, B[0], B[1], B[2], B[3],
                                      mask + static_cast<ptrdiff_t>(i) * maskStep, maskBit);
                else
                    kroCubicBlend(out, width, t, B[0], B[1], B[2], B[3]);
            });
    }
}

}  // namespace

// Gives both families one signature: srcPitch and dstPitch arrive as channel counts in
// zoomCubicPixel but as element steps between planes in zoomCubicPlane, where channels is the
// plane count.
#define KRO_ZOOM_CUBIC_MEMBER(name, family, T)                                                 \
    void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,          \
              int32_t height, int32_t channels, int32_t srcPitch, int32_t dstPitch,           \
              const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,  \
              const float* colWeights, float* buffer1, float* buffer2, float* buffer3,        \
              float* buffer4, const uint8_t* mask, int32_t maskStep, int32_t maskBit) {       \
        float* const buffers[4] = {buffer1, buffer2, buffer3, buffer4};                       \
        family<T>(src, dst, srcStep, dstStep, width, height, channels, srcPitch, dstPitch,    \
                  rowOffsets, colOffsets, rowWeights, colWeights, buffers, mask, maskStep,    \
                  maskBit);                                                                   \
    }
// The templates have internal linkage, so other units reach them through these six functions.
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic8uPixel, zoomCubicPixel, uint8_t)
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic16uPixel, zoomCubicPixel, uint16_t)
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic32fPixel, zoomCubicPixel, float)
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic8uPlane, zoomCubicPlane, uint8_t)
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic16uPlane, zoomCubicPlane, uint16_t)
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic32fPlane, zoomCubicPlane, float)
#undef KRO_ZOOM_CUBIC_MEMBER
