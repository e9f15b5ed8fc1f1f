// The header check: the order of its checks, the mask variants and what it stores.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/recording.h"

namespace {
// Spoils fields of a valid header and compares the status from kroValidateHeader; where several
// fields are wrong at once, the status tells which check came first. plainHeader supplies the
// valid start and maskHeader adapts it for masks. A fault in a mask is reported 100 lower for each
// step along the mask chain, so width 0 gives -10 in the image, -110 in its mask and -210 in the
// mask's mask. The error status outlives a single call, so tests set it to a known value before
// reading it.
unsigned char g_pixels[64];
// Does nothing; the header check only needs a callback that is not null.
void noTiles(ImageHeader*, int32_t, int32_t, int32_t) {}

// A valid plain 8-bit gray header of 4 x 4 pixels over a static buffer, built field by field.
ImageHeader plainHeader() {
    ImageHeader h;
    // Zeroing leaves roi, maskRoi and tileInfo null and alphaChannel, dataOrder and origin at 0,
    // which are valid values.
    memset(&h, 0, sizeof(h));
    h.headerSize = sizeof(ImageHeader);
    h.nChannels = 1;
    h.depth = KRO_DEPTH_8U;
    // Copies the four letters without a terminating zero.
    memcpy(h.colorModel, "GRAY", 4);
    memcpy(h.channelSeq, "GRAY", 4);
    h.align = 4;
    h.width = 4;
    h.height = 4;
    // Four 1-byte pixels fill the row exactly to the alignment of 4, and four such rows give the
    // imageSize of 16.
    h.widthStep = 4;
    h.imageSize = 16;
    h.imageData = g_pixels;
    return h;
}

// A valid 1-bit mask header of 8 x 4 pixels.
ImageHeader maskHeader() {
    // Eight 1-bit pixels take one byte, padded to 4, so the step and imageSize of the plain header
    // still fit.
    ImageHeader h = plainHeader();
    h.depth = KRO_DEPTH_1U;
    h.width = 8;
    return h;
}

struct Case {
    const char* name;
    // Edits a fresh valid header in place: the image in expectCases, the mask in the mask test.
    std::function<void(ImageHeader&)> change;
    int32_t status;
};

// Runs each case on its own header, so changes do not add up. The status must be both returned and
// stored, and nothing may be reported: the check leaves reporting to its callers.
void expectCases(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        RecordingHandler recording;
        ImageHeader h = plainHeader();
        cases[i].change(h);
        // Clears what the previous case stored; otherwise a stale status could pass for this
        // one's.
        kroSetErrStatus(0);
        EXPECT_EQ(kroValidateHeader(&h), cases[i].status) << cases[i].name;
        EXPECT_EQ(kroGetErrStatus(), cases[i].status) << cases[i].name;
        EXPECT_TRUE(RecordingHandler::reports().empty()) << cases[i].name;
    }
}
}  // namespace

