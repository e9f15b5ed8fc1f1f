// The AND kernels of 8-, 16- and 32-bit elements: whole buffers, channel modes, planes, masks.
#include <gtest/gtest.h>

#include <vector>

#include "and_reference.h"
#include "logic/logic.h"
#include "support/recording.h"

namespace {

// Any ROI with coi 0, even on the destination alone, turns off the whole-buffer pass. Without it
// the AND also runs through the padding, so bytes 5 to 7 of each row become 0xF0 & 0x3C = 0x30.
// With it they keep the 0xFF they were filled with.
TEST(AndElements, WholeBuffersIncludePaddingButRegionsDoNot) {
    // Width 5, align 4: rows of 8 bytes, 3 of them padding.
    for (bool withRoi : {false, true}) {
        SCOPED_TRACE(withRoi ? "ROI with coi 0 over the whole image" : "no ROI");
        OwnedImage a(1, KRO_DEPTH_8U, 0, 5, 3), b(1, KRO_DEPTH_8U, 0, 5, 3),
            d(1, KRO_DEPTH_8U, 0, 5, 3);
        ASSERT_EQ(8, d->widthStep);
        a.fill(0xF0);
        b.fill(0x3C);
        d.fill(0xFF);
        if (withRoi) d.setRoi(0, 0, 0, 5, 3);
        RecordingHandler rec;
        kroAnd(a.get(), b.get(), d.get());
        EXPECT_TRUE(rec.reports().empty());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(x < 5 || !withRoi ? 0x30 : 0xFF, d.data()[y * 8 + x]) << y << "," << x;
    }
}

// Channel 4 is declared as alpha, so only the first three channels take 0x0F & 0xFF = 0x0F and the
// fourth keeps 0xAA. In pixel order that spares every fourth byte, in plane order the whole last
// plane.
TEST(AndElements, AlphaElementsAndPlanesKeepTheirValues) {
    for (int order : {KRO_DATA_ORDER_PIXEL, KRO_DATA_ORDER_PLANE}) {
        SCOPED_TRACE(order);
        // The two trailing 4s are different things: row alignment, then the 1-based number of the
        // alpha channel.
        OwnedImage a(4, KRO_DEPTH_8U, order, 3, 2, 4, 4), b(4, KRO_DEPTH_8U, order, 3, 2, 4, 4),
            d(4, KRO_DEPTH_8U, order, 3, 2, 4, 4);
        a.fill(0x0F);
        b.fill(0xFF);
        d.fill(0xAA);
        kroAnd(a.get(), b.get(), d.get());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(c < 3 ? 0x0Fu : 0xAAu, refGet(d.get(), c, x, y)) << x << "," << c;
    }
}

// A channel of interest counts from 1, so coi 2 is plane index 1. The filled bytes make 16-bit
// elements 0x3333 & 0x0F0F = 0x0303.
TEST(AndElements, ChannelOfInterestPlaneIsTheOnlyOneWritten) {
    OwnedImage a(3, KRO_DEPTH_16U, 1, 4, 3), b(3, KRO_DEPTH_16U, 1, 4, 3),
        d(3, KRO_DEPTH_16U, 1, 4, 3);
    a.fill(0x33);
    b.fill(0x0F);
    d.fill(0xFF);
    a.setRoi(2, 0, 0, 4, 3);
    b.setRoi(2, 0, 0, 4, 3);
    // The smallest region decides the size, so the 4 x 3 sources are cut to 2 x 2 and their pixel
    // (0, 0) lands on (1, 1) here.
    d.setRoi(2, 1, 1, 2, 2);
    kroAnd(a.get(), b.get(), d.get());
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool inside = c == 1 && x >= 1 && x < 3 && y >= 1;
                EXPECT_EQ(inside ? 0x0303u : 0xFFFFu, refGet(d.get(), c, x, y))
                    << c << ":" << x << "," << y;
            }
}

