// The library's zoom and resize against the reference on random cases: every depth and order,
// one to four channels with or without alpha, ROIs and COIs on both sides (also reaching past
// the image), source and destination masks (with ROIs), plain and tiled images of several tile
// sizes, border words on the source, factors in both directions and every interpolation. Every
// byte of the destination must agree, and the status. A failing case prints its parameters and
// how to run it alone (KRO_REF_CASE=n).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "pool/pool.h"
#include "reference/comparison.h"
#include "reference/reference.h"

namespace {

using kro_compare::CaseImage;
using kro_compare::ImageParams;

constexpr uint32_t kSeed = 0x27u;

struct MaskParams {
    bool present = false;
    int32_t width = 1, height = 1, order = KRO_DATA_ORDER_PIXEL;
    bool hasRoi = false;
    ImageRoi roi{0, 0, 0, 1, 1};
    bool full = false;   // every bit 1
    bool alpha = false;  // its one channel is an alpha channel: such a mask is never zoomed

    std::string describe() const {
        if (!present) return "none";
        std::ostringstream os;
        os << width << "x" << height << " order " << order << (full ? " all ones" : " random")
           << (alpha ? " alpha" : "");
        if (hasRoi)
            os << " roi {" << roi.coi << ", " << roi.xOffset << ", " << roi.yOffset << ", "
               << roi.width << ", " << roi.height << "}";
        return os.str();
    }
};

struct ZoomCase {
    bool resize = false;
    ImageParams src, dst;
    MaskParams srcMask, dstMask;
    MaskParams srcMaskMask, dstMaskMask;  // masks of the masks, which govern the mask's own zoom
    int32_t xDst = 1, xSrc = 1, yDst = 1, ySrc = 1, method = 0;
    uint32_t fillSeed = 0;

