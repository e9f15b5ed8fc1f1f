// Decimation of tiled sources: the tile callback sequences of small cases worked by hand, the
// source regions, the phases the workers hand back, the cubic window near the far edge of a
// later tile, ratios larger than a tile, and the failure of a source tile.
#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <random>
#include <vector>

#include "decim/plan/block.h"
#include "decim/images.h"
#include "decim/kernels/kernels.h"
#include "decim/run/tiled_region.h"
#include "support/made_up_source.h"
#include "support/recording.h"
#include "support/tiled_image.h"
#include "tile/tile.h"

namespace {
using Calls = std::vector<TileCall>;

Layout layoutOf(TiledImage& image) {
    const ImageHeader* h = image.plain();
    return Layout{h->depth, h->nChannels, h->dataOrder, h->widthStep, h->height};
}

// Every element of the image from a seeded generator.
void fill(TiledImage& image, uint32_t seed) {
    std::mt19937 rng(seed);
    Layout l = layoutOf(image);
    const ImageHeader* h = image.plain();
    for (int32_t k = 0; k < h->nChannels; ++k)
        for (int32_t y = 0; y < h->height; ++y)
            for (int32_t x = 0; x < h->width; ++x) {
                uint32_t r = static_cast<uint32_t>(rng());
                double v = l.depth == KRO_DEPTH_1U    ? r & 1
                           : l.depth == KRO_DEPTH_8U  ? r & 0xFF
                           : l.depth == KRO_DEPTH_16U ? r & 0xFFFF
                                                      : static_cast<int32_t>(r % 20001) / 8.0;
                l.set(image.pixels(), x, y, k, v);
            }
}

void noise(TiledImage& image, uint32_t seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < image.bytes(); ++i)
        image.pixels()[i] = static_cast<unsigned char>(rng());
}

std::vector<unsigned char> bytesOf(TiledImage& image) {
    return std::vector<unsigned char>(image.pixels(), image.pixels() + image.bytes());
}

// The cubic through four consecutive elements at fraction t, as cubic decimation forms it
// (scaled by the single-precision 1/6).
double cubicValue(double pm, double p0, double p1, double p2, double t) {
    return (6 * p0 + t * (-2 * pm - 3 * p0 + 6 * p1 - p2) + t * t * (3 * pm - 6 * p0 + 3 * p1) +
            t * t * t * (-pm + 3 * p0 - 3 * p1 + p2)) *
           static_cast<double>(1.0f / 6.0f);
}
}  // namespace

// Nearest, tiles 16 x 8, ratios 3 across and 2 down: tile column 0 serves x = 0..15 (destination
// columns 0 to 5), column 1 serves x = 18..30 (columns 6 to 10, relative 2..14); tile rows 0, 1
// and 2 serve y = 0..6, 8..14 and 16..18. Each tile is read in place, got and given back.
TEST(DecimateTiledSource, NearestReadsEachTileInPlace) {
    TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 40, 20, 16, 8);
    fill(src, 1);
    TestImage dst(KRO_DEPTH_8U, 1, 11, 10);
    RecordingHandler handler;
    kroDecimate(src.tiled(), dst.header(), 1, 3, 1, 2, KRO_INTER_NN);
    EXPECT_TRUE(RecordingHandler::reports().empty());
    Calls expected;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 2; ++c) {
            expected.push_back({c, r, KRO_TILE_READ});
            expected.push_back({c, r, KRO_TILE_RELEASE});
        }
    EXPECT_EQ(src.calls(), expected);
    EXPECT_EQ(src.protocolProblems(), "");
    Layout l = layoutOf(src);
    for (int32_t j = 0; j < 10; ++j)
        for (int32_t i = 0; i < 11; ++i)
            ASSERT_EQ(dst.at(i, j), l.get(src.pixels(), 3 * i, 2 * j, 0)) << i << ", " << j;
}

