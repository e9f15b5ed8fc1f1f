// The AND over tiled images: pieces, bands, the callback sequence and failed tile fetches.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "and_reference.h"
#include "logic/logic.h"
#include "support/recording.h"
#include "support/tiled_image.h"

namespace {

struct Piece {
    int32_t x, y, width, height;  // the destination view's private ROI
    bool operator==(const Piece& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};
std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << "(" << p.x << ", " << p.y << ", " << p.width << " x " << p.height << ")";
}

// Kernel calls seen by the recording kernel, with every image's view ROI.
struct KernelCall {
    Piece a, b, d;
};
std::vector<KernelCall>& kernelCalls() {
    static std::vector<KernelCall> calls;
    return calls;
}

Piece pieceOf(const ImageHeader* view) {
    return {view->roi->xOffset, view->roi->yOffset, view->roi->width, view->roi->height};
}

void recordingKernel(const ImageHeader* a, const ImageHeader* b, ImageHeader* d,
                     const ImageHeader* mask, int32_t ca, int32_t cb, int32_t cd, int32_t nCh,
                     int32_t all, int32_t alpha) {
    kernelCalls().push_back({pieceOf(a), pieceOf(b), pieceOf(d)});
    kroAnd8u(a, b, d, mask, ca, cb, cd, nCh, all, alpha);
}

// The tiled walk of kroAnd with the recording kernel, for 8-bit single-channel images.
bool walk(ImageHeader* a, ImageHeader* b, ImageHeader* d) {
    kernelCalls().clear();
    return kroAndTiles(a, b, d, nullptr, recordingKernel, 0, 0, 0, 1, -1, 0);
}

TEST(AndTiles, PiecesAndCallbackSequenceOverFourTiles) {
    std::mt19937 rng(5);
    TiledImage d(1, KRO_DEPTH_8U, 0, 4, 100, 100, 64, 64);
    OwnedImage a(1, KRO_DEPTH_8U, 0, 100, 100), b(1, KRO_DEPTH_8U, 0, 100, 100);
    a.randomize(rng);
    b.randomize(rng);
    for (size_t i = 0; i < d.bytes(); ++i) d.pixels()[i] = static_cast<unsigned char>(rng());
    Snapshot expected(d.plain());
    refAnd(a.get(), b.get(), expected.get(), false);

    ASSERT_TRUE(walk(a.get(), b.get(), d.tiled()));
    const std::vector<Piece> pieces = {
        {0, 0, 64, 64}, {0, 0, 36, 64}, {0, 0, 64, 36}, {0, 0, 36, 36}};
    ASSERT_EQ(pieces.size(), kernelCalls().size());
    for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pieces[i], kernelCalls()[i].d);
    // The plain sources are addressed at the piece's place in the image.
    EXPECT_EQ((Piece{64, 0, 36, 64}), kernelCalls()[1].a);
    EXPECT_EQ((Piece{0, 64, 64, 36}), kernelCalls()[2].b);
    const std::vector<TileCall> sequence = {{0, 0, 2}, {0, 0, 4}, {1, 0, 2}, {1, 0, 4},
                                            {0, 1, 2}, {0, 1, 4}, {1, 1, 2}, {1, 1, 4}};
    EXPECT_EQ(sequence, d.calls());
    EXPECT_EQ("", d.protocolProblems());
    expectSamePicture(expected.get(), d.plain());
}

TEST(AndTiles, SourceThatIsTheDestinationSharesItsTiles) {
    std::mt19937 rng(6);
    TiledImage d(1, KRO_DEPTH_8U, 0, 4, 40, 20, 16, 8);
    OwnedImage b(1, KRO_DEPTH_8U, 0, 40, 20);
    b.randomize(rng);
    for (size_t i = 0; i < d.bytes(); ++i) d.pixels()[i] = static_cast<unsigned char>(rng());
    Snapshot before(d.plain()), expected(d.plain());
    refAnd(before.get(), b.get(), expected.get(), false);
    RecordingHandler rec;
    kroAnd(d.tiled(), b.get(), d.tiled());
    EXPECT_TRUE(rec.reports().empty());
    for (const TileCall& c : d.calls()) EXPECT_NE(KRO_TILE_READ, c.mode);
    // 3 bands of 3 tile columns, each tile obtained once and given back once.
    EXPECT_EQ(18u, d.calls().size());
    EXPECT_EQ("", d.protocolProblems());
    expectSamePicture(expected.get(), d.plain());
}

