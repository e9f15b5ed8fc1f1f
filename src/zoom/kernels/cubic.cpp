// Cubic zoom kernels: separable four-point interpolation through the four-row cache, one
// template per data order instantiated for 8U, 16U and 32F; and the fast kernel, which gives
// the same bytes through row records and vector primitives.
#include "zoom/kernels/cubic.h"
#include "zoom/kernels/columns.h"
#include "zoom/kernels/kernels.h"
#include "zoom/kernels/simd.h"

namespace {

// Steps and row offsets count elements of T, not bytes. Each of the four buffers must hold width *
// channels floats, and the source must be readable from one pixel and one row before each entry to
// two after it.
template <typename T>
void zoomCubicPixel(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,
                    int32_t height, int32_t channels, int32_t srcChannels, int32_t dstChannels,
                    const int32_t* rowOffsets, const int32_t* colOffsets,
                    const float* rowWeights, const float* colWeights, float* const buffers[4],
                    const uint8_t* mask, int32_t maskStep, int32_t maskBit) {
    kroCubicRowCache(
        srcStep, height, rowOffsets, buffers,
        [&](int32_t offset, float* out) {
            kroCubicRowPixel(src + offset, width, channels, srcChannels, colOffsets, colWeights,
                             out);
        },
        [&](int32_t i, const float* const* B) {
            T* out = dst + static_cast<ptrdiff_t>(i) * dstStep;
            const uint8_t* maskRow = mask ? mask + static_cast<ptrdiff_t>(i) * maskStep : nullptr;
            const float t = rowWeights[i];
            // The mask is tested first because its blend handles equal and unequal channel counts
            // alike. Without a mask, equal counts make the row one run; otherwise, as with 3
            // channels going into 4, the remaining destination values keep their contents.
            if (maskRow)
                kroCubicBlendPixelMask(out, width, channels, dstChannels, t, B[0], B[1], B[2],
                                       B[3], maskRow, maskBit);
            else if (channels == dstChannels)
                kroCubicBlend(out, width * channels, t, B[0], B[1], B[2], B[3]);
            else
                kroCubicBlendPixel(out, width, channels, dstChannels, t, B[0], B[1], B[2], B[3]);
        });
}

// Runs the row cache once per plane over the same four buffers of width floats. This works because
// kroCubicRowCache primes the buffers anew on each call, so no row of the previous plane is
// blended into the next. The planes share the mask, offsets and weights.
template <typename T>
void zoomCubicPlane(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,
                    int32_t height, int32_t planes, int32_t srcPlaneStep, int32_t dstPlaneStep,
                    const int32_t* rowOffsets, const int32_t* colOffsets,
                    const float* rowWeights, const float* colWeights, float* const buffers[4],
                    const uint8_t* mask, int32_t maskStep, int32_t maskBit) {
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
                if (mask)
                    kroCubicBlendMask(out, width, t, B[0], B[1], B[2], B[3],
                                      mask + static_cast<ptrdiff_t>(i) * maskStep, maskBit);
                else
                    kroCubicBlend(out, width, t, B[0], B[1], B[2], B[3]);
            });
    }
}

}  // namespace

// Both families take their parameters in the same order, so one macro serves them. srcPitch and
// dstPitch are the channel counts of a pixel in pixel order, but the distances between planes, in
// elements, in plane order.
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
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic8uPixel, zoomCubicPixel, uint8_t)
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic16uPixel, zoomCubicPixel, uint16_t)
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic32fPixel, zoomCubicPixel, float)
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic8uPlane, zoomCubicPlane, uint8_t)
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic16uPlane, zoomCubicPlane, uint16_t)
KRO_ZOOM_CUBIC_MEMBER(kroZoomCubic32fPlane, zoomCubicPlane, float)
#undef KRO_ZOOM_CUBIC_MEMBER

template <typename T>
bool kroZoomCubicColumns(const ZoomCall& c, bool plane, const ZoomSimdOps& ops,
                         ZoomColumns* columns) {
    const KroFastLayout<T> layout(c, plane);
    ZoomRowPlan& plan = columns->row;
    // On failure columns->ops is not set here, and kroZoomCubicFast falls back to the plain
    // kernel.
    if (!kroZoomRowPlan(c.colOffsets, c.width, layout.channels, 3, 4, &plan)) return false;
    // The row pass coefficients of every column.
    for (int32_t j = 0, n = 0; j < c.width; ++j) {
        const KroCubicCoeffs k(c.colWeights[j]);
        for (int32_t ch = 0; ch < layout.channels; ++ch, ++n) {
            plan.weights[0][n] = k.u;
            plan.weights[1][n] = k.w;
            plan.weights[2][n] = k.z;
        }
    }
    // ZoomColumnsInUse::take compares this address with the primitives of the running kernel, and
    // passes over a call's plans that were made for others.
    columns->ops = &ops;
    return true;
}
template bool kroZoomCubicColumns<uint8_t>(const ZoomCall&, bool, const ZoomSimdOps&,
                                           ZoomColumns*);
