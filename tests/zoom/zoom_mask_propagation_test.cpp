// Masks in the zoom: a source mask carried over to the destination geometry by a nearest zoom
// into a temporary mask, the AND with the destination mask, the reports of failures below, and
// a randomized comparison with a per-pixel reference of which pixels the masks let through.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/recording.h"
#include "zoom/test_image.h"
#include "zoom/run/mask.h"

namespace {

constexpr uint8_t kOld = 0xEE;  // destination content before a zoom

std::vector<uint8_t> bytes(const TestImage& image) {
    return std::vector<uint8_t>(image.data(), image.data() + image.size());
}

void setBits(TestImage& mask, bool (*on)(int32_t x, int32_t y)) {
    for (int32_t y = 0; y < mask.get()->height; ++y)
        for (int32_t x = 0; x < mask.get()->width; ++x) mask.setBit(x, y, on(x, y));
}

// Source values that tell every pixel apart.
void numberPixels(TestImage& src) {
    for (int32_t y = 0; y < src.get()->height; ++y)
        for (int32_t x = 0; x < src.get()->width; ++x)
            src.set<uint8_t>(x, y, 0, static_cast<uint8_t>(16 * y + x + 1));
}

// A 4 x 4 8U source zoomed by 2/1 x 2/1 with nearest neighbour into 8 x 8: destination pixel
// (x, y) comes from source pixel (x / 2, y / 2). The source mask has its left half set, the
// destination mask (10 x 10, ROI from (2, 1)) its ROI's top half.
TEST(ZoomMask, SourceAndDestinationMasksDecideTheWrittenPixels) {
    struct Case {
        bool sourceMask, destinationMask;
        int32_t sourceMaskOrder;
    } cases[] = {
        {true, false, KRO_DATA_ORDER_PIXEL}, {true, false, KRO_DATA_ORDER_PLANE},
        {false, true, KRO_DATA_ORDER_PIXEL}, {true, true, KRO_DATA_ORDER_PIXEL},
        {true, true, KRO_DATA_ORDER_PLANE},  {false, false, KRO_DATA_ORDER_PIXEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceMask << c.destinationMask << c.sourceMaskOrder);
        TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
        TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 8, 8);
        TestImage srcMask(1, 0, KRO_DEPTH_1U, c.sourceMaskOrder, 4, 4);
        TestImage dstMask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 10, 10);
        numberPixels(src);
        memset(dst.data(), kOld, dst.size());
        setBits(srcMask, [](int32_t x, int32_t) { return x < 2; });
        setBits(dstMask, [](int32_t, int32_t y) { return y >= 1 && y < 5; });
        dstMask.setRoi(0, 2, 1, 8, 8);
        if (c.sourceMask) src.setMask(srcMask);
        if (c.destinationMask) dst.setMask(dstMask);

        RecordingHandler rec;
        kroZoom(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_NN);
        EXPECT_TRUE(rec.reports().empty()) << rec.firstContext();
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool written = (!c.sourceMask || x < 4) && (!c.destinationMask || y < 4);
                const int want = written ? 16 * (y / 2) + x / 2 + 1 : kOld;
                EXPECT_EQ(dst.get<uint8_t>(x, y), want) << x << "," << y;
            }

        // A temporary mask exists only for a source mask; a destination mask alone governs
        // from its ROI's first row and column.
        ZoomMask mask;
        ASSERT_TRUE(kroZoomMaskStep(src.get(), dst.get(), 8, 8, 0.5, 0.5, &mask));
        EXPECT_EQ(mask.temporary != nullptr, c.sourceMask);
        if (!c.sourceMask && c.destinationMask) {
            EXPECT_EQ(mask.bits, dstMask.data() + dstMask.get()->widthStep);
            EXPECT_EQ(mask.step, dstMask.get()->widthStep);
            EXPECT_EQ(mask.bit, 2);
        }
        if (!c.sourceMask && !c.destinationMask) {
            EXPECT_EQ(mask.bits, nullptr);
        }
        kroZoomMaskRelease(&mask);
        EXPECT_EQ(mask.temporary, nullptr);
    }
}

