// The zoom over tiled images: the cell grid and the source rectangles of the cells worked by
// hand, the callback sequences, the failure paths (tiles given back, callers' ROI pointers put
// back, the reports), and a randomized comparison of tiled zooms with the plain zoom of the
// same images.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/made_up_source.h"
#include "support/random_bytes.h"
#include "support/recording.h"
#include "support/tiled_image.h"
#include "zoom/test_image.h"
#include "zoom/zoom.h"
#include "zoom/plan/tile_grid.h"

namespace {

// The callback calls of one rectangle copy of columns x0..x1 and rows y0..y1 (inclusive, left to
// right and top to bottom): per tile row the tiles are obtained in travel order and given back
// in reverse.
std::vector<TileCall> copyCalls(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t tw,
                                int32_t th) {
    std::vector<TileCall> calls;
    for (int32_t ty = y0 / th; ty <= y1 / th; ++ty) {
        for (int32_t tx = x0 / tw; tx <= x1 / tw; ++tx) calls.push_back({tx, ty, KRO_TILE_READ});
        for (int32_t tx = x1 / tw; tx >= x0 / tw; --tx) calls.push_back({tx, ty, KRO_TILE_RELEASE});
    }
    return calls;
}

void append(std::vector<TileCall>* to, const std::vector<TileCall>& calls) {
    to->insert(to->end(), calls.begin(), calls.end());
}

// Random pixel bytes; float images get finite values.
void fill(unsigned char* data, size_t size, int32_t depth, std::mt19937& rng) {
    if (depth == KRO_DEPTH_32F) {
        std::uniform_real_distribution<float> d(-500.0f, 500.0f);
        for (size_t i = 0; i + 4 <= size; i += 4) {
            const float f = d(rng);
            memcpy(data + i, &f, 4);
        }
    } else {
        kroFillRandomBytes(data, size, rng);
    }
}

std::vector<unsigned char> contents(TiledImage& image) {
    return std::vector<unsigned char>(image.pixels(), image.pixels() + image.bytes());
}

// A plain image with the same geometry and contents as `image`, for the plain reference zoom.
struct PlainCopy {
    explicit PlainCopy(TiledImage& image)
        : copy(image.plain()->nChannels, image.plain()->depth, image.plain()->dataOrder,
               image.plain()->align, image.plain()->width, image.plain()->height, 8, 8) {
        memcpy(copy.pixels(), image.pixels(), image.bytes());
    }
    TiledImage copy;
};

TEST(ZoomTileGrid, CutsTheClippedRegionIntoCells) {
    struct Case {
        const char* what;
        int32_t srcW, srcH;
        ImageRoi srcRoi;  // width 0: no ROI
        int32_t dstW, dstH;
        ImageRoi dstRoi;
        double xScale, yScale;
        int32_t tw, th;
        // expected: x axis extent, inner, first, count, cell sizes; y axis extent, count
        int32_t w, ox, fx, nx;
        std::vector<int32_t> widths;
        int32_t h, oy, fy, ny;
        std::vector<int32_t> heights;
    } cases[] = {
        {"100 x 100 from 50 x 50 by 2, blocks of 64",
         50,
         50,
         {},
         100,
         100,
         {},
         0.5,
         0.5,
         64,
         64,
         100,
         0,
         0,
         2,
         {64, 36},
         100,
         0,
         0,
         2,
         {64, 36}},
        // ROI x 70 on a 150-wide image: 80 columns left; 30 source columns by 4 give 120.
        // Rows from 5, 20 of them, tiles 8 high: 3, 8, 8 and 1.
        {"region starting inside a tile",
         30,
         30,
         {0, 0, 0, 30, 30},
         150,
         150,
         {0, 70, 5, 100, 20},
         0.25,
         0.25,
         16,
         8,
         80,
         6,
         4,
         6,
         {10, 16, 16, 16, 16, 6},
         20,
         5,
         0,
         4,
         {3, 8, 8, 1}},
        // Source ROI from column 12, 50 wide, of a 20-wide image: 8 columns, by 2 give 16.
        {"source ROI past the image",
         20,
         20,
         {0, 12, 4, 50, 50},
         100,
         100,
         {},
         0.5,
         0.5,
         64,
         64,
         16,
         0,
         0,
         1,
         {16},
         32,
         0,
         0,
         1,
         {32}},
        // 3 source columns at 4 per destination column: none whole, one is written.
        {"scaled extent below one",
         3,
         40,
         {},
         50,
         50,
         {},
         4.0,
         1.0,
         8,
         8,
         1,
         0,
         0,
         1,
         {1},
         40,
         0,
         0,
         5,
         {8, 8, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, c.srcW, c.srcH);
        TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, c.dstW, c.dstH);
        if (c.srcRoi.width)
            src.setRoi(0, c.srcRoi.xOffset, c.srcRoi.yOffset, c.srcRoi.width, c.srcRoi.height);
        if (c.dstRoi.width)
            dst.setRoi(0, c.dstRoi.xOffset, c.dstRoi.yOffset, c.dstRoi.width, c.dstRoi.height);
        ZoomTileGrid g;
        ASSERT_TRUE(kroZoomTileGrid(src.get(), dst.get(), c.xScale, c.yScale, c.tw, c.th, &g));
        EXPECT_EQ(g.x.extent, c.w);
        EXPECT_EQ(g.x.inner, c.ox);
        EXPECT_EQ(g.x.first, c.fx);
        ASSERT_EQ(g.x.count, c.nx);
        int32_t before = 0;
        for (int32_t i = 0; i < g.x.count; ++i) {
            EXPECT_EQ(g.x.size(i), c.widths[i]) << "column " << i;
            EXPECT_EQ(g.x.before(i), before) << "column " << i;
            before += c.widths[i];
        }
        EXPECT_EQ(g.y.extent, c.h);
        EXPECT_EQ(g.y.inner, c.oy);
        EXPECT_EQ(g.y.first, c.fy);
        ASSERT_EQ(g.y.count, c.ny);
        before = 0;
        for (int32_t i = 0; i < g.y.count; ++i) {
            EXPECT_EQ(g.y.size(i), c.heights[i]) << "row " << i;
            EXPECT_EQ(g.y.before(i), before) << "row " << i;
            before += c.heights[i];
        }
    }
}

TEST(ZoomTileGrid, MasksLowerTheRegionAndOffsetsOutsideLeaveNoWork) {
    TestImage src(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 40, 40);
    TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 100, 100);
    ZoomTileGrid g;
    {
        // A source mask ROI 10 x 12 narrows the source; a destination mask 30 wide with its ROI
        // from column 25 leaves 5 columns of bits.
        TestImage srcMask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 40, 40);
        TestImage dstMask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 30, 100);
        srcMask.setRoi(0, 3, 3, 10, 12);
        dstMask.setRoi(0, 25, 0, 40, 100);
        src.setMask(srcMask);
        ASSERT_TRUE(kroZoomTileGrid(src.get(), dst.get(), 1.0, 1.0, 16, 16, &g));
        EXPECT_EQ(g.x.extent, 10);
        EXPECT_EQ(g.y.extent, 12);
        dst.setMask(dstMask);
        ASSERT_TRUE(kroZoomTileGrid(src.get(), dst.get(), 1.0, 1.0, 16, 16, &g));
        EXPECT_EQ(g.x.extent, 5);
        EXPECT_EQ(g.y.extent, 12);
        dstMask.setRoi(0, 30, 0, 40, 100);  // no bit of the mask image left
        EXPECT_FALSE(kroZoomTileGrid(src.get(), dst.get(), 1.0, 1.0, 16, 16, &g));
        src.get()->maskRoi = nullptr;
        dst.get()->maskRoi = nullptr;
    }
    src.setRoi(0, 40, 0, 5, 5);  // source ROI offset on the image's width
    EXPECT_FALSE(kroZoomTileGrid(src.get(), dst.get(), 1.0, 1.0, 16, 16, &g));
    src.setRoi(0, 0, 0, 5, 5);
    dst.setRoi(0, 0, 100, 5, 5);  // destination ROI offset below the image
    EXPECT_FALSE(kroZoomTileGrid(src.get(), dst.get(), 1.0, 1.0, 16, 16, &g));
}

