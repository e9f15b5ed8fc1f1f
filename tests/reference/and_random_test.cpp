// The library's image AND against the reference on random cases: every depth the AND takes (and
// 32F, which it refuses), both orders, channels with alpha and COI, ROIs (also past the image),
// one to three masks with ROIs, plain and tiled images, a destination that is one of the
// sources, and equal images for the whole-buffer pass. The destination's every byte and the
// status must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "logic/logic.h"
#include "reference/comparison.h"
#include "reference/reference.h"

namespace {

using kro_compare::CaseImage;
using kro_compare::ImageParams;

// Draws random calls, runs each through kroAnd and kro_ref::andImages on twin images with the same
// bytes, and compares the status and the destination. randomCase settles a case as plain values;
// runCase builds the images from them and returns the differences as text, empty when the two
// agree. Pixels come from a seed kept in the case, so a case rebuilds the same images whenever it
// runs. The draws share one generator, so adding or removing one changes the cases after it.
constexpr uint32_t kSeed = 0x6A4Du;

// Both ends are included, so pick(rng, 0, 8) covers a table of nine entries.
int32_t pick(std::mt19937& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}
bool chance(std::mt19937& rng, int32_t percent) { return pick(rng, 0, 99) < percent; }

struct MaskParams {
    bool present = false;
    int32_t width = 1, height = 1;
    bool hasRoi = false;
    ImageRoi roi{0, 0, 0, 1, 1};
};

struct AndCase {
    ImageParams image[3];  // A, B, destination
    MaskParams mask[3];
    int32_t alias = 0;   // 1: A is the destination header, 2: B is
    uint32_t fillSeed = 0;

