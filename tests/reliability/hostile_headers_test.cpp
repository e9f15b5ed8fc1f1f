// Every header fault the header check knows, on the source and on the destination, through
// each public operation, with a host's handler and with the returning mode: the call returns,
// the fault's status is reported under the operation's name with "Incorrect Image" (kroResize
// adds its backtrace), the status stays readable, and the destination is not touched.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "reliability/pictures.h"
#include "support/recording.h"

namespace {

// A plain 8U image over an exactly sized buffer, with room for the records a fault needs.
struct Plain {
    Plain() {
        memset(&h, 0, sizeof h);
        h.headerSize = sizeof(ImageHeader);
        memcpy(h.colorModel, "GRAY", 4);
        memcpy(h.channelSeq, "GRAY", 4);
        h.nChannels = 1;
        h.depth = KRO_DEPTH_8U;
        h.align = 4;
        h.width = h.height = 8;
        h.widthStep = 8;
        h.imageSize = 64;
        pixels.assign(64, 0x5A);
        h.imageData = pixels.data();
        mask = h;
        mask.depth = KRO_DEPTH_1U;
        mask.widthStep = 4;
        mask.imageSize = 32;
        maskBits.assign(32, 0xFF);
        mask.imageData = maskBits.data();
        maskOfMask = mask;
        maskOfMask.imageData = maskBits.data();
    }
    ImageHeader h, mask, maskOfMask;
    ImageRoi roi{0, 0, 0, 8, 8}, maskRoi{0, 0, 0, 8, 8};
    TileInfo tile{};
    std::vector<unsigned char> pixels, maskBits;
};

void noTiles(ImageHeader*, int32_t, int32_t, int32_t) {}

struct Fault {
    const char* name;
    int32_t status;
    std::function<void(Plain&)> apply;
    bool destinationOnly = false;  // a fault only where the image is written
};

void tiled(Plain& p, int32_t tw, int32_t th, TileCallback cb) {
    p.h.imageData = nullptr;
    p.tile.callBack = cb;
    p.tile.width = tw;
    p.tile.height = th;
    p.h.tileInfo = &p.tile;
}

void withMask(Plain& p) { p.h.maskRoi = &p.mask; }

const std::vector<Fault>& faults() {
    static const std::vector<Fault> table = {
        {"data and tiles both", -12, [](Plain& p) { p.h.tileInfo = &p.tile; p.tile.callBack = noTiles; p.tile.width = p.tile.height = 8; }},
        {"neither data nor tiles", -12, [](Plain& p) { p.h.imageData = nullptr; }},
        {"imageSize 0", -10, [](Plain& p) { p.h.imageSize = 0; }},
        {"widthStep 0", -13, [](Plain& p) { p.h.widthStep = 0; }},
        {"widthStep negative", -13, [](Plain& p) { p.h.widthStep = INT32_MIN; }},
        // The pixel data must hold every row: 7 rows at widthStep and one row of pixels.
        {"imageSize one byte short of the rows", -10, [](Plain& p) { p.h.imageSize = 63; }},
        {"imageSize short of rows at a wider step", -10, [](Plain& p) { p.h.widthStep = 12; }},
        {"imageSize short of the second plane", -10, [](Plain& p) { p.h.nChannels = 2; p.h.dataOrder = KRO_DATA_ORDER_PLANE; }},
        {"imageSize short of 16-bit rows", -10, [](Plain& p) { p.h.depth = KRO_DEPTH_16U; p.h.widthStep = 16; }},
        // Rows that overlap are read alike in any order, but written ones would overwrite one
        // another: a destination's step must hold its row (the size holds the rows here).
        {"destination rows that overlap", -13, [](Plain& p) { p.h.widthStep = 7; }, true},
        {"destination 16-bit rows that overlap", -13, [](Plain& p) { p.h.depth = KRO_DEPTH_16U; p.h.widthStep = 8; p.pixels.resize(72); p.h.imageData = p.pixels.data(); p.h.imageSize = 72; }, true},
        {"height 0", -10, [](Plain& p) { p.h.height = 0; }},
        {"width negative", -10, [](Plain& p) { p.h.width = -1; }},
        {"size before channels", -10, [](Plain& p) { p.h.width = 0; p.h.nChannels = 0; }},
        {"no channels", -15, [](Plain& p) { p.h.nChannels = 0; }},
        {"1-bit with three channels", -16, [](Plain& p) { p.h.depth = KRO_DEPTH_1U; p.h.nChannels = 3; }},
        {"depth 12", -17, [](Plain& p) { p.h.depth = 12; }},
        {"depth 1 with the sign bit", -17, [](Plain& p) { p.h.depth = static_cast<int32_t>(0x80000001u); }},
        {"alpha not the last channel", -18, [](Plain& p) { p.h.alphaChannel = 2; }},
        {"data order 2", -19, [](Plain& p) { p.h.dataOrder = 2; }},
        {"origin -1", -20, [](Plain& p) { p.h.origin = -1; }},
        {"align 2", -21, [](Plain& p) { p.h.align = 2; }},
        {"align 64", -21, [](Plain& p) { p.h.align = 64; }},
        {"null tile callback", -22, [](Plain& p) { tiled(p, 8, 8, nullptr); }},
        {"tile width 12", -23, [](Plain& p) { tiled(p, 12, 8, noTiles); }},
        {"tile height 0", -23, [](Plain& p) { tiled(p, 8, 0, noTiles); }},
        {"tile width negative", -23, [](Plain& p) { tiled(p, -8, 8, noTiles); }},
        {"coi -1", -24, [](Plain& p) { p.roi.coi = -1; p.h.roi = &p.roi; }},
        {"coi past the channels", -24, [](Plain& p) { p.roi.coi = 2; p.h.roi = &p.roi; }},
        {"coi INT32_MAX", -24, [](Plain& p) { p.roi.coi = INT32_MAX; p.h.roi = &p.roi; }},
        {"roi height 0", -25, [](Plain& p) { p.roi.height = 0; p.h.roi = &p.roi; }},
        {"roi width negative", -25, [](Plain& p) { p.roi.width = -3; p.h.roi = &p.roi; }},
        {"roi xOffset -1", -11, [](Plain& p) { p.roi.xOffset = -1; p.h.roi = &p.roi; }},
        {"roi yOffset INT32_MIN", -11, [](Plain& p) { p.roi.yOffset = INT32_MIN; p.h.roi = &p.roi; }},
        {"mask of depth 8U", -117, [](Plain& p) { withMask(p); p.mask.depth = KRO_DEPTH_8U; }},
        {"tiled mask", -26, [](Plain& p) { withMask(p); p.mask.imageData = nullptr; p.mask.tileInfo = &p.tile; p.tile.callBack = noTiles; p.tile.width = p.tile.height = 8; }},
        {"mask without data", -112, [](Plain& p) { withMask(p); p.mask.imageData = nullptr; }},
        {"mask imageSize 0", -110, [](Plain& p) { withMask(p); p.mask.imageSize = 0; }},
        {"mask widthStep 0", -113, [](Plain& p) { withMask(p); p.mask.widthStep = 0; }},
        {"mask imageSize short of its rows", -110, [](Plain& p) { withMask(p); p.mask.imageSize = 28; }},
        {"mask width 0", -110, [](Plain& p) { withMask(p); p.mask.width = 0; }},
        {"mask with two channels", -116, [](Plain& p) { withMask(p); p.mask.nChannels = 2; }},
        {"mask alpha", -118, [](Plain& p) { withMask(p); p.mask.alphaChannel = 3; }},
        {"mask order 5", -119, [](Plain& p) { withMask(p); p.mask.dataOrder = 5; }},
        {"mask origin 2", -120, [](Plain& p) { withMask(p); p.mask.origin = 2; }},
        {"mask align 3", -121, [](Plain& p) { withMask(p); p.mask.align = 3; }},
        {"mask coi 2", -124, [](Plain& p) { withMask(p); p.maskRoi.coi = 2; p.mask.roi = &p.maskRoi; }},
        {"mask roi width 0", -125, [](Plain& p) { withMask(p); p.maskRoi.width = 0; p.mask.roi = &p.maskRoi; }},
        {"mask roi xOffset -1", -111, [](Plain& p) { withMask(p); p.maskRoi.xOffset = -1; p.mask.roi = &p.maskRoi; }},
        {"mask whose mask is 8U", -217, [](Plain& p) { withMask(p); p.maskOfMask.depth = KRO_DEPTH_8U; p.mask.maskRoi = &p.maskOfMask; }},
    };
    return table;
}

struct Call {
    const char* name;
    Operation op;
    int32_t interpolate;
    const char* checker;  // the name the header check is reported under
};

const Call kCalls[] = {
    {"kroZoom", kZoom, KRO_INTER_LINEAR, "kroZoom"},
    {"kroDecimate", kDecimate, KRO_INTER_CUBIC, "Decimate"},
    {"kroResize", kResize, KRO_INTER_NN, "kroZoom"},
    {"kroResize super", kResize, KRO_INTER_SUPER, "Decimate"},
};

// How a host keeps failures from ending the process, through the public error controls: its
// own handler (the mode stays 0), or the library's handler in the returning mode.
enum Style { kHostHandler, kReturningMode };
const char* styleName(Style style) {
    return style == kHostHandler ? "host handler" : "returning mode";
}

thread_local std::vector<Report> t_hostReports;
int32_t hostHandler(int32_t status, const char* func, const char* context, const char* file,
                    int32_t) {
    t_hostReports.push_back({status, func, context, file});
    return status;
}

// Sets a style for the length of one call and puts the thread's defaults back afterwards.
struct HostSetting {
    explicit HostSetting(Style style) {
        t_hostReports.clear();
        kroSetErrStatus(0);
        if (style == kHostHandler) kroRedirectError(hostHandler);
        else kroSetErrMode(KRO_ERRMODE_RETURN);
    }
    ~HostSetting() {
        kroRedirectError(nullptr);
        kroSetErrMode(KRO_ERRMODE_EXIT);
        kroSetErrStatus(0);
    }
};

// Runs one call with the fault on the source (or the destination) and checks the outcome: the
// call returns, the status is the fault's, the destination is as it was, and a host handler saw
// the fault's report (and kroResize's backtrace).
void expectRefused(Style style, const Call& call, const char* fault, int32_t status,
                   ImageHeader* src, ImageHeader* dst, const std::vector<unsigned char>& dstPixels,
                   const std::vector<unsigned char>& dstBefore) {
    SCOPED_TRACE(std::string(call.name) + ", " + styleName(style) + ", " + fault);
    HostSetting setting(style);
    runOperation(call.op, src, dst, 1, 1, 1, 1, call.interpolate);
    EXPECT_EQ(kroGetErrStatus(), status);
    EXPECT_EQ(dstPixels, dstBefore);
    const std::vector<Report>& r = t_hostReports;
    if (style == kReturningMode) {
        EXPECT_TRUE(r.empty());
        return;
    }
    const size_t expected = call.op == kResize ? 2 : 1;
    ASSERT_EQ(r.size(), expected);
    EXPECT_EQ(r[0].status, status);
    EXPECT_EQ(r[0].func, call.checker);
    EXPECT_EQ(r[0].context, "Incorrect Image");
    if (call.op == kResize) {
        EXPECT_EQ(r[1].status, KRO_STATUS_BACKTRACE);
        EXPECT_EQ(r[1].func, "kroResize");
        EXPECT_EQ(r[1].context, "");
    }
}

TEST(HostileHeaders, EveryFaultIsRefusedWithItsStatus) {
    for (Style style : {kHostHandler, kReturningMode}) {
        for (const Call& call : kCalls) {
            for (const Fault& f : faults()) {
                if (f.destinationOnly) continue;
                Plain src, dst;
                f.apply(src);
                const std::vector<unsigned char> before = dst.pixels;
                expectRefused(style, call, (std::string("source: ") + f.name).c_str(), f.status,
                              &src.h, &dst.h, dst.pixels, before);
            }
            for (const Fault& f : faults()) {
                Plain src, dst;
                f.apply(dst);
                const std::vector<unsigned char> before = dst.pixels;
                expectRefused(style, call, (std::string("destination: ") + f.name).c_str(),
                              f.status, &src.h, &dst.h, dst.pixels, before);
            }
            Plain image;
            const std::vector<unsigned char> before = image.pixels;
            expectRefused(style, call, "null source", KRO_STATUS_NULL_HEADER, nullptr, &image.h,
                          image.pixels, before);
            expectRefused(style, call, "null destination", KRO_STATUS_NULL_HEADER, &image.h,
                          nullptr, image.pixels, before);
        }
    }
}

// A status left negative by an earlier failure: every operation returns without work and the
// status stays; kroResize reports its backtrace to the handler (a host in mode 0 that left such
// a status behind sees the process end there, as kroResize traces every negative status).
TEST(HostileHeaders, AnEarlierFailureStopsTheWorkAndStaysInPlace) {
    for (Style style : {kHostHandler, kReturningMode}) {
        for (const Call& call : kCalls) {
            SCOPED_TRACE(std::string(call.name) + ", " + styleName(style));
            Plain src, dst;
            src.pixels.assign(src.pixels.size(), 0x11);
            const std::vector<unsigned char> before = dst.pixels;
            HostSetting setting(style);
            kroSetErrStatus(KRO_STATUS_BAD_ALIGN);
            runOperation(call.op, &src.h, &dst.h, 1, 1, 1, 1, call.interpolate);
            EXPECT_EQ(kroGetErrStatus(), KRO_STATUS_BAD_ALIGN);
            EXPECT_EQ(dst.pixels, before);
            const size_t expected = style == kHostHandler && call.op == kResize ? 1 : 0;
            ASSERT_EQ(t_hostReports.size(), expected);
            if (expected) {
                EXPECT_EQ(t_hostReports[0].status, KRO_STATUS_BACKTRACE);
                EXPECT_EQ(t_hostReports[0].func, "kroResize");
                EXPECT_EQ(t_hostReports[0].context, "");
            }
        }
    }
}

// A source whose rows overlap (a step below its row, its size holding the rows) is read as its
// step says: each operation copies it at factor 1 row by row from the overlapping bytes.
TEST(HostileHeaders, SourceRowsMayOverlap) {
    for (const Call& call : kCalls) {
        Plain src, dst;
        src.h.widthStep = 3;
        src.h.imageSize = 7 * 3 + 8;
        for (size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = static_cast<unsigned char>(i * 7 + 1);
        RecordingHandler rec;
        runOperation(call.op, &src.h, &dst.h, 1, 1, 1, 1, call.interpolate);
        EXPECT_TRUE(RecordingHandler::reports().empty()) << call.name << ": " << RecordingHandler::firstContext();
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(dst.pixels[y * 8 + x], static_cast<unsigned char>((y * 3 + x) * 7 + 1))
                    << call.name << " " << x << "," << y;
    }
}

// The faults' headers differ from a valid one only in the faulty field: the same call with the
// unchanged headers succeeds, so each refusal above is the fault's doing.
TEST(HostileHeaders, TheUnchangedHeadersPass) {
    for (const Call& call : kCalls) {
        Plain src, dst;
        src.h.maskRoi = &src.mask;
        src.mask.maskRoi = &src.maskOfMask;
        src.roi.coi = 1;
        src.h.roi = &src.roi;
        RecordingHandler rec;
        runOperation(call.op, &src.h, &dst.h, 1, 1, 1, 1, call.interpolate);
        for (const Report& r : RecordingHandler::reports())
            ADD_FAILURE() << call.name << ": " << r.status << " " << r.context;
    }
}

}  // namespace