TEST(ZoomSourceSpan, RectanglesAndMarginsByInterpolation) {
    struct Case {
        const char* what;
        int32_t interpolate, start, cells;
        double scale;
        ZoomSourceSpan expected;  // origin, size, margin, length
    } cases[] = {
        {"nearest: cells + 1", KRO_INTER_NN, 10, 5, 0.5, {10, 6, 0, 6}},
        {"nearest cut at the image edge", KRO_INTER_NN, 97, 5, 0.5, {97, 3, 0, 3}},
        {"reduction: ceil(5 x 2.5) + 1", KRO_INTER_NN, 10, 5, 2.5, {10, 14, 0, 14}},
        {"linear from column 0: no left margin", KRO_INTER_LINEAR, 0, 5, 0.5, {0, 7, 0, 6}},
        {"linear inside", KRO_INTER_LINEAR, 10, 5, 0.5, {9, 8, 1, 6}},
        {"linear at the edge", KRO_INTER_LINEAR, 95, 5, 0.5, {94, 6, 1, 5}},
        {"cubic inside", KRO_INTER_CUBIC, 10, 5, 0.5, {9, 9, 1, 6}},
        {"cubic from column 0", KRO_INTER_CUBIC, 0, 5, 0.5, {0, 8, 0, 6}},
        {"cubic with room for one more", KRO_INTER_CUBIC, 93, 5, 0.5, {92, 8, 1, 6}},
        {"cubic cut to 2 columns: left margin 2", KRO_INTER_CUBIC, 98, 5, 0.5, {96, 4, 2, 2}},
        {"cubic cut to 1 column: left margin 3", KRO_INTER_CUBIC, 99, 5, 0.5, {96, 4, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZoomSourceSpan s = kroZoomSourceSpan(c.start, c.cells, c.scale, 100, c.interpolate);
        EXPECT_EQ(s.origin, c.expected.origin);
        EXPECT_EQ(s.size, c.expected.size);
        EXPECT_EQ(s.margin, c.expected.margin);
        EXPECT_EQ(s.length, c.expected.length);
    }
}

// 8U test images: a plain source of numbered pixels and tiled destinations.
void numberPixels(TiledImage& image) {
    const ImageHeader* h = image.plain();
    for (int32_t y = 0; y < h->height; ++y)
        for (int32_t x = 0; x < h->width; ++x)
            image.pixels()[y * h->widthStep + x] = static_cast<unsigned char>(7 * x + 13 * y + 1);
}

TEST(ZoomTiled, RegionInsideOneTileIsOneCell) {
    TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 4, 4, 8, 8);
    TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 32, 32, 16, 16);
    numberPixels(src);
    memset(dst.pixels(), 0xEE, dst.bytes());
    PlainCopy ref(dst);
    ImageRoi roi{0, 18, 3, 8, 8};  // inside tile (1, 0)
    dst.tiled()->roi = &roi;
    ref.copy.plain()->roi = &roi;
    RecordingHandler rec;
    kroZoom(src.plain(), dst.tiled(), 2, 1, 2, 1, KRO_INTER_NN);
    kroZoom(src.plain(), ref.copy.plain(), 2, 1, 2, 1, KRO_INTER_NN);
    EXPECT_TRUE(rec.reports().empty());
    EXPECT_EQ(dst.calls(),
              (std::vector<TileCall>{{1, 0, KRO_TILE_WRITE}, {1, 0, KRO_TILE_RELEASE}}));
    EXPECT_EQ(dst.protocolProblems(), "");
    EXPECT_EQ(contents(dst), contents(ref.copy));
    EXPECT_EQ(dst.tiled()->roi, &roi);
    // Destination pixel (18 + 2i, 3) is source pixel (i, 0): 7i + 1.
    EXPECT_EQ(dst.pixels()[3 * dst.widthStep() + 20], 8);
    dst.tiled()->roi = nullptr;
    ref.copy.plain()->roi = nullptr;
}

