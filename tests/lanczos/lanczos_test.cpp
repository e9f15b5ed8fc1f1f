// The Lanczos method of kroZoom, kroResize and kroDecimate: the kernel against the sine of the
// platform in long double, results against the method's definition worked out here in long
// double, tiles, threads and windows giving the plain call's bytes, the edge cases, and the
// error paths.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "kro.h"
#include "lanczos/plan.h"
#include "pool/pool.h"
#include "support/recording.h"
#include "support/tiled_image.h"

namespace {

// This is sinc(x) sinc(x / 3) multiplied out: sin(pi x) / (pi x) times sin(pi x / 3) / (pi x / 3),
// which gathers to 3 sin sin / (pi² x²). Zero is answered first because the quotient would be 0 /
// 0 there, and the cut at 3 is the kernel's support. At whole x such as 1 or 2 the rounded pi can
// leave a tiny nonzero value instead of an exact zero.
long double lanczos3(long double x) {
    const long double pi = 3.141592653589793238462643383279502884L;
    if (x == 0) return 1;
    if (fabsl(x) >= 3) return 0;
    return 3 * sinl(pi * x) * sinl(pi * x / 3) / (pi * pi * x * x);
}

TEST(LanczosKernel, WithinItsBoundOfTheTrueKernel) {
    // The documented bound: within 1e-14 of sinc(x) sinc(x / 3) everywhere.
    for (int32_t i = -3100; i <= 3100; ++i) {
        // The step of 1/1000 alone would land on round values only. The added term moves the point
        // by up to 6 * 0.000123 = 0.000738 away from zero, depending on i % 7. For example i =
        // 3000 has remainder 4 and gives 3.000492, just outside the support, and the ends of the
        // sweep near ±3.1 cover the zero part on both sides.
        const double x = i / 1000.0 + 0.000123 * (i % 7);
        EXPECT_NEAR(kroLanczosKernel(x), static_cast<double>(lanczos3(x)), 1e-14) << x;
    }
    // The centre and the region from 3 outwards must be exact, since lanczos3 gives exactly 1 and
    // 0 there without evaluating a sine.
    EXPECT_EQ(kroLanczosKernel(0.0), 1.0);
    EXPECT_EQ(kroLanczosKernel(3.0), 0.0);
    EXPECT_EQ(kroLanczosKernel(-7.5), 0.0);
    // The inner zero crossings get a tolerance rather than equality, as a sine of a rounded
    // multiple of pi need not come out as exactly zero.
    for (double zero : {-2.0, -1.0, 1.0, 2.0}) EXPECT_NEAR(kroLanczosKernel(zero), 0.0, 1e-15);
}

// An 8U, 16U or 32F image of the test's own (the library's own header record).
struct Picture {
    // Owns the pixels that h->imageData points into, so the vector must not be resized once the
    // constructor has run.
    std::vector<unsigned char> data;
    ImageHeader* h;
    // Storage for a region a test may attach through h->roi. It lives as long as the picture, so
    // the header's pointer stays valid through the calls.
    ImageRoi roi{};
    Picture(int32_t channels, int32_t depth, int32_t order, int32_t width, int32_t height) {
        // The header comes without pixels; the constructor attaches its own buffer below, once the
        // library has worked out imageSize and widthStep.
        h = kroCreateImageHeader(channels, 0, depth, "RGB", "RGB", order, 0, 4, width, height,
                                 nullptr, nullptr, nullptr, nullptr);
        // Sized by the header's imageSize, so any padding at row ends is included. It starts as
        // zero and set() never touches it, which matters where tests compare whole buffers instead
        // of samples.
        data.assign(static_cast<size_t>(h->imageSize), 0);
        h->imageData = data.data();
    }
    // The region is a member and the mask belongs to the test, so both pointers are taken out
    // before the header is freed. The mask may already be gone by then: the pointer is only
    // overwritten here, not followed. The pixels go with the vector, hence KRO_FREE_HEADER alone.
    ~Picture() {
        h->roi = nullptr;
        h->maskRoi = nullptr;
        kroDeallocate(h, KRO_FREE_HEADER);
    }
    // A copy would share h and free it twice, and its header would still point at the first
    // picture's pixels.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    // Reads the depth as a number of bits, so it suits whole-byte samples only. The 1-bit images
    // in the tests below are therefore built by hand.
    int32_t bytesPerSample() const { return h->depth / 8; }
    // Byte offset of one sample. In pixel order the channels lie side by side, so c advances by
    // one sample and x by nChannels samples. In plane order c skips a whole plane of widthStep *
    // height bytes and x advances by one sample. For 16U, two channels, pixel order, the sample
    // (3, 1, 1) is at 2 + widthStep + 3 * 2 * 2 bytes.
    size_t at(int32_t x, int32_t y, int32_t c) const {
        const bool pixel = h->dataOrder == KRO_DATA_ORDER_PIXEL;
        return static_cast<size_t>(c) * (pixel ? 1 : h->widthStep * h->height / bytesPerSample()) *
                   bytesPerSample() +
               static_cast<size_t>(y) * h->widthStep +
               static_cast<size_t>(x) * (pixel ? h->nChannels : 1) * bytesPerSample();
    }
    // Samples are copied out with memcpy because the byte buffer may not be read through a
    // uint16_t or float pointer under the aliasing rules. A double holds 8-bit, 16-bit and float
    // values exactly, so nothing is lost in the return.
    double get(int32_t x, int32_t y, int32_t c) const {
        const unsigned char* p = data.data() + at(x, y, c);
        if (h->depth == KRO_DEPTH_8U) return *p;
        if (h->depth == KRO_DEPTH_16U) {
            uint16_t v;
            memcpy(&v, p, 2);
            return v;
        }
        float f;
        memcpy(&f, p, 4);
        return f;
    }
    // The casts to integer depths drop the fraction and do not clamp, so callers must pass a value
    // the depth can hold.
    void set(int32_t x, int32_t y, int32_t c, double v) {
        unsigned char* p = data.data() + at(x, y, c);
        if (h->depth == KRO_DEPTH_8U) {
            *p = static_cast<unsigned char>(v);
        } else if (h->depth == KRO_DEPTH_16U) {
            const uint16_t u = static_cast<uint16_t>(v);
            memcpy(p, &u, 2);
        } else {
            const float f = static_cast<float>(v);
            memcpy(p, &f, 4);
        }
    }
    // A fixed seed makes two pictures of the same shape receive the same samples, which lets
    // separate calls be compared byte for byte. The whole image is filled, also outside a region.
    void fill(uint32_t seed) {
        std::mt19937 rng(seed);
        // Integer depths draw from 0 up to and including this value; floats draw from -1000 to
        // 1000, so negative samples are covered as well.
        const double top = h->depth == KRO_DEPTH_8U ? 255 : h->depth == KRO_DEPTH_16U ? 65535 : 1000;
        for (int32_t c = 0; c < h->nChannels; ++c)
            for (int32_t y = 0; y < h->height; ++y)
                for (int32_t x = 0; x < h->width; ++x)
                    set(x, y, c, h->depth == KRO_DEPTH_32F ? std::uniform_real_distribution<double>(-top, top)(rng)
                                                           : std::uniform_int_distribution<int32_t>(0, static_cast<int32_t>(top))(rng));
    }
};

// The method's value at output pixel (j, i) of a region starting at (x0, y0), from its
// definition: centres mapped to centres, the kernel widened by the factor when reducing, cut
// to the image and renormalised, both passes in long double.
long double defined(const Picture& src, int32_t x0, int32_t y0, int32_t j, int32_t i, int32_t c,
                    int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc) {
    // Lists the source indices and weights that make up output index k along one axis. The extent
    // passed in is that of the whole image, not of the region, so pixels outside the region still
    // contribute; the region only shifts the centre through origin.
    auto taps = [](int32_t k, int32_t origin, int32_t extent, int32_t dst, int32_t s,
                   std::vector<std::pair<int32_t, long double>>* out) {
        // Source pixels per output pixel, so above 1 when reducing. For 1/3 and k = 0 the centre
        // is 0.5 * 3 = 1.5 and the width 3, giving a reach of 9: indices 0 to 9 take part and
        // index 10, at distance exactly 9, falls on the cut. For 2/1 the centre is 0.25, the width
        // stays 1, and indices 0 to 2 take part.
        const long double scale = static_cast<long double>(s) / dst;
        const long double width = scale > 1 ? scale : 1;
        const long double centre = origin + (k + 0.5L) * scale;
        long double sum = 0;
        for (int32_t g = 0; g < extent; ++g) {
            const long double w = lanczos3((g + 0.5L - centre) / width);
            if (w != 0) out->push_back({g, w});
            sum += w;
        }
        // Dividing by the sum makes the weights add up to one even where the image edge has cut
        // off part of the kernel; without it pixels near the border would come out too dark or too
        // bright.
        for (auto& t : *out) t.second /= sum;
    };
    std::vector<std::pair<int32_t, long double>> tx, ty;
    // The kernel is separable, so one list for the column and one for the row are enough: each
    // source row is summed with tx, and the row sums are then combined with ty. No rounding to the
    // sample depth takes place between the passes.
    taps(j, x0, src.h->width, xDst, xSrc, &tx);
    taps(i, y0, src.h->height, yDst, ySrc, &ty);
    long double v = 0;
    for (auto& r : ty) {
        long double row = 0;
        for (auto& q : tx) row += q.second * src.get(q.first, r.first, c);
        v += r.second * row;
    }
    return v;
}

// One row of the table below. The three operations share a signature, so a plain function pointer
// selects between them; srcW and srcH are the full image, before any region is cut from it.
struct DefinedCase {
    const char* name;
    void (*operation)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t);
    int32_t depth, order, channels, srcW, srcH, xDst, xSrc, yDst, ySrc;
    bool roi;
};

