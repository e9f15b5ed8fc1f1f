// The reference's zoom, resize and AND on the worked examples of their rules, the expected
// values worked by hand: the index and weight tables, the linear and cubic values, whole calls
// on tiny images, masks, statuses, and the AND's regions and passes.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "reference/plain_image.h"
#include "reference/reference.h"
#include "reference/zoom_arithmetic.h"

namespace {

using kro_compare::Plain;
using kro_ref::ZoomAxisRule;
using kro_ref::ZoomTap;

std::vector<int32_t> indexes(const std::vector<ZoomTap>& taps) {
    std::vector<int32_t> out;
    for (const ZoomTap& t : taps) out.push_back(t.index);
    return out;
}

TEST(ReferenceZoomRules, TablesOfTheWorkedExamples) {
    // 3 x 1 region zoomed by 2/1: Wd = 6, step 2 / 5 = 0.4; positions 0.5, 0.9, 1.3, 1.7, 2.1,
    // 2.5 give source columns 0, 0, 1, 1, 2, 2.
    EXPECT_EQ(indexes(kro_ref::nearestTaps(ZoomAxisRule{6, 0.0, 0.4, 0, 3, 2})),
              (std::vector<int32_t>{0, 0, 1, 1, 2, 2}));
    // 2 x 2 to 4 x 4, step 1/3: positions 0.5, 0.83, 1.17, 1.5: columns 0, 0, 1, 1.
    EXPECT_EQ(indexes(kro_ref::nearestTaps(ZoomAxisRule{4, 0.0, 1.0 / 3, 0, 2, 1})),
              (std::vector<int32_t>{0, 0, 1, 1}));
    // Resize by 1/2 of a 4-wide region: Wd = 2, step 3: columns 0 and 3.
    EXPECT_EQ(indexes(kro_ref::nearestTaps(ZoomAxisRule{2, 0.0, 3.0, 0, 4, 3})),
              (std::vector<int32_t>{0, 3}));
    // Linear 2 x 2 by 2: weights 0, 1/3, 2/3 from column 0, then the last source column read
    // from column 0 with weight 1.
    const std::vector<ZoomTap> lin = kro_ref::linearTaps(ZoomAxisRule{4, 0.0, 1.0 / 3, 0, 2, 1});
    EXPECT_EQ(indexes(lin), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(lin[0].weight, 0.0f);
    EXPECT_EQ(lin[1].weight, static_cast<float>(1.0 / 3));
    EXPECT_EQ(lin[2].weight, static_cast<float>(2.0 / 3));
    EXPECT_EQ(lin[3].weight, 1.0f);
    // Cubic over a 6-pixel image from x0 = 0 by step 1: position 0 is read from one column
    // right with weight p - 1 = -1; position 4 (the last but one pixel) from one column left
    // with weight 1; position 5 (the last pixel) from two columns left with weight 2.
    const std::vector<ZoomTap> cub = kro_ref::cubicTaps(ZoomAxisRule{6, 0.0, 1.0, 0, 6, 5});
    EXPECT_EQ(indexes(cub), (std::vector<int32_t>{1, 1, 2, 3, 3, 3}));
    EXPECT_EQ(cub[0].weight, -1.0f);
    EXPECT_EQ(cub[1].weight, 0.0f);
    EXPECT_EQ(cub[4].weight, 1.0f);
    EXPECT_EQ(cub[5].weight, 2.0f);
}

TEST(ReferenceZoomRules, ValuesOfTheWorkedExamples) {
    // Linear: upper 10, lower 11, t = 0.5 gives 10 (10.5 toward zero); 200, 100, t = 0.25: 175.
    EXPECT_EQ(kro_ref::truncatedResult(kro_ref::linearBlend(10, 11, 0.5f)), 10u);
    EXPECT_EQ(kro_ref::truncatedResult(kro_ref::linearBlend(200, 100, 0.25f)), 175u);
    // 32F: 1.5 and 2.5 at t = 0.5 give 2.0 exactly.
    EXPECT_EQ(static_cast<float>(kro_ref::linearBlend(1.5f, 2.5f, 0.5f)), 2.0f);
    // Cubic: 0, 255, 255, 0 at 0.5 is 286.875, clamped to 255; 255, 0, 0, 255 is -31.875,
    // clamped to 0; 0, 0, 255, 255 is 127.5, stored as 127; 16U 0, 65535, 65535, 0: 65535.
    EXPECT_DOUBLE_EQ(kro_ref::cubicValue(0, 255, 255, 0, 0.5f), 286.875);
    EXPECT_EQ(kro_ref::clampedResult(kro_ref::cubicValue(0, 255, 255, 0, 0.5f), 255), 255u);
    EXPECT_DOUBLE_EQ(kro_ref::cubicValue(255, 0, 0, 255, 0.5f), -31.875);
    EXPECT_EQ(kro_ref::clampedResult(kro_ref::cubicValue(255, 0, 0, 255, 0.5f), 255), 0u);
    EXPECT_EQ(kro_ref::clampedResult(kro_ref::cubicValue(0, 0, 255, 255, 0.5f), 255), 127u);
    EXPECT_EQ(kro_ref::clampedResult(kro_ref::cubicValue(0, 65535, 65535, 0, 0.5f), 65535),
              65535u);
    // 32F 0, 1, 1, 0 at 0.5: 1.125, unclamped. At t = -1, 0, 1, 2 the samples themselves.
    EXPECT_EQ(static_cast<float>(kro_ref::cubicValue(0, 1, 1, 0, 0.5f)), 1.125f);
    const float t[] = {-1.0f, 0.0f, 1.0f, 2.0f};
    const double samples[] = {3, 7, 20, 11};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kro_ref::cubicValue(3, 7, 20, 11, t[i]), samples[i]) << t[i];
}

TEST(ReferenceZoomRules, WholeCallsOnTinyImages) {
    // 8U 3 x 1 (one row is too few for more than nearest) zoomed by 2/1 across: 0 0 1 1 2 2.
    Plain src(1, KRO_DEPTH_8U, 3, 1, 4), dst(1, KRO_DEPTH_8U, 6, 1, 8);
    src.data = {10, 20, 30, 0};
    src.h.imageData = src.data.data();
    ASSERT_EQ(kro_ref::zoom(&src.h, &dst.h, 2, 1, 1, 1, KRO_INTER_LINEAR), 0);
    EXPECT_EQ(dst.data, (std::vector<unsigned char>{10, 10, 20, 20, 30, 30, 0, 0}));

    // Linear 2 x 2 -> 4 x 4 of 0, 30 / 60, 90: across and down 0, 1/3, 2/3, 1 of the way.
    Plain s2(1, KRO_DEPTH_8U, 2, 2, 4), d2(1, KRO_DEPTH_8U, 4, 4, 4);
    s2.data = {0, 30, 0, 0, 60, 90, 0, 0};
    s2.h.imageData = s2.data.data();
    ASSERT_EQ(kro_ref::zoom(&s2.h, &d2.h, 2, 1, 2, 1, KRO_INTER_LINEAR), 0);
    EXPECT_EQ(d2.data, (std::vector<unsigned char>{0,  10, 20, 30, 20, 30, 40, 50,
                                                   40, 50, 60, 70, 60, 70, 80, 90}));

    // A source mask whose left half is set: only the left half of the zoomed region is written.
    Plain mask(1, KRO_DEPTH_1U, 2, 2, 4);
    mask.data = {0x80, 0, 0, 0, 0x80, 0, 0, 0};
    mask.h.imageData = mask.data.data();
    s2.h.maskRoi = &mask.h;
    Plain d3(1, KRO_DEPTH_8U, 4, 4, 4);
    memset(d3.data.data(), 7, d3.data.size());
    ASSERT_EQ(kro_ref::zoom(&s2.h, &d3.h, 2, 1, 2, 1, KRO_INTER_NN), 0);
    EXPECT_EQ(d3.data, (std::vector<unsigned char>{0,  0,  7, 7, 0,  0,  7, 7,
                                                   60, 60, 7, 7, 60, 60, 7, 7}));
    s2.h.maskRoi = nullptr;

    // Refusals leave the destination as it was.
    memset(d3.data.data(), 7, d3.data.size());
    const std::vector<unsigned char> before = d3.data;
    EXPECT_EQ(kro_ref::zoom(&s2.h, &d3.h, 1, 2, 1, 1, KRO_INTER_NN), KRO_STATUS_BAD_ARG);
    EXPECT_EQ(kro_ref::zoom(&s2.h, &d3.h, 2, 1, 2, 1, KRO_INTER_SUPER), KRO_STATUS_BAD_ARG);
    EXPECT_EQ(kro_ref::zoom(&s2.h, &s2.h, 1, 1, 1, 1, KRO_INTER_NN), KRO_STATUS_BAD_ARG);
    EXPECT_EQ(kro_ref::zoom(&s2.h, &d3.h, 2, 0, 2, 1, KRO_INTER_NN), KRO_STATUS_BAD_ARG);
    EXPECT_EQ(kro_ref::resize(&s2.h, &d3.h, 3, 2, 1, 1, KRO_INTER_SUPER), KRO_STATUS_BAD_ARG);
    d3.h.width = 0;
    EXPECT_EQ(kro_ref::zoom(&s2.h, &d3.h, 2, 1, 2, 1, KRO_INTER_NN), KRO_STATUS_BAD_IMAGE_SIZE);
    d3.h.width = 4;
    // A mask chain that comes back to a header it has passed: -112, from the header check.
    Plain loop(1, KRO_DEPTH_1U, 4, 4, 4);
    loop.h.maskRoi = &loop.h;
    d3.h.maskRoi = &loop.h;
    EXPECT_EQ(kro_ref::zoom(&s2.h, &d3.h, 2, 1, 2, 1, KRO_INTER_NN),
              KRO_STATUS_BAD_DATA_POINTERS - KRO_STATUS_MASK_OFFSET);
    d3.h.maskRoi = nullptr;
    EXPECT_EQ(d3.data, before);

    // Source coi 2 into destination coi 0 of a three-channel image: -2; into coi 3: channel 1
    // of the source fills channel 2 of the destination.
    Plain c3(3, KRO_DEPTH_8U, 1, 1, 4), e3(3, KRO_DEPTH_8U, 1, 1, 4);
    c3.data = {1, 2, 3, 0};
    c3.h.imageData = c3.data.data();
    c3.setRoi(2, 0, 0, 1, 1);
    e3.setRoi(0, 0, 0, 1, 1);
    EXPECT_EQ(kro_ref::zoom(&c3.h, &e3.h, 1, 1, 1, 1, KRO_INTER_NN), KRO_STATUS_ERROR);
    e3.setRoi(3, 0, 0, 1, 1);
    ASSERT_EQ(kro_ref::zoom(&c3.h, &e3.h, 1, 1, 1, 1, KRO_INTER_NN), 0);
    EXPECT_EQ(e3.data, (std::vector<unsigned char>{0, 0, 2, 0}));
    // A one-channel source whose channel is its alpha channel leaves the destination alone.
    Plain a1(1, KRO_DEPTH_8U, 1, 1, 4), b1(1, KRO_DEPTH_8U, 1, 1, 4);
    a1.data[0] = 9;
    a1.h.alphaChannel = 1;
    EXPECT_EQ(kro_ref::zoom(&a1.h, &b1.h, 1, 1, 1, 1, KRO_INTER_NN), 0);
    EXPECT_EQ(b1.data[0], 0);
}

TEST(ReferenceAndRules, RegionsAndPasses) {
    // 1-bit: destination region at pixel 3, sources at pixels 0 and 5, width 20, all sources 1:
    // bits 3 to 22 of the destination become 1, the others keep 0.
    Plain a(1, KRO_DEPTH_1U, 32, 1, 4), b(1, KRO_DEPTH_1U, 32, 1, 4), d(1, KRO_DEPTH_1U, 32, 1, 4);
    memset(a.data.data(), 0xFF, 4);
    memset(b.data.data(), 0xFF, 4);
    a.setRoi(0, 0, 0, 20, 1);
    b.setRoi(0, 5, 0, 27, 1);
    d.setRoi(0, 3, 0, 29, 1);
    ASSERT_EQ(kro_ref::andImages(&a.h, &b.h, &d.h), 0);
    EXPECT_EQ(d.data, (std::vector<unsigned char>{0x1F, 0xFF, 0xFE, 0x00}));

    // Equal 8U images without ROI, alpha or mask: every byte, row padding included.
    Plain p(1, KRO_DEPTH_8U, 3, 2, 4), q(1, KRO_DEPTH_8U, 3, 2, 4), r(1, KRO_DEPTH_8U, 3, 2, 4);
    p.data = {0xF0, 0xFF, 0x0F, 0xAA, 1, 2, 3, 0xCC};
    q.data = {0xFF, 0x3C, 0xFF, 0x0F, 3, 3, 3, 0xF0};
    p.h.imageData = p.data.data();
    q.h.imageData = q.data.data();
    ASSERT_EQ(kro_ref::andImages(&p.h, &q.h, &r.h), 0);
    EXPECT_EQ(r.data, (std::vector<unsigned char>{0xF0, 0x3C, 0x0F, 0x0A, 1, 2, 3, 0xC0}));
    // The same with a ROI of coi 0 covering the image: the padding is not written.
    Plain r2(1, KRO_DEPTH_8U, 3, 2, 4);
    r2.setRoi(0, 0, 0, 3, 2);
    ASSERT_EQ(kro_ref::andImages(&p.h, &q.h, &r2.h), 0);
    EXPECT_EQ(r2.data, (std::vector<unsigned char>{0xF0, 0x3C, 0x0F, 0, 1, 2, 3, 0}));

    // Four channels with alpha 4: the first three ANDed, the destination's alpha kept.
    Plain x(4, KRO_DEPTH_8U, 1, 1, 4), y(4, KRO_DEPTH_8U, 1, 1, 4), z(4, KRO_DEPTH_8U, 1, 1, 4);
    for (Plain* im : {&x, &y, &z}) im->h.alphaChannel = 4;
    x.data = {0xFF, 0x0F, 0x33, 0xFF};
    y.data = {0x81, 0xFF, 0x0F, 0xFF};
    z.data = {0, 0, 0, 0x55};
    ASSERT_EQ(kro_ref::andImages(&x.h, &y.h, &z.h), 0);
    EXPECT_EQ(z.data, (std::vector<unsigned char>{0x81, 0x0F, 0x03, 0x55}));

    // 32F is refused; a three-channel source against one-channel images: (nChSrcA != nChDst).
    Plain f(1, KRO_DEPTH_32F, 1, 1, 4);
    EXPECT_EQ(kro_ref::andImages(&f.h, &f.h, &f.h), KRO_STATUS_BAD_ARG);
    Plain three(3, KRO_DEPTH_8U, 1, 1, 4), one(1, KRO_DEPTH_8U, 1, 1, 4);
    EXPECT_EQ(kro_ref::andImages(&three.h, &one.h, &one.h), KRO_STATUS_BAD_ARG);
    // Two masks of which one has a ROI starting past its image: nothing written, status 0.
    Plain m1(1, KRO_DEPTH_1U, 8, 1, 4), m2(1, KRO_DEPTH_1U, 8, 1, 4);
    memset(m1.data.data(), 0xFF, 4);
    memset(m2.data.data(), 0xFF, 4);
    m2.setRoi(0, 8, 0, 1, 1);
    p.h.maskRoi = &m1.h;
    r.h.maskRoi = &m2.h;
    memset(r.data.data(), 0, r.data.size());
    EXPECT_EQ(kro_ref::andImages(&p.h, &q.h, &r.h), 0);
    EXPECT_EQ(r.data, std::vector<unsigned char>(8, 0));
}

}  // namespace
