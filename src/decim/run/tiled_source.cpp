// The block workers for a tiled source. A destination block is cut into pieces by source tile:
// each tile row of the source serves the destination rows whose samples lie in its reach, and
// within it each tile column the destination columns whose samples lie in its reach. Every
// piece goes to the ordinary kernel with positions relative to the origin of the tile it starts
// from; the phases are turned into image coordinates on entry and back into ROI-relative ones
// on return, so the caller sees the same phases as with a plain source.
//
// Nearest reduction reads no neighbours, so each piece reads one tile where the callback put
// it (a sample whose running position has passed the tile's far edge is served by the tile
// that holds it, see samplesInside). Linear, cubic and super-sampling reduction read neighbours
// to the right and below (and whole boxes), so each piece is served by a region that starts
// at a tile's origin and reaches as far as the piece needs, assembled from several tiles when
// it crosses a border.
#include <stdlib.h>

#include "decim/plan/block.h"
#include "decim/run/tiled_region.h"

namespace {
// A linear or cubic piece whose source region would pass this size reads its source one
// destination row at a time instead: a strong reduction samples a few rows per destination row
// from a region of whole tiles some ratios high and wide, which can pass the memory (or the
// 32-bit size) of any machine. Super-sampling boxes fit a tile, or the reduction is nearest.
constexpr int64_t kRowsBytes = int64_t(16) << 20;

// One axis of the split: where the block's first sample lies in the image, the ratio, the tile
// size and how far a tile's reach extends beyond its far edge.
struct SplitAxis {
    double start;
    float ratio;
    int32_t tile;
    bool nearest;
    bool box;        // margin worker: super-sampling boxes
    double pad;      // margin worker: the reach beyond the tile's far edge
    int32_t margin;  // margin worker: the pixels a piece's region reaches beyond its last sample
    int32_t first;   // the tile index of the block's first piece

    // The number of samples, counted from the block's first, that tiles up to `index` serve;
    // `done` of them were served by earlier tiles and `rel` is the position of the next one
    // relative to tile `index`. The counts are formed in double precision.
    int32_t served(int32_t index, int32_t done, double rel) const {
        const double inverse = 1.0 / static_cast<double>(ratio);
        const double edge = static_cast<double>(index + 1) * tile;
        if (nearest)
            return static_cast<int32_t>((edge - start + static_cast<double>(0.99999f) * ratio) *
                                        inverse);
        int32_t n = static_cast<int32_t>((edge + pad - start) * inverse);
        // The sample after the counted ones may still lie within the reach.
        if (static_cast<double>(n - done) * ratio + rel < pad + tile) ++n;
        return n;
    }

