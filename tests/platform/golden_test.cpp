// Same bytes on every build: a fixed set of resampling calls over deterministic inputs, each
// output digested and compared with the digest stored in golden_digests.h.
//
// The stored digests are what the x86-64 Linux build produces; the i686 Linux and 32-bit
// Windows builds (the Windows one also through kro.dll itself) must produce the very same
// bytes, at every instruction level (KRO_SIMD). The test does not say the outputs are right
// (the kernels' own tests do); it says every build and level computes them alike, so float
// rounding, 32-bit pointer arithmetic, the vector paths and the platform layer change nothing.
// It also checks, within the run, that every call over tiled images that must write what the
// same call over plain images writes does so (see tiledDifference), and that the table says
// the same of each entry. After a deliberate change of a kernel's output, or for a new case,
// regenerate the table with scripts/golden-update (it prints the changed entries) and confirm
// it on the two 32-bit builds (scripts/test-32).
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kro.h"
#include "support/recording.h"
#include "support/tiled_image.h"

namespace {

#include "platform/golden_digests.h"

// 64-bit FNV-1a.
struct Digest {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(const void* data, size_t bytes) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
};

// Deterministic content for `bytes` bytes of data of `depth`: every byte defined, floats of
// moderate range with few significant bits, so inputs are the same on every build.
void fillPattern(unsigned char* data, size_t bytes, int32_t depth, uint32_t seed) {
    uint32_t s = seed;
    auto next = [&s] { return s = s * 1664525u + 1013904223u; };
    if (depth == KRO_DEPTH_32F) {
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            float v = static_cast<float>(static_cast<int32_t>(next() >> 20) - 2048) / 16.0f;
            memcpy(data + i, &v, 4);
        }
    } else {
        for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(next() >> 24);
    }
}

// A plain image whose pixel data the test owns.
class PlainImage {
public:
    PlainImage(int32_t channels, int32_t depth, int32_t order, int32_t width, int32_t height,
               int32_t origin = KRO_ORIGIN_TL, int32_t align = KRO_ALIGN_4BYTES) {
        header_ = kroCreateImageHeader(channels, 0, depth, "GRAY", "GRAY", order, origin, align,
                                       width, height, nullptr, nullptr, nullptr, nullptr);
        data_.assign(static_cast<size_t>(header_->imageSize), 0);
        header_->imageData = data_.data();
    }
    ~PlainImage() {
        header_->roi = nullptr;
        header_->maskRoi = nullptr;
        kroDeallocate(header_, KRO_FREE_HEADER);
    }
    PlainImage(const PlainImage&) = delete;
    PlainImage& operator=(const PlainImage&) = delete;
    ImageHeader* header() { return header_; }
    std::vector<unsigned char>& data() { return data_; }

private:
    ImageHeader* header_;
    std::vector<unsigned char> data_;
};

// One side of a call: a plain or a tiled (8 x 8 tiles) image, with its ROI and mask.
class Side {
public:
    Side(int32_t channels, int32_t depth, int32_t order, int32_t width, int32_t height, bool tiled,
         uint32_t seed, int32_t origin, int32_t align) {
        if (tiled) {
            tiled_.reset(new TiledImage(channels, depth, order, align, width, height, 8, 8));
            header_ = tiled_->tiled();
            header_->origin = origin;
            data_ = tiled_->pixels();
            bytes_ = tiled_->bytes();
        } else {
            plain_.reset(new PlainImage(channels, depth, order, width, height, origin, align));
            header_ = plain_->header();
            data_ = plain_->data().data();
            bytes_ = plain_->data().size();
        }
        fillPattern(data_, bytes_, depth, seed);
    }
    ~Side() {
        header_->roi = nullptr;
        header_->maskRoi = nullptr;
    }
    void setRoi(int32_t coi, int32_t x, int32_t y, int32_t width, int32_t height) {
        roi_ = ImageRoi{coi, x, y, width, height};
        header_->roi = &roi_;
    }
    void setMask(uint32_t seed) {
        mask_.reset(
            new PlainImage(1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, header_->width, header_->height));
        fillPattern(mask_->data().data(), mask_->data().size(), KRO_DEPTH_1U, seed);
        header_->maskRoi = mask_->header();
    }
    // A region of interest inside the mask set by setMask.
    void setMaskRoi(int32_t x, int32_t y, int32_t width, int32_t height) {
        maskRoi_ = ImageRoi{0, x, y, width, height};
        mask_->header()->roi = &maskRoi_;
    }
    ImageHeader* header() { return header_; }
    const unsigned char* data() const { return data_; }
    size_t bytes() const { return bytes_; }
    std::string protocolProblems() const { return tiled_ ? tiled_->protocolProblems() : ""; }

private:
    std::unique_ptr<PlainImage> plain_;
    std::unique_ptr<TiledImage> tiled_;
    std::unique_ptr<PlainImage> mask_;
    ImageHeader* header_;
    unsigned char* data_;
    size_t bytes_;
    ImageRoi roi_;
    ImageRoi maskRoi_;
};