// Plain destinations over tiled sources zoomed by 1/1, where each 64 x 64 block reads its own
// source rectangle (left to right, top to bottom), given as the columns x0..x1 and rows y0..y1.
// - Linear, 100 x 100, tiles 16 x 16: blocks of 64 and 36 columns and rows. Block (0, 0) starts
//   on source column and row 0, so no left or top margin: columns 0..65 (64 + 1, and one more on
//   the right). Block (1, 0) starts on column 64: 36 + 1 columns are cut to the 36 left, one
//   more on the left: 63..99.
// - Cubic, 66 x 6, tiles 8 x 8: block (1, 0) starts on column 64; its rectangle is cut to 2
//   columns by the image's edge and gets a left margin of 2, so four columns are read: 62..65.
TEST(ZoomTiled, PlainDestinationOverTiledSourceReadsOneRectanglePerBlock) {
    struct Rect {
        int32_t x0, y0, x1, y1;
    };
    struct Case {
        int32_t interpolate, width, height, tile;
        std::vector<Rect> rects;
    } cases[] = {
        {KRO_INTER_LINEAR,
         100,
         100,
         16,
         {{0, 0, 65, 65}, {63, 0, 99, 65}, {0, 63, 65, 99}, {63, 63, 99, 99}}},
        {KRO_INTER_CUBIC, 66, 6, 8, {{0, 0, 65, 5}, {62, 0, 65, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interpolate);
        TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, c.width, c.height, c.tile, c.tile);
        TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, c.width, c.height, 8, 8);
        std::mt19937 rng(5);
        fill(src.pixels(), src.bytes(), KRO_DEPTH_8U, rng);
        PlainCopy ref(dst);
        RecordingHandler rec;
        kroZoom(src.tiled(), dst.plain(), 1, 1, 1, 1, c.interpolate);
        EXPECT_TRUE(rec.reports().empty());
        std::vector<TileCall> expected;
        for (const Rect& r : c.rects)
            append(&expected, copyCalls(r.x0, r.y0, r.x1, r.y1, c.tile, c.tile));
        EXPECT_EQ(src.calls(), expected);
        EXPECT_EQ(src.protocolProblems(), "");
        EXPECT_EQ(dst.plain()->roi, nullptr);
        kroZoom(src.plain(), ref.copy.plain(), 1, 1, 1, 1, c.interpolate);
        EXPECT_EQ(contents(dst), contents(ref.copy));
    }
}

// The ROI records of the images and masks a zoom has pointed elsewhere, to compare after a call.
struct RoiPointers {
    explicit RoiPointers(std::vector<ImageHeader*> images) : images(images) {
        for (ImageHeader* im : images) {
            saved.push_back(im->roi);
            values.push_back(im->roi ? *im->roi : ImageRoi{});
        }
    }
    void expectUnchanged() const {
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i]->roi, saved[i]) << "image " << i;
            if (saved[i]) {
                EXPECT_EQ(saved[i]->xOffset, values[i].xOffset) << "image " << i;
                EXPECT_EQ(saved[i]->yOffset, values[i].yOffset) << "image " << i;
                EXPECT_EQ(saved[i]->width, values[i].width) << "image " << i;
                EXPECT_EQ(saved[i]->height, values[i].height) << "image " << i;
            }
        }
    }
    std::vector<ImageHeader*> images;
    std::vector<ImageRoi*> saved;
    std::vector<ImageRoi> values;
};

// Tiles still held by the watched images when a report is made.
thread_local const TiledImage* watched[2];
thread_local std::vector<size_t> heldAtReport;

int32_t recordHeld(int32_t status, const char* func, const char* context, const char* file,
                   int32_t) {
    for (const TiledImage* im : watched)
        if (im) heldAtReport.push_back(im->held());
    RecordingHandler::reports().push_back({status, func, context, file});
    return status;
}

// Installs recordHeld as the handler for its lifetime (inside a RecordingHandler's).
struct HeldAtReport {
    HeldAtReport(const TiledImage* a, const TiledImage* b) {
        watched[0] = a;
        watched[1] = b;
        heldAtReport.clear();
        saved = kroThreadContext()->handler;
        kroThreadContext()->handler = &recordHeld;
    }
    ~HeldAtReport() {
        kroThreadContext()->handler = saved;
        watched[0] = watched[1] = nullptr;
    }
    ErrorHandler saved;
};

TEST(ZoomTiled, TileThatCannotBeHadForWritingEndsTheZoom) {
    TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 20, 20, 8, 8);
    TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 32, 16, 8, 8);
    TestImage srcMask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 20, 20);
    TestImage dstMask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 32, 16);
    memset(srcMask.data(), 0xFF, srcMask.size());
    memset(dstMask.data(), 0xFF, dstMask.size());
    srcMask.setRoi(0, 1, 1, 18, 18);
    ImageRoi srcRoi{0, 2, 2, 16, 16}, dstRoi{0, 4, 2, 20, 10};
    src.plain()->roi = &srcRoi;
    src.plain()->maskRoi = srcMask.get();
    dst.tiled()->roi = &dstRoi;
    dst.tiled()->maskRoi = dstMask.get();  // no ROI of its own
    dst.failTile(1, 0);
    RoiPointers before({src.plain(), dst.tiled(), srcMask.get(), dstMask.get()});
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call == 0 ? "kroZoom" : "kroResize");
        dst.clearCalls();
        RecordingHandler rec;
        if (call == 0)
            kroZoom(src.plain(), dst.tiled(), 2, 1, 2, 1, KRO_INTER_LINEAR);
        else
            kroResize(src.plain(), dst.tiled(), 2, 1, 2, 1, KRO_INTER_LINEAR);
        ASSERT_EQ(rec.reports().size(), call == 0 ? 1u : 2u);
        EXPECT_EQ(rec.reports()[0].status, KRO_STATUS_ERROR);
        EXPECT_EQ(rec.reports()[0].context, "Error get tile to write");
        EXPECT_EQ(rec.reports()[0].func, "kroZoom");
        if (call == 1) {
            EXPECT_EQ(rec.reports()[1].status, KRO_STATUS_BACKTRACE);
        }
        EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_ERROR);
        EXPECT_EQ(dst.calls(),
                  (std::vector<TileCall>{
                      {0, 0, KRO_TILE_WRITE}, {0, 0, KRO_TILE_RELEASE}, {1, 0, KRO_TILE_WRITE}}));
        EXPECT_EQ(dst.protocolProblems(), "");
        before.expectUnchanged();
    }
    src.plain()->roi = nullptr;
    src.plain()->maskRoi = nullptr;
    dst.tiled()->roi = nullptr;
    dst.tiled()->maskRoi = nullptr;
}