TEST(Lanczos, ResultsFollowTheDefinition) {
    // 8- and 16-bit results are the definition rounded to nearest (where it does not lie within
    // a hair of a half); float ones within float rounding of it.
    const DefinedCase cases[] = {
        {"zoom 8u x2", kroZoom, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 3, 9, 7, 2, 1, 2, 1, false},
        {"zoom 8u x7/3 roi", kroZoom, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 3, 14, 11, 7, 3, 7, 3, true},
        {"resize 8u x1/3", kroResize, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE, 2, 31, 25, 1, 3, 1, 3, false},
        {"decimate 8u x3/7 roi", kroDecimate, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 1, 40, 33, 3, 7, 3, 7, true},
        {"resize 16u x5/2 by x1/2", kroResize, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE, 3, 12, 20, 5, 2, 1, 2, true},
        {"decimate 16u x1/2", kroDecimate, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 2, 22, 18, 1, 2, 1, 2, false},
        {"zoom 32f x3", kroZoom, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, 1, 8, 6, 3, 1, 3, 1, true},
        {"resize 32f x2/5 by x4/3", kroResize, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE, 2, 27, 9, 2, 5, 4, 3, false},
    };
    for (const DefinedCase& k : cases) {
        // The case's name is only for messages; the seed is the same for each case, and the
        // contents differ through shape and depth.
        Picture src(k.channels, k.depth, k.order, k.srcW, k.srcH);
        src.fill(11);
        const int32_t x0 = k.roi ? 2 : 0, y0 = k.roi ? 1 : 0;
        // The region leaves margins on all four sides: 2 columns left and 3 right, 1 row above and
        // 2 below. This lets the comparison notice an operation that stops reading at the region's
        // edge instead of the image's.
        const int32_t rw = k.srcW - (k.roi ? 5 : 0), rh = k.srcH - (k.roi ? 3 : 0);
        if (k.roi) {
            src.roi = ImageRoi{0, x0, y0, rw, rh};
            src.h->roi = &src.roi;
        }
        // Integer division drops a partial last pixel. The 14 x 11 case has a 9 x 8 region, and
        // 7/3 of that gives 21 columns and 56 / 3 = 18 rows.
        const int32_t outW = rw * k.xDst / k.xSrc, outH = rh * k.yDst / k.ySrc;
        Picture dst(k.channels, k.depth, k.order, outW, outH);
        kroSetErrStatus(0);
        k.operation(src.h, dst.h, k.xDst, k.xSrc, k.yDst, k.ySrc, KRO_INTER_LANCZOS);
        // Fatal, since comparing the samples of a call that failed would only add noise.
        ASSERT_EQ(kroGetErrStatus(), 0) << k.name;
        for (int32_t c = 0; c < k.channels; ++c)
            for (int32_t i = 0; i < outH; ++i)
                for (int32_t j = 0; j < outW; ++j) {
                    const long double v = defined(src, x0, y0, j, i, c, k.xDst, k.xSrc, k.yDst, k.ySrc);
                    const double got = dst.get(j, i, c);
                    if (k.depth == KRO_DEPTH_32F) {
                        // The tolerance has an absolute part for values near zero and a relative
                        // one for large values: at 1000 it is about 0.1.
                        ASSERT_NEAR(got, static_cast<double>(v), 1e-4 * (1 + fabsl(v))) << k.name << " " << j << "," << i;
                    } else {
                        // The kernel has negative lobes, so the exact value can leave the sample
                        // range near strong edges, and the result is expected to saturate there.
                        const long double top = k.depth == KRO_DEPTH_8U ? 255 : 65535;
                        const long double clamped = v < 0 ? 0 : v > top ? top : v;
                        // The extra 0.01 accepts either neighbour close to a half. For 100.495
                        // both 100 and 101 pass, with differences of 0.495 and 0.505, while for
                        // 100.48 the value 101 is off by 0.52 and fails.
                        ASSERT_LE(fabsl(got - clamped), 0.5L + 0.01L) << k.name << " " << j << "," << i;
                    }
                }
    }
}