enum : unsigned {
    kTiledSrc = 1,
    kTiledDst = 2,
    kSrcMask = 4,
    kDstMask = 8,
    kRoi = 16,      // regions of interest inside both images, with a channel of interest
    kMaskRoi = 32,  // regions of interest inside the masks
    kBottomLeft = 64,  // both images with bottom-left origin
    kAlign8 = 128,     // rows of both images aligned to 8, 16 or 32 bytes (else 4)
    kAlign16 = 256,
    kAlign32 = 512,
};

struct Call {
    std::string name;
    void (*operation)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t);
    int32_t channels, depth, order;
    int32_t srcWidth, srcHeight, dstWidth, dstHeight;
    int32_t xDst, xSrc, yDst, ySrc, method;
    unsigned flags;
};

const char* depthName(int32_t depth) {
    switch (depth) {
        case KRO_DEPTH_1U:
            return "1u";
        case KRO_DEPTH_8U:
            return "8u";
        case KRO_DEPTH_16U:
            return "16u";
        default:
            return "32f";
    }
}

std::string describe(const char* op, int32_t channels, int32_t depth, int32_t order, int32_t method,
                     unsigned flags) {
    static const char* const kMethods[] = {"nn", "linear", "cubic", "super"};
    std::string name = std::string(op) + "/" + depthName(depth) + "/" +
                       (order == KRO_DATA_ORDER_PIXEL ? "pixel" : "plane") +
                       std::to_string(channels) + "/" + kMethods[method];
    if (flags & kTiledSrc) name += "/tiledsrc";
    if (flags & kTiledDst) name += "/tileddst";
    if (flags & kSrcMask) name += "/srcmask";
    if (flags & kDstMask) name += "/dstmask";
    if (flags & kRoi) name += "/roi";
    if (flags & kMaskRoi) name += "/maskroi";
    if (flags & kBottomLeft) name += "/bottomleft";
    if (flags & kAlign8) name += "/align8";
    if (flags & kAlign16) name += "/align16";
    if (flags & kAlign32) name += "/align32";
    return name;
}

