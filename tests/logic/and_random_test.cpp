// kroAnd against the per-element reference over random depths, orders, channels, ROIs,
// channels of interest, masks and bit offsets, on plain and on tiled images.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "and_reference.h"
#include "logic/logic.h"
#include "support/recording.h"
#include "support/tiled_image.h"

namespace {

// Both ends are inclusive. Every draw advances the shared engine, so adding or moving one changes
// all the cases after it.
int pick(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// One image of a random case, plain or tiled; picture() is always a plain header over the
// image's pixels, carrying the same ROI, alpha and mask as the header given to kroAnd.
class CaseImage {
public:
    CaseImage(std::mt19937& rng, int32_t nChannels, int32_t depth, int32_t order, int32_t width,
              int32_t height, int32_t align, bool tiled) {
        if (tiled) {
            // Tiles are 8 to 32 pixels wide and 8 or 16 high.
            const int tw = 8 * pick(rng, 1, 4), th = 8 * pick(rng, 1, 2);
            tiled_.reset(new TiledImage(nChannels, depth, order, align, width, height, tw, th));
            for (size_t i = 0; i < tiled_->bytes(); ++i)
                tiled_->pixels()[i] = static_cast<unsigned char>(rng());
        } else {
            plain_.reset(new OwnedImage(nChannels, depth, order, width, height, align));
            plain_->randomize(rng);
        }
    }
    ImageHeader* op() { return tiled_ ? tiled_->tiled() : plain_->get(); }
    ImageHeader* picture() { return tiled_ ? tiled_->plain() : plain_->get(); }
    bool tiled() const { return tiled_ != nullptr; }
    std::string problems() const { return tiled_ ? tiled_->protocolProblems() : ""; }
    // Alpha is the last channel, numbered from 1. For a plain image both calls return the same
    // header.
    void setAlpha() { op()->alphaChannel = picture()->alphaChannel = op()->nChannels; }
    // The headers point at this object's own roi_, so a CaseImage must not move once it has a ROI;
    // runCase keeps each one behind a unique_ptr.
    void setRoi(const ImageRoi& roi) {
        roi_ = roi;
        op()->roi = picture()->roi = &roi_;
    }
    void setMask(ImageHeader* mask) { op()->maskRoi = picture()->maskRoi = mask; }

private:
    std::unique_ptr<TiledImage> tiled_;
    std::unique_ptr<OwnedImage> plain_;
    ImageRoi roi_{};
};

const int32_t kDepths[] = {KRO_DEPTH_1U,  KRO_DEPTH_8U,  KRO_DEPTH_8S,
                           KRO_DEPTH_16U, KRO_DEPTH_16S, KRO_DEPTH_32S};

// Draws the images, works out the expected destination from copies taken before the call, then
// runs kroAnd and compares.
void runCase(std::mt19937& rng, bool allowTiles) {
    const int32_t depth = kDepths[pick(rng, 0, 5)];
    const bool bits = depth == KRO_DEPTH_1U;
    const int32_t nCh = bits ? 1 : pick(rng, 1, 3);
    const int32_t order = pick(rng, 0, 1);
    const bool sameLayout = pick(rng, 0, 4) == 0;  // invites the whole-buffer pass
    const bool inPlace = pick(rng, 0, 5) == 0;
    const int32_t aligns[] = {4, 8, 16, 32};
    const int32_t layoutW = pick(rng, 1, 40), layoutH = pick(rng, 1, 10);
    const int32_t layoutAlign = aligns[pick(rng, 0, 3)];
    const int count = inPlace ? 2 : 3;  // images: A (also destination when in place), B, D
    std::vector<std::unique_ptr<CaseImage>> images;
    std::vector<std::unique_ptr<OwnedImage>> masks;
    std::vector<ImageRoi> maskRois(3);
    bool anyTiled = false;
    for (int i = 0; i < count; ++i) {
        // Channel layout giving nCh processed channels: a channel of interest (nCh 1 only),
        // exactly nCh channels, or nCh plus an alpha channel.
        int mode = bits ? 1 : pick(rng, nCh == 1 ? 0 : 1, 2);
        // An alpha channel or a channel of interest on a multi-channel image would rule out the
        // whole-buffer pass.
        if (sameLayout) mode = 1;
        const int32_t nChannels = bits ? 1 : (mode == 0 ? pick(rng, 1, 4) : nCh + (mode == 2));
        const int32_t width = sameLayout ? layoutW : pick(rng, 1, 40);
        const int32_t height = sameLayout ? layoutH : pick(rng, 1, 10);
        const int32_t align = sameLayout ? layoutAlign : aligns[pick(rng, 0, 3)];
        // With a single 1-bit channel both orders address the same bits, so these images may mix
        // them; deeper images share one order.
        const int32_t imageOrder = bits ? pick(rng, 0, 1) : order;
        const bool tiled = allowTiles && pick(rng, 0, 1) == 1;
        anyTiled = anyTiled || tiled;
        images.emplace_back(
            new CaseImage(rng, nChannels, depth, imageOrder, width, height, align, tiled));
        CaseImage& im = *images.back();
        if (mode == 2) im.setAlpha();
        // Mode 0 needs a ROI in any case, since the ROI carries the channel of interest.
        if (mode == 0 || (!sameLayout && pick(rng, 0, 2) > 0)) {
            const int32_t coi = mode == 0 ? pick(rng, 1, nChannels) : (bits ? pick(rng, 0, 1) : 0);
            // Offsets may reach or pass the image's edge and sizes may overrun it, so clipping and
            // empty regions, where nothing may be written, are covered too.
            im.setRoi({coi, pick(rng, 0, width + 1), pick(rng, 0, height), pick(rng, 1, width + 2),
                       pick(rng, 1, height + 1)});
        } else if (sameLayout && pick(rng, 0, 3) == 0 && nChannels == 1) {
            // The ROI covers the image and names a channel of a single-channel image; coi 0 would
            // end the whole-buffer pass.
            im.setRoi({1, 0, 0, width + pick(rng, 0, 2), height});  // still whole buffers
        }
        if (!sameLayout && pick(rng, 0, 3) == 0) {
            const int32_t mw = pick(rng, 1, 48), mh = pick(rng, 1, 12);
            masks.emplace_back(
                new OwnedImage(1, KRO_DEPTH_1U, pick(rng, 0, 1), mw, mh, aligns[pick(rng, 0, 3)]));
            masks.back()->randomize(rng);
            if (pick(rng, 0, 1))
                masks.back()->setRoi(0, pick(rng, 0, mw), pick(rng, 0, mh - 1),
                                     pick(rng, 1, mw + 2), pick(rng, 1, mh));
            im.setMask(masks.back()->get());
        }
    }
    // With three images about one case in eight draws no tiles and is dropped here.
    if (allowTiles && !anyTiled) return;  // the plain runs cover that

    CaseImage& a = *images[0];
    CaseImage& b = *images[1];
    CaseImage& d = inPlace ? a : *images[2];
    // Copies must be taken before kroAnd runs. They also give refAnd the separate buffers it needs
    // when A is the destination.
    Snapshot beforeA(a.picture()), beforeB(b.picture()), expected(d.picture());
    refAnd(beforeA.get(), beforeB.get(), expected.get(), !allowTiles);

    RecordingHandler rec;
    kroAnd(a.op(), b.op(), d.op());
    ASSERT_TRUE(rec.reports().empty())
        << rec.firstStatus() << " " << rec.firstContext() << " " << d.problems();
    if (allowTiles) {
        for (auto& im : images) ASSERT_EQ("", im->problems());
        expectSamePicture(expected.get(), d.picture());
    } else {
        // Plain images are compared byte for byte, so a stray write to padding or outside the
        // region fails as well.
        const std::vector<unsigned char> actual(d.picture()->imageData,
                                                d.picture()->imageData + d.picture()->imageSize);
        ASSERT_EQ(expected.bytes(), actual);
    }
}

// One engine runs through all the cases, so repeating case i means running those before it.
void runCases(uint32_t seed, int cases, bool allowTiles) {
    std::mt19937 rng(seed);
    for (int i = 0; i < cases; ++i) {
        SCOPED_TRACE(i);
        runCase(rng, allowTiles);
        // A failed ASSERT leaves only runCase, so the loop has to stop itself.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(AndRandom, PlainImagesMatchTheReference) { runCases(20240611, 3000, false); }

TEST(AndRandom, TiledImagesMatchTheReference) { runCases(777, 1500, true); }

}  // namespace