TEST(Lanczos, FactorOneCopiesAndFlatStaysFlat) {
    for (int32_t depth : {KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F}) {
        Picture src(3, depth, KRO_DATA_ORDER_PIXEL, 13, 10), same(3, depth, KRO_DATA_ORDER_PIXEL, 13, 10);
        src.fill(5);
        // The factors are 4/4 and 3/3, so a factor of one has to be recognised from the ratio and
        // not from both numbers being 1.
        kroResize(src.h, same.h, 4, 4, 3, 3, KRO_INTER_LANCZOS);
        EXPECT_EQ(same.data, src.data) << depth;
        // A flat image stays flat at any factor: the weights of each pixel sum to one (2^16).
        Picture flat(1, depth, KRO_DATA_ORDER_PIXEL, 17, 9), out(1, depth, KRO_DATA_ORDER_PIXEL, 23, 5);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 17; ++x) flat.set(x, y, 0, 200);
        // Enlarges across and reduces down in one call: 17 * 4 / 3 gives 22 columns and 9 * 4 / 7
        // gives 5 rows. The destination is 23 wide, so the loop below stops at column 22, which is
        // not part of the result. Equality is exact for floats too.
        kroResize(flat.h, out.h, 4, 3, 4, 7, KRO_INTER_LANCZOS);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 22; ++x) EXPECT_EQ(out.get(x, y, 0), 200) << depth << " " << x << "," << y;
    }
}