// Both tiled, nearest by 2/1: a 40 x 40 source (tiles 8 x 8) into 80 x 80 (tiles 16 x 16). The
// third destination tile starts at source position 32 x 39/79, column 15; its rectangle of 17
// columns needs source tile column 3, which the callback cannot provide.
TEST(ZoomTiled, SourceTileThatCannotBeHadIsReportedAfterTheTilesAreGivenBack) {
    TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 40, 40, 8, 8);
    TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 80, 80, 16, 16);
    std::mt19937 rng(8);
    fill(src.pixels(), src.bytes(), KRO_DEPTH_8U, rng);
    memset(dst.pixels(), 0xEE, dst.bytes());
    PlainCopy ref(dst);
    src.failTile(3, 0);
    ImageRoi srcRoi{0, 0, 0, 40, 40};
    src.tiled()->roi = &srcRoi;
    src.plain()->roi = &srcRoi;
    RoiPointers before({src.tiled(), dst.tiled()});
    RecordingHandler rec;
    {
        HeldAtReport held(&src, &dst);
        kroZoom(src.tiled(), dst.tiled(), 2, 1, 2, 1, KRO_INTER_NN);
    }
    ASSERT_EQ(rec.reports().size(), 1u);
    EXPECT_EQ(rec.reports()[0].status, KRO_STATUS_ERROR);
    EXPECT_EQ(rec.reports()[0].func, "kroZoom");
    EXPECT_EQ(rec.reports()[0].context, "Error read source region");
    EXPECT_EQ(heldAtReport, (std::vector<size_t>{0, 0}));
    EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_ERROR);
    EXPECT_EQ(src.protocolProblems(), "");
    EXPECT_EQ(dst.protocolProblems(), "");
    const std::vector<TileCall> written{{0, 0, KRO_TILE_WRITE}, {0, 0, KRO_TILE_RELEASE},
                                        {1, 0, KRO_TILE_WRITE}, {1, 0, KRO_TILE_RELEASE},
                                        {2, 0, KRO_TILE_WRITE}, {2, 0, KRO_TILE_RELEASE}};
    EXPECT_EQ(dst.calls(), written);
    before.expectUnchanged();
    // The first two destination tiles hold the zoom, the rest is as it was.
    ref.copy.plain()->roi = nullptr;
    ImageRoi firstTiles{0, 0, 0, 32, 16};
    ref.copy.plain()->roi = &firstTiles;
    kroSetErrStatus(KRO_STATUS_OK);
    kroZoom(src.plain(), ref.copy.plain(), 2, 1, 2, 1, KRO_INTER_NN);
    ref.copy.plain()->roi = nullptr;
    EXPECT_EQ(contents(dst), contents(ref.copy));
    src.tiled()->roi = nullptr;
    src.plain()->roi = nullptr;
}

TEST(ZoomTiled, SourceTileFailureOverAPlainDestinationIsReported) {
    TiledImage src(1, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 4, 24, 24, 8, 8);
    TestImage dst(1, 0, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, 48, 48);
    src.failTile(2, 2);
    RecordingHandler rec;
    kroZoom(src.tiled(), dst.get(), 2, 1, 2, 1, KRO_INTER_CUBIC);
    ASSERT_EQ(rec.reports().size(), 1u);
    EXPECT_EQ(rec.reports()[0].status, KRO_STATUS_ERROR);
    EXPECT_EQ(rec.reports()[0].context, "Error read source region");
    EXPECT_EQ(src.protocolProblems(), "");
    EXPECT_EQ(dst.get()->roi, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + dst.size()),
              std::vector<uint8_t>(dst.size(), 0));
}

// A cell whose zoom fails in the region worker (here the channels do not agree) ends the walk:
// one report, the cell's tile given back, no further tile obtained.
TEST(ZoomTiled, FailureInTheWorkerEndsTheWalk) {
    TiledImage src(3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 8, 8, 8, 8);
    TiledImage dst(3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 16, 16, 8, 8);
    ImageRoi srcRoi{2, 0, 0, 8, 8};
    src.plain()->roi = &srcRoi;
    RecordingHandler rec;
    kroZoom(src.plain(), dst.tiled(), 2, 1, 2, 1, KRO_INTER_NN);
    ASSERT_EQ(rec.reports().size(), 1u);
    EXPECT_EQ(rec.reports()[0].context, "srcImage COI != dstImage COI");
    EXPECT_EQ(dst.calls(),
              (std::vector<TileCall>{{0, 0, KRO_TILE_WRITE}, {0, 0, KRO_TILE_RELEASE}}));
    EXPECT_EQ(src.plain()->roi, &srcRoi);
    src.plain()->roi = nullptr;
}

TEST(ZoomTiledDeathTest, DefaultHandlerEndsTheProcessWhenNoTileCanBeWritten) {
    EXPECT_EXIT(
        {
            TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 8, 8, 8, 8);
            TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 16, 16, 8, 8);
            dst.failTile(0, 0);
            kroZoom(src.plain(), dst.tiled(), 2, 1, 2, 1, KRO_INTER_NN);
        },
        testing::ExitedWithCode(1), "");
}

