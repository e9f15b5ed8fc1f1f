// Same bytes on every build: a fixed set of resampling calls over deterministic inputs, each
// output digested and compared with the digest stored in golden_digests.h.
//
// The stored digests are what the x86-64 Linux build produces; the i686 Linux and 32-bit
// Windows builds must produce the very same bytes. The test does not say the outputs are right
// (the kernels' own tests do); it says every build computes them alike, so float rounding,
// 32-bit pointer arithmetic and the platform layer change nothing. After a deliberate change of
// a kernel's output, or for a new case, take the values this test prints on the x86-64 build and
// confirm them on the two 32-bit builds (scripts/test-32).
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kro.h"
#include "pool/pool.h"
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
    PlainImage(int32_t channels, int32_t depth, int32_t order, int32_t width, int32_t height) {
        header_ = kroCreateImageHeader(channels, 0, depth, "GRAY", "GRAY", order, KRO_ORIGIN_TL,
                                       KRO_ALIGN_4BYTES, width, height, nullptr, nullptr, nullptr,
                                       nullptr);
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
         uint32_t seed) {
        if (tiled) {
            tiled_.reset(
                new TiledImage(channels, depth, order, KRO_ALIGN_4BYTES, width, height, 8, 8));
            header_ = tiled_->tiled();
            data_ = tiled_->pixels();
            bytes_ = tiled_->bytes();
        } else {
            plain_.reset(new PlainImage(channels, depth, order, width, height));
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

// Runs one call; the digest covers the reported statuses and the destination's bytes.
uint64_t run(const Call& c, std::string* problems) {
    Side src(c.channels, c.depth, c.order, c.srcWidth, c.srcHeight, c.flags & kTiledSrc, 1234567u);
    Side dst(c.channels, c.depth, c.order, c.dstWidth, c.dstHeight, c.flags & kTiledDst, 7654321u);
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
        c.operation(src.header(), dst.header(), c.xDst, c.xSrc, c.yDst, c.ySrc, c.method);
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

}  // namespace

TEST(Golden, SameOutputBytesOnEveryBuild) {
    std::map<std::string, uint64_t> stored;
    for (const GoldenDigest& g : kGoldenDigests) stored[g.name] = g.digest;
    std::string table;
    std::set<std::string> seen;
    for (const Call& c : calls()) {
        EXPECT_TRUE(seen.insert(c.name).second) << "two calls named " << c.name;
        std::string problems;
        uint64_t digest = run(c, &problems);
        EXPECT_EQ(problems, "") << c.name;
        char line[160];
        snprintf(line, sizeof line, "    {\"%s\", 0x%016llxull},\n", c.name.c_str(),
                 static_cast<unsigned long long>(digest));
        table += line;
        auto it = stored.find(c.name);
        if (it == stored.end()) {
            ADD_FAILURE() << "no stored digest for " << c.name;
        } else {
            EXPECT_EQ(it->second, digest) << c.name;
        }
    }
    if (HasFailure()) printf("digests of this build:\n%s", table.c_str());
}

// The same digests with the work on the pool: 7 threads, and windows of as few as 16 pixels so
// that these small calls are cut too.
TEST(Golden, SameOutputBytesOnThePool) {
    std::map<std::string, uint64_t> stored;
    for (const GoldenDigest& g : kGoldenDigests) stored[g.name] = g.digest;
    kroSetNumThreads(7);
    kroTestSetWindowMinimum(64, 16);
    for (const Call& c : calls()) {
        std::string problems;
        const uint64_t digest = run(c, &problems);
        EXPECT_EQ(problems, "") << c.name;
        auto it = stored.find(c.name);
        if (it != stored.end()) {
            EXPECT_EQ(it->second, digest) << c.name;
        }
    }
    kroTestSetWindowMinimum(0, 0);
    kroSetNumThreads(1);
}
