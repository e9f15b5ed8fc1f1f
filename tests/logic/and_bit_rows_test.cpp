// The byte-wise 1-bit row AND at every combination of bit offsets, and the 1-bit kernels.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "and_reference.h"
#include "logic/logic.h"
#include "support/recording.h"

namespace {

int bitOf(const unsigned char* row, int j) { return (row[j / 8] >> (7 - j % 8)) & 1; }

// Rows of exactly the bytes a region needs up to its last byte, so that a read past the
// region's last byte is seen by the sanitizer build.
struct TightRows {
    int step, bytes;
    std::unique_ptr<unsigned char[]> data;
    TightRows(int bit, int width, int height, int step_, std::mt19937& rng)
        : step(step_),
          bytes((height - 1) * step_ + (bit + width - 1) / 8 + 1),
          data(new unsigned char[bytes]) {
        for (int i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(rng());
    }
};

TEST(AndBitRows, EveryOffsetCombinationMatchesBitwiseAnd) {
    std::mt19937 rng(7);
    // Source offsets equal to, above and below the destination's, one-byte and longer rows.
    const int offsets[][3] = {{3, 3, 3}, {0, 5, 3}, {5, 0, 3}, {7, 1, 4}, {1, 7, 4},
                              {6, 6, 2}, {2, 2, 6}, {0, 0, 7}, {7, 7, 0}, {4, 1, 1}};
    const int widths[] = {1, 2, 3, 5, 8, 9, 13, 20, 31, 64};
    for (const auto& o : offsets) {
        for (int width : widths) {
            SCOPED_TRACE(::testing::Message()
                         << "bits " << o[0] << "," << o[1] << "," << o[2] << " width " << width);
            const int height = 3;
            TightRows a(o[0], width, height, 12, rng), b(o[1], width, height, 13, rng),
                d(o[2], width, height, 11, rng);
            std::vector<unsigned char> before(d.data.get(), d.data.get() + d.bytes);
            kroAndBitRows(a.data.get(), b.data.get(), d.data.get(), o[0], o[1], o[2], width, height,
                          a.step, b.step, d.step);
            for (int y = 0; y < height; ++y) {
                const unsigned char* ra = a.data.get() + y * a.step;
                const unsigned char* rb = b.data.get() + y * b.step;
                const unsigned char* rd = d.data.get() + y * d.step;
                const unsigned char* r0 = before.data() + y * d.step;
                const int rowBits = (y == height - 1 ? (o[2] + width + 7) / 8 : d.step) * 8;
                for (int j = 0; j < rowBits; ++j) {
                    const int k = j - o[2];
                    const int expected = (k >= 0 && k < width)
                                             ? (bitOf(ra, o[0] + k) & bitOf(rb, o[1] + k))
                                             : bitOf(r0, j);
                    ASSERT_EQ(expected, bitOf(rd, j)) << "row " << y << " bit " << j;
                }
            }
        }
    }
}

TEST(AndBitRows, ThreeBitRegionInsideOneByte) {
    const unsigned char ones[1] = {0xFF};
    unsigned char d = 0x00;
    kroAndBitRows(ones, ones, &d, 2, 2, 2, 3, 1, 1, 1, 1);
    EXPECT_EQ(0x38, d);  // bits 2, 3, 4 set
    const unsigned char zeros[1] = {0x00};
    d = 0xFF;
    kroAndBitRows(ones, zeros, &d, 2, 2, 2, 3, 1, 1, 1, 1);
    EXPECT_EQ(0xC7, d);  // bits 2, 3, 4 cleared
    d = 0x5A;
    kroAndBitRows(ones, ones, &d, 2, 2, 2, 0, 1, 1, 1, 1);
    EXPECT_EQ(0x5A, d);  // an empty region writes nothing
}

TEST(And1u, RegionsAtOddOffsetsKeepTheBitsAround) {
    // Destination region at pixel 3, sources at pixels 0 and 5, width 20.
    OwnedImage a(1, KRO_DEPTH_1U, 0, 40, 3), b(1, KRO_DEPTH_1U, 0, 40, 3),
        d(1, KRO_DEPTH_1U, 0, 40, 3);
    a.fill(0xFF);
    b.fill(0xFF);
    d.fill(0x00);
    a.setRoi(0, 0, 0, 20, 3);
    b.setRoi(0, 5, 0, 30, 3);
    d.setRoi(0, 3, 0, 25, 3);
    RecordingHandler rec;
    kroAnd(a.get(), b.get(), d.get());
    EXPECT_TRUE(rec.reports().empty());
    // Bits 3 to 22: byte 0 = 0x1F, bytes 1 and 2 = 0xFF except bits 23.. of byte 2 (0xFE).
    for (int y = 0; y < 3; ++y) {
        const unsigned char* row = d.data() + y * d->widthStep;
        EXPECT_EQ(0x1F, row[0]);
        EXPECT_EQ(0xFF, row[1]);
        EXPECT_EQ(0xFE, row[2]);
        EXPECT_EQ(0x00, row[3]);
    }
}

TEST(And1uMask, GatesEachBitAndKeepsTheOthers) {
    OwnedImage a(1, KRO_DEPTH_1U, 0, 16, 2), b(1, KRO_DEPTH_1U, 0, 16, 2),
        d(1, KRO_DEPTH_1U, 0, 16, 2), m(1, KRO_DEPTH_1U, 0, 16, 2);
    a.fill(0xF0);  // A: 1111 0000 per byte
    b.fill(0xCC);  // B: 1100 1100
    d.fill(0x0F);  // D: 0000 1111
    m.fill(0x00);
    m.data()[0] = 0x05;  // pixels 5 and 7 of row 0 in the mask
    m.data()[1] = 0xA0;  // pixels 8 and 10
    m.setRoi(0, 5, 0, 11, 2);
    d->maskRoi = m.get();
    d.setRoi(0, 1, 0, 15, 2);
    kroAnd(a.get(), b.get(), d.get());
    // Gate for region pixel x is mask bit 5 + x: x = 0, 2, 3, 5 in row 0, none in row 1.
    // Pixel x: A bit x, B bit x, D bit 1 + x.
    // x=0: A1 B1 -> D bit 1 = 1; x=2: A1 B0 -> D bit 3 = 0; x=3: A1 B0 -> D bit 4 = 0;
    // x=5: A0 B1 -> D bit 6 = 0.
    EXPECT_EQ(0x45, d.data()[0]);  // 0100 0101: bit 1 set, bits 4 and 6 cleared, 5 and 7 kept
    EXPECT_EQ(0x0F, d.data()[1]);
    EXPECT_EQ(0x0F, d.data()[d->widthStep]);
}

}  // namespace