// Regions whose offset lies outside the image leave nothing to do, as in a plain zoom: no tile
// is obtained or read (a source rectangle there would be 0 or fewer columns wide), nothing is
// reported or written.
TEST(ZoomTiled, RegionOffsetOutsideTheImageTouchesNoTile) {
    struct Case {
        const char* what;
        ImageRoi srcRoi, dstRoi;
    } cases[] = {
        {"source ROI from the image's width", {0, 24, 0, 4, 4}, {0, 0, 0, 32, 32}},
        {"source ROI below the image", {0, 0, 30, 4, 4}, {0, 0, 0, 32, 32}},
        {"destination ROI from the image's width", {0, 0, 0, 4, 4}, {0, 32, 0, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 24, 24, 8, 8);
        TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 32, 32, 8, 8);
        memset(dst.pixels(), 0xEE, dst.bytes());
        const std::vector<unsigned char> before = contents(dst);
        ImageRoi srcRoi = c.srcRoi, dstRoi = c.dstRoi;
        src.tiled()->roi = &srcRoi;
        dst.tiled()->roi = &dstRoi;
        RecordingHandler rec;
        kroZoom(src.tiled(), dst.tiled(), 2, 1, 2, 1, KRO_INTER_LINEAR);
        EXPECT_TRUE(rec.reports().empty());
        EXPECT_TRUE(src.calls().empty());
        EXPECT_TRUE(dst.calls().empty());
        EXPECT_EQ(contents(dst), before);
        src.tiled()->roi = nullptr;
        dst.tiled()->roi = nullptr;
    }
}

// A source mask with its left half set (columns 0..7 of 16), zoomed by 1/1 with nearest
// neighbour over 8 x 8 tiles: each cell's mask region starts at the cell's source column, so the
// right cells write nothing and the left ones copy the source.
TEST(ZoomTiled, SourceMaskFollowsTheCells) {
    for (int32_t layout = 0; layout < 3; ++layout) {
        SCOPED_TRACE(layout);
        TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 16, 16, 8, 8);
        TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 16, 16, 8, 8);
        TestImage mask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 16, 16);
        for (int32_t y = 0; y < 16; ++y) mask.data()[y * mask.get()->widthStep] = 0xFF;
        numberPixels(src);
        memset(dst.pixels(), 0xEE, dst.bytes());
        ImageHeader* source = layout == 1 ? src.plain() : src.tiled();
        ImageHeader* destination = layout == 0 ? dst.plain() : dst.tiled();
        source->maskRoi = mask.get();
        RecordingHandler rec;
        kroZoom(source, destination, 1, 1, 1, 1, KRO_INTER_NN);
        EXPECT_TRUE(rec.reports().empty());
        EXPECT_EQ(mask.get()->roi, nullptr);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                ASSERT_EQ(dst.pixels()[y * dst.widthStep() + x],
                          x < 8 ? src.pixels()[y * src.widthStep() + x] : 0xEE)
                    << x << ", " << y;
        source->maskRoi = nullptr;
    }
}

// Small zooms through a source mask, worked by hand, in every layout: the written pixels and
// their values are those of the plain zoom. The mask is zoomed once over the whole destination
// region (nearest, step (mW - 1) / (mW x outW / mWs - 1) with mWs = trunc(outW x scale)); the
// pixels are the plain zoom's (nearest, step (W - 1) / (W x xDst / xSrc - 1)). First case: mask
// step 3/11 picks mask columns 0 0 1 1 1 1 (bits 1 1 0 0 0 0), pixel step 1/5 picks columns
// 0 0 0 1 1 1. Last case: a mask one column wide narrows the source region to one column, yet
// the pixels still come from columns 0 0 1 (step 1/4): the mask decides what is written, not
// which source pixel is read.
TEST(ZoomTiled, SourceMaskWritesThePlainPixelsInEveryLayout) {
    struct Case {
        const char* what;
        int32_t srcW, srcH;
        std::vector<uint8_t> pixels;
        std::vector<std::string> mask;  // rows of mask bits
        int32_t dstW, dstH, xDst, xSrc;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"wider mask, 3/1", 2, 1, {10, 20}, {"1010"}, 6, 1, 3, 1, {10, 10, 0, 0, 0, 0}},
        {"wider mask, 5/2", 3, 1, {10, 20, 30}, {"011111"}, 7, 1, 5, 2,
         {0, 0, 20, 20, 20, 30, 30}},
        {"wider mask with gaps, 3/1", 3, 1, {10, 20, 30}, {"10101"}, 9, 1, 3, 1,
         {10, 10, 0, 0, 0, 0, 30, 30, 30}},
        {"mask narrower than the source", 3, 2, {10, 20, 30, 40, 50, 60}, {"1", "1"}, 3, 2, 3, 1,
         {10, 10, 20, 40, 40, 50}},
    };
    const char* layouts[] = {"plain", "tiled source", "tiled destination", "both tiled"};
    for (const Case& c : cases) {
        for (int32_t layout = 0; layout < 4; ++layout) {
            SCOPED_TRACE(std::string(c.what) + ", " + layouts[layout]);
            TiledImage src(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, c.srcW, c.srcH, 8, 8);
            TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, c.dstW, c.dstH, 8, 8);
            for (int32_t y = 0; y < c.srcH; ++y)
                for (int32_t x = 0; x < c.srcW; ++x)
                    src.pixels()[y * src.widthStep() + x] = c.pixels[y * c.srcW + x];
            const int32_t maskW = static_cast<int32_t>(c.mask[0].size());
            TestImage mask(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, maskW,
                           static_cast<int32_t>(c.mask.size()));
            for (size_t y = 0; y < c.mask.size(); ++y)
                for (int32_t x = 0; x < maskW; ++x)
                    mask.setBit(x, static_cast<int32_t>(y), c.mask[y][x] == '1');
            ImageHeader* source = layout == 1 || layout == 3 ? src.tiled() : src.plain();
            ImageHeader* destination = layout >= 2 ? dst.tiled() : dst.plain();
            source->maskRoi = mask.get();
            {
                RecordingHandler rec;
                kroZoom(source, destination, c.xDst, c.xSrc, 1, 1, KRO_INTER_NN);
                EXPECT_TRUE(rec.reports().empty());
            }
            source->maskRoi = nullptr;
            std::vector<int> got;
            for (int32_t y = 0; y < c.dstH; ++y)
                for (int32_t x = 0; x < c.dstW; ++x)
                    got.push_back(dst.pixels()[y * dst.widthStep() + x]);
            EXPECT_EQ(got, c.expected);
        }
    }
}