// Most rows break two checks at once and expect the status of the earlier one. Read downwards,
// they give the order: data pointers, imageSize, widthStep, size, channels, depth, alpha, order,
// origin, align, ROI.
TEST(ValidateHeader, ChecksInTheirOrder) {
    // Static so that the lambdas can use it without capturing it.
    static TileInfo tiles;
    tiles = TileInfo{noTiles, 0, nullptr, 16, 16};
    const Case cases[] = {
        {"valid", [](ImageHeader&) {}, 0},
        {"both data pointers, before any field check",
         [](ImageHeader& h) {
             // imageData is still set, so adding tile info gives the header both sources of
             // pixels. The sizes and channels below are wrong too, but -12 wins.
             h.tileInfo = &tiles;
             h.width = 0;
             h.nChannels = 0;
         },
         -12},
        {"neither data pointer", [](ImageHeader& h) { h.imageData = nullptr; }, -12},
        {"imageSize 0 before widthStep",
         [](ImageHeader& h) {
             h.imageSize = 0;
             h.widthStep = 0;
         },
         -10},
        {"widthStep 0 before the fields",
         [](ImageHeader& h) {
             h.widthStep = 0;
             h.width = 0;
         },
         -13},
        {"size before channels",
         [](ImageHeader& h) {
             h.height = 0;
             h.nChannels = 0;
         },
         -10},
        {"channels before depth",
         [](ImageHeader& h) {
             h.nChannels = 0;
             h.depth = 3;
         },
         -15},
        {"1U with three channels",
         [](ImageHeader& h) {
             // Three channels are fine at 8 bits; only together with 1U do they give -16, ahead of
             // the -21 that align 2 would bring.
             h.depth = KRO_DEPTH_1U;
             h.nChannels = 3;
             h.align = 2;
         },
         -16},
        {"depth before alpha",
         [](ImageHeader& h) {
             // The sign bit combined with 1 bit is no valid depth, although 1U alone is.
             h.depth = 0x80000001;
             h.alphaChannel = 5;
         },
         -17},
        {"alpha before order",
         [](ImageHeader& h) {
             // The header has one channel, so an alpha channel of 2 lies outside it.
             h.alphaChannel = 2;
             h.dataOrder = 2;
         },
         -18},
        {"order before origin",
         [](ImageHeader& h) {
             h.dataOrder = -1;
             h.origin = 2;
         },
         -19},
        {"origin before align",
         [](ImageHeader& h) {
             h.origin = 2;
             h.align = 3;
         },
         -20},
        {"align 2", [](ImageHeader& h) { h.align = 2; }, -21},
        {"align 64", [](ImageHeader& h) { h.align = 64; }, -21},
        {"ROI checks come after the fields",
         [](ImageHeader& h) {
             // Static because the header still points to it after the lambda returns. Its coi of
             // -1 would give -24 if align 3 were not found first.
             static ImageRoi roi = {-1, 0, 0, 1, 1};
             h.roi = &roi;
             h.align = 3;
         },
         -21},
    };
    expectCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(ValidateHeader, EveryDepthCodeIsValid) {
    for (int32_t depth :
         {KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F, KRO_DEPTH_8S, KRO_DEPTH_16S, KRO_DEPTH_32S}) {
        ImageHeader h = plainHeader();
        h.depth = depth;
        h.widthStep = 16;  // rows of four 32-bit values
        h.imageSize = 64;
        EXPECT_EQ(kroValidateHeader(&h), 0) << depth;
    }
    for (int32_t depth : {0, 2, 7, 24, 64, static_cast<int32_t>(KRO_DEPTH_SIGN | 1u),
                          static_cast<int32_t>(KRO_DEPTH_SIGN)}) {
        ImageHeader h = plainHeader();
        h.depth = depth;
        EXPECT_EQ(kroValidateHeader(&h), KRO_STATUS_BAD_DEPTH) << depth;
    }
    kroSetErrStatus(0);
}

// A tiled image needs a callback and a tile width and height that are positive multiples of 8. The
// callback is checked first: null with width 12 gives -22, not -23.
TEST(ValidateHeader, TiledHeaders) {
    static TileInfo tiles;
    const struct {
        TileCallback callBack;
        int32_t width, height, status;
    } cases[] = {
        {noTiles, 16, 16, 0},   {noTiles, 8, 64, 0},    {nullptr, 16, 16, -22},
        {nullptr, 12, 16, -22}, {noTiles, 16, 12, -23}, {noTiles, 12, 16, -23},
        {noTiles, 0, 8, -23},   {noTiles, 8, -8, -23},
    };
    for (const auto& c : cases) {
        ImageHeader h = plainHeader();
        // Tile info and data exclude each other, so the data pointer has to go.
        h.imageData = nullptr;
        h.imageSize = 0;  // not looked at for a tiled image
        h.widthStep = 0;
        tiles = TileInfo{c.callBack, 0, nullptr, c.width, c.height};
        h.tileInfo = &tiles;
        kroSetErrStatus(0);
        EXPECT_EQ(kroValidateHeader(&h), c.status) << c.width << "x" << c.height;
        EXPECT_EQ(kroGetErrStatus(), c.status);
    }
}

// The ROI is checked in the order coi, size, offset. A coi may run from 0 to nChannels, here 3,
// width and height must be above 0, and offsets must not be negative.
TEST(ValidateHeader, RegionOfInterest) {
    const struct {
        ImageRoi roi;
        int32_t status;
    } cases[] = {
        {{0, 0, 0, 1, 1}, 0},        // one pixel
        {{3, 0, 0, 4, 4}, 0},        // coi = nChannels
        {{4, 0, 0, 4, 4}, -24},      // coi = nChannels + 1
        {{-1, -1, 0, 0, 0}, -24},    // coi before size and offset
        {{0, 0, 0, 0, 4}, -25},      // width 0
        {{0, -1, -1, 4, 0}, -25},    // size before offset
        {{0, -1, 0, 4, 4}, -11},     // xOffset
        {{0, 0, -1, 4, 4}, -11},     // yOffset
        {{1, 100, 200, 50, 60}, 0},  // past the image: not this check's business
    };
    for (const auto& c : cases) {
        ImageHeader h = plainHeader();
        h.nChannels = 3;
        h.width = 1;  // three values still fit the four-byte row
        // The header takes a pointer, so each case gets a local copy that lives through the call.
        ImageRoi roi = c.roi;
        h.roi = &roi;
        kroSetErrStatus(0);
        EXPECT_EQ(kroValidateHeader(&h), c.status)
            << roi.coi << " " << roi.xOffset << " " << roi.yOffset << " " << roi.width << " "
            << roi.height;
    }
    kroSetErrStatus(0);
}

// The mask's own status comes back lowered by 100, for example -16 for two channels as -116. A
// mask that is not 1-bit gives -117 even if its depth is valid for an image, and a tiled mask has
// its own status, -26.
TEST(ValidateHeader, MaskFaultsCarryTheMaskVariant) {
    static TileInfo tiles;
    tiles = TileInfo{noTiles, 0, nullptr, 16, 16};
    const Case cases[] = {
        {"valid mask", [](ImageHeader&) {}, 0},
        {"8-bit mask", [](ImageHeader& m) { m.depth = KRO_DEPTH_8U; }, -117},
        {"32-bit float mask", [](ImageHeader& m) { m.depth = KRO_DEPTH_32F; }, -117},
        {"tiled mask",
         [](ImageHeader& m) {
             m.imageData = nullptr;
             m.tileInfo = &tiles;
         },
         -26},
        {"tiled mask with data too", [](ImageHeader& m) { m.tileInfo = &tiles; }, -26},
        {"mask width 0", [](ImageHeader& m) { m.width = 0; }, -110},
        {"mask without data", [](ImageHeader& m) { m.imageData = nullptr; }, -112},
        {"mask widthStep 0", [](ImageHeader& m) { m.widthStep = 0; }, -113},
        {"mask with two channels", [](ImageHeader& m) { m.nChannels = 2; }, -116},
        {"mask align", [](ImageHeader& m) { m.align = 5; }, -121},
        {"mask COI",
         [](ImageHeader& m) {
             // The mask has one channel, so coi 2 is one too many: -24 becomes -124.
             static ImageRoi roi = {2, 0, 0, 1, 1};
             m.roi = &roi;
         },
         -124},
    };
    for (const Case& c : cases) {
        ImageHeader mask = maskHeader();
        c.change(mask);
        ImageHeader h = plainHeader();
        h.maskRoi = &mask;
        kroSetErrStatus(0);
        EXPECT_EQ(kroValidateHeader(&h), c.status) << c.name;
        EXPECT_EQ(kroGetErrStatus(), c.status) << c.name;
    }
    kroSetErrStatus(0);
}

// Align 7, the mask's zero width and the ROI's negative offset are faults of three different
// stages. Repairing align uncovers the mask's -110, which still hides the ROI's -11.
TEST(ValidateHeader, MaskCheckComesAfterTheImagesOwnFields) {
    ImageHeader mask = maskHeader();
    mask.width = 0;
    ImageHeader h = plainHeader();
    h.maskRoi = &mask;
    h.align = 7;
    EXPECT_EQ(kroValidateHeader(&h), -21);
    h.align = 4;
    static ImageRoi badRoi = {0, -1, 0, 1, 1};
    h.roi = &badRoi;  // the ROI is checked only after the mask
    EXPECT_EQ(kroValidateHeader(&h), -110);
    kroSetErrStatus(0);
}

// A failure overwrites the stored status, but success does not clear it: -4 is still there after a
// valid header. A caller must therefore use the return value, not the stored status, to learn the
// result.
TEST(ValidateHeader, NullHeaderAndAValidHeaderLeavesTheStatus) {
    kroSetErrStatus(0);
    EXPECT_EQ(kroValidateHeader(nullptr), -9);
    EXPECT_EQ(kroGetErrStatus(), -9);
    ImageHeader h = plainHeader();
    kroSetErrStatus(-4);
    EXPECT_EQ(kroValidateHeader(&h), 0);
    EXPECT_EQ(kroGetErrStatus(), -4);
    kroSetErrStatus(0);
}

TEST(ValidateHeader, SizesBeyondThirtyTwoBitsAreRefused) {
    // The rule's values computed in 32 bits would wrap: the row of 2^29 + 1 bytes has 2^32 + 8
    // bits (a 4-byte step after wrapping), 65536 rows of 65536 bytes make 2^32 bytes (0).
    const struct {
        int32_t width, height, nChannels, order, status;
    } cases[] = {
        {(1 << 29) + 1, 1, 1, KRO_DATA_ORDER_PIXEL, -10},
        {1 << 28, 1, 1, KRO_DATA_ORDER_PIXEL, -10},
        {(1 << 28) - 4, 1, 1, KRO_DATA_ORDER_PIXEL, 0},
        {65536, 65536, 1, KRO_DATA_ORDER_PIXEL, -10},
        {65536, 32768, 1, KRO_DATA_ORDER_PIXEL, -10},
        {65536, 32767, 1, KRO_DATA_ORDER_PIXEL, 0},
        {65536, 16384, 2, KRO_DATA_ORDER_PLANE, -10},
        {65536, 16383, 2, KRO_DATA_ORDER_PLANE, 0},
        {0x7FFFFFFF, 0x7FFFFFFF, 1, KRO_DATA_ORDER_PIXEL, -10},
    };
    for (const auto& c : cases) {
        ImageHeader h = plainHeader();
        h.width = c.width;
        h.height = c.height;
        h.nChannels = c.nChannels;
        h.dataOrder = c.order;
        // The rule's step and size where they fit, so that only the sizes are at fault.
        const int64_t step = (static_cast<int64_t>(c.width) * (c.order ? 1 : c.nChannels) * 8 + 31) / 32 * 4;
        const int64_t size = step * c.height * (c.order ? c.nChannels : 1);
        h.widthStep = step > INT32_MAX ? INT32_MAX : static_cast<int32_t>(step);
        h.imageSize = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
        kroSetErrStatus(0);
        EXPECT_EQ(kroValidateHeader(&h), c.status) << c.width << "x" << c.height;
    }
    kroSetErrStatus(0);
}

// A mask chain is followed through each mask's own check; one that comes back to a header it has
// passed would be followed without end, so it is refused with -112 (the mask variant of the
// pointer fault) wherever it starts. Chains that end keep their statuses, a fault found before
// the loop is reached included.
TEST(ValidateHeader, MaskChainThatLoopsIsRefused) {
    struct ChainCase {
        const char* name;
        bool bitImage;       // the image itself 1-bit, so that a mask may point back to it
        int32_t links[4];    // maskRoi of image, a, b, c: -1 none, 0 the image, 1..3 a..c
        int32_t badDepthOf;  // a mask (1..3) given depth 8U, or 0
        int32_t zeroWidthOf; // a mask (1..3) given width 0, or 0
        int32_t status;
    };
    // In the last row the walk goes image, a, b; b has the wrong depth, so -17 becomes -217 before
    // the link back to a is followed. The loop status stays -112 however deep the loop closes.
    const ChainCase cases[] = {
        {"mask is its own mask", false, {1, 1, -1, -1}, 0, 0, -112},
        {"mask's mask is the image", true, {1, 0, -1, -1}, 0, 0, -112},
        {"image is its own mask", true, {0, -1, -1, -1}, 0, 0, -112},
        {"third mask leads back to the second", false, {1, 2, 3, 2}, 0, 0, -112},
        {"three masks that end", false, {1, 2, 3, -1}, 0, 0, 0},
        {"chain ending in a mask of width 0", false, {1, 2, -1, -1}, 0, 2, -210},
        {"loop behind a mask of the wrong depth", false, {1, 2, 1, -1}, 2, 0, -217},
    };
    for (const ChainCase& c : cases) {
        // Same order as the indexes in links: 0 is the image, 1 to 3 are a, b and c. An image that
        // serves as a mask must be 1-bit, or the depth fault would be found instead of the loop.
        ImageHeader headers[4] = {c.bitImage ? maskHeader() : plainHeader(), maskHeader(),
                                  maskHeader(), maskHeader()};
        // Links can be set only once the array exists, because they point to its elements.
        for (int32_t i = 0; i < 4; ++i)
            headers[i].maskRoi = c.links[i] < 0 ? nullptr : &headers[c.links[i]];
        if (c.badDepthOf) headers[c.badDepthOf].depth = KRO_DEPTH_8U;
        if (c.zeroWidthOf) headers[c.zeroWidthOf].width = 0;
        kroSetErrStatus(0);
        EXPECT_EQ(kroValidateHeader(&headers[0]), c.status) << c.name;
        EXPECT_EQ(kroGetErrStatus(), c.status) << c.name;
    }
    kroSetErrStatus(0);
}

// A mask chain holds at most KRO_MAX_MASK_CHAIN masks: a longer one is refused with
// KRO_STATUS_UNSUPPORTED, checked link after link (a chain of 30,000 links is refused at its
// 65th, without using the stack per link); faults and loops within the cap keep their
// statuses (each link down a chain subtracts the mask offset once more), and a loop of any
// length is still refused with -112.
TEST(ValidateHeader, MaskChainsAreRefusedPastTheirCap) {
    struct ChainCase {
        const char* name;
        int32_t masks;       // masks after the image, each the mask of the one before
        int32_t loopTo;      // the last mask's mask: -1 none, else the index of a header
        int32_t zeroWidthOf; // a mask (1..masks) given width 0, or 0
        int32_t status;
        // The chain from the first mask on as the mask of a header being made: one link longer.
        int32_t createStatus;
    };
    const int32_t cap = KRO_MAX_MASK_CHAIN, unsupported = KRO_STATUS_UNSUPPORTED;
    const ChainCase cases[] = {
        {"as long as the cap", cap, -1, 0, 0, unsupported},
        {"one short of the cap", cap - 1, -1, 0, 0, 0},
        {"one past the cap", cap + 1, -1, 0, unsupported, unsupported},
        {"30,000 links", 30000, -1, 0, unsupported, unsupported},
        {"fault in the last link of the cap", cap, -1, cap, -10 - 100 * cap, unsupported},
        {"fault past the cap", cap + 1, -1, cap + 1, unsupported, unsupported},
        {"fault within the cap of a longer chain", cap + 5, -1, 3, -310, -410},
        {"loop of 100 masks", 100, 1, 0, -112, -112},
        {"loop back to the image after 200 masks", 200, 0, 0, -112, -112},
        {"loop behind a fault", 10, 2, 5, -510, -610},
    };
    for (const ChainCase& c : cases) {
        std::vector<ImageHeader> headers(static_cast<size_t>(c.masks) + 1, maskHeader());
        for (size_t i = 0; i + 1 < headers.size(); ++i) headers[i].maskRoi = &headers[i + 1];
        if (c.loopTo >= 0) headers.back().maskRoi = &headers[static_cast<size_t>(c.loopTo)];
        if (c.zeroWidthOf) headers[static_cast<size_t>(c.zeroWidthOf)].width = 0;
        kroSetErrStatus(0);
        EXPECT_EQ(kroValidateHeader(&headers[0]), c.status) << c.name;
        EXPECT_EQ(kroGetErrStatus(), c.status) << c.name;

        RecordingHandler recording;
        ImageHeader* made = kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY", 0, 0, 4, 4,
                                                 4, nullptr, &headers[0], nullptr, nullptr);
        EXPECT_EQ(made == nullptr, c.createStatus != 0) << c.name;
        EXPECT_EQ(kroGetErrStatus(), c.createStatus) << c.name;
        if (made) kroDeallocate(made, KRO_FREE_HEADER);
    }
    kroSetErrStatus(0);
}

