// The reference Lanczos method, one destination sample at a time: its taps along x and y found
// by testing candidate source pixels against the kernel's reach, the row sums of each of its
// source rows, then their weighted sum, all from scratch for every sample.
#include "reference/lanczos_rules.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "reference/image_model.h"
#include "reference/zoom_driver.h"

namespace kro_ref {

double lanczosKernel(double x) {
    // The rule's sine: sin(pi u) = u (c0 + u^2 (c1 + u^2 (... + u^2 c9))) for u in [0, 1/2],
    // with the Taylor coefficients of sin(pi u) as the rule lists them.
    static const double c[10] = {
        0x1.921fb54442d18p+1,  -0x1.4abbce625be53p+2, 0x1.466bc6775aae2p+1,
        -0x1.32d2cce62bd86p-1, 0x1.50783487ee782p-4,  -0x1.e3074fde8871fp-8,
        0x1.e8f434d018d63p-12, -0x1.6fadb9f155744p-16, 0x1.aaec32af93359p-21,
        -0x1.8a404211f9547p-26};
    const double piSquared = 0x1.3bd3cc9be45dep+3;
    const double a = x < 0 ? -x : x;
    if (a == 0.0) return 1.0;
    if (a >= 3.0) return 0.0;
    double t = a / 3.0;
    if (t > 0.5) t = 1.0 - t;
    const double t2 = t * t;
    double p = c[9];
    for (int k = 8; k >= 0; --k) p = p * t2 + c[k];
    const double s = p * t;  // sin(pi x / 3)
    const double s2 = s * s;
    // sin(pi x) sin(pi x / 3) 3 / (pi x)^2 with sin(pi x) = s (3 - 4 s^2).
    return ((3.0 * s2) * (3.0 - 4.0 * s2)) / (piSquared * (a * a));
}

std::vector<LanczosTap> lanczosTaps(int32_t j, int32_t origin, int32_t extent, int32_t dst,
                                    int32_t src) {
    // Centre of destination pixel j in source pixels: origin + (j + 1/2) src / dst; a source
    // pixel g (centre g + 1/2) lies (g + 1/2 - centre) / width kernel units away, the width
    // being src / dst when reducing and 1 otherwise. Times 2 dst (and over 2 max(src, dst)):
    // ((2g + 1) dst - (2 origin dst + (2j + 1) src)) / (2 max(src, dst)).
    const int64_t b = 2 * static_cast<int64_t>(origin) * dst + (2 * static_cast<int64_t>(j) + 1) * src;
    const int64_t d = 2 * static_cast<int64_t>(std::max(src, dst));
    const double centre = origin + (j + 0.5) * src / dst;
    const double reach = 3.0 * std::max(1.0, static_cast<double>(src) / dst);
    const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(floor(centre - reach)) - 2);
    const int64_t hi = std::min<int64_t>(extent - 1, static_cast<int64_t>(ceil(centre + reach)) + 2);
    std::vector<LanczosTap> taps;
    double sum = 0;
    for (int64_t g = lo; g <= hi; ++g) {
        const int64_t n = (2 * g + 1) * dst - b;
        if (n <= -3 * d || n >= 3 * d) continue;  // outside the kernel
        const double w = lanczosKernel(static_cast<double>(n) / static_cast<double>(d));
        taps.push_back({static_cast<int32_t>(g), w, 0});
        sum += w;
    }
    // Normalised in order; at 2^16 rounded half up, the rest of 2^16 added to the first of the
    // largest.
    int64_t total = 0;
    size_t largest = 0;
    for (size_t k = 0; k < taps.size(); ++k) {
        taps[k].weight /= sum;
        taps[k].fixed = static_cast<int64_t>(floor(taps[k].weight * 65536.0 + 0.5));
        total += taps[k].fixed;
        if (taps[k].fixed > taps[largest].fixed) largest = k;
    }
    taps[largest].fixed += 65536 - total;
    return taps;
}

namespace {

int64_t outputExtent(int32_t source, int32_t dstFactor, int32_t srcFactor, bool atLeastOne,
                     int32_t destination) {
    int64_t n = static_cast<int64_t>(source) * dstFactor / srcFactor;
    if (atLeastOne && n < 1) n = 1;
    return std::min<int64_t>(n, destination);
}

}  // namespace