// Randomized: tiled sources, tiled destinations and both, against the plain zoom of the same
// images, with and without source and destination masks. Every cell continues the plain mapping
// from the source position of its first column and row, px = x0 + c x step, and the call's one
// governing mask decides the written pixels; so the tiled zoom writes the same pixels as the
// plain one always, and the same bytes when the cell starts are exact: with factors whose steps
// are 1/4, 1/2, 1, 2 or 4 (dyadic, so every sum of steps is exact). With other steps a cell's
// start, computed as one product, and the plain path's running sum differ by rounding, which
// can move a truncated weight or index by one unit.

struct Factor {
    int32_t dst, src;
};

// The factor whose mapping step over a region of `extent` (at least 2) source pixels is
// 1/4, 1/2, 1, 2 or 4 for kind 0 to 4: step (W - 1) / (W x dst / src - 1).
Factor exactFactor(int32_t kind, int32_t extent, std::mt19937& rng) {
    switch (kind) {
        case 0:
            return {4 * (extent - 1) + 1, extent};
        case 1:
            return {2 * (extent - 1) + 1, extent};
        case 2: {
            const int32_t k = 1 + static_cast<int32_t>(rng() % 3);
            return {k, k};
        }
        case 3:
            return {extent + 1, 2 * extent};
        default:
            return {extent + 3, 4 * extent};
    }
}

int32_t pick(std::mt19937& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

// The destination region the zoom writes, by the clipping rules: both regions clipped to their
// images, the source to its mask's ROI size, the destination to its mask's bits, and the result
// cut to the scaled source extent.
struct Written {
    int32_t x0, y0, w, h;
};

Written writtenRegion(const ImageHeader* src, const ImageHeader* dst, Factor fx, Factor fy) {
    Written r{0, 0, 0, 0};
    const ImageRoi* s = src->roi;
    const ImageRoi* d = dst->roi;
    const int32_t sx = s ? s->xOffset : 0, sy = s ? s->yOffset : 0;
    r.x0 = d ? d->xOffset : 0;
    r.y0 = d ? d->yOffset : 0;
    if (sx >= src->width || sy >= src->height || r.x0 >= dst->width || r.y0 >= dst->height)
        return r;
    int32_t sw = std::min(s ? s->width : src->width, src->width - sx);
    int32_t sh = std::min(s ? s->height : src->height, src->height - sy);
    if (const ImageHeader* m = src->maskRoi) {
        sw = std::min(sw, m->roi ? m->roi->width : m->width);
        sh = std::min(sh, m->roi ? m->roi->height : m->height);
    }
    r.w = std::min(d ? d->width : dst->width, dst->width - r.x0);
    r.h = std::min(d ? d->height : dst->height, dst->height - r.y0);
    if (const ImageHeader* m = dst->maskRoi) {
        const int32_t mx = m->roi ? m->roi->xOffset : 0, my = m->roi ? m->roi->yOffset : 0;
        r.w = std::min({r.w, m->roi ? m->roi->width : m->width, m->width - mx});
        r.h = std::min({r.h, m->roi ? m->roi->height : m->height, m->height - my});
    }
    const int32_t scaledW =
        static_cast<int32_t>(sw / (static_cast<double>(fx.src) / fx.dst) + 1e-7);
    const int32_t scaledH =
        static_cast<int32_t>(sh / (static_cast<double>(fy.src) / fy.dst) + 1e-7);
    if (r.w > scaledW) r.w = std::max(scaledW, 1);
    if (r.h > scaledH) r.h = std::max(scaledH, 1);
    r.w = std::max(r.w, 0);
    r.h = std::max(r.h, 0);
    return r;
}

// The first element outside the region whose value differs from `before`, as text; empty when
// there is none.
std::string changedOutside(TiledImage& image, const std::vector<unsigned char>& before,
                           const Written& r) {
    const ImageHeader* h = image.plain();
    const bool bits = h->depth == KRO_DEPTH_1U;
    const size_t e = bits ? 0 : static_cast<size_t>(h->depth / 8);
    const bool pixel = h->dataOrder == KRO_DATA_ORDER_PIXEL;
    for (int32_t c = 0; c < h->nChannels; ++c)
        for (int32_t y = 0; y < h->height; ++y)
            for (int32_t x = 0; x < h->width; ++x) {
                if (x >= r.x0 && x < r.x0 + r.w && y >= r.y0 && y < r.y0 + r.h) continue;
                size_t at = static_cast<size_t>(y) * h->widthStep;
                if (!pixel) at += static_cast<size_t>(c) * h->widthStep * h->height;
                bool same;
                if (bits) {
                    at += x / 8;
                    const unsigned bit = 0x80u >> (x % 8);
                    same = ((image.pixels()[at] ^ before[at]) & bit) == 0;
                } else {
                    at += (pixel ? static_cast<size_t>(x) * h->nChannels + c : x) * e;
                    same = memcmp(image.pixels() + at, before.data() + at, e) == 0;
                }
                if (!same)
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                           std::to_string(c);
            }
    return "";
}

// A plain 1-bit mask image with random bits and an optional ROI.
struct RandomMask {
    RandomMask(int32_t width, int32_t height, std::mt19937& rng)
        : image(1, 0, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, width, height) {
        for (size_t i = 0; i < image.size(); ++i)
            image.data()[i] = static_cast<uint8_t>(rng() | rng());  // mostly set
    }
    TestImage image;
};

// Which bits of two results of the same call, started from complementary contents, agree:
// exactly the bits the call wrote.
std::vector<unsigned char> writtenBits(const std::vector<unsigned char>& a,
                                       const std::vector<unsigned char>& b) {
    std::vector<unsigned char> w(a.size());
    for (size_t i = 0; i < a.size(); ++i) w[i] = static_cast<unsigned char>(~(a[i] ^ b[i]));
    return w;
}

size_t firstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    return i;
}