// The calls: every method, depth and order of each operation, with regions and channels of
// interest, masks and tiled images.
std::vector<Call> calls() {
    std::vector<Call> list;
    struct Format {
        int32_t channels, depth, order;
    };
    const Format formats[] = {
        {1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL},  {1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL},
        {3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL},  {3, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE},
        {4, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL},  {1, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL},
        {2, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL}, {3, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE},
        {1, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL}, {3, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL},
        {2, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE},
    };
    // The zoom machinery: plain and tiled (8 x 8 tiles) sources and destinations, source and
    // destination masks alone and together, with and without regions of interest.
    const std::vector<unsigned> zooming = {
        0,
        kRoi,
        kDstMask,
        kDstMask | kRoi,
        kSrcMask,
        kSrcMask | kRoi,
        kSrcMask | kDstMask,
        kSrcMask | kDstMask | kRoi,
        kSrcMask | kDstMask | kMaskRoi,
        kTiledSrc,
        kTiledSrc | kRoi,
        kTiledDst,
        kTiledDst | kRoi,
        kTiledSrc | kTiledDst,
        kTiledSrc | kTiledDst | kRoi,
        kTiledSrc | kSrcMask | kDstMask,
        kTiledDst | kSrcMask | kDstMask | kRoi,
        kTiledSrc | kTiledDst | kSrcMask | kDstMask | kRoi | kMaskRoi,
    };
    // A destination larger than one 64 x 64 block, so that a tiled source is read block by block;
    // the plain calls beside them run the kernels over longer rows.
    const std::vector<unsigned> blocks = {0, kSrcMask | kDstMask | kRoi | kMaskRoi, kTiledSrc,
                                          kTiledSrc | kSrcMask | kDstMask | kRoi | kMaskRoi};
    // Decimation never reads masks.
    const std::vector<unsigned> reducing = {0,
                                            kRoi,
                                            kTiledDst,
                                            kTiledDst | kRoi,
                                            kTiledSrc,
                                            kTiledSrc | kRoi,
                                            kTiledSrc | kTiledDst,
                                            kTiledSrc | kTiledDst | kRoi};
    // Rows long enough for the widest vector loops, over whole-number and fractional factors.
    const std::vector<unsigned> wide = {0, kRoi, kSrcMask | kDstMask, kTiledSrc | kTiledDst | kRoi};
    // Bottom-left origin and wider row alignments, plain and tiled, with regions and masks.
    const std::vector<unsigned> zoomLayouts = {
        kBottomLeft,
        kBottomLeft | kRoi,
        kBottomLeft | kSrcMask | kDstMask | kRoi | kMaskRoi,
        kBottomLeft | kTiledSrc | kTiledDst | kRoi,
        kAlign8,
        kAlign16 | kRoi | kDstMask,
        kAlign32,
        kAlign32 | kTiledSrc | kTiledDst,
    };
    const std::vector<unsigned> reduceLayouts = {
        kBottomLeft,         kBottomLeft | kRoi, kBottomLeft | kTiledSrc | kTiledDst | kRoi,
        kAlign8,             kAlign16 | kRoi,    kAlign32,
        kAlign32 | kTiledSrc | kTiledDst,
    };
    struct Operation {
        const char* name;
        void (*call)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t);
        int32_t srcWidth, srcHeight, dstWidth, dstHeight, xDst, xSrc, yDst, ySrc, firstMethod,
            lastMethod;
        const std::vector<unsigned>& variants;
    };
    const Operation operations[] = {
        {"zoom", kroZoom, 11, 9, 29, 22, 5, 2, 7, 3, KRO_INTER_NN, KRO_INTER_CUBIC, zooming},
        {"zoomblocks", kroZoom, 31, 27, 70, 67, 9, 4, 5, 2, KRO_INTER_NN, KRO_INTER_CUBIC, blocks},
        {"decimate", kroDecimate, 29, 22, 11, 9, 2, 5, 3, 7, KRO_INTER_NN, KRO_INTER_SUPER,
         reducing},
        {"zoomwhole", kroZoom, 40, 12, 80, 36, 2, 1, 3, 1, KRO_INTER_NN, KRO_INTER_CUBIC, wide},
        {"decimatewide", kroDecimate, 150, 30, 60, 12, 2, 5, 2, 5, KRO_INTER_NN, KRO_INTER_SUPER,
         wide},
        {"decimatehalf", kroDecimate, 150, 30, 75, 15, 1, 2, 1, 2, KRO_INTER_NN, KRO_INTER_SUPER,
         wide},
        // Rows kept whole across, every third row taken.
        {"decimaterows", kroDecimate, 70, 30, 70, 10, 1, 1, 1, 3, KRO_INTER_NN, KRO_INTER_SUPER,
         wide},
        // Wider and lower at once, through the zoom machinery.
        {"resize", kroResize, 13, 17, 21, 6, 3, 2, 1, 3, KRO_INTER_NN, KRO_INTER_CUBIC, zooming},
        // Super-sampling, through decimation.
        {"resize", kroResize, 29, 22, 11, 9, 2, 5, 3, 7, KRO_INTER_SUPER, KRO_INTER_SUPER,
         reducing},
        {"zoom", kroZoom, 11, 9, 29, 22, 5, 2, 7, 3, KRO_INTER_NN, KRO_INTER_CUBIC, zoomLayouts},
        {"decimate", kroDecimate, 29, 22, 11, 9, 2, 5, 3, 7, KRO_INTER_NN, KRO_INTER_SUPER,
         reduceLayouts},
        {"decimatewide", kroDecimate, 150, 30, 60, 12, 2, 5, 2, 5, KRO_INTER_NN, KRO_INTER_SUPER,
         reduceLayouts},
    };
    for (const Operation& op : operations) {
        for (const Format& f : formats) {
            for (int32_t method = op.firstMethod; method <= op.lastMethod; ++method) {
                for (unsigned flags : op.variants) {
                    list.push_back({describe(op.name, f.channels, f.depth, f.order, method, flags),
                                    op.call, f.channels, f.depth, f.order, op.srcWidth,
                                    op.srcHeight, op.dstWidth, op.dstHeight, op.xDst, op.xSrc,
                                    op.yDst, op.ySrc, method, flags});
                }
            }
        }
    }
    return list;
}