TEST(AndTiles, PiecesEndAtEveryTileEdgeOfEitherImage) {
    std::mt19937 rng(8);
    TiledImage a(1, KRO_DEPTH_8U, 0, 4, 60, 40, 16, 8), d(1, KRO_DEPTH_8U, 0, 8, 70, 50, 24, 16);
    OwnedImage b(1, KRO_DEPTH_8U, 0, 60, 40);
    for (size_t i = 0; i < a.bytes(); ++i) a.pixels()[i] = static_cast<unsigned char>(rng());
    for (size_t i = 0; i < d.bytes(); ++i) d.pixels()[i] = static_cast<unsigned char>(rng());
    b.randomize(rng);
    ImageRoi roiA = {0, 3, 5, 50, 30}, roiD = {0, 70 - 60, 2, 60, 40};
    a.tiled()->roi = a.plain()->roi = &roiA;
    d.tiled()->roi = d.plain()->roi = &roiD;
    Snapshot expected(d.plain());
    refAnd(a.plain(), b.get(), expected.get(), false);

    ASSERT_TRUE(walk(a.tiled(), b.get(), d.tiled()));
    // Common region 50 x 30 (A's); A starts at (3, 5), the destination at (10, 2).
    int64_t area = 0;
    int32_t expectedX = 0;
    for (const KernelCall& k : kernelCalls()) {
        EXPECT_EQ(k.a.width, k.d.width);
        EXPECT_EQ(k.a.height, k.d.height);
        EXPECT_LE(k.a.x + k.a.width, 16);
        EXPECT_LE(k.a.y + k.a.height, 8);
        EXPECT_LE(k.d.x + k.d.width, 24);
        EXPECT_LE(k.d.y + k.d.height, 16);
        // Every piece ends at a tile edge of A or of the destination, or at the region's end.
        const int32_t endA = k.a.x + k.a.width, endD = k.d.x + k.d.width;
        EXPECT_TRUE(endA == 16 || endD == 24 || k.b.x + k.b.width == 50) << k.d;
        area += static_cast<int64_t>(k.d.width) * k.d.height;
        expectedX = k.b.x + k.b.width;
    }
    EXPECT_EQ(50, expectedX);
    EXPECT_EQ(50 * 30, area);
    // A's edges at image columns 16, 32, 48 (region columns 13, 29, 45) and the destination's
    // at 24, 48 (region columns 14, 38) give 6 pieces across; rows: A's edges at 8, 16, 24, 32
    // (region rows 3, 11, 19, 27), the destination's at 16 (region row 14): 6 bands.
    EXPECT_EQ(36u, kernelCalls().size());
    EXPECT_EQ("", a.protocolProblems());
    EXPECT_EQ("", d.protocolProblems());
    expectSamePicture(expected.get(), d.plain());
}

TEST(AndTiles, RegionStartingInsideATile) {
    TiledImage d(1, KRO_DEPTH_8U, 0, 4, 140, 10, 64, 8);
    OwnedImage a(1, KRO_DEPTH_8U, 0, 140, 10), b(1, KRO_DEPTH_8U, 0, 140, 10);
    ImageRoi roi = {0, 70, 0, 20, 4};
    d.tiled()->roi = &roi;
    ASSERT_TRUE(walk(a.get(), b.get(), d.tiled()));
    ASSERT_FALSE(d.calls().empty());
    EXPECT_EQ((TileCall{1, 0, KRO_TILE_WRITE}), d.calls()[0]);
    ASSERT_EQ(1u, kernelCalls().size());
    EXPECT_EQ((Piece{6, 0, 20, 4}), kernelCalls()[0].d);
}

TEST(AndTiles, EmptyRegionObtainsNoTile) {
    // The destination's ROI starts right of its last column: clipped width 0, whose first
    // tile column would lie outside the grid.
    TiledImage d(1, KRO_DEPTH_8U, 0, 4, 32, 16, 16, 8);
    OwnedImage a(1, KRO_DEPTH_8U, 0, 32, 16), b(1, KRO_DEPTH_8U, 0, 32, 16);
    ImageRoi roi = {0, 40, 0, 8, 8};
    d.tiled()->roi = &roi;
    RecordingHandler rec;
    kroAnd(a.get(), b.get(), d.tiled());
    EXPECT_TRUE(rec.reports().empty());
    EXPECT_TRUE(d.calls().empty());
}

TEST(AndTiles, TileThatCannotBeObtainedIsReported) {
    struct FailCase {
        int which;  // 0: A, 1: B, 2: destination
        const char* context;
    };
    const FailCase cases[] = {{0, "(srcImageA->tileInfo->tileData == ((void*)(0)))"},
                              {1, "(srcImageB->tileInfo->tileData == ((void*)(0)))"},
                              {2, "(dstImage->tileInfo->tileData == ((void*)(0)))"}};
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.context);
        TiledImage a(1, KRO_DEPTH_8U, 0, 4, 32, 16, 16, 8), b(1, KRO_DEPTH_8U, 0, 4, 32, 16, 16, 8),
            d(1, KRO_DEPTH_8U, 0, 4, 32, 16, 16, 8);
        memset(a.pixels(), 0x3C, a.bytes());
        memset(b.pixels(), 0x0F, b.bytes());
        memset(d.pixels(), 0xFF, d.bytes());
        TiledImage* images[3] = {&a, &b, &d};
        images[c.which]->failTile(1, 0);  // the second tile of the first band
        RecordingHandler rec;
        kroAnd(a.tiled(), b.tiled(), d.tiled());
        ASSERT_EQ(1u, rec.reports().size());
        EXPECT_EQ(KRO_STATUS_BAD_ARG, rec.reports()[0].status);
        EXPECT_EQ(c.context, rec.reports()[0].context);
        EXPECT_EQ("kroAnd", rec.reports()[0].func);
        EXPECT_EQ("kroand", rec.reports()[0].file);
        // The first piece is written; nothing after it.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                EXPECT_EQ(x < 16 && y < 8 ? 0x0Cu : 0xFFu, refGet(d.plain(), 0, x, y))
                    << x << "," << y;
        // Tiles still held when the walk stops are given back.
        for (TiledImage* t : images) EXPECT_EQ("", t->protocolProblems());
    }
}

}  // namespace