// 1-bit source whose ROI starts at x 5, into a destination ROI at x 3: samples x = 5, 8, ...,
// 41 fall into tiles 0 (destination bits 3 to 6), 1 (bits 7 to 11) and 2 (bits 12 to 15), so
// the pieces start at bit offsets 3, 7 and 4 of their bytes.
TEST(DecimateTiledSource, OneBitPiecesKeepTheirBitOffsets) {
    TiledImage src(1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, 48, 8, 16, 8);
    fill(src, 2);
    ImageRoi srcRoi{0, 5, 0, 40, 8};
    src.tiled()->roi = &srcRoi;
    TiledImage dst(1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, 24, 8, 8, 8);
    noise(dst, 3);
    std::vector<unsigned char> before = bytesOf(dst);
    ImageRoi dstRoi{0, 3, 0, 21, 8};
    dst.plain()->roi = &dstRoi;
    RecordingHandler handler;
    kroDecimate(src.tiled(), dst.plain(), 1, 3, 1, 1, KRO_INTER_NN);
    EXPECT_TRUE(RecordingHandler::reports().empty());
    EXPECT_EQ(src.calls(),
              (Calls{{0, 0, 1}, {0, 0, 4}, {1, 0, 1}, {1, 0, 4}, {2, 0, 1}, {2, 0, 4}}));
    Layout s = layoutOf(src), d = layoutOf(dst);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            bool inside = x >= 3 && x < 16;
            double want =
                inside ? s.get(src.pixels(), 5 + 3 * (x - 3), y, 0) : d.get(before.data(), x, y, 0);
            ASSERT_EQ(d.get(dst.pixels(), x, y, 0), want) << x << ", " << y;
        }
}

// Linear, tiles 16 x 8, x ratio 1.5 (y integral): tile column 0 takes every sample below
// 16 + 1, up to x = 16.5, and wants 12 x 1.5 + 1 = 19 columns, so its region is assembled from
// tiles 0 and 1; column 1 takes x = 18 to 30 (relative 2 to 14) and wants 16 columns, which
// its own tile holds.
TEST(DecimateTiledSource, LinearAssemblesARegionWhenTheWindowCrossesATileBorder) {
    TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 32, 8, 16, 8);
    fill(src, 4);
    TestImage dst(KRO_DEPTH_8U, 1, 21, 8);
    RecordingHandler handler;
    kroDecimate(src.tiled(), dst.header(), 2, 3, 1, 1, KRO_INTER_LINEAR);
    EXPECT_TRUE(RecordingHandler::reports().empty());
    EXPECT_EQ(src.calls(),
              (Calls{{0, 0, 1}, {1, 0, 1}, {1, 0, 4}, {0, 0, 4}, {1, 0, 1}, {1, 0, 4}}));
    EXPECT_EQ(src.protocolProblems(), "");
    Layout l = layoutOf(src);
    for (int32_t j = 0; j < 8; ++j)
        for (int32_t i = 0; i < 21; ++i) {
            double x = 1.5 * i;
            int32_t c = static_cast<int32_t>(x);
            double f = x - c;
            double want = i == 0 ? l.get(src.pixels(), 0, j, 0)
                                 : trunc(f * l.get(src.pixels(), c + 1, j, 0) +
                                         (1 - f) * l.get(src.pixels(), c, j, 0));
            ASSERT_EQ(dst.at(i, j), want) << i << ", " << j;
        }
}