TEST(ZoomTiled, RandomizedTiledZoomsMatchThePlainZoom) {
    std::mt19937 rng(20261222);
    const int32_t depths[] = {KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F};
    const char* layouts[] = {"tiled source", "tiled destination", "both tiled"};
    for (int iteration = 0; iteration < 500; ++iteration) {
        const int32_t depth = depths[pick(rng, 0, 3)];
        const bool bits = depth == KRO_DEPTH_1U;
        const int32_t order = bits ? KRO_DATA_ORDER_PIXEL : pick(rng, 0, 1);
        const int32_t channels = bits ? 1 : pick(rng, 1, 3);
        const int32_t align = 4 << pick(rng, 0, 3);
        const int32_t layout = pick(rng, 0, 2);
        const bool srcTiled = layout != 1, dstTiled = layout != 0;
        const int32_t interpolate = pick(rng, 0, 2);
        const int32_t srcW = pick(rng, 2, 64), srcH = pick(rng, 2, 64);
        const int32_t dstW = pick(rng, 4, 200), dstH = pick(rng, 4, 200);
        TiledImage src(channels, depth, order, align, srcW, srcH, 8 * pick(rng, 1, 4),
                       8 * pick(rng, 1, 4));
        TiledImage dst(channels, depth, order, align, dstW, dstH, 8 * pick(rng, 1, 4),
                       8 * pick(rng, 1, 4));
        fill(src.pixels(), src.bytes(), depth, rng);
        fill(dst.pixels(), dst.bytes(), depth, rng);
        // Border pixels differ from every image pixel's role: the zoom must not need them.
        const int32_t modes[4] = {0, 0, 0, 0};
        const int32_t constants[4] = {1, 1, 1, 1};
        src.setBorders(modes, constants);
        PlainCopy ref(dst);
        const std::vector<unsigned char> before = contents(dst);

        // Regions: offsets anywhere in the image (so inside tiles), sizes that may reach past it.
        ImageRoi srcRoi{0, 0, 0, srcW, srcH}, dstRoi{0, 0, 0, dstW, dstH};
        const bool withSrcRoi = pick(rng, 0, 1), withDstRoi = pick(rng, 0, 1);
        if (withSrcRoi) {
            srcRoi.xOffset = pick(rng, 0, srcW - 1);
            srcRoi.yOffset = pick(rng, 0, srcH - 1);
            srcRoi.width = pick(rng, 2, srcW - srcRoi.xOffset + 4);
            srcRoi.height = pick(rng, 2, srcH - srcRoi.yOffset + 4);
        }
        if (withDstRoi) {
            dstRoi.xOffset = pick(rng, 0, dstW - 1);
            dstRoi.yOffset = pick(rng, 0, dstH - 1);
            dstRoi.width = pick(rng, 1, dstW - dstRoi.xOffset + 8);
            dstRoi.height = pick(rng, 1, dstH - dstRoi.yOffset + 8);
        }
        if (channels > 1 && pick(rng, 0, 3) == 0) {
            srcRoi.coi = pick(rng, 1, channels);
            dstRoi.coi = pick(rng, 1, channels);
        }
        ImageHeader* source = srcTiled ? src.tiled() : src.plain();
        ImageHeader* destination = dstTiled ? dst.tiled() : dst.plain();
        ImageHeader* plainDestination = ref.copy.plain();
        if (withSrcRoi || srcRoi.coi) src.tiled()->roi = src.plain()->roi = &srcRoi;
        if (withDstRoi || dstRoi.coi) destination->roi = plainDestination->roi = &dstRoi;

        // Exact steps, or any factors up to 7 in either direction.
        const bool exact = pick(rng, 0, 1);
        Factor fx{pick(rng, 1, 7), pick(rng, 1, 7)}, fy{pick(rng, 1, 7), pick(rng, 1, 7)};
        if (exact) {
            fx = exactFactor(pick(rng, 0, 4), srcRoi.width, rng);
            fy = exactFactor(pick(rng, 0, 4), srcRoi.height, rng);
        }

        std::unique_ptr<RandomMask> dstMask, srcMask;
        if (pick(rng, 0, 2) == 0) {
            dstMask.reset(new RandomMask(pick(rng, 1, dstW + 8), pick(rng, 1, dstH + 8), rng));
            if (pick(rng, 0, 1))
                dstMask->image.setRoi(0, pick(rng, 0, 6), pick(rng, 0, 6), pick(rng, 1, dstW),
                                      pick(rng, 1, dstH));
            destination->maskRoi = plainDestination->maskRoi = dstMask->image.get();
        }
        if (pick(rng, 0, 1)) {
            // Any size: a mask narrower than the source region narrows the region.
            srcMask.reset(new RandomMask(pick(rng, 1, srcW + 6), pick(rng, 1, srcH + 6), rng));
            if (pick(rng, 0, 1))
                srcMask->image.setRoi(0, pick(rng, 0, 5), pick(rng, 0, 5), pick(rng, 1, srcW + 3),
                                      pick(rng, 1, srcH + 3));
            src.tiled()->maskRoi = src.plain()->maskRoi = srcMask->image.get();
        }
        // Now and then a mask of a mask: it governs the zoom of the source mask, and the AND
        // with the destination mask.
        std::unique_ptr<RandomMask> maskOfMask;
        if ((srcMask || dstMask) && pick(rng, 0, 5) == 0) {
            ImageHeader* owner = srcMask ? srcMask->image.get() : dstMask->image.get();
            maskOfMask.reset(new RandomMask(pick(rng, 1, owner->width + 4),
                                            pick(rng, 1, owner->height + 4), rng));
            owner->maskRoi = maskOfMask->image.get();
        }

        std::ostringstream what;
        what << "iteration " << iteration << ": " << layouts[layout] << ", depth " << depth
             << ", order " << order << ", channels " << channels << ", align " << align
             << ", interpolation " << interpolate << ", source " << srcW << " x " << srcH
             << " ROI (" << srcRoi.coi << ", " << srcRoi.xOffset << ", " << srcRoi.yOffset << ", "
             << srcRoi.width << ", " << srcRoi.height << "), destination " << dstW << " x " << dstH
             << " ROI (" << dstRoi.coi << ", " << dstRoi.xOffset << ", " << dstRoi.yOffset << ", "
             << dstRoi.width << ", " << dstRoi.height << "), factors " << fx.dst << "/" << fx.src
             << " x " << fy.dst << "/" << fy.src << ", masks " << (srcMask != nullptr)
             << (dstMask != nullptr) << (maskOfMask != nullptr);
        SCOPED_TRACE(what.str());

        std::vector<ImageHeader*> headers{source, destination};
        if (srcMask) headers.push_back(srcMask->image.get());
        if (dstMask) headers.push_back(dstMask->image.get());
        if (maskOfMask) headers.push_back(maskOfMask->image.get());
        RoiPointers pointers(headers);
        // Each zoom twice: from the destination's contents and from their complement.
        std::vector<unsigned char> tiled[2], plain[2];
        std::vector<unsigned char> complement(before);
        for (unsigned char& b : complement) b = static_cast<unsigned char>(~b);
        for (int run = 0; run < 2; ++run) {
            const std::vector<unsigned char>& start = run == 0 ? before : complement;
            memcpy(dst.pixels(), start.data(), start.size());
            memcpy(ref.copy.pixels(), start.data(), start.size());
            {
                RecordingHandler rec;
                kroResize(source, destination, fx.dst, fx.src, fy.dst, fy.src, interpolate);
                ASSERT_TRUE(rec.reports().empty()) << rec.reports()[0].context;
            }
            pointers.expectUnchanged();
            EXPECT_EQ(src.protocolProblems(), "");
            EXPECT_EQ(dst.protocolProblems(), "");
            {
                RecordingHandler rec;
                kroResize(src.plain(), plainDestination, fx.dst, fx.src, fy.dst, fy.src,
                          interpolate);
                ASSERT_TRUE(rec.reports().empty()) << rec.reports()[0].context;
            }
            tiled[run] = contents(dst);
            plain[run] = contents(ref.copy);
            if (run == 0) {
                EXPECT_EQ(changedOutside(dst, before, writtenRegion(source, destination, fx, fy)),
                          "");
            }
        }
        const std::vector<unsigned char> tiledSet = writtenBits(tiled[0], tiled[1]);
        const std::vector<unsigned char> plainSet = writtenBits(plain[0], plain[1]);
        EXPECT_EQ(firstDifference(tiledSet, plainSet), tiledSet.size())
            << "first byte with other written bits";
        if (exact) {
            EXPECT_EQ(firstDifference(tiled[0], plain[0]), tiled[0].size())
                << "first differing byte";
        }

        for (ImageHeader* h :
             {src.tiled(), src.plain(), dst.tiled(), dst.plain(), plainDestination}) {
            h->roi = nullptr;
            h->maskRoi = nullptr;
        }
        if (HasFatalFailure() || HasNonfatalFailure()) break;
    }
}

}  // namespace