// A chain one link past the cap through the operations and header creation: refused with
// KRO_STATUS_UNSUPPORTED and a context that says why, nothing written.
TEST(ValidateHeader, TooLongMaskChainIsReportedByTheOperations) {
    std::vector<ImageHeader> chain(KRO_MAX_MASK_CHAIN + 1, maskHeader());
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i].maskRoi = &chain[i + 1];
    const std::string context = "Mask chain longer than 64 masks (KRO_MAX_MASK_CHAIN)";
    ImageHeader src = plainHeader(), dst = plainHeader();
    src.maskRoi = &chain[0];
    unsigned char dstPixels[16];
    memset(dstPixels, 0x5A, sizeof dstPixels);
    dst.imageData = dstPixels;
    for (int32_t op = 0; op < 2; ++op) {
        RecordingHandler recording;
        if (op == 0) kroZoom(&src, &dst, 2, 1, 2, 1, KRO_INTER_NN);
        else kroDecimate(&src, &dst, 1, 1, 1, 1, KRO_INTER_NN);
        ASSERT_EQ(RecordingHandler::reports().size(), 1u) << op;
        EXPECT_EQ(RecordingHandler::reports()[0].status, KRO_STATUS_UNSUPPORTED) << op;
        EXPECT_EQ(RecordingHandler::reports()[0].context, context) << op;
        for (unsigned char b : dstPixels) EXPECT_EQ(b, 0x5A) << op;
    }
    {
        RecordingHandler recording;
        EXPECT_EQ(kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY", 0, 0, 4, 4, 4, nullptr,
                                       &chain[0], nullptr, nullptr),
                  nullptr);
        ASSERT_EQ(RecordingHandler::reports().size(), 1u);
        EXPECT_EQ(RecordingHandler::reports()[0].status, KRO_STATUS_UNSUPPORTED);
        EXPECT_EQ(RecordingHandler::reports()[0].context, context);
    }
    kroSetErrStatus(0);
}