// Why a call over tiled images may write other bytes than its plain twin (the same call with
// plain images); null when it must write the same bytes, which the test checks. A zoom over
// tiled images works cell by cell (the destination's tiles, or 64 x 64 blocks when only the
// source is tiled), each cell's positions worked out again from its first column and row, and
// it zooms a source mask cell by cell; a decimation over a tiled source works piece by piece,
// each piece's positions taken relative to its tile. Positions worked out again can round
// otherwise than the plain call's running ones; in these calls that shows only in the cases
// named below.
const char* tiledDifference(const Call& c) {
    if (!(c.flags & (kTiledSrc | kTiledDst))) return nullptr;
    const bool zoomPath =
        c.operation == kroZoom || (c.operation == kroResize && c.method != KRO_INTER_SUPER);
    const bool cells = (c.flags & kTiledDst) || c.dstWidth > 64 || c.dstHeight > 64;
    if (zoomPath && cells && (c.flags & kSrcMask))
        return "source mask zoomed cell by cell, each from a whole mask pixel";
    if (zoomPath && cells && c.depth == KRO_DEPTH_32F && c.method == KRO_INTER_CUBIC)
        return "cubic float weights of positions worked out again per cell";
    if (!zoomPath && (c.flags & kTiledSrc) && c.method == KRO_INTER_CUBIC)
        return "cubic weights of positions taken relative to each source tile";
    return nullptr;
}

// What the table says of an entry: nothing for plain images, "equal" for a tiled call that
// must equal its plain twin, else why it may not.
const char* twinNote(const Call& c) {
    if (!(c.flags & (kTiledSrc | kTiledDst))) return nullptr;
    const char* why = tiledDifference(c);
    return why ? why : "equal";
}

// The operations the calls go through: the library this program links, or kro.dll.
struct Operations {
    typedef void (*Operation)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                              int32_t);
    Operation zoom = kroZoom, decimate = kroDecimate, resize = kroResize;
    Operation of(Operation linked) const {
        return linked == kroZoom ? zoom : linked == kroDecimate ? decimate : resize;
    }
};