// A strong reduction through the zoom (kroResize to 33 x 21) of a tiled source reads, for each
// destination row, only the tile rows that hold the source rows it samples, not the whole
// source area of its cell: it gives the bytes of the plain resize, and every tile it obtains
// lies in a tile row the plain resize reads. From 50000 x 50000 the cell's area passes the
// 32-bit size a single rectangle can have; it is reduced all the same.
TEST(ZoomTiled, StrongReductionReadsOnlyTheTileRowsItSamples) {
    struct Row {
        int32_t size, interpolate;
    } rows[] = {{20000, KRO_INTER_NN},
                {20000, KRO_INTER_LINEAR},
                {20000, KRO_INTER_CUBIC},
                {50000, KRO_INTER_CUBIC}};
    for (const Row& c : rows) {
        SCOPED_TRACE(testing::Message() << c.size << " interpolation " << c.interpolate);
        const int32_t tw = 512, th = 8, dw = 33, dh = 21;
        std::vector<int32_t> sourceRows;
        const std::vector<uint8_t> want =
            windowedRows(kroResizeWindow, kroResizeWindowSource, c.size, c.size, dw, dh,
                         c.interpolate, &sourceRows);
        std::vector<bool> readRow((c.size + th - 1) / th, false);
        for (int32_t y : sourceRows) readRow[y / th] = true;
        const int64_t tileRows = std::count(readRow.begin(), readRow.end(), true);

        MadeUpSource src(c.size, c.size, tw, th);
        TestImage dst(1, 0, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, dw, dh);
        RecordingHandler handler;
        kroResize(src.header(), dst.get(), dw, c.size, dh, c.size, c.interpolate);
        ASSERT_TRUE(RecordingHandler::reports().empty()) << RecordingHandler::firstContext();
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i)
                ASSERT_EQ(dst.get<uint8_t>(i, j), want[static_cast<size_t>(j) * dw + i])
                    << i << ", " << j;
        EXPECT_EQ(src.held, 0);
        for (int32_t row : src.rows) ASSERT_TRUE(readRow[row]) << "tile row " << row;
        const int64_t across = (c.size + tw - 1) / tw;
        EXPECT_LE(src.obtained, tileRows * across * 2);  // a tile row read for two bands at most
        EXPECT_LE(src.heldAtMost, across);
    }
}

// A band's source that cannot be allocated is a memory failure: -4 is the first report (the
// others trace it) and every tile is given back; a call that meets no failure (or only one of
// a block it can do without) writes the whole result.
TEST(ZoomTiled, BandsThatCannotBeAllocatedReportNoMemory) {
    const int32_t size = 6000, dw = 5, dh = 4;
    std::vector<int32_t> unused;
    const std::vector<uint8_t> want = windowedRows(kroResizeWindow, kroResizeWindowSource, size,
                                                   size, dw, dh, KRO_INTER_LINEAR, &unused);
    EXPECT_GT(sweepAllocationFailures(kroResize, KRO_INTER_LINEAR, size, 512, 8, dw, dh, want), 0);
}