TEST(Lanczos, OnePixelSourcesAndOneBitImages) {
    // A 1 x 1 source enlarges to its own value.
    Picture one(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 1, 1), big(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 5, 3);
    one.set(0, 0, 0, 77);
    // With one source pixel each output pixel has a single weight, which renormalising turns into
    // 1 at any distance from the centre.
    kroZoom(one.h, big.h, 5, 1, 3, 1, KRO_INTER_LANCZOS);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(big.get(x, y, 0), 77);
    // 1-bit images are taken by nearest neighbour, by every entry.
    ImageHeader* bits = kroCreateImageHeader(1, 0, KRO_DEPTH_1U, "GRAY", "GRAY", 0, 0, 4, 19, 7,
                                             nullptr, nullptr, nullptr, nullptr);
    std::vector<unsigned char> in(static_cast<size_t>(bits->imageSize));
    std::mt19937 rng(3);
    // Fills the padding bits of the rows as well as the 19 image columns, so reading past the last
    // column would bring in arbitrary bits.
    for (auto& b : in) b = static_cast<unsigned char>(rng());
    bits->imageData = in.data();
    // w and h are the destination size, the factors applied to 19 x 7 and rounded down: 3/2 and
    // 2/1 give 28 x 14, 1/2 and 2/3 give 9 x 4, 5/3 and 1/2 give 31 x 3.
    struct Entry {
        void (*op)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t);
        int32_t xDst, xSrc, yDst, ySrc, w, h;
    };
    for (const Entry& e : {Entry{kroZoom, 3, 2, 2, 1, 28, 14}, Entry{kroDecimate, 1, 2, 2, 3, 9, 4},
                           Entry{kroResize, 5, 3, 1, 2, 31, 3}}) {
        std::vector<std::vector<unsigned char>> outs;
        for (int32_t method : {KRO_INTER_LANCZOS, KRO_INTER_NN}) {
            ImageHeader* o = kroCreateImageHeader(1, 0, KRO_DEPTH_1U, "GRAY", "GRAY", 0, 0, 4, e.w,
                                                  e.h, nullptr, nullptr, nullptr, nullptr);
            // Both methods start from a zeroed buffer, so bits that neither writes, such as row
            // padding, cannot make the comparison fail.
            std::vector<unsigned char> data(static_cast<size_t>(o->imageSize), 0);
            o->imageData = data.data();
            kroSetErrStatus(0);
            e.op(bits, o, e.xDst, e.xSrc, e.yDst, e.ySrc, method);
            EXPECT_EQ(kroGetErrStatus(), 0);
            // The bytes are copied before this round's header and buffer go away; outs[0] is then
            // the Lanczos result and outs[1] the nearest neighbour one.
            outs.push_back(data);
            kroDeallocate(o, KRO_FREE_HEADER);
        }
        EXPECT_EQ(outs[0], outs[1]);
    }
    kroDeallocate(bits, KRO_FREE_HEADER);
}

