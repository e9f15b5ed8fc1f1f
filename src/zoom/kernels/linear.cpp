// Linear zoom kernels: bilinear interpolation through the two-row cache, one template per
// data order instantiated for 8U, 16U and 32F; and the fast kernel, which gives the same bytes
// through row records and vector primitives.
#include <type_traits>

#include "zoom/kernels/columns.h"
#include "zoom/kernels/kernels.h"
#include "zoom/kernels/linear.h"
#include "zoom/kernels/simd.h"

namespace {

// The row cache drives the work through two callbacks: the first interpolates a source row
// horizontally into a float buffer, the second blends two such rows into a destination row. The
// buffers hold interpolated values, not source samples, so each needs room for width * channels
// floats.
template <typename T>
void zoomLinearPixel(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,
                     int32_t height, int32_t channels, int32_t srcChannels, int32_t dstChannels,
                     const int32_t* rowOffsets, const int32_t* colOffsets,
                     const float* rowWeights, const float* colWeights, float* buffer1,
                     float* buffer2, const uint8_t* mask, int32_t maskStep, int32_t maskBit) {
    kroLinearRowCache(
        srcStep, height, rowOffsets, buffer1, buffer2,
        [&](int32_t offset, float* out) {
            kroLinearRowPixel(src + offset, width, channels, srcChannels, colOffsets, colWeights,
                              out);
        },
        [&](int32_t i, const float* U, const float* L) {
            // Widened before multiplying, because row times step can exceed 32 bits: row 50000
            // with a step of 50000 is 2,500,000,000 elements.
            T* out = dst + static_cast<ptrdiff_t>(i) * dstStep;
            const uint8_t* maskRow = mask ? mask + static_cast<ptrdiff_t>(i) * maskStep : nullptr;
            const float t = rowWeights[i];
            // The mask is tested first because the unmasked blends write every pixel. With equal
            // channel counts the row is one unbroken run, 300 values for 100 pixels of 3 channels.
            // With 3 channels in 4-element pixels such a run would overwrite the fourth element,
            // so the last blend steps from pixel to pixel instead.
            if (maskRow)
                kroLinearBlendPixelMask(out, width, channels, dstChannels, t, U, L, maskRow,
                                        maskBit);
            else if (channels == dstChannels)
                kroLinearBlend(out, width * channels, t, U, L);
            else
                kroLinearBlendPixel(out, width, channels, dstChannels, t, U, L);
        });
}

// Treats each plane as a one-channel image, with the same offsets, weights and buffers for all of
// them.
template <typename T>
void zoomLinearPlane(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,
                     int32_t height, int32_t planes, int32_t srcPlaneStep, int32_t dstPlaneStep,
                     const int32_t* rowOffsets, const int32_t* colOffsets,
                     const float* rowWeights, const float* colWeights, float* buffer1,
                     float* buffer2, const uint8_t* mask, int32_t maskStep, int32_t maskBit) {
    // The row cache is started again for each plane. The row offsets are the same in every plane,
    // so a row kept from the plane before would seem to fit while holding that plane's samples.
    for (int32_t p = 0; p < planes; ++p) {
        const T* srcPlane = src + static_cast<ptrdiff_t>(p) * srcPlaneStep;
        T* dstPlane = dst + static_cast<ptrdiff_t>(p) * dstPlaneStep;
        kroLinearRowCache(
            srcStep, height, rowOffsets, buffer1, buffer2,
            [&](int32_t offset, float* out) {
                kroLinearRowPlane(srcPlane + offset, width, colOffsets, colWeights, out);
            },
            [&](int32_t i, const float* U, const float* L) {
                T* out = dstPlane + static_cast<ptrdiff_t>(i) * dstStep;
                // The mask row depends on i alone, so one mask selects the same pixels in every
                // plane. A null mask stays null rather than becoming a small non-null pointer,
                // since the test below relies on it.
                const uint8_t* maskRow =
                    mask ? mask + static_cast<ptrdiff_t>(i) * maskStep : nullptr;
                if (maskRow)
                    kroLinearBlendMask(out, width, rowWeights[i], U, L, maskRow, maskBit);
                else
                    kroLinearBlend(out, width, rowWeights[i], U, L);
            });
    }
}

}  // namespace

// Gives a template the external name the table refers to. The arguments go by position, so
// srcPitch and dstPitch become pixel steps or plane steps according to the family. The parameter
// types must match the declarations in kernels.h, or this would define a separate overload and
// leave the declared one undefined.
#define KRO_ZOOM_LINEAR_MEMBER(name, family, T)                                                \
    void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,          \
              int32_t height, int32_t channels, int32_t srcPitch, int32_t dstPitch,           \
              const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,  \
              const float* colWeights, float* buffer1, float* buffer2, const uint8_t* mask,   \
              int32_t maskStep, int32_t maskBit) {                                            \
        family<T>(src, dst, srcStep, dstStep, width, height, channels, srcPitch, dstPitch,    \
                  rowOffsets, colOffsets, rowWeights, colWeights, buffer1, buffer2, mask,     \
                  maskStep, maskBit);                                                         \
    }
