// Randomized decimation of tiled sources, into plain and tiled destinations, compared with the
// decimation of the same pixels served as a plain image by the same call.
//
// Where every sample position is a multiple of 1/4 (destination factors 1, 2 or 4 over source
// factors up to 7) no rounding takes place anywhere, and the two must agree exactly; the only
// exception is a cubic first column or row that a plain source copies (its phase is 0) while a
// tiled one computes it at fraction 0, which a 32F result may carry one unit in the last place
// apart. With other factors the tiled source hands the positions on as single-precision image
// coordinates at every source tile border, where the plain one keeps them in double precision
// from the start: interpolated values then agree within a bound, and nearest samples, whose
// positions keep at least 1/14 of a pixel away from whole numbers for the factors drawn, agree
// exactly. Beside the values, every case checks that nothing outside the destination block
// changed, that no report was made and that the tile protocol was kept on both sides (each
// tile a separate allocation, so reads past a tile show under the sanitizer).
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decim/images.h"
#include "support/recording.h"
#include "support/tiled_image.h"

namespace {
struct Geometry {
    int32_t channels, alpha, width, height, align, tileW, tileH;
    bool hasRoi;
    ImageRoi roi;

    int32_t coi() const { return hasRoi ? roi.coi : 0; }
    int32_t firstChannel() const { return coi() > 0 ? coi() - 1 : 0; }
    int32_t channelCount() const { return coi() != 0 ? 1 : channels; }
    int32_t x0() const { return hasRoi ? roi.xOffset : 0; }
    int32_t y0() const { return hasRoi ? roi.yOffset : 0; }
    int32_t clippedWidth() const {
        if (!hasRoi) return width;
        return roi.xOffset + roi.width >= width ? width - roi.xOffset : roi.width;
    }
    int32_t clippedHeight() const {
        if (!hasRoi) return height;
        return roi.yOffset + roi.height >= height ? height - roi.yOffset : roi.height;
    }
};

struct Case {
    int32_t depth, order;
    Geometry src, dst;
    bool dstTiled;
    int32_t xDst, xSrc, yDst, ySrc, interpolate;
};

// The interpolation carried out, by the classification rules (no window in the drawn cases
// exceeds a source tile, so the tiled source keeps the mode).
int32_t modeOf(const Case& c) {
    bool ix = c.xSrc % c.xDst == 0, iy = c.ySrc % c.yDst == 0;
    int32_t roiW = c.src.hasRoi ? c.src.roi.width : c.src.width;
    int32_t roiH = c.src.hasRoi ? c.src.roi.height : c.src.height;
    if (c.src.width < 4 || c.src.height < 4 || (c.interpolate != KRO_INTER_SUPER && ix && iy) ||
        c.xDst * roiW / c.xSrc < 1 || c.yDst * roiH / c.ySrc < 1)
        return KRO_INTER_NN;
    return c.interpolate;
}

class Draw {
public:
    explicit Draw(uint32_t seed) : rng_(seed) {}
    int32_t pick(int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng_);
    }
    uint32_t bits() { return static_cast<uint32_t>(rng_()); }

    Geometry geometry(int32_t colours, bool alpha, int32_t maxSize) {
        Geometry g{colours + (alpha ? 1 : 0),
                   alpha ? colours + 1 : 0,
                   pick(1, maxSize),
                   pick(1, maxSize),
                   4 << pick(0, 3),
                   8 * pick(1, 4),
                   8 * pick(1, 4),
                   false,
                   {0, 0, 0, 0, 0}};
        if (pick(0, 3) > 0) {
            g.hasRoi = true;
            g.roi = ImageRoi{0, pick(0, g.width + 1), pick(0, g.height + 1), pick(1, g.width + 2),
                             pick(1, g.height + 2)};
        }
        return g;
    }

    void setCoi(Geometry* g) {
        if (!g->hasRoi) g->roi = ImageRoi{0, 0, 0, g->width, g->height};
        g->hasRoi = true;
        g->roi.coi = pick(1, g->channels);
    }