// A 5/9 reduction over 8-wide tiles: the sixth sample lies at 5 x f32(1.8) = 8.99999976, below
// the reach 8 + 1 of tile column 0, which must serve it as the plain source does (in single
// precision the test reads 9.0 and hands the sample to column 1 at a position rounded to 9.0).
// The samples up to the next border agree with the plain source; from there on the position
// is handed on rounded to single precision (17.9999995 becomes 18), as at every tile border.
TEST(DecimateTiledSource, TileSplitIsEvaluatedInDoublePrecision) {
    TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 45, 8, 8, 8);
    TiledImage plainResult(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 25, 8, 8, 8);
    TiledImage tiledResult(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 25, 8, 8, 8);
    // Rising values, so that a sample just below a column differs from one on it.
    Layout l = layoutOf(src);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 45; ++x) l.set(src.pixels(), x, y, 0, 5 * x + y);
    RecordingHandler handler;
    kroDecimate(src.plain(), plainResult.plain(), 5, 9, 1, 1, KRO_INTER_LINEAR);
    kroDecimate(src.tiled(), tiledResult.plain(), 5, 9, 1, 1, KRO_INTER_LINEAR);
    EXPECT_TRUE(RecordingHandler::reports().empty());
    Layout d = layoutOf(plainResult);
    for (int32_t y = 0; y < 8; ++y) {
        // 5 x 8.99999976 + y, truncated.
        EXPECT_EQ(d.get(tiledResult.pixels(), 5, y, 0), 44 + y);
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(d.get(tiledResult.pixels(), x, y, 0), d.get(plainResult.pixels(), x, y, 0))
                << x << ", " << y;
    }
}

// Cubic reduction by 2/3 of a 27-wide image with 8-wide tiles into a tiled destination whose
// ROI starts at x 7: the last destination tile starts with the phase 25.5, 1.5 columns into
// source tile 3, where the image ends 3 columns in. That sample's window is moved back at the
// edge to columns 23 to 26, two left of it: they must come from the image, not from before the
// tile's data. The same holds for rows.
TEST(DecimateTiledSource, CubicWindowMovedBackAtTheEdgeOfALaterTileStaysInTheImage) {
    for (bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        const int32_t sw = rows ? 8 : 27, sh = rows ? 27 : 8, dw = rows ? 8 : 32,
                      dh = rows ? 32 : 8;
        TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, sw, sh, 8, 8);
        fill(src, 5);
        TiledImage fromTiled(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, dw, dh, 8, 8);
        TiledImage fromPlain(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, dw, dh, 8, 8);
        ImageRoi roi = rows ? ImageRoi{0, 0, 7, 8, 18} : ImageRoi{0, 7, 0, 18, 8};
        fromTiled.tiled()->roi = fromPlain.tiled()->roi = &roi;
        RecordingHandler handler;
        int32_t xDst = rows ? 1 : 2, xSrc = rows ? 1 : 3;
        kroDecimate(src.tiled(), fromTiled.tiled(), xDst, xSrc, xSrc == 1 ? 2 : 1,
                    xSrc == 1 ? 3 : 1, KRO_INTER_CUBIC);
        kroDecimate(src.plain(), fromPlain.tiled(), xDst, xSrc, xSrc == 1 ? 2 : 1,
                    xSrc == 1 ? 3 : 1, KRO_INTER_CUBIC);
        EXPECT_TRUE(RecordingHandler::reports().empty());
        EXPECT_EQ(src.protocolProblems(), "");
        EXPECT_EQ(fromTiled.protocolProblems(), "");
        // Destination pixel k of the block samples 1.5 k along the reduced axis; the last one,
        // at 25.5, is the cubic over 23 to 26 at fraction 2.5 - 1 = 1.5.
        Layout s = layoutOf(src), d = layoutOf(fromTiled);
        for (int32_t across = 0; across < 8; ++across)
            for (int32_t k = 0; k < 18; ++k) {
                double pos = 1.5 * k;
                int32_t c = static_cast<int32_t>(pos);
                double t = pos - c;
                if (c >= 25) c -= 1, t += 1;
                auto at = [&](int32_t p) {
                    return rows ? s.get(src.pixels(), across, p, 0)
                                : s.get(src.pixels(), p, across, 0);
                };
                double v =
                    k == 0 ? at(0) : trunc(cubicValue(at(c - 1), at(c), at(c + 1), at(c + 2), t));
                double want = v < 0 ? 0 : v > 255 ? 255 : v;
                int32_t x = rows ? across : 7 + k, y = rows ? 7 + k : across;
                ASSERT_EQ(d.get(fromTiled.pixels(), x, y, 0), want) << across << ", " << k;
            }
        EXPECT_EQ(bytesOf(fromTiled), bytesOf(fromPlain));
    }
}