KRO_ZOOM_LINEAR_MEMBER(kroZoomLinear8uPixel, zoomLinearPixel, uint8_t)
KRO_ZOOM_LINEAR_MEMBER(kroZoomLinear16uPixel, zoomLinearPixel, uint16_t)
KRO_ZOOM_LINEAR_MEMBER(kroZoomLinear32fPixel, zoomLinearPixel, float)
KRO_ZOOM_LINEAR_MEMBER(kroZoomLinear8uPlane, zoomLinearPlane, uint8_t)
KRO_ZOOM_LINEAR_MEMBER(kroZoomLinear16uPlane, zoomLinearPlane, uint16_t)
KRO_ZOOM_LINEAR_MEMBER(kroZoomLinear32fPlane, zoomLinearPlane, float)
#undef KRO_ZOOM_LINEAR_MEMBER

namespace {

// The row pass by pair groups of an element type, where the level has one.
template <typename T>
using PairPass = void (*)(const T*, const ZoomPairGroup*, int32_t, const float*, float*);
template <typename T>
PairPass<T> pairPass(const ZoomSimdOps& ops) {
    // The branches are chosen at compile time because the primitives have different pointer types,
    // and only the one for T would convert to the return type. 16-bit values get null here and so
    // never take the pair route.
    if constexpr (std::is_same<T, uint8_t>::value)
        return ops.linearPairs8u;
    else if constexpr (std::is_same<T, float>::value)
        return ops.linearGroups32f;
    else
        return nullptr;
}

}  // namespace

// Prepares what depends only on the columns, so the work is done once and not for every row. On
// false the contents of columns must not be used.
template <typename T>
bool kroZoomLinearColumns(const ZoomCall& c, bool plane, const ZoomSimdOps& ops,
                          ZoomColumns* columns) {
    const KroFastLayout<T> layout(c, plane);
    ZoomRowPlan& plan = columns->row;
    if (!kroZoomRowPlan(c.colOffsets, c.width, layout.channels, 1, 2, &plan)) return false;
    // Repeats each column weight for every channel, so that one index n serves both the samples
    // and the weights. Two columns of three channels with weights 0.25 and 0.5 give 0.25, 0.25,
    // 0.25, 0.5, 0.5, 0.5.
    for (int32_t j = 0, n = 0; j < c.width; ++j)
        for (int32_t ch = 0; ch < layout.channels; ++ch, ++n) plan.weights[0][n] = c.colWeights[j];
    // Bytes and floats go straight from the source row where every group of eight values lies
    // within sixteen elements (one shuffle or permute).
    columns->byPairs = pairPass<T>(ops) && kroZoomPairPlan(plan, layout.pixelStep, &columns->pairs);
    // The plans belong to these primitives: byPairs was decided by what they offer. The pair plan
    // is not even attempted when they have no pair pass, so pairs may be read only if byPairs is
    // true.
    columns->ops = &ops;
    return true;
}
// The template body is visible only in this source file, so the kernel table can link only to the
// types instantiated here.
template bool kroZoomLinearColumns<uint8_t>(const ZoomCall&, bool, const ZoomSimdOps&,
                                            ZoomColumns*);
template bool kroZoomLinearColumns<uint16_t>(const ZoomCall&, bool, const ZoomSimdOps&,
                                             ZoomColumns*);
template bool kroZoomLinearColumns<float>(const ZoomCall&, bool, const ZoomSimdOps&,
                                          ZoomColumns*);