// The operations that check headers report the looping chain with its status.
TEST(ValidateHeader, LoopingMaskChainIsReportedByTheOperations) {
    // The shortest loop: a mask whose own mask is itself.
    ImageHeader loop = maskHeader();
    loop.maskRoi = &loop;
    ImageHeader src = plainHeader(), dst = plainHeader();
    src.maskRoi = &loop;
    // The destination gets its own 16 bytes, so it does not share g_pixels with the source.
    unsigned char dstPixels[16] = {};
    dst.imageData = dstPixels;
    {
        // Each block has its own handler, and expecting exactly one report relies on the list
        // starting empty.
        RecordingHandler recording;
        kroZoom(&src, &dst, 2, 1, 2, 1, KRO_INTER_NN);
        ASSERT_EQ(RecordingHandler::reports().size(), 1u);
        EXPECT_EQ(RecordingHandler::reports()[0].status, -112);
        EXPECT_EQ(RecordingHandler::reports()[0].context, std::string("Incorrect Image"));
    }
    {
        RecordingHandler recording;
        // A refused mask means that no header is returned, so there is nothing to release.
        EXPECT_EQ(kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY", 0, 0, 4, 4, 4, nullptr,
                                       &loop, nullptr, nullptr),
                  nullptr);
        ASSERT_EQ(RecordingHandler::reports().size(), 1u);
        EXPECT_EQ(RecordingHandler::reports()[0].status, -112);
    }
    {
        RecordingHandler recording;
        ImageHeader bare = plainHeader();
        // The header has neither data nor tiles, which the full header check would answer with
        // -12; the expected -112 shows that allocation looks at the mask without requiring pixels
        // first.
        bare.imageData = nullptr;
        bare.maskRoi = &loop;
        kroAllocateImage(&bare, 0, 0);
        ASSERT_EQ(RecordingHandler::reports().size(), 1u);
        EXPECT_EQ(RecordingHandler::reports()[0].status, -112);
        EXPECT_EQ(bare.imageData, nullptr);
    }
    kroSetErrStatus(0);
}