TEST(Lanczos, MasksGovernZoomWritesAndDecimationIgnoresThem) {
    Picture src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 10, 8);
    src.fill(9);
    ImageHeader* mask = kroCreateImageHeader(1, 0, KRO_DEPTH_1U, "GRAY", "GRAY", 0, 0, 4, 20, 16,
                                             nullptr, nullptr, nullptr, nullptr);
    std::vector<unsigned char> bits(static_cast<size_t>(mask->imageSize), 0);
    // One mask byte covers eight columns, so columns 4 to 7 are off through the low half and the
    // rest of each row through the zeroed buffer.
    for (int32_t y = 0; y < 16; ++y) bits[static_cast<size_t>(y) * mask->widthStep] = 0xF0;  // columns 0-3
    mask->imageData = bits.data();
    Picture free(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 20, 16), masked(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 20, 16);
    // A value to recognise untouched pixels by: wherever the mask is off, the zoom must leave this
    // 7 in place.
    memset(masked.data.data(), 7, masked.data.size());
    // The same mask header is only lent to the pictures. It is freed at the end of the test, while
    // the pictures still hold the pointer, and their destructor clears it.
    masked.h->maskRoi = mask;
    kroZoom(src.h, free.h, 2, 1, 2, 1, KRO_INTER_LANCZOS);
    kroZoom(src.h, masked.h, 2, 1, 2, 1, KRO_INTER_LANCZOS);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_EQ(masked.get(x, y, 0), x < 4 ? free.get(x, y, 0) : 7) << x << "," << y;
    // Decimation reads no mask.
    Picture half(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 10, 8), halfMasked(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 10, 8);
    halfMasked.h->maskRoi = mask;
    // The unmasked zoom result serves as a 20 x 16 source. Both destinations start as zeros, so an
    // honoured mask would leave columns 4 to 9 at zero in one of them and the buffers would
    // differ.
    kroDecimate(free.h, half.h, 1, 2, 1, 2, KRO_INTER_LANCZOS);
    kroDecimate(free.h, halfMasked.h, 1, 2, 1, 2, KRO_INTER_LANCZOS);
    EXPECT_EQ(half.data, halfMasked.data);
    kroDeallocate(mask, KRO_FREE_HEADER);
}

struct Layout {
    int32_t depth, order, channels;
};
// Between them the three rows cover each depth, both data orders, and one, two and three channels,
// without running every combination.
const Layout kLayouts[] = {{KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 3},
                           {KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE, 2},
                           {KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, 1}};
struct Factors {
    void (*op)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t);
    int32_t xDst, xSrc, yDst, ySrc;
};
// Enlarging on both axes, reducing on both axes, and one of each. The fractions do not divide 61 x
// 47 evenly, apart from the doubling of the rows.
const Factors kFactors[] = {{kroZoom, 7, 3, 2, 1}, {kroDecimate, 3, 7, 1, 3}, {kroResize, 5, 2, 2, 5}};