// Chooses one horizontal route for the whole call, then lets the same row cache as the plain
// kernel run that route and the vertical blend. All routes write plan.count floats in the same
// order, so the blend need not know which one was used.
template <typename T>
void kroZoomLinearFast(const ZoomCall& c, bool plane, const ZoomSimdOps& ops) {
    const KroFastLayout<T> layout(c, plane);
    ZoomColumnsInUse use;
    // The lambda builds plans for a call that brings none. If there are none to use, the plain
    // kernel does the whole call; nothing has been written by then, and its bytes are the same.
    if (!use.take(c, ops, 2, [&](ZoomColumns* own) {
            return kroZoomLinearColumns<T>(c, plane, ops, own);
        })) {
        layout.runPlain(c, KRO_INTER_LINEAR);
        return;
    }
    const ZoomRowPlan& plan = use.columns().row;
    const ZoomPairPlan& pairs = use.columns().pairs;
    const bool byPairs = use.columns().byPairs;
    float* const records = use.records();
    const PairPass<T> groupPass = pairPass<T>(ops);
    const ZoomSimdRows<T>& rows = ops.rows<T>();
    const auto gather = std::is_same<T, float>::value ? ops.linearGather : ops.linearGatherWhole;
    // Else floats go straight from the source row where a and b are one or three elements apart.
    const bool floatPairs = std::is_same<T, float>::value && ops.linearPairs32f &&
                            (layout.pixelStep == 1 || layout.pixelStep == 3);
    // Else a strong reduction takes the samples themselves rather than records of every
    // element of the span.
    const bool bySamples = kroZoomBySamples(plan, reinterpret_cast<const void*>(rows.linearSamples));
    // The number of leading values the vector primitive takes; the one-value-at-a-time version
    // finishes the rest.
    const int32_t wide = bySamples ? kroZoomWideSamples<T>(plan) : 0;
    layout.forEachPlane(c, [&](const T* srcPlane, T* dstPlane) {
        kroLinearRowCache(
            c.srcStep, c.height, c.rowOffsets, c.buffers[0], c.buffers[1],
            [&](int32_t offset, float* out) {
                // The plan's indices count from plan.base, so it is added once here and every
                // route below uses the indices as they are.
                const T* row = srcPlane + offset + plan.base;
                // The routes are tried in a fixed order and each one returns when done. Their
                // conditions can hold together, so the order decides which one runs.
                if (byPairs) {
                    groupPass(row, pairs.groups, pairs.count, plan.weights[0], out);
                    // Groups cover eight values each, and the remainder is done singly. With 3
                    // groups and 29 values, the pass writes 0 to 23 and this loop 24 to 28. The
                    // second sample of a pair is the same channel of the next pixel, hence
                    // pixelStep.
                    for (int32_t n = 8 * pairs.count; n < plan.count; ++n)
                        out[n] = kroLinearInterpolate(kroLoad(row + plan.index[n]),
                                                      kroLoad(row + plan.index[n] + layout.pixelStep),
                                                      plan.weights[0][n]);
                    return;
                }
                // True only for float, but the branch is compiled for every T, which is why the
                // row pointer needs the cast.
                if (floatPairs) {
                    ops.linearPairs32f(reinterpret_cast<const float*>(row), layout.pixelStep,
                                       plan.index, plan.weights[0], plan.count, out);
                    return;
                }
                if (bySamples) {
                    rows.linearSamples(row, layout.pixelStep, plan.index, plan.weights[0], wide,
                                       out);
                    // Index, weight and output all move on by wide, but row does not, because the
                    // indices are relative to it. With 29 values and wide at 24, five are left for
                    // this call.
                    kroZoomScalarOps.rows<T>().linearSamples(
                        row, layout.pixelStep, plan.index + wide, plan.weights[0] + wide,
                        plan.count - wide, out + wide);
                    return;
                }
                // Records are made for the span of the row first, then gather picks the pairs the
                // columns need. The record buffer is reused for each source row, so both steps
                // must stay together.
                rows.linearRecords(row, layout.pixelStep, plan.records, records);
                gather(records, plan.index, plan.weights[0], plan.count, out);
            },
            [&](int32_t i, const float* U, const float* L) {
                T* out = dstPlane + static_cast<ptrdiff_t>(i) * c.dstStep;
                const float t = c.rowWeights[i];
                // Masked rows use the shared scalar blends, because single pixels may have to stay
                // untouched; the vector blend writes a full run.
                if (c.mask) {
                    const uint8_t* maskRow = c.mask + static_cast<ptrdiff_t>(i) * c.maskStep;
                    if (plane)
                        kroLinearBlendMask(out, c.width, t, U, L, maskRow, c.maskBit);
                    else
                        kroLinearBlendPixelMask(out, c.width, layout.channels, c.dstChannels, t,
                                                U, L, maskRow, c.maskBit);
                } else if (layout.contiguous) {
                    // Only a layout without gaps between pixels may be written as one run of
                    // plan.count values. Otherwise the branch below leaves the elements between
                    // the processed channels alone.
                    rows.linearBlend(out, plan.count, t, U, L);
                } else {
                    kroLinearBlendPixel(out, c.width, layout.channels, c.dstChannels, t, U, L);
                }
            });
    });
}
// The run functions in the kernel table need exactly these three types; a further element type
// needs a line here and one for kroZoomLinearColumns.
template void kroZoomLinearFast<uint8_t>(const ZoomCall&, bool, const ZoomSimdOps&);
template void kroZoomLinearFast<uint16_t>(const ZoomCall&, bool, const ZoomSimdOps&);
template void kroZoomLinearFast<float>(const ZoomCall&, bool, const ZoomSimdOps&);