// A tiled destination hands the phase from tile to tile in single precision, and the second
// tile row starts at y = 9.6 (rounded to single), 1.6 into source tile row 1: its pieces start
// from that tile row, whose reach holds every sample of the block. Cubic 16U, source 8 x 19,
// factors 1/1 x 5/6 into an 8 x 15 destination of 8 x 8 tiles. Destination row j of the first
// tile row samples y = 1.2 j (single-precision ratio, added in double), row 8 + k of the second
// y = 9.6 + 1.2 k with 9.6 the phase rounded to single; no window reaches the last two rows, so
// none is moved back. At (7, 14) this gives 11087 (y = 16.8000007, rows 15 to 18); a second tile
// row served from source tile row 0 would hand the phase on once more, at 10.8, and give 11088.
TEST(DecimateTiledSource, CubicBlockOfALaterDestinationTileStartsInTheTileOfItsReach) {
    TiledImage src(1, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 4, 8, 19, 8, 8);
    Layout s = layoutOf(src);
    for (int32_t y = 0; y < 19; ++y)
        for (int32_t x = 0; x < 8; ++x)
            s.set(src.pixels(), x, y, 0, (x * 3701 + y * 10103) % 65536);
    for (bool srcTiled : {false, true}) {
        SCOPED_TRACE(srcTiled ? "both tiled" : "destination tiled");
        TiledImage dst(1, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 4, 8, 15, 8, 8);
        RecordingHandler handler;
        kroDecimate(srcTiled ? src.tiled() : src.plain(), dst.tiled(), 1, 1, 5, 6, KRO_INTER_CUBIC);
        EXPECT_TRUE(RecordingHandler::reports().empty());
        EXPECT_EQ(src.protocolProblems(), "");
        EXPECT_EQ(dst.protocolProblems(), "");
        const double ratio = static_cast<double>(6.0f / 5.0f);
        const double secondRow = static_cast<float>(8 * ratio);
        Layout d = layoutOf(dst);
        for (int32_t j = 0; j < 15; ++j) {
            const double pos = j < 8 ? j * ratio : secondRow + (j - 8) * ratio;
            const int32_t r = static_cast<int32_t>(pos);
            for (int32_t x = 0; x < 8; ++x) {
                auto at = [&](int32_t y) { return s.get(src.pixels(), x, y, 0); };
                double v = j == 0
                               ? at(0)
                               : trunc(cubicValue(at(r - 1), at(r), at(r + 1), at(r + 2), pos - r));
                v = v < 0 ? 0 : v > 65535 ? 65535 : v;
                ASSERT_EQ(d.get(dst.pixels(), x, j, 0), v) << x << ", " << j;
            }
        }
        EXPECT_EQ(d.get(dst.pixels(), 7, 14, 0), 11087);
    }
}