    // exact: destination factors 1, 2 or 4 only.
    Case draw(bool exact) {
        const int32_t depths[] = {KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F};
        Case c;
        c.depth = depths[pick(0, 3)];
        c.order = pick(0, 1);
        bool bits = c.depth == KRO_DEPTH_1U;
        // Channel layouts the channel rules accept: no COI and equal colour counts, COIs on
        // both sides, or a COI on one side and one colour channel on the other.
        int32_t srcColours = bits ? 1 : pick(1, 3), dstColours = srcColours;
        bool srcCoi = false, dstCoi = false;
        switch (bits ? 0 : pick(0, 3)) {
            case 1:
                srcCoi = dstCoi = true, dstColours = pick(1, 3);
                break;
            case 2:
                srcCoi = true, dstColours = 1;
                break;
            case 3:
                dstCoi = true, srcColours = 1;
                break;
            default:
                break;
        }
        c.src = geometry(srcColours, !bits && pick(0, 3) == 0, 72);
        c.dst = geometry(dstColours, !bits && pick(0, 3) == 0, 40);
        if (srcCoi) setCoi(&c.src);
        if (dstCoi) setCoi(&c.dst);
        c.dstTiled = pick(0, 1) == 1;
        c.interpolate = pick(0, 3);
        const int32_t dyadic[] = {1, 2, 4};
        for (;;) {
            c.xSrc = pick(1, 7);
            c.ySrc = pick(1, 7);
            c.xDst = exact ? dyadic[pick(0, 2)] : pick(1, c.xSrc);
            c.yDst = exact ? dyadic[pick(0, 2)] : pick(1, c.ySrc);
            if (c.xDst > c.xSrc || c.yDst > c.ySrc) continue;
            if (exact) break;
            // Off the quarter grid a 1-bit result is a sample or a majority at positions and
            // shares that may fall on whole numbers and halves: kept to the dyadic cases.
            if (bits) c.interpolate = KRO_INTER_NN;
            // 7/6 is the one drawn ratio whose half-offset nearest positions reach whole
            // numbers.
            bool nearest = modeOf(c) == KRO_INTER_NN;
            if (nearest && ((c.xDst == 6 && c.xSrc == 7) || (c.yDst == 6 && c.ySrc == 7))) continue;
            break;
        }
        return c;
    }

    double element(int32_t depth) {
        switch (depth) {
            case KRO_DEPTH_1U:
                return bits() & 1;
            case KRO_DEPTH_8U:
                return bits() & 0xFF;
            case KRO_DEPTH_16U:
                return bits() & 0xFFFF;
            default:
                return static_cast<int32_t>(bits() % 200001 - 100000) / 64.0;
        }
    }

private:
    std::mt19937 rng_;
};

Layout layoutOf(TiledImage& image, int32_t depth, const Geometry& g, int32_t order) {
    return Layout{depth, g.channels, order, image.widthStep(), g.height};
}

TiledImage* makeImage(const Case& c, const Geometry& g, ImageRoi* roi) {
    TiledImage* image =
        new TiledImage(g.channels, c.depth, c.order, g.align, g.width, g.height, g.tileW, g.tileH);
    image->tiled()->alphaChannel = image->plain()->alphaChannel = g.alpha;
    if (g.hasRoi) {
        *roi = g.roi;
        image->tiled()->roi = image->plain()->roi = roi;
    }
    return image;
}

std::string describe(const Case& c) {
    std::ostringstream os;
    auto side = [&](const Geometry& g) {
        os << g.width << "x" << g.height << " ch " << g.channels << " alpha " << g.alpha
           << " align " << g.align << " tiles " << g.tileW << "x" << g.tileH;
        if (g.hasRoi)
            os << " roi (coi " << g.roi.coi << "; " << g.roi.xOffset << "," << g.roi.yOffset << " "
               << g.roi.width << "x" << g.roi.height << ")";
    };
    os << "depth " << c.depth << " order " << c.order << " src ";
    side(c.src);
    os << " dst " << (c.dstTiled ? "tiled " : "plain ");
    side(c.dst);
    os << " factors " << c.xDst << "/" << c.xSrc << " " << c.yDst << "/" << c.ySrc << " interp "
       << c.interpolate << " mode " << modeOf(c);
    return os.str();
}

// How far a tiled-source element may lie from the plain-source one. Off the quarter grid the
// positions of the two differ by a few single-precision roundings (about 1e-6 of a pixel for
// these sizes): a truncated integer result may then land one below or above, and a 32F one
// moves by the slope of the data (at most some thousands a pixel) times that.
double tolerance(const Case& c, bool exact) {
    int32_t mode = modeOf(c);
    if (exact) return c.depth == KRO_DEPTH_32F && mode == KRO_INTER_CUBIC ? 1e-3 : 0;
    if (mode == KRO_INTER_NN) return 0;
    switch (c.depth) {
        case KRO_DEPTH_8U:
            return 1;
        case KRO_DEPTH_16U:
            return 4;
        default:
            return 0.05;
    }
}