TEST(ZoomMask, OutputTheSourceMaskZoomDoesNotCoverIsNotWritten) {
    // 4 x 4 source, ROI row 1 only, mask 4 x 4; zoom 2/1 x 5/2 into 8 x 8. The output is 8 x 2
    // (trunc(1 / 0.4) = 2 rows). The mask's source extent: trunc(0.5 x 8) = 4 columns, and
    // trunc(0.4 x 2) = 0 rows, so trunc(2 / 0.4) = 5 rows instead. Zooming the 4 x 4 mask by 8/4
    // x 2/5 yields trunc(4 / 2.5) = 1 row: row 0 of the temporary mask is mask row 0 with every
    // column doubled, row 1 is never written and must not let pixels through. Both output rows
    // come from source row 1 (row step 0), column x from source column x / 2.
    TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
    TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 8, 8);
    TestImage srcMask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, 4);
    numberPixels(src);
    memset(dst.data(), kOld, dst.size());
    setBits(srcMask, [](int32_t x, int32_t y) { return y > 0 || x % 2 == 0; });  // row 0: 1010
    src.setRoi(0, 0, 1, 4, 1);
    src.setMask(srcMask);

    // Leave set bits in the heap block the temporary mask's pixel data is likely to reuse
    // (4 + 8 - 1 bytes), so that unfilled pixel data would show.
    void* dirty = malloc(11);
    memset(dirty, 0xFF, 11);
    free(dirty);
    RecordingHandler rec;
    kroZoom(src.get(), dst.get(), 2, 1, 5, 2, KRO_INTER_NN);
    EXPECT_TRUE(rec.reports().empty()) << rec.firstContext();
    const int want0[8] = {17, 17, kOld, kOld, 19, 19, kOld, kOld};
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(dst.get<uint8_t>(x, y), y == 0 ? want0[x] : kOld) << x << "," << y;
}

TEST(ZoomMask, LinearZoomWithOneReadableColumnOrRowStaysInsideTheImage) {
    // A source mask one column (row) wide at the image's first column (row) leaves one readable
    // sample: every output pixel takes it unchanged and nothing before the image is read (the
    // pixel data are exactly imageSize bytes, so the sanitizer build sees such a read).
    struct Case {
        int32_t maskW, maskH, xDst, yDst, outW, outH;
    } cases[] = {{1, 4, 2, 1, 2, 4}, {4, 1, 1, 2, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maskW);
        TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
        TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 8, 8);
        TestImage srcMask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, c.maskW, c.maskH);
        numberPixels(src);
        memset(dst.data(), kOld, dst.size());
        memset(srcMask.data(), 0xFF, srcMask.size());
        src.setMask(srcMask);
        RecordingHandler rec;
        kroZoom(src.get(), dst.get(), c.xDst, 1, c.yDst, 1, KRO_INTER_LINEAR);
        EXPECT_TRUE(rec.reports().empty()) << rec.firstContext();
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                int want = kOld;
                if (x < c.outW && y < c.outH)
                    want = c.maskW == 1 ? 16 * y + 1 : x + 1;  // column 0, or row 0
                EXPECT_EQ(dst.get<uint8_t>(x, y), want) << x << "," << y;
            }
    }
}

TEST(ZoomMask, FailuresBelowAreTracedBackAndLeaveTheRegionUnwritten) {
    // Failures while the mask is made: the temporary mask's header, then its pixel data, cannot
    // be allocated; the AND refuses a destination mask whose one channel is its alpha channel.
    // The sanitizer build's leak check sees a temporary mask that is not released.
    using Reports = std::vector<std::vector<std::string>>;
    struct Case {
        int32_t failAllocation;
        bool alphaDestinationMask;
        Reports want;  // status, function, context, module
        int32_t status;
    } cases[] = {
        {1,
         false,
         {{"-5", "kroAllocateImage", "( image == ((void *)0) )", "kroalloc"},
          {"-9", "kroZoom", "Incorrect Image", "kroZoom"},
          {"-1", "kroResize", "", "kroresiz"},
          {"-1", "kroZoom", "", "kroZoom"}},
         KRO_STATUS_NULL_HEADER},
        {2,
         false,
         {{"-4", "kroAllocateImage", "for allocate image data", "kroalloc"},
          {"-12", "kroZoom", "Incorrect Image", "kroZoom"},
          {"-1", "kroResize", "", "kroresiz"},
          {"-1", "kroZoom", "", "kroZoom"}},
         KRO_STATUS_BAD_DATA_POINTERS},
        {0,
         true,
         {{"-5", "kroAnd", "(nChSrcB != nChDst)", "kroand"}, {"-1", "kroZoom", "", "kroZoom"}},
         KRO_STATUS_BAD_ARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want[0][2]);
        TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
        TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 8, 8);
        TestImage srcMask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, 4);
        TestImage dstMask(1, c.alphaDestinationMask ? 1 : 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL,
                          8, 8);
        memset(src.data(), 7, src.size());
        memset(dst.data(), kOld, dst.size());
        memset(srcMask.data(), 0xFF, srcMask.size());
        memset(dstMask.data(), 0xFF, dstMask.size());
        src.setMask(srcMask);
        dst.setMask(dstMask);
        RecordingHandler rec;
        kroTestFailAllocationAfter(c.failAllocation);
        kroZoom(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_NN);
        kroTestFailAllocationAfter(0);
        Reports got;
        for (const Report& r : rec.reports())
            got.push_back({std::to_string(r.status), r.func, r.context, r.file});
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(kroGetErrStatus(), c.status);
        EXPECT_EQ(bytes(dst), std::vector<uint8_t>(dst.size(), kOld));
    }
}