// Linear and cubic reduction of a tiled source by ratios of 6144.5 across and 6144.25 down (a
// 36867 x 24577 source to 6 x 4): a piece's region of whole tiles would reach some ratios right
// and down, 6144 x 6144 pixels and more, while each destination row samples one row and its
// neighbours. Every tile obtained lies in a tile row of rows r - 2 to r + 2 of a sampled row r,
// and pieces that serve no sample obtain nothing. Every position is exact in single precision,
// so the values are those of the plain source, worked here by the linear and cubic rules:
// sample (i, j) at x = 6144.5 i, y = 6144.25 j; the first row by the x-only member (its first
// pixel copied), the first column by the y-only member, the rest on both axes, cubic windows
// moved back one where they would reach the image's far edge.
TEST(DecimateTiledSource, StrongReductionReadsOnlyTheRowsItSamples) {
    const int32_t width = 36867, height = 24577, dw = 6, dh = 4, tw = 512, th = 8;
    auto s = [](int64_t x, int64_t y) -> double { return MadeUpSource::sample(x, y); };
    // Whole part and fraction of a position, with the cubic window moved back at the edge.
    auto split = [](double p, int32_t extent, bool cubic, int32_t* c, double* t) {
        *c = static_cast<int32_t>(p);
        *t = p - *c;
        if (cubic && *c >= extent - 2) *c -= 1, *t += 1;
    };
    auto cubicAt = [&](int32_t c, int32_t r, double t, bool across) {
        return across ? cubicValue(s(c - 1, r), s(c, r), s(c + 1, r), s(c + 2, r), t)
                      : cubicValue(s(c, r - 1), s(c, r), s(c, r + 1), s(c, r + 2), t);
    };
    auto expected = [&](int32_t interpolate, int32_t i, int32_t j) {
        const bool cubic = interpolate == KRO_INTER_CUBIC;
        if (i == 0 && j == 0) return s(0, 0);
        int32_t c, r;
        double tx, ty;
        split(6144.5 * i, width, cubic, &c, &tx);
        split(6144.25 * j, height, cubic, &r, &ty);
        double v;
        if (j == 0) {
            v = cubic ? cubicAt(c, 0, tx, true) : tx * s(c + 1, 0) + (1 - tx) * s(c, 0);
        } else if (i == 0) {
            v = cubic ? cubicAt(0, r, ty, false) : ty * s(0, r + 1) + (1 - ty) * s(0, r);
        } else if (cubic) {
            v = cubicValue(cubicAt(c, r - 1, tx, true), cubicAt(c, r, tx, true),
                           cubicAt(c, r + 1, tx, true), cubicAt(c, r + 2, tx, true), ty);
        } else {
            v = (s(c, r) * (1 - tx) + s(c + 1, r) * tx) * (1 - ty) +
                (s(c, r + 1) * (1 - tx) + s(c + 1, r + 1) * tx) * ty;
        }
        v = trunc(v);
        return v < 0 ? 0 : v > 255 ? 255 : v;
    };
    std::vector<bool> readRow((height + th - 1) / th, false);
    for (int32_t j = 0; j < dh; ++j) {
        const int32_t r = static_cast<int32_t>(j * 6144.25);
        for (int32_t y = std::max(0, r - 2); y <= std::max(r + 2, 4) && y < height; ++y)
            readRow[y / th] = true;
    }
    for (int32_t interpolate : {KRO_INTER_LINEAR, KRO_INTER_CUBIC}) {
        SCOPED_TRACE(testing::Message() << "interpolation " << interpolate);
        MadeUpSource src(width, height, tw, th);
        TestImage dst(KRO_DEPTH_8U, 1, dw, dh);
        RecordingHandler handler;
        kroDecimate(src.header(), dst.header(), dw, width, dh, height, interpolate);
        ASSERT_TRUE(RecordingHandler::reports().empty()) << RecordingHandler::firstContext();
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i)
                ASSERT_EQ(dst.at(i, j), expected(interpolate, i, j)) << i << ", " << j;
        EXPECT_EQ(src.held, 0);
        EXPECT_GT(src.obtained, 0);
        for (int32_t row : src.rows) ASSERT_TRUE(readRow[row]) << "tile row " << row;
    }
}

// A source region that cannot be allocated is a memory failure (-4), and every tile is given
// back; a call that meets no failure (or only one of a block it can do without) writes the
// whole result.
TEST(DecimateTiledSource, RegionsThatCannotBeAllocatedReportNoMemory) {
    const int32_t size = 3001, dw = 3, dh = 2;  // ratios 1000.33 and 1500.5
    std::vector<int32_t> unused;
    const std::vector<uint8_t> want = windowedRows(kroDecimateWindow, kroDecimateWindowSource, size,
                                                   size, dw, dh, KRO_INTER_CUBIC, &unused);
    EXPECT_GT(sweepAllocationFailures(kroDecimate, KRO_INTER_CUBIC, size, 64, 64, dw, dh, want), 0);
}