// A 61 x 47 source of fixed contents (plain and tiled over the same pixels, 16 x 8 tiles), its
// contents as a picture, and a destination sized for the factors with room to spare (8 x 16
// tiles), filled with 0x55.
struct CallImages {
    // Declared before src because its bytes are copied into the tiled source in the constructor
    // body; it also serves later as the sample-by-sample reference when windows cut out parts.
    Picture fill;
    TiledImage src, dst;
    // The extra 3 columns and 2 rows lie beyond what the factors produce. For the zoom the output
    // is 142 x 94 in a 145 x 96 destination.
    CallImages(const Layout& l, const Factors& f)
        : fill(l.channels, l.depth, l.order, 61, 47),
          src(l.channels, l.depth, l.order, 4, 61, 47, 16, 8),
          dst(l.channels, l.depth, l.order, 4, 61 * f.xDst / f.xSrc + 3, 47 * f.yDst / f.ySrc + 2,
              8, 16) {
        fill.fill(21);
        // Copies the buffer whole, so both images must have the same byte layout: same size,
        // depth, order, channels and row alignment of 4.
        memcpy(src.pixels(), fill.data.data(), fill.data.size());
        // Bytes that a call does not write keep 0x55, so comparing entire buffers also catches
        // writes into the spare margin or the row padding.
        memset(dst.pixels(), 0x55, dst.bytes());
    }
    std::vector<unsigned char> result() {
        return std::vector<unsigned char>(dst.pixels(), dst.pixels() + dst.bytes());
    }
};

TEST(Lanczos, TilesThreadsAndWindowsGiveThePlainBytes) {
    kroTestSetPieceMinimum(64, 16);
    for (const Layout& l : kLayouts) {
        for (const Factors& f : kFactors) {
            // Each variant below gets fresh images, because the operations write into the
            // destination; a leftover correct result would hide pixels that a later variant failed
            // to write.
            CallImages plain(l, f);
            f.op(plain.src.plain(), plain.dst.plain(), f.xDst, f.xSrc, f.yDst, f.ySrc,
                 KRO_INTER_LANCZOS);
            // The reference for the threaded, tiled and windowed runs of this layout and these
            // factors.
            const std::vector<unsigned char> expected = plain.result();
            CallImages threaded(l, f);
            kroSetNumThreads(5);
            f.op(threaded.src.plain(), threaded.dst.plain(), f.xDst, f.xSrc, f.yDst, f.ySrc,
                 KRO_INTER_LANCZOS);
            // Back to one thread so that the following runs have only the parallelism they ask
            // for.
            kroSetNumThreads(1);
            EXPECT_EQ(threaded.result(), expected) << "threads";
            // Tiled, on one thread and, opted in to tile parallelism, with the pool sharing
            // each tile's work.
            for (int32_t tiled = 1; tiled <= 3; ++tiled)
                for (bool parallel : {false, true}) {
                    CallImages t(l, f);
                    if (parallel) {
                        // The choice is made per image through its tileInfo, so source and
                        // destination are opted in separately.
                        kroSetTileParallel(t.src.tiled()->tileInfo, 1);
                        kroSetTileParallel(t.dst.tiled()->tileInfo, 1);
                        kroSetNumThreads(5);
                    }
                    // Bit 0 of the counter selects a tiled source and bit 1 a tiled destination: 1
                    // is source only, 2 destination only, 3 both.
                    f.op(tiled & 1 ? t.src.tiled() : t.src.plain(),
                         tiled & 2 ? t.dst.tiled() : t.dst.plain(), f.xDst, f.xSrc, f.yDst, f.ySrc,
                         KRO_INTER_LANCZOS);
                    kroSetNumThreads(1);
                    EXPECT_EQ(t.result(), expected)
                        << "tiled " << tiled << " parallel " << parallel;
                    // Concatenating the two texts checks both images at once: the sum is empty
                    // only if neither has a problem to report.
                    EXPECT_EQ(t.src.protocolProblems() + t.dst.protocolProblems(), "");
                }
            // Windows in an uneven cut, the source given as the part each window reads.
            CallImages w(l, f);
            // The operation's address picks the matching window call and, below, the query for the
            // source rectangle that call reads; the two must belong to the same operation.
            auto window = f.op == kroZoom ? kroZoomWindow : f.op == kroDecimate ? kroDecimateWindow : kroResizeWindow;
            auto source = f.op == kroZoom ? kroZoomWindowSource : f.op == kroDecimate ? kroDecimateWindowSource : kroResizeWindowSource;
            ImageHeader* dst = w.dst.plain();
            for (int32_t y = 0; y < dst->height; y += 13)
                for (int32_t x = 0; x < dst->width; x += 29) {
                    // Steps of 29 and 13 match neither the 16 x 8 source tiles nor the 8 x 16
                    // destination tiles. The last windows can reach past the destination: for the
                    // zoom's 96 rows the last starts at 91 and ends at 104.
                    KroWindow cut{x, y, x + 29, y + 13, nullptr, nullptr};
                    KroRect r{};
                    kroSetErrStatus(0);
                    // Asked with the full source and no srcPart, so r is in coordinates of the
                    // whole image. A skipped window that should have produced pixels would still
                    // show as 0x55 in the comparison after the loops.
                    if (!source(w.src.plain(), dst, f.xDst, f.xSrc, f.yDst, f.ySrc, KRO_INTER_LANCZOS, &cut, &r))
                        continue;
                    // A header over the rectangle alone.
                    Picture part(l.channels, l.depth, l.order, r.width, r.height);
                    for (int32_t c = 0; c < l.channels; ++c)
                        for (int32_t yy = 0; yy < r.height; ++yy)
                            for (int32_t xx = 0; xx < r.width; ++xx)
                                part.set(xx, yy, c, w.fill.get(r.x + xx, r.y + yy, c));
                    // Tells the window call where the small picture sits in the 61 x 47 image, so
                    // that centres and edge cuts are worked out for the whole image rather than
                    // for the part.
                    const KroImagePart srcPart{r.x, r.y, 61, 47};
                    cut.srcPart = &srcPart;
                    window(part.h, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, KRO_INTER_LANCZOS, &cut);
                    ASSERT_EQ(kroGetErrStatus(), 0);
                }
            // Checked once after all windows, as they share one destination and only together make
            // up the full result.
            EXPECT_EQ(w.result(), expected) << "windows";
        }
    }
    kroTestSetPieceMinimum(0, 0);
}