TEST(ZoomMaskDeathTest, DefaultHandlerEndsTheProcessOnAFailureBelow) {
    TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4);
    TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 8, 8);
    TestImage srcMask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, 4);
    TestImage dstMask(1, 1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 8, 8);
    src.setMask(srcMask);
    dst.setMask(dstMask);
    EXPECT_EXIT(kroZoom(src.get(), dst.get(), 2, 1, 2, 1, KRO_INTER_NN),
                testing::ExitedWithCode(1), "");
}

// ---- Randomized comparison ----------------------------------------------------------------

struct Region {
    int32_t x0, y0, w, h;
};

Region regionOf(const ImageHeader* im) {
    const ImageRoi* roi = im->roi;
    Region r{roi ? roi->xOffset : 0, roi ? roi->yOffset : 0, 0, 0};
    r.w = std::min(roi ? roi->width : im->width, im->width - r.x0);
    r.h = std::min(roi ? roi->height : im->height, im->height - r.y0);
    return r;
}

int32_t trunc7(double v) { return static_cast<int32_t>(v + 0.0000001); }

// Output extent along one axis for a plain zoom: the scaled source extent, cut to the
// destination extent and at least 1 when smaller.
int32_t fitted(int32_t source, double scale, int32_t destination) {
    const int32_t scaled = trunc7(source / scale);
    return scaled >= destination ? destination : std::max(scaled, 1);
}

// Source index (from the region start) of each of `count` destination positions of a nearest
// zoom by dstF/srcF of a region `requested` wide (its ROI's width, not clipped), kept within
// `last`.
std::vector<int32_t> nearestIndexes(int32_t dstF, int32_t srcF, int32_t requested, int32_t count,
                                    int32_t last) {
    const double scale = static_cast<double>(srcF) / dstF;
    const double zoomed = dstF * (static_cast<double>(requested) / srcF);
    const double step = scale == 1.0 ? 1.0 : zoomed <= 1.0 ? 0.0 : (requested - 1) / (zoomed - 1);
    std::vector<int32_t> out;
    double p = 0.5;
    for (int32_t i = 0; i < count; ++i, p += step) out.push_back(std::min(trunc7(p), last));
    return out;
}

// The mapping of a plain nearest zoom of src into dst: output size and source pixel of every
// output pixel (absolute), or nothing written when `ok` is false.
struct Mapping {
    bool ok = false;
    int32_t outW = 0, outH = 0, x0d = 0, y0d = 0;
    std::vector<int32_t> cols, rows;
};