// Ratios of 20.5 over 8 x 8 tiles: most tile columns and rows serve no sample, and the pieces
// they make write nothing and pass the phases on unchanged. Super-sampling windows of 21
// pixels exceed the tiles, so the tiled source is reduced by nearest neighbour instead.
TEST(DecimateTiledSource, RatiosBeyondTheTileSizePassThroughEmptyPieces) {
    for (int32_t interpolate : {KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC, KRO_INTER_SUPER})
        for (bool dstTiled : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "interpolate " << interpolate << " tiled " << dstTiled);
            TiledImage src(2, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 8, 90, 90, 8, 8);
            fill(src, 6);
            TiledImage fromTiled(2, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 8, 16, 16, 8, 8);
            TiledImage fromPlain(2, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 8, 16, 16, 8, 8);
            noise(fromTiled, 7);
            noise(fromPlain, 7);
            // The 4 x 4 block starts at (6, 6), so a tiled destination hands the phases from
            // tile to tile.
            ImageRoi roi{0, 6, 6, 10, 10};
            ImageHeader* a = dstTiled ? fromTiled.tiled() : fromTiled.plain();
            ImageHeader* b = dstTiled ? fromPlain.tiled() : fromPlain.plain();
            a->roi = b->roi = &roi;
            RecordingHandler handler;
            kroDecimate(src.tiled(), a, 2, 41, 2, 41, interpolate);
            kroDecimate(src.plain(), b, 2, 41, 2, 41,
                        interpolate == KRO_INTER_SUPER ? KRO_INTER_NN : interpolate);
            EXPECT_TRUE(RecordingHandler::reports().empty());
            EXPECT_EQ(src.protocolProblems(), "");
            EXPECT_EQ(bytesOf(fromTiled), bytesOf(fromPlain));
            if (interpolate == KRO_INTER_NN || interpolate == KRO_INTER_SUPER) {
                // Half-offset nearest samples 0.5 + 20.5 k: pixels 0, 21, 41, 62.
                Layout s = layoutOf(src), d = layoutOf(fromTiled);
                const int32_t at[4] = {0, 21, 41, 62};
                for (int32_t j = 0; j < 4; ++j)
                    for (int32_t i = 0; i < 4; ++i)
                        for (int32_t k = 0; k < 2; ++k)
                            ASSERT_EQ(d.get(fromTiled.pixels(), 6 + i, 6 + j, k),
                                      s.get(src.pixels(), at[i], at[j], k));
            }
        }
}

// The workers hand back ROI-relative phases: the same as the plain-source worker leaves, so
// that a tiled destination continues from them alike.
TEST(DecimateTiledSource, WorkersHandBackTheSamePhasesAsThePlainSourceWorker) {
    struct Row {
        int32_t mode, xMargin, yMargin;
        DecimateKernel kernel;
        float xRatio, yRatio, xPhase, yPhase;
        int32_t width, height;
    };
    const Row rows[] = {
        {KRO_INTER_NN, 0, 0, kroDecimateNearest8u, 2.5f, 1.5f, 0.5f, 0.5f, 7, 9},
        {KRO_INTER_NN, 0, 0, kroDecimateNearest8u, 3.0f, 2.0f, 12.0f, 4.0f, 5, 3},
        {KRO_INTER_LINEAR, 1, 1, kroDecimateLinear8u, 1.5f, 1.25f, 0.0f, 0.0f, 20, 11},
        {KRO_INTER_CUBIC, 2, 2, kroDecimateCubic8u, 1.75f, 1.5f, 7.0f, 3.5f, 12, 9},
        {KRO_INTER_SUPER, -2, -3, kroDecimateSuper8u, 1.5f, 2.5f, 4.5f, 2.5f, 14, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode);
        TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 60, 40, 8, 16);
        fill(src, 8);
        ImageRoi roi{0, 3, 5, 50, 30};
        src.tiled()->roi = src.plain()->roi = &roi;
        TestImage a(KRO_DEPTH_8U, 1, r.width, r.height), b(KRO_DEPTH_8U, 1, r.width, r.height);
        double xa = r.xPhase, ya = r.yPhase, xb = r.xPhase, yb = r.yPhase;
        DecimateWorker worker = kroDecimateWorkerFor(src.tiled()->tileInfo, r.mode);
        EXPECT_EQ(worker(r.kernel, r.xMargin, r.yMargin, src.tiled(), a.data(), 1, 1, 1, r.width,
                         a->widthStep, a->widthStep * r.height, r.xRatio, r.yRatio, &xa, &ya),
                  1);
        kroDecimateBlock(r.kernel, 0, 0, src.plain(), b.data(), 1, 1, 1, r.width, b->widthStep,
                         b->widthStep * r.height, r.xRatio, r.yRatio, &xb, &yb);
        EXPECT_EQ(xa, xb);
        EXPECT_EQ(ya, yb);
        EXPECT_EQ(a.bytes(), b.bytes());
        EXPECT_EQ(src.protocolProblems(), "");
    }
}