// Runs one call; the digest covers the reported statuses and the destination's bytes.
uint64_t run(const Call& c, const Operations& ops, std::string* problems) {
    const int32_t origin = c.flags & kBottomLeft ? KRO_ORIGIN_BL : KRO_ORIGIN_TL;
    const int32_t align = c.flags & kAlign8    ? KRO_ALIGN_8BYTES
                          : c.flags & kAlign16 ? KRO_ALIGN_16BYTES
                          : c.flags & kAlign32 ? KRO_ALIGN_32BYTES
                                               : KRO_ALIGN_4BYTES;
    Side src(c.channels, c.depth, c.order, c.srcWidth, c.srcHeight, c.flags & kTiledSrc, 1234567u,
             origin, align);
    Side dst(c.channels, c.depth, c.order, c.dstWidth, c.dstHeight, c.flags & kTiledDst, 7654321u,
             origin, align);
    if (c.flags & kRoi) {
        int32_t coi = c.channels > 1 ? 2 : 0;
        src.setRoi(coi, 1, 2, c.srcWidth - 3, c.srcHeight - 2);
        dst.setRoi(coi, 2, 1, c.dstWidth - 3, c.dstHeight - 2);
    }
    if (c.flags & kSrcMask) src.setMask(99u);
    if (c.flags & kDstMask) dst.setMask(77u);
    if (c.flags & kMaskRoi) {
        if (c.flags & kSrcMask) src.setMaskRoi(2, 1, c.srcWidth - 3, c.srcHeight - 3);
        if (c.flags & kDstMask) dst.setMaskRoi(1, 2, c.dstWidth - 4, c.dstHeight - 3);
    }
    std::vector<unsigned char> before(dst.data(), dst.data() + dst.bytes());
    Digest d;
    {
        RecordingHandler recording;
        ops.of(c.operation)(src.header(), dst.header(), c.xDst, c.xSrc, c.yDst, c.ySrc, c.method);
        for (const Report& r : RecordingHandler::reports()) {
            *problems += "reported " + std::to_string(r.status) + " \"" + r.context + "\"; ";
            d.add(&r.status, sizeof r.status);
        }
    }
    *problems += src.protocolProblems() + dst.protocolProblems();
    if (memcmp(before.data(), dst.data(), dst.bytes()) == 0)
        *problems += "destination not written; ";
    d.add(dst.data(), dst.bytes());
    return d.value;
}


// The table golden_digests.h holds, for this build's digests.
std::string tableOf(const std::vector<Call>& list, const std::vector<uint64_t>& digests) {
    std::string table =
        "// Digests of the golden calls (golden_test.cpp) as the x86-64 Linux build computes them;\n"
        "// the 32-bit builds must match them exactly. Written by scripts/golden-update. For a call\n"
        "// over tiled images the third field says whether it must equal its plain twin (the same\n"
        "// call over plain images; checked within the run) or why it may not.\n"
        "struct GoldenDigest {\n"
        "    const char* name;\n"
        "    uint64_t digest;\n"
        "    const char* twin;\n"
        "};\n"
        "\n"
        "const GoldenDigest kGoldenDigests[] = {\n";
    for (size_t i = 0; i < list.size(); ++i) {
        char line[400];
        const char* note = twinNote(list[i]);
        snprintf(line, sizeof line, "    {\"%s\", 0x%016llxull, %s%s%s},\n", list[i].name.c_str(),
                 static_cast<unsigned long long>(digests[i]), note ? "\"" : "",
                 note ? note : "nullptr", note ? "\"" : "");
        table += line;
    }
    return table + "};\n";
}