Mapping nearestMapping(const ImageHeader* src, const ImageHeader* dst, int32_t xDst, int32_t xSrc,
                       int32_t yDst, int32_t ySrc) {
    Mapping m;
    const Region s = regionOf(src);
    const Region d0 = regionOf(dst);
    if (s.x0 >= src->width || s.y0 >= src->height) return m;
    if (d0.x0 >= dst->width || d0.y0 >= dst->height) return m;
    int32_t W = s.w, H = s.h;
    // Indexes stay inside the image; the source mask decides only which pixels are written.
    const int32_t xLast = src->width - s.x0 - 1, yLast = src->height - s.y0 - 1;
    if (const ImageHeader* sm = src->maskRoi) {
        // The source mask's extent (its ROI's, not clipped) narrows the source region.
        const int32_t mW = sm->roi ? sm->roi->width : sm->width;
        const int32_t mH = sm->roi ? sm->roi->height : sm->height;
        W = std::min(W, mW);
        H = std::min(H, mH);
    }
    int32_t Wd = d0.w, Hd = d0.h;
    if (const ImageHeader* dm = dst->maskRoi) {
        const Region r = regionOf(dm);
        Wd = std::min(Wd, r.w);
        Hd = std::min(Hd, r.h);
    }
    m.outW = fitted(W, static_cast<double>(xSrc) / xDst, Wd);
    m.outH = fitted(H, static_cast<double>(ySrc) / yDst, Hd);
    if (m.outW < 1 || m.outH < 1) return m;
    m.ok = true;
    m.x0d = d0.x0;
    m.y0d = d0.y0;
    const int32_t reqW = src->roi ? src->roi->width : src->width;
    const int32_t reqH = src->roi ? src->roi->height : src->height;
    for (int32_t c : nearestIndexes(xDst, xSrc, reqW, m.outW, xLast)) m.cols.push_back(s.x0 + c);
    for (int32_t r : nearestIndexes(yDst, ySrc, reqH, m.outH, yLast)) m.rows.push_back(s.y0 + r);
    return m;
}