TEST(AndElements, ChannelOfInterestOfOneSourceAgainstSingleChannels) {
    OwnedImage a(3, KRO_DEPTH_32S, 0, 3, 1), b(1, KRO_DEPTH_32S, 0, 3, 1),
        d(1, KRO_DEPTH_32S, 0, 3, 1);
    // Each channel has its own digit, so reading the wrong one shows at once: channel index 1
    // holds 0x22222222 + x, its neighbours 0x11111111 + x and 0x33333333 + x.
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c) refSet(a.get(), c, x, 0, 0x11111111u * (c + 1) + x);
    b.fill(0xFF);
    a.setRoi(2, 0, 0, 3, 1);
    kroAnd(a.get(), b.get(), d.get());
    for (int x = 0; x < 3; ++x) EXPECT_EQ(0x22222222u + x, refGet(d.get(), 0, x, 0));
}

// Pixel x is gated by mask bit 5 + x, counted from the most significant bit, so the six pixels of
// a row draw on two mask bytes. One bit gates both channels of its pixel.
TEST(AndElements, MaskRegionStartingAtBitFiveGatesPixelZero) {
    OwnedImage a(2, KRO_DEPTH_8U, 0, 6, 2), b(2, KRO_DEPTH_8U, 0, 6, 2),
        d(2, KRO_DEPTH_8U, 0, 6, 2);
    OwnedImage m(1, KRO_DEPTH_1U, 0, 16, 2);
    a.fill(0x3C);
    b.fill(0x0F);
    d.fill(0x80);
    m.fill(0x00);
    m.data()[0] = 0x04;                 // row 0: mask bit 5 (pixel 0) and
    m.data()[1] = 0x40;                 // bit 9 (pixel 4)
    m.data()[m->widthStep + 0] = 0x03;  // row 1: bits 6 and 7 (pixels 1 and 2)
    m.setRoi(0, 5, 0, 11, 2);
    d->maskRoi = m.get();
    kroAnd(a.get(), b.get(), d.get());
    const bool written[2][6] = {{true, false, false, false, true, false},
                                {false, true, true, false, false, false}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(written[y][x] ? 0x0Cu : 0x80u, refGet(d.get(), c, x, y)) << x << "," << y;
}

TEST(AndElements, EveryPlaneIsGatedByTheSameMaskRows) {
    OwnedImage a(3, KRO_DEPTH_16S, 1, 4, 3), b(3, KRO_DEPTH_16S, 1, 4, 3),
        d(3, KRO_DEPTH_16S, 1, 4, 3);
    OwnedImage m(1, KRO_DEPTH_1U, 0, 8, 3);
    a.fill(0xFF);
    b.fill(0x5A);
    d.fill(0x00);
    m.fill(0x00);
    m.data()[0] = 0x90;                 // row 0: pixels 0 and 3
    m.data()[2 * m->widthStep] = 0x40;  // row 2: pixel 1
    // The mask hangs on a source here, yet it gates the writes to the destination just as the
    // destination's own mask would.
    a->maskRoi = m.get();
    kroAnd(a.get(), b.get(), d.get());
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool gate = (y == 0 && (x == 0 || x == 3)) || (y == 2 && x == 1);
                EXPECT_EQ(gate ? 0x5A5Au : 0u, refGet(d.get(), c, x, y))
                    << c << ":" << x << "," << y;
            }
}

TEST(AndElements, InPlaceAndUnequalSizes) {
    // A is the destination; B is smaller and offset: only the common 2 x 2 from each start.
    OwnedImage a(1, KRO_DEPTH_8U, 0, 5, 4), b(1, KRO_DEPTH_8U, 0, 3, 3);
    a.fill(0xFF);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) refSet(b.get(), 0, x, y, 16 * y + x);
    // Both regions reach past their images and are clipped: A's to 3 x 3, B's to 2 x 2, which
    // leaves 2 x 2 in common.
    a.setRoi(0, 2, 1, 9, 9);
    b.setRoi(0, 1, 1, 5, 5);
    kroAnd(a.get(), b.get(), a.get());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
            // The regions start at columns 2 and 1 but both at row 1, so A's (2, 1) meets B's (1,
            // 1) = 17. A holds 0xFF, so the result is B's value.
            const uint32_t expected = inside ? 16u * y + (x - 1) : 0xFFu;
            EXPECT_EQ(expected, refGet(a.get(), 0, x, y)) << x << "," << y;
        }
}

}  // namespace