template bool kroZoomCubicColumns<uint16_t>(const ZoomCall&, bool, const ZoomSimdOps&,
                                            ZoomColumns*);
template bool kroZoomCubicColumns<float>(const ZoomCall&, bool, const ZoomSimdOps&,
                                         ZoomColumns*);

// Gives each plane to the same row cache as the plain kernels, but replaces the row pass, and the
// blend of unmasked contiguous rows, with primitives from ops. The column work is read from a
// plan, either the call's shared one or one made here.
template <typename T>
void kroZoomCubicFast(const ZoomCall& c, bool plane, const ZoomSimdOps& ops) {
    const KroFastLayout<T> layout(c, plane);
    ZoomColumnsInUse use;
    // The lambda runs when the call brings no plans for these primitives, or when memory for
    // separate records cannot be had. The 4 is the number of floats in one record.
    if (!use.take(c, ops, 4, [&](ZoomColumns* own) {
            return kroZoomCubicColumns<T>(c, plane, ops, own);
        })) {
        // Nothing has been written to the destination yet, so the plain kernel can do the whole
        // call.
        layout.runPlain(c, KRO_INTER_CUBIC);
        return;
    }
    // The plan and the records may belong to `use`, which therefore has to outlive the walk over
    // the planes.
    const ZoomRowPlan& plan = use.columns().row;
    float* const records = use.records();
    const ZoomSimdRows<T>& rows = ops.rows<T>();
    // A strong reduction takes the samples themselves rather than records of every element of
    // the span.
    const bool bySamples = kroZoomBySamples(plan, reinterpret_cast<const void*>(rows.cubicSamples));
    const int32_t wide = bySamples ? kroZoomWideSamples<T>(plan) : 0;
    layout.forEachPlane(c, [&](const T* srcPlane, T* dstPlane) {
        kroCubicRowCache(
            c.srcStep, c.height, c.rowOffsets, c.buffers,
            [&](int32_t offset, float* out) {
                const T* row = srcPlane + offset + plan.base;
                if (bySamples) {
                    rows.cubicSamples(row, layout.pixelStep, plan.index, plan.weights[0],
                                      plan.weights[1], plan.weights[2], wide, out);
                    // The scalar primitive finishes the values from `wide` on, with index, weights
                    // and output all moved by the same amount. For a count of 30 and wide 24 it
                    // does the last 6.
                    kroZoomScalarOps.rows<T>().cubicSamples(
                        row, layout.pixelStep, plan.index + wide, plan.weights[0] + wide,
                        plan.weights[1] + wide, plan.weights[2] + wide, plan.count - wide,
                        out + wide);
                    return;
                }
                // The records are scratch for one source row: they are written here, read by the
                // gather just below and overwritten by the next pass. What the cache keeps is
                // `out`.
                rows.cubicRecords(row, layout.pixelStep, plan.records,
                                  records);
                ops.cubicGather(records, plan.index, plan.weights[0], plan.weights[1],
                                plan.weights[2], plan.count, out);
            },
            [&](int32_t i, const float* const* B) {
                T* out = dstPlane + static_cast<ptrdiff_t>(i) * c.dstStep;
                const float t = c.rowWeights[i];
                if (c.mask) {
                    const uint8_t* maskRow = c.mask + static_cast<ptrdiff_t>(i) * c.maskStep;
                    // In plane order a mask bit stands for one value; in pixel order it decides
                    // over all channels of a pixel, so the two need different blends.
                    if (plane)
                        kroCubicBlendMask(out, c.width, t, B[0], B[1], B[2], B[3], maskRow,
                                          c.maskBit);
                    else
                        kroCubicBlendPixelMask(out, c.width, layout.channels, c.dstChannels, t,
                                               B[0], B[1], B[2], B[3], maskRow, c.maskBit);
                } else if (layout.contiguous) {
                    // One set of coefficients, in the order u, w, z, serves the whole destination
                    // row, since the row weight does not change along x.
                    const KroCubicCoeffs k(t);
                    const float coeffs[3] = {k.u, k.w, k.z};
                    rows.cubicBlend(out, plan.count, coeffs, B);
                } else {
                    kroCubicBlendPixel(out, c.width, layout.channels, c.dstChannels, t, B[0],
                                       B[1], B[2], B[3]);
                }
            });
    });
}
// The template body is in this file, so the depths other files can link to are those instantiated
// here.
template void kroZoomCubicFast<uint8_t>(const ZoomCall&, bool, const ZoomSimdOps&);
template void kroZoomCubicFast<uint16_t>(const ZoomCall&, bool, const ZoomSimdOps&);
template void kroZoomCubicFast<float>(const ZoomCall&, bool, const ZoomSimdOps&);