    // A phase as a position relative to tile `index`; the margin worker raises a negative one
    // to 0.
    float relative(float phase, int32_t index) const {
        double rel = static_cast<double>(phase) - static_cast<double>(index) * tile;
        if (!nearest && rel < 0) rel = 0;
        return static_cast<float>(rel);
    }
};

SplitAxis nearestAxis(double start, float ratio, int32_t tile) {
    return SplitAxis{start, ratio, tile, true, false, 0, 0, static_cast<int32_t>(start / tile)};
}

// `margin` as the classification gives it: 1 (linear) or 2 (cubic) on an interpolated axis, 0
// on an integral one, minus the box size for super-sampling. `extent` is the image's size
// along the axis.
SplitAxis marginAxis(double start, float ratio, int32_t tile, int32_t margin, int32_t extent) {
    SplitAxis axis{start,       ratio, tile, false, margin < 0, margin == 2 ? 2.0 * ratio : 1.0,
                   abs(margin), 0};
    if (margin < 1) {
        axis.first = static_cast<int32_t>(start / tile);
    } else {
        // The first piece starts from the tile that holds the sample less (margin - 1) ratios,
        // so that its first sample has room for the neighbours on its left.
        axis.first =
            static_cast<int32_t>((start - (margin - 1) * static_cast<double>(ratio)) / tile);
        if (axis.first < 0) axis.first = 0;
        // Cubic taps moved back at the image's far edge reach two pixels left of their
        // sample. The first sample lies at least one ratio (above 1) into its tile, so its
        // taps start before the tile only when it lies in column 1 and is moved back, that
        // is when the image ends within 3 pixels of the tile's origin (tiles are at least 8
        // wide, so the region then reads at most 3). Only that sample is served from the tile
        // before, which holds those pixels; every other one keeps its tile, so the phases are
        // handed on at the tile borders the margins define.
        const double into = start - static_cast<double>(axis.first) * tile;
        if (margin == 2 && axis.first > 0 && into < 2 &&
            extent - static_cast<int64_t>(axis.first) * tile <= 3)
            --axis.first;
    }
    return axis;
}

// The worker arguments that pass unchanged to every piece.
struct Block {
    DecimateKernel kernel;
    ImageHeader* src;
    unsigned char* dst;
    int32_t channelStep, channelLimit, pixelStep, widthLimit, rowStep, heightLimit;
    float xRatio, yRatio;
};

// Nearest: the tile itself, with no readable extents (the nearest kernels read none).
int32_t fetchTileInPlace(ImageHeader* srcImage, int32_t column, int32_t row, SourceRegion* region) {
    ImageSteps steps = kroImageSteps(srcImage);
    TileInfo* tiles = srcImage->tileInfo;
    tiles->callBack(srcImage, column, row, KRO_TILE_READ);
    *region = SourceRegion{
        srcImage,      column, row, tiles->tileData, steps.channelStep, steps.pixelStep,
        steps.rowStep, 0,      0};
    return region->data ? 1 : 0;
}

int32_t smaller(int32_t a, int32_t b) { return a < b ? a : b; }

// The running position a nearest kernel gives its sample `k` (and, for k = count, the position
// it leaves): started from the phase handed to it and advanced by the ratio once per sample, in
// single precision for the x of a 1-bit kernel (P = float) and in double precision otherwise,
// exactly as the kernels step it.
template <typename P>
double stepped(P x, float ratio, int32_t k) {
    for (int32_t i = 0; i < k; ++i) x = x + ratio;
    return x;
}
double runningPosition(double phase, float ratio, int32_t k, bool single) {
    return single ? stepped(static_cast<float>(phase), ratio, k) : stepped(phase, ratio, k);
}

// The leading samples of `count`, stepped as above, whose pixel trunc(position) lies inside a
// tile of `tile` pixels. The counts above are formed from the block's first sample, while the
// phase is handed from tile to tile in single precision, so the last sample a tile counts can
// lie at or past its far edge (by the rounding of the handed phase, far below one pixel).
template <typename P>
int32_t stepsInside(P x, float ratio, int32_t count, int32_t tile) {
    int32_t k = 0;
    for (; k < count && static_cast<int32_t>(x) < tile; ++k) x = x + ratio;
    return k;
}
int32_t samplesInside(double phase, float ratio, int32_t count, int32_t tile, bool single) {
    return single ? stepsInside(static_cast<float>(phase), ratio, count, tile)
                  : stepsInside(phase, ratio, count, tile);
}

// One sample of a piece that its tile does not hold, along one axis: the tile, counted from the
// piece's, that holds its pixel (at most the image's last), and its position relative to that
// tile. Taking whole tiles off a position below 2^24 is exact (in single precision too), so the
// sample keeps its pixel.
struct Beyond {
    int32_t tiles;
    double phase;
};
Beyond beyond(double position, int32_t tile, int32_t index, int32_t extent) {
    int32_t tiles = static_cast<int32_t>(position) / tile;
    const int32_t last = (extent - 1) / tile - index;
    if (tiles > last) tiles = last;
    return Beyond{tiles, position - static_cast<double>(tiles) * tile};
}

// Part k of a piece along one axis: part 0 holds the `inside` leading samples, from the piece's
// own tile and phase; part k > 0 the sample inside + k - 1 alone, from the tile that holds it.
struct Part {
    int32_t first, count;
    Beyond at;
};
Part piecePart(int32_t k, int32_t inside, double phase, float ratio, int32_t tile, int32_t index,
               int32_t extent, bool single) {
    if (k == 0) return Part{0, inside, Beyond{0, phase}};
    const int32_t i = inside + k - 1;
    return Part{i, 1, beyond(runningPosition(phase, ratio, i, single), tile, index, extent)};
}

int32_t walkPieces(const Block& b, SplitAxis xs, SplitAxis ys, float* xPhase, float* yPhase) {
    ImageHeader* src = b.src;
    const int32_t depth = src->depth;
    const RoiOrigin origin = kroRoiOrigin(src);
    const bool bits = depth == KRO_DEPTH_1U;
    // A 1-bit destination passes its first pixel's bit offset in the channel step; a tile of a
    // 1-bit source starts at bit 0.
    const int32_t base = bits ? b.channelStep : 0;
    *yPhase = static_cast<float>(ys.start);
    for (int32_t row = ys.first, D = 0; D < b.heightLimit; ++row) {
        const float yRel = ys.relative(*yPhase, row);
        const int32_t E = smaller(b.rowStep * ys.served(row, D / b.rowStep, yRel), b.heightLimit);
        *xPhase = static_cast<float>(xs.start);
        for (int32_t col = xs.first, C = 0; C < b.widthLimit; ++col) {
            float xRel = xs.relative(*xPhase, col);
            const int32_t F =
                smaller(b.pixelStep * xs.served(col, C / b.pixelStep, xRel), b.widthLimit);
            // The kernel over `rows` destination rows of the piece from row `done`, reading
            // `region`; the phases as it leaves them.
            // `across` and `columns` likewise pick destination columns (elements) of the piece.
            auto runPart = [&](const SourceRegion& region, int32_t across, int32_t columns,
                               int32_t done, int32_t rows, double* xIn, double* yIn) {
                b.kernel(
                    region.data + kroElementsToBytes(origin.channel * region.channelStep, depth),
                    b.dst + kroElementsToBytes(base + C + across + D + done, depth),
                    bits ? (base + C + across) % 8 : b.channelStep, b.channelLimit, b.pixelStep,
                    columns, b.rowStep, rows, bits ? 0 : region.channelStep, region.pixelStep,
                    region.widthLimit, region.rowStep, region.heightLimit, b.xRatio, b.yRatio, xIn,
                    yIn);
            };
            auto run = [&](const SourceRegion& region, int32_t done, int32_t rows, double* xIn,
                           double* yIn) { runPart(region, 0, F - C, done, rows, xIn, yIn); };
            // Every piece of a tile row starts from the row's y.
            double xIn = xRel, yIn = yRel;
            SourceRegion region;
            const int32_t columns = (F - C) / b.pixelStep, rows = (E - D) / b.rowStep;
            const bool some = xs.nearest && columns > 0 && rows > 0;
            const int32_t xInside =
                some ? samplesInside(xRel, b.xRatio, columns, xs.tile, bits) : columns;
            const int32_t yInside =
                some ? samplesInside(yRel, b.yRatio, rows, ys.tile, false) : rows;
            if (xs.nearest && xInside == columns && yInside == rows) {
                if (!fetchTileInPlace(src, col, row, &region)) return 0;
                run(region, 0, E - D, &xIn, &yIn);
                kroReleaseSourceRegion(&region);
            } else if (xs.nearest) {
                // Some samples lie past the tile's far edge: the ones inside go to the kernel
                // as one part; each other column and row is a part of its own, served by the
                // tile that holds its pixel, with its own running position relative to that
                // tile (so each sample keeps its position's pixel). The phases left are those
                // of the whole piece, as the kernel steps them.
                for (int32_t j = 0; j <= rows - yInside; ++j) {
                    const Part y =
                        piecePart(j, yInside, yRel, b.yRatio, ys.tile, row, src->height, false);
                    if (y.count == 0) continue;
                    for (int32_t i = 0; i <= columns - xInside; ++i) {
                        const Part x =
                            piecePart(i, xInside, xRel, b.xRatio, xs.tile, col, src->width, bits);
                        if (x.count == 0) continue;
                        if (!fetchTileInPlace(src, col + x.at.tiles, row + y.at.tiles, &region))
                            return 0;
                        double xPart = x.at.phase, yPart = y.at.phase;
                        runPart(region, x.first * b.pixelStep, x.count * b.pixelStep,
                                y.first * b.rowStep, y.count * b.rowStep, &xPart, &yPart);
                        kroReleaseSourceRegion(&region);
                    }
                }
                xIn = runningPosition(xRel, b.xRatio, columns, bits);
                yIn = runningPosition(yRel, b.yRatio, rows, false);
            } else {
                const int32_t wantWidth = static_cast<int32_t>(
                    static_cast<double>((F - C) / b.pixelStep) * b.xRatio + xRel + xs.margin);
                const int32_t wantHeight = static_cast<int32_t>(
                    yRel + static_cast<double>((E - D) / b.rowStep) * b.yRatio + ys.margin);
                const bool byRows =
                    !xs.box &&
                    kroSourceExtent(src, col, row, wantWidth, wantHeight).bytes > kRowsBytes;
                if (F == C || E == D) {
                    // No sample: the kernel would write nothing and leave the phases as found.
                } else if (!byRows) {
                    const int32_t fetched =
                        kroFetchSourceRegion(src, col, row, wantWidth, wantHeight, &region);
                    if (fetched != 1) return fetched;
                    run(region, 0, E - D, &xIn, &yIn);
                    kroReleaseSourceRegion(&region);
                } else {
                    // One destination row at a time, from the rows its samples read: the row
                    // at the truncated position, one above and two below, or, moved back at the
                    // far edge, two above and one below. Each row starts from the position the
                    // piece's walk reaches there, less the rows left out above, which keeps
                    // its whole part, fraction and edge decisions; the phase the piece leaves
                    // is that walk's end, rounded as a kernel rounds it.
                    double y = yRel;
                    for (int32_t j = 0; j < (E - D) / b.rowStep; ++j, y += b.yRatio) {
                        const int32_t first =
                            static_cast<int32_t>(y) > 2 ? static_cast<int32_t>(y) - 2 : 0;
                        const int32_t fetched = kroFetchSourceRows(src, col, row, wantWidth,
                                                                   wantHeight, first, 5, &region);
                        if (fetched != 1) return fetched;
                        double xRow = xRel, yRow = y - first;
                        run(region, j * b.rowStep, b.rowStep, &xRow, &yRow);
                        kroReleaseSourceRegion(&region);
                        xIn = xRow;
                    }
                    yIn = static_cast<float>(y);
                }
            }
            xRel = static_cast<float>(xIn);
            const float yPiece = static_cast<float>(yIn);
            *xPhase =
                static_cast<float>(static_cast<double>(xRel) + static_cast<double>(col) * xs.tile);
            *yPhase = static_cast<float>(static_cast<double>(row) * ys.tile + yPiece);
            C = F;
        }
        D = E;
    }
    *xPhase = static_cast<float>(*xPhase - static_cast<float>(origin.xOffset));
    *yPhase = static_cast<float>(*yPhase - static_cast<float>(origin.yOffset));
    return 1;
}
// Both workers: the block's pieces by nearest-neighbour rules (tiles in place) or with the
// margins the classification gave. The pieces hand their phases on in single precision, and
// leave them so.
template <bool kNearest>
int32_t walkTiledSource(KRO_DECIMATE_WORKER_PARAMS) {
    const TileInfo* tiles = srcImage->tileInfo;
    const RoiOrigin origin = kroRoiOrigin(srcImage);
    float x = static_cast<float>(*xPhase), y = static_cast<float>(*yPhase);
    // The block's first sample in image coordinates.
    const double x0 = origin.xOffset + static_cast<double>(x);
    const double y0 = origin.yOffset + static_cast<double>(y);
    const Block b{kernel,          srcImage,     dst,           dstChannelStep,
                  dstChannelLimit, dstPixelStep, dstWidthLimit, dstRowStep,
                  dstHeightLimit,  xRatio,       yRatio};
    const int32_t result =
        kNearest ? walkPieces(b, nearestAxis(x0, xRatio, tiles->width),
                              nearestAxis(y0, yRatio, tiles->height), &x, &y)
                 : walkPieces(b, marginAxis(x0, xRatio, tiles->width, xMargin, srcImage->width),
                              marginAxis(y0, yRatio, tiles->height, yMargin, srcImage->height),
                              &x, &y);
    *xPhase = x;
    *yPhase = y;
    return result;
}
}  // namespace

int32_t kroDecimateTiledSource(KRO_DECIMATE_WORKER_PARAMS) {
    return walkTiledSource<true>(KRO_DECIMATE_WORKER_ARGS);
}

int32_t kroDecimateTiledMargin(KRO_DECIMATE_WORKER_PARAMS) {
    return walkTiledSource<false>(KRO_DECIMATE_WORKER_ARGS);
}