// Runs every call through `ops` and compares with the stored digests; a tiled call that must
// equal its plain twin is also compared with the twin's digest of this run. With KRO_GOLDEN_OUT
// set, writes the table of this run's digests there instead of comparing with the stored ones.
void checkAll(const Operations& ops) {
    std::map<std::string, const GoldenDigest*> stored;
    for (const GoldenDigest& g : kGoldenDigests) stored[g.name] = &g;
    const char* out = getenv("KRO_GOLDEN_OUT");
    const std::vector<Call> list = calls();
    std::vector<uint64_t> digests;
    std::map<std::string, uint64_t> byName;
    for (const Call& c : list) {
        EXPECT_TRUE(byName.count(c.name) == 0) << "two calls named " << c.name;
        std::string problems;
        digests.push_back(run(c, ops, &problems));
        byName[c.name] = digests.back();
        EXPECT_EQ(problems, "") << c.name;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const Call& c = list[i];
        if (c.flags & (kTiledSrc | kTiledDst) && !tiledDifference(c)) {
            Call twin = c;
            twin.flags &= ~(kTiledSrc | kTiledDst);
            std::string problems;
            const uint64_t plain = run(twin, ops, &problems);
            EXPECT_EQ(digests[i], plain) << c.name << " differs from its plain twin";
        }
        if (out) continue;
        auto it = stored.find(c.name);
        if (it == stored.end()) {
            ADD_FAILURE() << "no stored digest for " << c.name;
            continue;
        }
        EXPECT_EQ(it->second->digest, digests[i]) << c.name;
        const char* note = twinNote(c);
        EXPECT_EQ(std::string(it->second->twin ? it->second->twin : "(none)"),
                  std::string(note ? note : "(none)"))
            << c.name << ": the table's note on its plain twin";
    }
    if (out) {
        FILE* f = fopen(out, "wb");
        ASSERT_NE(f, nullptr) << out;
        const std::string table = tableOf(list, digests);
        fwrite(table.data(), 1, table.size(), f);
        fclose(f);
    } else {
        EXPECT_EQ(stored.size(), list.size()) << "stored digests of calls that are gone";
    }
}

#if defined(_WIN32)
// Reports of kro.dll's error reporter, into the list RecordingHandler keeps.
int32_t recordDllReport(int32_t status, const char* func, const char* context, const char* file,
                        int32_t) {
    RecordingHandler::reports().push_back(
        {status, func ? func : "", context ? context : "", file ? file : ""});
    return status;
}

std::string besideThisProgram(const char* file) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + file;
}

template <typename F>
F dllFunction(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
#endif

}  // namespace

TEST(Golden, SameOutputBytesOnEveryBuild) {
    checkAll(Operations());
}

#if defined(_WIN32)
// The same calls through kro.dll itself, loaded as an application loads it; the DLL's own
// thread context gets a recording handler (found as the TLS block that takes a status the
// DLL's kroSetErrStatus stores), so its reports land where this program's do.
TEST(Golden, SameOutputBytesThroughTheDll) {
    HMODULE module = LoadLibraryA(besideThisProgram("kro.dll").c_str());
    ASSERT_NE(module, nullptr);
    Operations dll;
    dll.zoom = dllFunction<Operations::Operation>(module, "kroZoom");
    dll.decimate = dllFunction<Operations::Operation>(module, "kroDecimate");
    dll.resize = dllFunction<Operations::Operation>(module, "kroResize");
    auto setStatus = dllFunction<void(__cdecl*)(int32_t)>(module, "kroSetErrStatus");
    ASSERT_TRUE(dll.zoom && dll.decimate && dll.resize && setStatus);
    const int32_t kMarker = 0x6B726F32;
    setStatus(kMarker);
    ThreadContext* context = nullptr;
    for (DWORD i = 0; i < TLS_MINIMUM_AVAILABLE && !context; ++i) {
        auto* block = static_cast<ThreadContext*>(TlsGetValue(i));
        if (block && block != kroThreadContext() && LocalSize(block) >= sizeof(ThreadContext) &&
            block->status == kMarker)
            context = block;
    }
    ASSERT_NE(context, nullptr) << "kro.dll's thread context";
    const ErrorHandler savedHandler = context->handler;
    const int32_t savedMode = context->errorMode;
    context->handler = &recordDllReport;
    context->errorMode = 1;
    context->status = 0;
    checkAll(dll);
    context->handler = savedHandler;
    context->errorMode = savedMode;
    context->status = 0;
    FreeLibrary(module);
}
#endif
