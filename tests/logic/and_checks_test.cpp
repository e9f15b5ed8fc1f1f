// kroAnd's argument checks: their order, statuses and texts, and the silent empty-mask return.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "and_reference.h"
#include "logic/logic.h"
#include "support/recording.h"

namespace {

// Calls kroAnd with arguments that break its rules, or just meet them, and checks the report, the
// stored status and the destination's bytes. Trio holds two sources and a destination of the same
// 8 x 4 shape, and a test replaces or alters parts of it before the call. A RecordingHandler must
// be alive during a call that fails, because the default handler ends the process. The expected
// order is header checks, then depth, data order and channel counts, then the masks, and last the
// refusal of float.
struct Trio {
    OwnedImage a, b, d;
    Trio(int32_t depth = KRO_DEPTH_8U, int32_t channels = 1)
        : a(channels, depth, 0, 8, 4), b(channels, depth, 0, 8, 4), d(channels, depth, 0, 8, 4) {}
};

struct CheckCase {
    const char* name;
    // Takes the argument pointers by reference, so a case can either change the header behind one
    // or pass another image or null in its place.
    std::function<void(Trio&, ImageHeader*& a, ImageHeader*& b, ImageHeader*& d)> spoil;
    int status;
    const char* context;
};

// Several cases hold a second fault that a later check would find, which fixes the order: A before
// B before D within the header checks, and A before B within each comparison.
TEST(AndChecks, FirstFailingCheckIsReportedWithItsText) {
    // Static so that the lambdas need no capture. The cases pass these images but do not change
    // them; edits go to the Trio, which is new for each case.
    static OwnedImage wrongDepth(1, KRO_DEPTH_16U, 0, 8, 4);
    static OwnedImage planar(1, KRO_DEPTH_8U, 1, 8, 4);
    static OwnedImage threeChannels(3, KRO_DEPTH_8U, 0, 8, 4);
    static OwnedImage byteMask(1, KRO_DEPTH_8U, 0, 8, 4);
    const std::vector<CheckCase> cases = {
        {"A zero width", [](Trio&, ImageHeader*& a, ImageHeader*&, ImageHeader*&) { a->width = 0; },
         KRO_STATUS_BAD_IMAGE_SIZE, "Incorrect Image"},
        {"B null, D broken too",
         [](Trio&, ImageHeader*&, ImageHeader*& b, ImageHeader*& d) {
             // Both B and D are broken, and the null B is reported because the headers are checked
             // in argument order.
             b = nullptr;
             d->widthStep = 0;
         },
         KRO_STATUS_NULL_HEADER, "Incorrect Image"},
        {"D without data",
         [](Trio&, ImageHeader*&, ImageHeader*&, ImageHeader*& d) { d->imageData = nullptr; },
         KRO_STATUS_BAD_DATA_POINTERS, "Incorrect Image"},
        {"A's mask of 8 bits",
         [](Trio&, ImageHeader*& a, ImageHeader*&, ImageHeader*&) { a->maskRoi = byteMask.get(); },
         -117, "Incorrect Image"},
        {"A depth, B depth and order differ too",
         [](Trio&, ImageHeader*& a, ImageHeader*& b, ImageHeader*&) {
             // The planar B has the right depth but the wrong order; A's depth is compared first.
             a = wrongDepth.get();
             b = planar.get();
         },
         KRO_STATUS_BAD_ARG, "(srcImageA->depth != dstImage->depth)"},
        {"B depth",
         [](Trio&, ImageHeader*&, ImageHeader*& b, ImageHeader*&) { b = wrongDepth.get(); },
         KRO_STATUS_BAD_ARG, "(srcImageB->depth != dstImage->depth)"},
        {"A order, B order and channels differ too",
         [](Trio&, ImageHeader*& a, ImageHeader*& b, ImageHeader*&) {
             // B has the right order but three channels, so only the order of A is at fault before
             // the channel counts are reached.
             a = planar.get();
             b = threeChannels.get();
         },
         KRO_STATUS_BAD_ARG, "(srcImageA->dataOrder != dstImage->dataOrder)"},
        {"B order", [](Trio&, ImageHeader*&, ImageHeader*& b, ImageHeader*&) { b = planar.get(); },
         KRO_STATUS_BAD_ARG, "(srcImageB->dataOrder != dstImage->dataOrder)"},
        {"A channels",
         [](Trio&, ImageHeader*& a, ImageHeader*&, ImageHeader*&) { a = threeChannels.get(); },
         KRO_STATUS_BAD_ARG, "(nChSrcA != nChDst)"},
        {"B channels",
         [](Trio&, ImageHeader*&, ImageHeader*& b, ImageHeader*&) { b = threeChannels.get(); },
         KRO_STATUS_BAD_ARG, "(nChSrcB != nChDst)"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        Trio t;
        // 0x0F AND 0xFF is 0x0F, which differs from the 0x55 in the destination, so any write
        // would show.
        t.a.fill(0x0F);
        t.b.fill(0xFF);
        t.d.fill(0x55);
        ImageHeader* a = t.a.get();
        ImageHeader* b = t.b.get();
        ImageHeader* d = t.d.get();
        const std::vector<unsigned char> before = t.d.bytes();
        // Taken before the case is applied, because one case sets the destination's imageData to
        // null and the bytes are still compared afterwards.
        unsigned char* pixels = t.d.data();
        c.spoil(t, a, b, d);
        RecordingHandler rec;
        kroAnd(a, b, d);
        ASSERT_EQ(1u, rec.reports().size());
        EXPECT_EQ(c.status, rec.reports()[0].status);
        EXPECT_EQ(c.context, rec.reports()[0].context);
        EXPECT_EQ("kroAnd", rec.reports()[0].func);
        EXPECT_EQ("kroand", rec.reports()[0].file);
        // The status is stored as well as reported.
        EXPECT_EQ(c.status, kroGetErrStatus());
        EXPECT_EQ(before, std::vector<unsigned char>(pixels, pixels + before.size()));
    }
}

// What has to match is the number of channels processed, not nChannels: an alpha channel is left
// out, and a channel of interest counts as one. For 1-bit images the data order may differ.
TEST(AndChecks, ChannelRulesThatAreAccepted) {
    RecordingHandler rec;
    // Two 1-bit images of different order.
    OwnedImage bitsA(1, KRO_DEPTH_1U, 0, 16, 2), bitsB(1, KRO_DEPTH_1U, 1, 16, 2),
        bitsD(1, KRO_DEPTH_1U, 1, 16, 2);
    kroAnd(bitsA.get(), bitsB.get(), bitsD.get());
    // Three channels with alpha (two processed) against two channels without.
    OwnedImage alpha(3, KRO_DEPTH_8U, 0, 4, 2, 4, 3), two(2, KRO_DEPTH_8U, 0, 4, 2),
        twoD(2, KRO_DEPTH_8U, 0, 4, 2);
    kroAnd(alpha.get(), two.get(), twoD.get());
    // A channel of interest against single-channel images.
    OwnedImage three(3, KRO_DEPTH_8U, 0, 4, 2), one(1, KRO_DEPTH_8U, 0, 4, 2),
        oneD(1, KRO_DEPTH_8U, 0, 4, 2);
    // Channel of interest 2 of 3 leaves one channel to process, which matches the single-channel
    // images.
    three.setRoi(2, 0, 0, 4, 2);
    kroAnd(three.get(), one.get(), oneD.get());
    EXPECT_TRUE(rec.reports().empty());
    // Without the alpha channel the three channels do not match two.
    OwnedImage plain3(3, KRO_DEPTH_8U, 0, 4, 2);
    // The same two-channel images as before, now against three processed channels. The list was
    // empty up to here, so the one report belongs to this call.
    kroAnd(plain3.get(), two.get(), twoD.get());
    ASSERT_EQ(1u, rec.reports().size());
    EXPECT_EQ("(nChSrcA != nChDst)", rec.reports()[0].context);
}

// Float images carry their own buffers: the allocator serves integer depths only.
struct FloatImage {
    // Declared before header, so the pixels exist when the constructor body stores their address.
    // 8 x 4 floats give rows of 32 bytes.
    std::vector<float> pixels = std::vector<float>(8 * 4, 1.5f);
    ImageHeader* header = kroCreateImageHeader(1, 0, KRO_DEPTH_32F, "GRAY", "GRAY", 0, 0, 4, 8, 4,
                                               nullptr, nullptr, nullptr, nullptr);
    FloatImage() { header->imageData = reinterpret_cast<unsigned char*>(pixels.data()); }
    // Releases the header alone: the vector owns the pixels, and attached masks belong to the
    // test.
    ~FloatImage() { kroDeallocate(header, KRO_FREE_HEADER); }
};

// A and D carry masks, so a combined mask has been made by the time the depth is refused, and the
// error path has to release it.
TEST(AndChecks, FloatIsRefusedAfterTheMasksAreMadeAndTheNewMaskIsReleased) {
    FloatImage a, b, d;
    OwnedImage maskA(1, KRO_DEPTH_1U, 0, 8, 4), maskD(1, KRO_DEPTH_1U, 0, 8, 4);
    a.header->maskRoi = maskA.get();
    d.header->maskRoi = maskD.get();
    RecordingHandler rec;
    kroAnd(a.header, b.header, d.header);  // a leaked combined mask shows in the sanitizer build
    ASSERT_EQ(1u, rec.reports().size());
    EXPECT_EQ(KRO_STATUS_BAD_ARG, rec.reports()[0].status);
    EXPECT_EQ("This function does not support depth 32F", rec.reports()[0].context);
    EXPECT_EQ(std::vector<float>(32, 1.5f), d.pixels);

    // An empty common mask region returns before the depth is looked at.
    OwnedImage beyond(1, KRO_DEPTH_1U, 0, 8, 4);
    beyond.setRoi(0, 8, 0, 4, 4);  // starts right of the mask's last column
    a.header->maskRoi = beyond.get();
    // The refusal of the first call is still in the list; without clearing it the check below
    // would fail.
    rec.reports().clear();
    kroAnd(a.header, b.header, d.header);
    EXPECT_TRUE(rec.reports().empty());
}

// One empty region among the three masks is enough. The masks are filled with ones, so it is the
// clipped region and not the mask bits that stops the operation.
TEST(AndChecks, EmptyCommonMaskRegionReturnsSilentlyWithoutWriting) {
    Trio t;
    // Zero sources would turn the 0x77 bytes of the destination to 0 if anything were written.
    t.a.fill(0x00);
    t.b.fill(0x00);
    t.d.fill(0x77);
    OwnedImage m1(1, KRO_DEPTH_1U, 0, 8, 4), m2(1, KRO_DEPTH_1U, 0, 8, 4),
        m3(1, KRO_DEPTH_1U, 0, 8, 4);
    m1.fill(0xFF);
    m2.fill(0xFF);
    m3.fill(0xFF);
    m2.setRoi(0, 0, 4, 8, 2);  // starts below the last row: clipped height 0
    t.a->maskRoi = m1.get();
    t.b->maskRoi = m2.get();
    t.d->maskRoi = m3.get();
    RecordingHandler rec;
    // A value other than 0 shows that the silent return leaves the stored status alone, neither
    // setting nor clearing it.
    kroSetErrStatus(-7);
    kroAnd(t.a.get(), t.b.get(), t.d.get());
    EXPECT_TRUE(rec.reports().empty());
    EXPECT_EQ(-7, kroGetErrStatus());
    EXPECT_EQ(std::vector<unsigned char>(t.d->imageSize, 0x77), t.d.bytes());
}

TEST(AndChecksDeathTest, DefaultHandlerEndsTheProcess) {
    // The statement runs in a child process. No RecordingHandler is created there, so the depth
    // mismatch of B reaches the default handler, which exits with code 1.
    EXPECT_EXIT(
        {
            Trio t(KRO_DEPTH_8U);
            OwnedImage other(1, KRO_DEPTH_16U, 0, 8, 4);
            kroAnd(t.a.get(), other.get(), t.d.get());
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