// Returns the number of destination elements the call had to write.
int64_t runCase(const Case& c, Draw& draw, bool exact) {
    ImageRoi srcRoi, dstRoiA, dstRoiB;
    std::unique_ptr<TiledImage> src(makeImage(c, c.src, &srcRoi));
    std::unique_ptr<TiledImage> fromPlain(makeImage(c, c.dst, &dstRoiA));
    std::unique_ptr<TiledImage> fromTiled(makeImage(c, c.dst, &dstRoiB));
    Layout srcLayout = layoutOf(*src, c.depth, c.src, c.order);
    for (int32_t k = 0; k < c.src.channels; ++k)
        for (int32_t y = 0; y < c.src.height; ++y)
            for (int32_t x = 0; x < c.src.width; ++x)
                srcLayout.set(src->pixels(), x, y, k, draw.element(c.depth));
    std::vector<unsigned char> noise(fromPlain->bytes());
    for (auto& b : noise) b = static_cast<unsigned char>(draw.bits());
    memcpy(fromPlain->pixels(), noise.data(), noise.size());
    memcpy(fromTiled->pixels(), noise.data(), noise.size());

    RecordingHandler handler;
    kroDecimate(src->plain(), c.dstTiled ? fromPlain->tiled() : fromPlain->plain(), c.xDst, c.xSrc,
                c.yDst, c.ySrc, c.interpolate);
    kroDecimate(src->tiled(), c.dstTiled ? fromTiled->tiled() : fromTiled->plain(), c.xDst, c.xSrc,
                c.yDst, c.ySrc, c.interpolate);
    EXPECT_TRUE(RecordingHandler::reports().empty()) << RecordingHandler::firstContext();
    EXPECT_EQ(src->protocolProblems(), "");
    EXPECT_EQ(fromPlain->protocolProblems(), "");
    EXPECT_EQ(fromTiled->protocolProblems(), "");

    // The block: the scaled source ROI, at most the destination ROI, from the destination
    // ROI's origin, in the channels both sides process.
    int32_t width = std::min(c.xDst * c.src.clippedWidth() / c.xSrc, c.dst.clippedWidth());
    int32_t height = std::min(c.yDst * c.src.clippedHeight() / c.ySrc, c.dst.clippedHeight());
    int32_t channels = std::min(c.src.channelCount(), c.dst.channelCount());
    Layout dst = layoutOf(*fromTiled, c.depth, c.dst, c.order);
    // Outside the block everything, row padding included, must still be the noise: the
    // expected bytes are the noise with the block taken from the result.
    std::vector<unsigned char> expected(noise);
    const double tol = tolerance(c, exact);
    int64_t mismatches = 0;
    for (int32_t k = 0; k < channels; ++k)
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i) {
                int32_t x = c.dst.x0() + i, y = c.dst.y0() + j, ch = c.dst.firstChannel() + k;
                double got = dst.get(fromTiled->pixels(), x, y, ch);
                double want = dst.get(fromPlain->pixels(), x, y, ch);
                if (!(fabs(got - want) <= tol) && mismatches++ < 5)
                    ADD_FAILURE() << "element (" << x << ", " << y << ", " << ch << "): tiled "
                                  << got << ", plain " << want;
                dst.set(expected.data(), x, y, ch, got);
            }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), fromTiled->pixels()))
        << "bytes outside the block changed";
    return width > 0 && height > 0 ? static_cast<int64_t>(width) * height * channels : 0;
}

void runMany(uint32_t seed, int32_t count, bool exact) {
    Draw draw(seed);
    int32_t written = 0;
    for (int32_t n = 0; n < count; ++n) {
        Case c = draw.draw(exact);
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << describe(c));
        if (runCase(c, draw, exact) > 0) ++written;
        if (testing::Test::HasFailure()) return;
    }
    // Most cases write a block; the others exercise the empty ones.
    EXPECT_GT(written, count / 2);
}
}  // namespace

TEST(DecimateTiledSourceRandom, ExactPositionsAgreeWithThePlainSource) {
    runMany(20240719, 3000, true);
}

TEST(DecimateTiledSourceRandom, OtherFactorsAgreeWithinTheRoundingOfTheBorders) {
    runMany(20240720, 2000, false);
}