    std::string describe() const {
        std::ostringstream os;
        os << (resize ? "kroResize" : "kroZoom") << " " << xDst << "/" << xSrc << " x " << yDst
           << "/" << ySrc << " method " << method << "\n  src " << src.describe() << "\n  dst "
           << dst.describe() << "\n  src mask " << srcMask.describe() << " (its mask "
           << srcMaskMask.describe() << ")\n  dst mask " << dstMask.describe() << " (its mask "
           << dstMaskMask.describe() << ")";
        return os.str();
    }
};

int32_t pick(std::mt19937& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}
bool chance(std::mt19937& rng, int32_t percent) { return pick(rng, 0, 99) < percent; }

// A ROI over an image of w x h: usually inside, now and then reaching past the image, rarely
// starting outside it.
ImageRoi randomRoi(std::mt19937& rng, int32_t w, int32_t h) {
    ImageRoi r{0, 0, 0, 1, 1};
    r.xOffset = chance(rng, 3) ? w + pick(rng, 0, 2) : pick(rng, 0, w - 1);
    r.yOffset = chance(rng, 3) ? h + pick(rng, 0, 2) : pick(rng, 0, h - 1);
    r.width = pick(rng, 1, std::max(1, w - r.xOffset) + (chance(rng, 20) ? 4 : 0));
    r.height = pick(rng, 1, std::max(1, h - r.yOffset) + (chance(rng, 20) ? 4 : 0));
    return r;
}

MaskParams randomMask(std::mt19937& rng, int32_t regionW, int32_t regionH) {
    MaskParams m;
    m.present = true;
    m.order = pick(rng, 0, 1);
    m.full = chance(rng, 25);
    m.alpha = chance(rng, 3);
    m.hasRoi = chance(rng, 30);
    const int32_t extra = m.hasRoi ? pick(rng, 0, 9) : 0;
    // Mostly as large as the region, now and then smaller (it narrows the region) or larger.
    m.width = std::max(1, regionW + pick(rng, -3, 3)) + extra;
    m.height = std::max(1, regionH + pick(rng, -3, 3)) + extra;
    if (m.hasRoi) {
        m.roi.xOffset = pick(rng, 0, extra);
        m.roi.yOffset = pick(rng, 0, extra);
        m.roi.width = std::max(1, regionW + pick(rng, -3, 2));
        m.roi.height = std::max(1, regionH + pick(rng, -3, 2));
    }
    return m;
}

void randomBorders(std::mt19937& rng, ImageParams* s) {
    for (int i = 0; i < 4; ++i) {
        s->borderMode[i] = pick(rng, 0, 7);
        s->borderConst[i] = pick(rng, -5, 300);
    }
}

int32_t tileSize(std::mt19937& rng) {
    static const int32_t kSizes[] = {8, 16, 24, 32, 64};
    return kSizes[pick(rng, 0, 4)];
}

ZoomCase randomCase(std::mt19937& rng) {
    static const int32_t kDepths[] = {KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F};
    ZoomCase c;
    c.resize = chance(rng, 40);
    const int32_t depth = kDepths[pick(rng, 0, 3)];
    const int32_t order = pick(rng, 0, 1);
    const int32_t channels = depth == KRO_DEPTH_1U ? 1 : pick(rng, 1, 4);
    c.method = pick(rng, 0, 2);
    if (c.resize) {
        c.xDst = pick(rng, 1, 5);
        c.xSrc = pick(rng, 1, 5);
        c.yDst = pick(rng, 1, 5);
        c.ySrc = pick(rng, 1, 5);
    } else {
        c.xSrc = pick(rng, 1, 4);
        c.xDst = c.xSrc * pick(rng, 1, 3) + pick(rng, 0, 3);
        c.ySrc = pick(rng, 1, 4);
        c.yDst = c.ySrc * pick(rng, 1, 3) + pick(rng, 0, 3);
    }
    for (ImageParams* s : {&c.src, &c.dst}) {
        s->depth = depth;
        s->order = order;
        s->nChannels = channels;
        s->align = 4 << pick(rng, 0, 3);
        s->alpha = channels > 1 && chance(rng, 15) ? channels : 0;
        s->tiled = chance(rng, 35);
        s->tileWidth = tileSize(rng);
        s->tileHeight = tileSize(rng);
    }
    // Sources of every size from one pixel (the small-image rules) to a few blocks of 64.
    const int32_t large = chance(rng, 15) ? 90 : 36;
    c.src.width = chance(rng, 10) ? pick(rng, 1, 4) : pick(rng, 2, large);
    c.src.height = chance(rng, 10) ? pick(rng, 1, 4) : pick(rng, 2, large);
    randomBorders(rng, &c.src);
    if (chance(rng, 45)) {
        c.src.hasRoi = true;
        c.src.roi = randomRoi(rng, c.src.width, c.src.height);
    }
    const int32_t regionW = std::max(1, std::min(c.src.hasRoi ? c.src.roi.width : c.src.width,
                                                 c.src.width - (c.src.hasRoi ? c.src.roi.xOffset : 0)));
    const int32_t regionH = std::max(1, std::min(c.src.hasRoi ? c.src.roi.height : c.src.height,
                                                 c.src.height - (c.src.hasRoi ? c.src.roi.yOffset : 0)));
    // The destination holds about the scaled region, cut or with room to spare.
    const int32_t outW = std::max(1, regionW * c.xDst / c.xSrc + pick(rng, -3, 5));
    const int32_t outH = std::max(1, regionH * c.yDst / c.ySrc + pick(rng, -3, 5));
    c.dst.hasRoi = chance(rng, 45);
    if (c.dst.hasRoi) {
        c.dst.roi.xOffset = chance(rng, 3) ? outW + 8 : pick(rng, 0, 9);
        c.dst.roi.yOffset = chance(rng, 3) ? outH + 8 : pick(rng, 0, 9);
        c.dst.roi.width = outW + (chance(rng, 20) ? 6 : 0);
        c.dst.roi.height = outH + (chance(rng, 20) ? 6 : 0);
        c.dst.width = std::max(1, std::min(c.dst.roi.xOffset, 9) + outW + pick(rng, -2, 4));
        c.dst.height = std::max(1, std::min(c.dst.roi.yOffset, 9) + outH + pick(rng, -2, 4));
    } else {
        c.dst.width = outW;
        c.dst.height = outH;
    }
    // A channel of interest on one side or both (mostly pairing up; now and then not, -2).
    if (channels > 1 && chance(rng, 30)) {
        for (ImageParams* s : {&c.src, &c.dst}) {
            if (!s->hasRoi) s->roi = {0, 0, 0, s->width, s->height};
            s->hasRoi = true;
        }
        c.src.roi.coi = pick(rng, 1, channels);
        c.dst.roi.coi = chance(rng, 85) ? pick(rng, 1, channels) : 0;
    }
    if (chance(rng, 25)) c.srcMask = randomMask(rng, regionW, regionH);
    if (chance(rng, 25)) c.dstMask = randomMask(rng, outW, outH);
    if (c.srcMask.present && chance(rng, 8)) c.srcMaskMask = randomMask(rng, outW, outH);
    if (c.dstMask.present && chance(rng, 8)) c.dstMaskMask = randomMask(rng, outW, outH);
    c.fillSeed = static_cast<uint32_t>(rng());
    return c;
}

// A mask image shared by both worlds (the calls only read it).
class MaskImage {
public:
    MaskImage(const MaskParams& m, std::mt19937& rng)
        : image_(1, KRO_DEPTH_1U, m.order, 4, m.width, m.height, 8, 8), roi_(m.roi) {
        if (m.full)
            memset(image_.pixels(), 0xFF, image_.bytes());
        else
            kroFillRandomBytes(image_.pixels(), image_.bytes(), rng);
        if (m.hasRoi) image_.plain()->roi = &roi_;
        image_.plain()->alphaChannel = m.alpha ? 1 : 0;
    }
    ImageHeader* header() { return image_.plain(); }

private:
    TiledImage image_;
    ImageRoi roi_;
};

// Runs one case; "" when the library and the reference agree.
std::string runCase(const ZoomCase& c) {
    std::mt19937 fill(c.fillSeed);
    CaseImage libSrc(c.src), libDst(c.dst), refSrc(c.src), refDst(c.dst);
    kro_compare::fillRandom(libSrc.pixels(), libSrc.bytes(), c.src.depth, fill);
    kro_compare::fillRandom(libDst.pixels(), libDst.bytes(), c.dst.depth, fill);
    memcpy(refSrc.pixels(), libSrc.pixels(), libSrc.bytes());
    memcpy(refDst.pixels(), libDst.pixels(), libDst.bytes());
    std::unique_ptr<MaskImage> srcMask, dstMask;
    if (c.srcMask.present) srcMask.reset(new MaskImage(c.srcMask, fill));
    if (c.dstMask.present) dstMask.reset(new MaskImage(c.dstMask, fill));
    std::unique_ptr<MaskImage> srcMaskMask, dstMaskMask;
    if (c.srcMaskMask.present) {
        srcMaskMask.reset(new MaskImage(c.srcMaskMask, fill));
        srcMask->header()->maskRoi = srcMaskMask->header();
    }
    if (c.dstMaskMask.present) {
        dstMaskMask.reset(new MaskImage(c.dstMaskMask, fill));
        dstMask->header()->maskRoi = dstMaskMask->header();
    }
    for (CaseImage* s : {&libSrc, &refSrc}) s->header()->maskRoi = srcMask ? srcMask->header() : nullptr;
    for (CaseImage* d : {&libDst, &refDst}) d->header()->maskRoi = dstMask ? dstMask->header() : nullptr;

    kroSetErrStatus(KRO_STATUS_OK);
    if (c.resize)
        kroResize(libSrc.header(), libDst.header(), c.xDst, c.xSrc, c.yDst, c.ySrc, c.method);
    else
        kroZoom(libSrc.header(), libDst.header(), c.xDst, c.xSrc, c.yDst, c.ySrc, c.method);
    const int32_t libStatus = kroGetErrStatus();
    kroSetErrStatus(KRO_STATUS_OK);
    const int32_t refStatus =
        c.resize ? kro_ref::resize(refSrc.header(), refDst.header(), c.xDst, c.xSrc, c.yDst,
                                   c.ySrc, c.method)
                 : kro_ref::zoom(refSrc.header(), refDst.header(), c.xDst, c.xSrc, c.yDst, c.ySrc,
                                 c.method);
    std::ostringstream os;
    if (libStatus != refStatus)
        os << "status: library " << libStatus << ", reference " << refStatus << "; ";
    const std::string diff = kro_compare::firstDifference(libDst.pixels(), refDst.pixels(),
                                                          libDst.bytes(), c.dst.depth);
    if (!diff.empty()) os << "destination " << diff << "; ";
    const std::string protocol = libSrc.protocolProblems() + libDst.protocolProblems();
    if (!protocol.empty()) os << "tile protocol: " << protocol;
    return os.str();
}

TEST(ReferenceZoom, RandomCallsAgreeWithTheLibrary) {
    kro_compare::ReturningMode returning;
    kro_compare::runRandomCases(kSeed, 4000, randomCase, runCase);
}

TEST(ReferenceZoom, RandomCallsOnThePool) {
    kro_compare::ReturningMode returning;
    kroSetNumThreads(7);
    kroTestSetPieceMinimum(64, 16);
    kro_compare::runRandomCases(kSeed + 1, 1500, randomCase, runCase);
    kroTestSetPieceMinimum(0, 0);
    kroSetNumThreads(1);
}

}  // namespace