int32_t lanczos(const ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                int32_t yDst, int32_t ySrc, bool zoomMasks) {
    Region s = clippedRegion(src), d = clippedRegion(dst);
    if (s.width < 1 || s.height < 1 || d.width < 1 || d.height < 1) return 0;
    const Channels sc = processedChannels(src), dc = processedChannels(dst);
    if (zoomMasks) {
        // A source mask narrower or lower than the source region narrows it; the destination
        // region is cut to the destination mask's region.
        if (const ImageHeader* m = src->maskRoi) {
            s.width = std::min(s.width, m->roi ? m->roi->width : m->width);
            s.height = std::min(s.height, m->roi ? m->roi->height : m->height);
            if (s.width < 1 || s.height < 1) return 0;
        }
        if (dst->maskRoi) {
            const Region m = clippedRegion(dst->maskRoi);
            d.width = std::min(d.width, m.width);
            d.height = std::min(d.height, m.height);
            if (d.width < 1 || d.height < 1) return 0;
        }
        if (!((sc.first == 0 && dc.first == 0) ? sc.count == dc.count
                                               : sc.count == 1 && dc.count == 1))
            return KRO_STATUS_ERROR;
    }
    const int32_t outW = static_cast<int32_t>(outputExtent(s.width, xDst, xSrc, zoomMasks, d.width));
    const int32_t outH = static_cast<int32_t>(outputExtent(s.height, yDst, ySrc, zoomMasks, d.height));
    if (outW < 1 || outH < 1) return 0;
    Governing mask;
    if (zoomMasks) {
        const int32_t status = governingMask(src, dst, outW, outH, static_cast<double>(xSrc) / xDst,
                                             static_cast<double>(ySrc) / yDst, &mask);
        if (status < 0) return status;
    }
    const int32_t failure = zoomMasks ? KRO_STATUS_ERROR : KRO_STATUS_INTERNAL;
    const Image in(src);
    if (!in.ok()) return failure;
    Image out(dst);
    const int32_t channels = std::min(sc.count, dc.count);
    for (int32_t i = 0; i < outH; ++i) {
        const std::vector<LanczosTap> ty = lanczosTaps(i, s.y, src->height, yDst, ySrc);
        for (int32_t j = 0; j < outW; ++j) {
            if (mask.present && !mask.bits.at(j, i)) continue;
            const std::vector<LanczosTap> tx = lanczosTaps(j, s.x, src->width, xDst, xSrc);
            for (int32_t c = 0; c < channels; ++c) {
                const int32_t from = sc.first + c, to = dc.first + c;
                const int32_t x = d.x + j, y = d.y + i;
                if (src->depth == KRO_DEPTH_8U) {
                    // Row sums at 2^16, their sum at 2^32, exact; rounded half up, clamped.
                    int64_t total = 0;
                    for (const LanczosTap& r : ty) {
                        int64_t row = 0;
                        for (const LanczosTap& q : tx)
                            row += q.fixed * static_cast<int64_t>(in.bits(q.index, r.index, from));
                        total += r.fixed * row;
                    }
                    const int64_t v = static_cast<int64_t>(floor((static_cast<double>(total) + 2147483648.0) / 4294967296.0));
                    out.setBits(x, y, to, static_cast<uint32_t>(std::min<int64_t>(255, std::max<int64_t>(0, v))));
                } else {
                    double total = 0;
                    for (const LanczosTap& r : ty) {
                        double row = 0;
                        for (const LanczosTap& q : tx) row += in.value(q.index, r.index, from) * q.weight;
                        total += row * r.weight;
                    }
                    if (src->depth == KRO_DEPTH_16U) {
                        const double v = total <= 0 ? 0 : total >= 65535 ? 65535 : floor(total + 0.5);
                        out.setBits(x, y, to, static_cast<uint32_t>(v));
                    } else {
                        out.setFloat(x, y, to, static_cast<float>(total));
                    }
                }
            }
        }
    }
    return out.store(dst) ? 0 : failure;
}

}  // namespace kro_ref