    std::string describe() const {
        static const char* const kNames[] = {"A", "B", "dst"};
        std::ostringstream os;
        os << "kroAnd" << (alias == 1 ? " (A is dst)" : alias == 2 ? " (B is dst)" : "");
        for (int i = 0; i < 3; ++i) {
            os << "\n  " << kNames[i] << " " << image[i].describe() << " mask ";
            if (!mask[i].present) {
                os << "none";
                continue;
            }
            os << mask[i].width << "x" << mask[i].height;
            if (mask[i].hasRoi)
                os << " roi {" << mask[i].roi.xOffset << ", " << mask[i].roi.yOffset << ", "
                   << mask[i].roi.width << ", " << mask[i].roi.height << "}";
        }
        return os.str();
    }
};

AndCase randomCase(std::mt19937& rng) {
    // 1U and 8U stand twice, so each comes up in 2 draws of 9 and the other depths in 1.
    static const int32_t kDepths[] = {KRO_DEPTH_1U,  KRO_DEPTH_8U,  KRO_DEPTH_16U, KRO_DEPTH_32S,
                                      KRO_DEPTH_8S,  KRO_DEPTH_16S, KRO_DEPTH_1U,  KRO_DEPTH_8U,
                                      KRO_DEPTH_32F};
    static const int32_t kTiles[] = {8, 16, 24, 64};
    AndCase c;
    const int32_t depth = kDepths[pick(rng, 0, 8)];
    const bool same = chance(rng, 30);  // equal images: the whole-buffer pass may run
    const int32_t n = depth == KRO_DEPTH_1U ? 1 : pick(rng, 1, 3);
    const int32_t order = pick(rng, 0, 1);
    const int32_t w = pick(rng, 1, 70), h = pick(rng, 1, 40), align = 4 << pick(rng, 0, 3);
    for (int i = 0; i < 3; ++i) {
        ImageParams& s = c.image[i];
        s.depth = depth;
        // Either order will do for 1-bit images. For the others about one image in twenty ends
        // with the order opposite to the shared one, which exercises the refusal of mixed orders.
        s.order = depth == KRO_DEPTH_1U || chance(rng, 95) ? (same ? order : pick(rng, 0, 1))
                                                           : 1 - order;
        if (depth != KRO_DEPTH_1U && !same && chance(rng, 90)) s.order = order;
        s.width = same ? w : pick(rng, 1, 70);
        s.height = same ? h : pick(rng, 1, 40);
        s.align = same ? align : 4 << pick(rng, 0, 3);
        s.nChannels = n;
        if (depth != KRO_DEPTH_1U && !same && chance(rng, 20)) {
            // With n = 3 the image has 4 channels and alpha 4, so 3 are processed and the counts
            // still match. With alpha 0 all 4 count, a mismatch unless a COI is set below.
            s.nChannels = n + 1;  // the extra channel is alpha, or (rarely) a mismatch
            s.alpha = chance(rng, 90) ? n + 1 : 0;
        }
        s.tiled = !same && chance(rng, 30);
        s.tileWidth = kTiles[pick(rng, 0, 3)];
        s.tileHeight = kTiles[pick(rng, 0, 3)];
        if (chance(rng, same ? 15 : 50)) {
            s.hasRoi = true;
            // An offset equal to the width starts just past the last column, so the ROI holds no
            // pixel.
            s.roi.xOffset = chance(rng, 3) ? s.width : pick(rng, 0, s.width - 1);
            s.roi.yOffset = chance(rng, 3) ? s.height : pick(rng, 0, s.height - 1);
            // The size is drawn without regard to the offset, so many ROIs need clipping: on a
            // width of 10, offset 8 with width 13 keeps 2 columns.
            s.roi.width = pick(rng, 1, s.width + 3);
            s.roi.height = pick(rng, 1, s.height + 3);
        }
        if (chance(rng, 25)) {
            MaskParams& m = c.mask[i];
            m.present = true;
            m.width = pick(rng, 1, 75);
            m.height = pick(rng, 1, 45);
            if (chance(rng, 40)) {
                m.hasRoi = true;
                m.roi.xOffset = chance(rng, 3) ? m.width : pick(rng, 0, m.width - 1);
                m.roi.yOffset = pick(rng, 0, m.height - 1);
                m.roi.width = pick(rng, 1, m.width + 3);
                m.roi.height = pick(rng, 1, m.height + 3);
            }
        }
    }
    // A channel of interest on all three (a one-channel source may meet a channel of another).
    if (depth != KRO_DEPTH_1U && chance(rng, 25)) {
        for (ImageParams& s : c.image) {
            // The COI is part of the ROI, so an image without a ROI gets one of its full size,
            // which leaves its region as it was.
            if (!s.hasRoi) s.roi = {0, 0, 0, s.width, s.height};
            s.hasRoi = true;
            s.roi.coi = pick(rng, 1, s.nChannels);
        }
    }
    // The second chance applies to the 80 in 100 left over, so B is the destination in about 8 of
    // 100 cases.
    c.alias = chance(rng, 20) ? 1 : chance(rng, 10) ? 2 : 0;
    if (c.alias) c.image[c.alias - 1] = c.image[2];
    c.fillSeed = static_cast<uint32_t>(rng());
    return c;
}

std::string runCase(const AndCase& c) {
    std::mt19937 fill(c.fillSeed);
    std::unique_ptr<CaseImage> lib[3], ref[3];
    for (int i = 0; i < 3; ++i) {
        lib[i].reset(new CaseImage(c.image[i]));
        ref[i].reset(new CaseImage(c.image[i]));
        kro_compare::fillRandom(lib[i]->pixels(), lib[i]->bytes(), c.image[i].depth, fill);
        memcpy(ref[i]->pixels(), lib[i]->pixels(), lib[i]->bytes());
    }
    std::unique_ptr<TiledImage> masks[3];
    // The mask headers point into this array, so it has to live until both calls are done.
    ImageRoi maskRois[3];
    for (int i = 0; i < 3; ++i) {
        if (!c.mask[i].present) continue;
        masks[i].reset(new TiledImage(1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, 4, c.mask[i].width,
                                      c.mask[i].height, 8, 8));
        kroFillRandomBytes(masks[i]->pixels(), masks[i]->bytes(), fill);
        maskRois[i] = c.mask[i].roi;
        if (c.mask[i].hasRoi) masks[i]->plain()->roi = &maskRois[i];
        lib[i]->header()->maskRoi = ref[i]->header()->maskRoi = masks[i]->plain();
    }
    // For an aliased source this returns the destination's own header, so the call runs in place
    // and the source's separate image and mask stay out of it.
    auto headerOf = [&](std::unique_ptr<CaseImage>* world, int i) {
        return (c.alias == i + 1 ? world[2] : world[i])->header();
    };
    // The status is read back separately, so a code left by an earlier call would pass for this
    // one's if kroAnd sets none.
    kroSetErrStatus(KRO_STATUS_OK);
    kroAnd(headerOf(lib, 0), headerOf(lib, 1), lib[2]->header());
    const int32_t libStatus = kroGetErrStatus();
    kroSetErrStatus(KRO_STATUS_OK);
    const int32_t refStatus = kro_ref::andImages(headerOf(ref, 0), headerOf(ref, 1), ref[2]->header());
    std::ostringstream os;
    if (libStatus != refStatus)
        os << "status: library " << libStatus << ", reference " << refStatus << "; ";
    // Passing 8U has the buffers compared as bytes whatever the depth of the images, row padding
    // included.
    const std::string diff = kro_compare::firstDifference(lib[2]->pixels(), ref[2]->pixels(),
                                                          lib[2]->bytes(), KRO_DEPTH_8U);
    if (!diff.empty()) os << "destination " << diff << "; ";
    for (int i = 0; i < 3; ++i) {
        const std::string protocol = lib[i]->protocolProblems();
        if (!protocol.empty()) os << "tile protocol: " << protocol;
    }
    return os.str();
}

TEST(ReferenceAnd, RandomCallsAgreeWithTheLibrary) {
    kro_compare::ReturningMode returning;
    kro_compare::runRandomCases(kSeed, 3000, randomCase, runCase);
}

}  // namespace