struct Refusal {
    const char* name;
    int32_t status;
    const char* context;
};

TEST(Lanczos, Refusals) {
    RecordingHandler handler;
    Picture a(3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 12, 10), b(3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 24, 20);
    Picture gray(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 24, 20);
    // Looks at the first report only, then empties the list and resets the status so the next
    // refusal starts clean. The fatal check leaves just this lambda, so a missing report does not
    // stop the cases that follow.
    auto expect = [&](const Refusal& r) {
        ASSERT_FALSE(RecordingHandler::reports().empty()) << r.name;
        EXPECT_EQ(RecordingHandler::reports()[0].status, r.status) << r.name;
        EXPECT_EQ(RecordingHandler::reports()[0].context, r.context) << r.name;
        RecordingHandler::reports().clear();
        kroSetErrStatus(0);
    };
    // Codes past Lanczos keep the messages they had.
    kroZoom(a.h, b.h, 2, 1, 2, 1, 5);
    expect({"zoom 5", KRO_STATUS_BAD_ARG,
            "interpolate != KRO_INTER_NN && interpolate != KRO_INTER_LINEAR && interpolate != KRO_INTER_CUBIC"});
    kroDecimate(b.h, a.h, 1, 2, 1, 2, 5);
    expect({"decimate 5", KRO_STATUS_BAD_ARG,
            "interpolate != KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC or KRO_INTER_SUPER"});
    kroZoom(b.h, a.h, 1, 2, 1, 2, KRO_INTER_LANCZOS);
    expect({"zoom reducing", KRO_STATUS_BAD_ARG, "xDst < xSrc || yDst < ySrc"});
    // Only the x factor enlarges while y stays at one, so the expected text names x alone.
    kroDecimate(a.h, b.h, 2, 1, 1, 1, KRO_INTER_LANCZOS);
    expect({"decimate enlarging", KRO_STATUS_BAD_ARG, "xDst > xSrc"});
    kroZoom(a.h, a.h, 1, 1, 1, 1, KRO_INTER_LANCZOS);
    expect({"in place", KRO_STATUS_BAD_ARG, "This function isn`t in-plase function"});
    kroZoom(a.h, gray.h, 2, 1, 2, 1, KRO_INTER_LANCZOS);
    expect({"channels", KRO_STATUS_ERROR, "srcImage COI != dstImage COI"});
    // Windows of tiled images are not taken; a part that does not hold what a window reads.
    TiledImage tiled(3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 12, 10, 8, 8);
    KroWindow w{0, 0, 8, 8, nullptr, nullptr};
    kroZoomWindow(tiled.tiled(), b.h, 2, 1, 2, 1, KRO_INTER_LANCZOS, &w);
    expect({"tiled window", KRO_STATUS_UNSUPPORTED, "Window of a tiled image"});
    // A window of 8 x 8 at a factor of 2 needs more than this picture has: output column 7 has its
    // centre at 3.75 and reaches below 6.75, so source columns 0 to 6 are read, while the part
    // holds 4.
    Picture small(3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
    const KroImagePart part{0, 0, 12, 10};
    w.srcPart = &part;
    kroResizeWindow(small.h, b.h, 2, 1, 2, 1, KRO_INTER_LANCZOS, &w);
    expect({"part", KRO_STATUS_BAD_ARG, "srcPart does not hold the window's source"});
    // Memory for the tables or the rows.
    for (int32_t n = 1; n <= 8; ++n) {
        // Moves the failure further along with each round, so the different allocations of the
        // same call fail in turn.
        kroTestFailAllocationAfter(n);
        kroResize(a.h, b.h, 2, 1, 2, 1, KRO_INTER_LANCZOS);
        // Switched off before anything is checked, because the assertions and the handler's list
        // may need memory themselves.
        kroTestFailAllocationAfter(0);
        if (RecordingHandler::reports().empty()) break;  // past the call's allocations
        EXPECT_EQ(RecordingHandler::reports()[0].status, KRO_STATUS_NO_MEMORY) << n;
        RecordingHandler::reports().clear();
        kroSetErrStatus(0);
    }
}

// A tiled destination whose callback gives no tile to write: the zoom's and the decimation's
// own texts, and every tile obtained is given back.
TEST(Lanczos, TileFailures) {
    RecordingHandler handler;
    Picture src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 20, 20);
    TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 40, 40, 8, 8);
    // Kept so that both images can have a working callback again before they are destroyed.
    TileCallback serve = dst.tiled()->tileInfo->callBack;
    // The lambda captures nothing, so it converts to a plain function pointer. It returns normally
    // but leaves tileData null, which is the only sign of failure the operation gets.
    dst.tiled()->tileInfo->callBack = [](ImageHeader* image, int32_t, int32_t, int32_t) {
        image->tileInfo->tileData = nullptr;
    };
    kroZoom(src.h, dst.tiled(), 2, 1, 2, 1, KRO_INTER_LANCZOS);
    // The same failing callback yields different texts and statuses for the two operations: a
    // plain error from the zoom here, an internal one from the decimation below.
    ASSERT_EQ(RecordingHandler::firstContext(), "Error get tile to write");
    EXPECT_EQ(RecordingHandler::firstStatus(), KRO_STATUS_ERROR);
    RecordingHandler::reports().clear();
    kroSetErrStatus(0);
    TiledImage small(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 10, 10, 8, 8);
    // Takes over the failing callback now installed in dst, not the saved one.
    small.tiled()->tileInfo->callBack = dst.tiled()->tileInfo->callBack;
    kroDecimate(src.h, small.tiled(), 1, 2, 1, 2, KRO_INTER_LANCZOS);
    EXPECT_EQ(RecordingHandler::firstContext(), "dstImage->tileInfo->callBack crash");
    EXPECT_EQ(RecordingHandler::firstStatus(), KRO_STATUS_INTERNAL);
    // Done before the end of the scope, while both tiled images are still alive.
    dst.tiled()->tileInfo->callBack = serve;
    small.tiled()->tileInfo->callBack = serve;
}

}  // namespace