// A region inside one tile is that tile, fetched in place, readable up to the image's edges; a
// region across tiles is a buffer of whole tiles with its own row and plane steps.
TEST(DecimateTiledSource, SourceRegionsInPlaceAndAssembled) {
    // 16U, planes of 3 channels, 20 x 12, tiles 8 x 8: a tile row is 16 bytes (8 elements),
    // a tile plane 8 rows.
    TiledImage src(3, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE, 4, 20, 12, 8, 8);
    fill(src, 9);
    Layout image = layoutOf(src);
    SourceRegion region;

    ASSERT_EQ(kroFetchSourceRegion(src.tiled(), 2, 1, 10, 10, &region), 1);
    EXPECT_EQ(region.image, src.tiled());
    EXPECT_EQ(region.tileX, 2);
    EXPECT_EQ(region.tileY, 1);
    EXPECT_EQ(region.channelStep, 64);
    EXPECT_EQ(region.pixelStep, 1);
    EXPECT_EQ(region.rowStep, 8);
    EXPECT_EQ(region.widthLimit, 4);       // columns 16 to 19
    EXPECT_EQ(region.heightLimit, 8 * 4);  // rows 8 to 11
    Layout tile{KRO_DEPTH_16U, 3, KRO_DATA_ORDER_PLANE, 16, 8};
    EXPECT_EQ(tile.get(region.data, 3, 2, 2), image.get(src.pixels(), 19, 10, 2));
    kroReleaseSourceRegion(&region);
    EXPECT_EQ(region.data, nullptr);
    EXPECT_EQ(region.image, nullptr);
    EXPECT_EQ(src.calls(), (Calls{{2, 1, 1}, {2, 1, 4}}));

    src.clearCalls();
    // 9 columns from tile (0, 0): two tile columns, one tile row, 16 x 8 pixels of 32 bytes a
    // row.
    ASSERT_EQ(kroFetchSourceRegion(src.tiled(), 0, 0, 9, 3, &region), 1);
    EXPECT_EQ(region.image, nullptr);
    EXPECT_EQ(region.tileX, -1);
    EXPECT_EQ(region.tileY, -1);
    EXPECT_EQ(region.rowStep, 16);
    EXPECT_EQ(region.channelStep, 16 * 8);
    EXPECT_EQ(region.widthLimit, 16);
    EXPECT_EQ(region.heightLimit, 16 * 8);
    Layout buffer{KRO_DEPTH_16U, 3, KRO_DATA_ORDER_PLANE, 32, 8};
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 16; ++x)
                ASSERT_EQ(buffer.get(region.data, x, y, k), image.get(src.pixels(), x, y, k));
    kroReleaseSourceRegion(&region);
    EXPECT_EQ(region.data, nullptr);
    EXPECT_EQ(src.calls(), (Calls{{0, 0, 1}, {1, 0, 1}, {1, 0, 4}, {0, 0, 4}}));
    EXPECT_EQ(src.protocolProblems(), "");
}

