// Intersection of up to three masks into the governing mask of an AND.
#include <gtest/gtest.h>

#include <random>

#include "and_reference.h"
#include "logic/logic.h"
#include "support/recording.h"

namespace {

int bitOf(const ImageHeader* m, int x, int y) {
    return (m->imageData[y * m->widthStep + x / 8] >> (7 - x % 8)) & 1;
}

TEST(AndMasks, NoneOrOneMaskIsBorrowed) {
    int32_t outcome = -1;
    EXPECT_EQ(nullptr, kroAndMasks(nullptr, nullptr, nullptr, &outcome));
    EXPECT_EQ(KRO_MASKAND_BORROWED, outcome);
    OwnedImage m(1, KRO_DEPTH_1U, 0, 8, 2);
    m.setRoi(0, 3, 1, 2, 1);
    outcome = -1;
    EXPECT_EQ(m.get(), kroAndMasks(nullptr, nullptr, m.get(), &outcome));
    EXPECT_EQ(KRO_MASKAND_BORROWED, outcome);
}

TEST(AndMasks, OffsetRegionIsLinedUpWithBitZero) {
    // A's mask from pixel 3, 10 wide; the destination's mask 12 wide without ROI.
    std::mt19937 rng(3);
    OwnedImage ma(1, KRO_DEPTH_1U, 0, 16, 4), md(1, KRO_DEPTH_1U, 0, 12, 4);
    ma.randomize(rng);
    md.randomize(rng);
    ma.setRoi(0, 3, 0, 10, 4);
    int32_t outcome = -1;
    ImageHeader* m = kroAndMasks(ma.get(), nullptr, md.get(), &outcome);
    ASSERT_EQ(KRO_MASKAND_OWNED, outcome);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(10, m->width);
    EXPECT_EQ(4, m->height);
    EXPECT_EQ(KRO_DEPTH_1U, m->depth);
    EXPECT_EQ(KRO_DATA_ORDER_PLANE, m->dataOrder);
    EXPECT_EQ(8, m->align);
    EXPECT_EQ(nullptr, m->roi);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(bitOf(ma.get(), 3 + x, y) & bitOf(md.get(), x, y), bitOf(m, x, y))
                << x << "," << y;
    kroDeallocate(m, KRO_FREE_HEADER | KRO_FREE_DATA);
}

TEST(AndMasks, CommonWidthNineWritesTwoBytesPerRow) {
    // Three masks at bit offsets 0, 5 and 7, their rows ending exactly at the region's last
    // byte so that a read past it shows in the sanitizer build.
    struct Tight {
        std::vector<unsigned char> bytes;
        ImageHeader header;
        ImageRoi roi;
    };
    std::mt19937 rng(11);
    const int offsets[3] = {0, 5, 7};
    Tight masks[3];
    OwnedImage model(1, KRO_DEPTH_1U, 0, 16, 3);
    for (int i = 0; i < 3; ++i) {
        const int step = 4;
        const int last = (offsets[i] + 8) / 8;  // byte of region pixel 8
        masks[i].bytes.resize(2 * step + last + 1);
        for (unsigned char& v : masks[i].bytes) v = static_cast<unsigned char>(rng());
        masks[i].header = *model.get();
        masks[i].header.width = offsets[i] + 9;
        masks[i].header.widthStep = step;
        masks[i].header.imageSize = static_cast<int32_t>(masks[i].bytes.size());
        masks[i].header.imageData = masks[i].bytes.data();
        masks[i].header.imageDataOrigin = nullptr;
        masks[i].roi = {0, offsets[i], 0, 20, 3};
        masks[i].header.roi = &masks[i].roi;
    }
    masks[1].header.origin = KRO_ORIGIN_BL;
    int32_t outcome = -1;
    ImageHeader* m = kroAndMasks(&masks[0].header, &masks[1].header, &masks[2].header, &outcome);
    ASSERT_EQ(KRO_MASKAND_OWNED, outcome);
    EXPECT_EQ(9, m->width);
    EXPECT_EQ(3, m->height);
    EXPECT_EQ(KRO_ORIGIN_TL, m->origin);  // from the first present mask
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) {
            int expected = 1;
            for (int i = 0; i < 3; ++i) expected &= bitOf(&masks[i].header, offsets[i] + x, y);
            EXPECT_EQ(expected, bitOf(m, x, y)) << x << "," << y;
        }
    kroDeallocate(m, KRO_FREE_HEADER | KRO_FREE_DATA);

    // Without A's mask the origin comes from B's.
    m = kroAndMasks(nullptr, &masks[1].header, &masks[2].header, &outcome);
    ASSERT_EQ(KRO_MASKAND_OWNED, outcome);
    EXPECT_EQ(KRO_ORIGIN_BL, m->origin);
    kroDeallocate(m, KRO_FREE_HEADER | KRO_FREE_DATA);
}

TEST(AndMasks, ZeroClippedHeightGivesEmpty) {
    OwnedImage m1(1, KRO_DEPTH_1U, 0, 8, 4), m2(1, KRO_DEPTH_1U, 0, 8, 4),
        m3(1, KRO_DEPTH_1U, 0, 8, 4);
    m2.setRoi(0, 0, 5, 8, 2);
    int32_t outcome = -1;
    EXPECT_EQ(nullptr, kroAndMasks(m1.get(), m2.get(), m3.get(), &outcome));
    EXPECT_EQ(KRO_MASKAND_EMPTY, outcome);
}

TEST(AndMasks, GoverningMaskOfKroAndIsTheIntersection) {
    // A pixel is written only where the masks of A, B and the destination all allow it.
    OwnedImage a(1, KRO_DEPTH_8U, 0, 8, 1), b(1, KRO_DEPTH_8U, 0, 8, 1),
        d(1, KRO_DEPTH_8U, 0, 8, 1);
    OwnedImage ma(1, KRO_DEPTH_1U, 0, 8, 1), mb(1, KRO_DEPTH_1U, 0, 8, 1),
        md(1, KRO_DEPTH_1U, 0, 8, 1);
    a.fill(0xFF);
    b.fill(0x11);
    d.fill(0x00);
    ma.data()[0] = 0xF0;
    mb.data()[0] = 0x3C;
    md.data()[0] = 0xAA;
    a->maskRoi = ma.get();
    b->maskRoi = mb.get();
    d->maskRoi = md.get();
    RecordingHandler rec;
    kroAnd(a.get(), b.get(), d.get());
    EXPECT_TRUE(rec.reports().empty());
    // 0xF0 & 0x3C & 0xAA = 0x20: pixel 2 only.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(x == 2 ? 0x11u : 0u, refGet(d.get(), 0, x, 0)) << x;
}

}  // namespace