bool bitAt(const ImageHeader* mask, int32_t x, int32_t y) {
    const uint8_t* row = mask->imageData + static_cast<size_t>(y) * mask->widthStep;
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

int32_t sourceExtent(double scale, int32_t out) {
    const int32_t e = trunc7(scale * out);
    return e >= 1 ? e : trunc7(out / scale);
}

// Bits (row-major outW x outH) of a source mask carried over to an output of outW x outH made
// at xScale, yScale: the mask's region zoomed by nearest neighbour to the output size (pixels
// the zoom does not reach are 0), as a zoom of the mask into a temporary image that size; when
// the mask has a mask of its own, that zoom writes only where its own mask, carried over to the
// zoom's output in turn, is 1.
std::vector<bool> carriedOver(const ImageHeader* sm, int32_t outW, int32_t outH, double xScale,
                              double yScale) {
    std::vector<bool> g(static_cast<size_t>(outW) * outH, false);
    ImageHeader temporary{};  // the mask's geometry only: outW x outH, no ROI
    temporary.width = outW;
    temporary.height = outH;
    const int32_t mW = sourceExtent(xScale, outW), mH = sourceExtent(yScale, outH);
    const Mapping mm = nearestMapping(sm, &temporary, outW, mW, outH, mH);
    if (!mm.ok) return g;
    std::vector<bool> own(static_cast<size_t>(mm.outW) * mm.outH, true);
    if (sm->maskRoi)
        own = carriedOver(sm->maskRoi, mm.outW, mm.outH, static_cast<double>(mW) / outW,
                          static_cast<double>(mH) / outH);
    for (int32_t i = 0; i < mm.outH; ++i)
        for (int32_t j = 0; j < mm.outW; ++j)
            g[static_cast<size_t>(i) * outW + j] =
                own[static_cast<size_t>(i) * mm.outW + j] && bitAt(sm, mm.cols[j], mm.rows[i]);
    return g;
}

// Governing bit of each output pixel (row-major outW x outH): the source mask carried over to
// the output, ANDed over the common size with the destination mask's region; or the
// destination mask's region alone; or every pixel.
std::vector<bool> governingMask(const ImageHeader* src, const ImageHeader* dst, int32_t outW,
                                int32_t outH, double xScale, double yScale) {
    std::vector<bool> g(static_cast<size_t>(outW) * outH, true);
    const ImageHeader* sm = src->maskRoi;
    const ImageHeader* dm = dst->maskRoi;
    if (sm) g = carriedOver(sm, outW, outH, xScale, yScale);
    if (dm) {
        const Region r = regionOf(dm);
        for (int32_t i = 0; i < std::min(outH, r.h); ++i)
            for (int32_t j = 0; j < std::min(outW, r.w); ++j) {
                const size_t k = static_cast<size_t>(i) * outW + j;
                const bool d = bitAt(dm, r.x0 + j, r.y0 + i);
                g[k] = sm ? g[k] && d : d;
            }
    }
    return g;
}

// A random ROI that may reach past the image and, now and then, start outside it.
void randomRoi(TestImage& image, std::mt19937& rng) {
    const int32_t w = image.get()->width, h = image.get()->height;
    if (rng() % 4 == 0) return;
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    const int32_t x = pick(w + (rng() % 8 == 0 ? 2 : 0));
    const int32_t y = pick(h + (rng() % 8 == 0 ? 2 : 0));
    image.setRoi(0, x, y, 1 + pick(w + 2), 1 + pick(h + 2));
}

TEST(ZoomMask, RandomizedSourceAndDestinationMasksMatchTheReference) {
    std::mt19937 rng(20240613);
    auto pick = [&](int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
    };
    // Masks of the source mask, and of those: a chain whose links narrow, widen or move what
    // the next link governs; now and then as long as a chain may be.
    std::vector<std::unique_ptr<TestImage>> chain;
    for (int32_t iteration = 0; iteration < 4000; ++iteration) {
        const int32_t depth = rng() % 2 ? KRO_DEPTH_8U : KRO_DEPTH_16U;
        const int32_t order = rng() % 2 ? KRO_DATA_ORDER_PLANE : KRO_DATA_ORDER_PIXEL;
        const int32_t channels = pick(1, 3);
        TestImage src(channels, 0, depth, order, pick(1, 12), pick(1, 12));
        TestImage dst(channels, 0, depth, order, pick(1, 20), pick(1, 20));
        TestImage srcMask(1, 0, KRO_DEPTH_1U, pick(0, 1), pick(1, 14), pick(1, 14));
        TestImage dstMask(1, 0, KRO_DEPTH_1U, pick(0, 1), pick(1, 22), pick(1, 22));
        src.randomize(rng);
        dst.randomize(rng);
        srcMask.randomize(rng);
        dstMask.randomize(rng);
        randomRoi(src, rng);
        randomRoi(dst, rng);
        randomRoi(srcMask, rng);
        randomRoi(dstMask, rng);
        const int32_t masks = pick(1, 3);  // source, destination or both
        if (masks & 1) src.setMask(srcMask);
        chain.clear();
        const int32_t links = iteration < 3000 ? 0 : iteration % 50 == 0 ? KRO_MAX_MASK_CHAIN - 1 : pick(1, 5);
        for (int32_t k = 0; k < links; ++k) {
            chain.emplace_back(new TestImage(1, 0, KRO_DEPTH_1U, pick(0, 1), pick(1, 16), pick(1, 16)));
            TestImage& link = *chain.back();
            link.randomize(rng);
            // Mostly set, so that long chains still let pixels through.
            if (rng() % 4 != 0)
                for (size_t b = 0; b < link.size(); ++b) link.data()[b] |= static_cast<uint8_t>(rng());
            randomRoi(link, rng);
            (k == 0 ? srcMask : *chain[k - 1]).setMask(link);
        }
        if (masks & 2) dst.setMask(dstMask);
        const int32_t xDst = pick(1, 4), xSrc = pick(1, 4), yDst = pick(1, 4), ySrc = pick(1, 4);

        std::vector<uint8_t> want = bytes(dst);
        const Mapping m = nearestMapping(src.get(), dst.get(), xDst, xSrc, yDst, ySrc);
        if (m.ok) {
            const std::vector<bool> g =
                governingMask(src.get(), dst.get(), m.outW, m.outH,
                              static_cast<double>(xSrc) / xDst, static_cast<double>(ySrc) / yDst);
            const size_t e = static_cast<size_t>(depth / 8);
            for (int32_t i = 0; i < m.outH; ++i)
                for (int32_t j = 0; j < m.outW; ++j) {
                    if (!g[static_cast<size_t>(i) * m.outW + j]) continue;
                    for (int32_t c = 0; c < channels; ++c)
                        memcpy(&want[dst.offset(m.x0d + j, m.y0d + i, c)],
                               src.data() + src.offset(m.cols[j], m.rows[i], c), e);
                }
        }

        RecordingHandler rec;
        kroResize(src.get(), dst.get(), xDst, xSrc, yDst, ySrc, KRO_INTER_NN);
        ASSERT_TRUE(rec.reports().empty()) << iteration << ": " << rec.firstContext();
        ASSERT_EQ(bytes(dst), want) << "iteration " << iteration;
    }
}

}  // namespace