// A source tile that cannot be obtained ends the decimation with one report; every tile
// obtained so far, source and destination, is given back, and the status stays readable.
TEST(DecimateTiledSource, FailingSourceTileIsReportedAndEveryTileGivenBack) {
    struct Row {
        const char* what;
        int32_t interpolate, failColumn, failRow;
        bool dstTiled;
        int32_t srcHeight, roiWidth;
    };
    // Tiles 16 x 8, factors 2/3: the nearest pieces read their tiles in place; linear and
    // super-sampling tile column 0 wants more than 16 columns and (with 20 rows) more than 8
    // rows, so its region is assembled, unless the ROI is 10 wide and the image one tile row
    // high, when it lies in tile (0, 0).
    const Row rows[] = {
        {"nearest tile in place", KRO_INTER_NN, 1, 0, false, 20, 40},
        {"nearest into a tiled destination", KRO_INTER_NN, 0, 1, true, 20, 40},
        {"linear tile in place", KRO_INTER_LINEAR, 0, 0, true, 8, 10},
        {"linear region across tiles", KRO_INTER_LINEAR, 1, 0, false, 20, 40},
        {"super-sampling region across tile rows", KRO_INTER_SUPER, 2, 1, true, 20, 40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 40, r.srcHeight, 16, 8);
        fill(src, 10);
        ImageRoi roi{0, 0, 0, r.roiWidth, r.srcHeight};
        src.tiled()->roi = &roi;
        src.failTile(r.failColumn, r.failRow);
        TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 26, 14, 8, 8);
        noise(dst, 11);
        RecordingHandler handler;
        kroDecimate(src.tiled(), r.dstTiled ? dst.tiled() : dst.plain(), 2, 3, 2, 3, r.interpolate);
        ASSERT_EQ(RecordingHandler::reports().size(), 1u);
        const Report& report = RecordingHandler::reports()[0];
        EXPECT_EQ(report.status, KRO_STATUS_INTERNAL);
        EXPECT_EQ(report.func, "kroDecimate");
        EXPECT_EQ(report.context, "srcImage->tileInfo->callBack crash");
        EXPECT_EQ(report.file, "krodecim");
        EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_INTERNAL);
        EXPECT_EQ(src.protocolProblems(), "");
        EXPECT_EQ(src.held(), 0u);
        EXPECT_EQ(dst.protocolProblems(), "");
        EXPECT_EQ(dst.held(), 0u);
        // The failing tile was asked for once, for reading, and never given back.
        int32_t asked = 0;
        for (const TileCall& c : src.calls())
            if (c.column == r.failColumn && c.row == r.failRow) {
                EXPECT_EQ(c.mode, KRO_TILE_READ);
                ++asked;
            }
        EXPECT_EQ(asked, 1);
    }
}

// Pieces written before the failure stay written; nothing after it is written.
TEST(DecimateTiledSource, PiecesBeforeAFailingTileStayWritten) {
    TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 40, 20, 16, 8);
    fill(src, 12);
    src.failTile(1, 0);
    TestImage dst(KRO_DEPTH_8U, 1, 11, 10);
    memset(dst.data(), 0x5A, dst->imageSize);
    RecordingHandler handler;
    kroDecimate(src.tiled(), dst.header(), 1, 3, 1, 2, KRO_INTER_NN);
    EXPECT_EQ(RecordingHandler::firstStatus(), KRO_STATUS_INTERNAL);
    // Tile (0, 0) served columns 0 to 5 of rows 0 to 3 (x = 0..15, y = 0..6).
    Layout l = layoutOf(src);
    for (int32_t j = 0; j < 10; ++j)
        for (int32_t i = 0; i < 11; ++i) {
            double want = i < 6 && j < 4 ? l.get(src.pixels(), 3 * i, 2 * j, 0) : 0x5A;
            ASSERT_EQ(dst.at(i, j), want) << i << ", " << j;
        }
}
