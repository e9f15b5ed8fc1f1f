// Same bytes on every build: a fixed set of resampling calls over deterministic inputs, each
// output digested and compared with the digest stored in golden_digests.h.
//
// The stored digests are what the x86-64 Linux build produces; the i686 Linux and 32-bit
// Windows builds (the Windows one also through kro.dll itself) must produce the very same
// bytes, at every instruction level (KRO_SIMD). The test does not say the outputs are right
// (the kernels' own tests do); it says every build and level computes them alike, so float
// rounding, 32-bit pointer arithmetic, the vector paths and the platform layer change nothing.
// It also checks, within the run, that every call over tiled images that must write what the
// same call over plain images writes does so (see tiledDifference); the table stores that rule
// for such a call, not a digest of its own. After a deliberate change of a kernel's output, or
// for a new case, regenerate the table with scripts/golden-update (it prints the changed
// entries) and confirm it on the two 32-bit builds (scripts/test-32). A regenerated table is
// checked against the reference of tests/reference first: a call whose bytes the reference
// computes otherwise is not stored (KRO_GOLDEN_REFERENCE=1 runs that check alone).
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
#include "pool/pool.h"
#include "reference/reference.h"
#include "support/recording.h"
#include "support/tiled_image.h"
#include "support/win32_dll.h"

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
    static const char* const kMethods[] = {"nn", "linear", "cubic", "super", "lanczos"};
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
        kSrcMask | kDstMask | kRoi | kMaskRoi,  // the plain twin of the last tiled variant
        kTiledSrc,
        kTiledSrc | kRoi,
        kTiledDst,
        kTiledDst | kRoi,
        kTiledSrc | kTiledDst,
        kTiledSrc | kTiledDst | kRoi,
        kTiledSrc | kSrcMask | kDstMask,
        kTiledDst | kSrcMask | kDstMask | kRoi,
        kTiledSrc | kTiledDst | kSrcMask | kDstMask | kRoi | kMaskRoi,
        // A source mask whose ROI narrows the source region, alone and with a destination mask,
        // over tiled sources and destinations.
        kSrcMask | kMaskRoi,
        kTiledDst | kSrcMask,
        kTiledDst | kSrcMask | kMaskRoi,
        kTiledSrc | kSrcMask | kMaskRoi,
        kTiledSrc | kTiledDst | kSrcMask | kDstMask | kMaskRoi,
    };
    // Steps that are sums of powers of two (3/1 over 43 columns, 7/1 over 7 rows: 21/64 and
    // 1/8), so that every cell of a tiled zoom starts exactly where the plain zoom's running
    // position is: the tiled calls must give their plain twin's bytes (checked in process).
    const std::vector<unsigned> exact = {kSrcMask | kMaskRoi,
                                         kSrcMask | kDstMask | kMaskRoi,
                                         kTiledDst | kSrcMask | kMaskRoi,
                                         kTiledSrc | kSrcMask | kMaskRoi,
                                         kTiledSrc | kTiledDst | kSrcMask | kDstMask | kMaskRoi};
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
        {"zoomexact", kroZoom, 43, 7, 100, 49, 3, 1, 7, 1, KRO_INTER_NN, KRO_INTER_CUBIC, exact},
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
        // Lanczos through each entry: enlargements, reductions, both at once, over the same
        // variants as the other methods.
        {"zoom", kroZoom, 11, 9, 29, 22, 5, 2, 7, 3, KRO_INTER_LANCZOS, KRO_INTER_LANCZOS, zooming},
        {"zoomblocks", kroZoom, 31, 27, 70, 67, 9, 4, 5, 2, KRO_INTER_LANCZOS, KRO_INTER_LANCZOS,
         blocks},
        {"decimate", kroDecimate, 29, 22, 11, 9, 2, 5, 3, 7, KRO_INTER_LANCZOS, KRO_INTER_LANCZOS,
         reducing},
        {"decimatewide", kroDecimate, 150, 30, 60, 12, 2, 5, 2, 5, KRO_INTER_LANCZOS,
         KRO_INTER_LANCZOS, wide},
        {"resize", kroResize, 13, 17, 21, 6, 3, 2, 1, 3, KRO_INTER_LANCZOS, KRO_INTER_LANCZOS,
         zooming},
        {"zoom", kroZoom, 11, 9, 29, 22, 5, 2, 7, 3, KRO_INTER_LANCZOS, KRO_INTER_LANCZOS,
         zoomLayouts},
        {"decimate", kroDecimate, 29, 22, 11, 9, 2, 5, 3, 7, KRO_INTER_LANCZOS, KRO_INTER_LANCZOS,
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
// source is tiled), each cell's positions worked out again from its first column and row (the
// governing mask is made once for the whole region, so masks change nothing); a decimation over a tiled source works piece by piece,
// each piece's positions taken relative to its tile. Positions worked out again can round
// otherwise than the plain call's running ones; in these calls that shows only in the cases
// named below.
const char* tiledDifference(const Call& c) {
    if (!(c.flags & (kTiledSrc | kTiledDst))) return nullptr;
    const bool zoomPath =
        c.operation == kroZoom || (c.operation == kroResize && c.method != KRO_INTER_SUPER);
    const bool cells = (c.flags & kTiledDst) || c.dstWidth > 64 || c.dstHeight > 64;
    // The "zoomexact" calls have steps that are sums of powers of two: every cell starts exactly
    // at the plain call's running position.
    const bool exactSteps = c.name.compare(0, 10, "zoomexact/") == 0;
    if (zoomPath && cells && !exactSteps && c.depth == KRO_DEPTH_32F && c.method == KRO_INTER_CUBIC)
        return "cubic float weights of positions worked out again per cell";
    if (!zoomPath && (c.flags & kTiledSrc) && c.method == KRO_INTER_CUBIC)
        return "cubic weights of positions taken relative to each source tile";
    return nullptr;
}

// The rule the table stores, in place of a digest, for a tiled call that must equal its plain
// twin.
const char* const kEqualToPlain = "equal to the plain call";

// What the table says of an entry: nothing for plain images, kEqualToPlain for a tiled call
// that must equal its plain twin, else why it may not.
const char* twinNote(const Call& c) {
    if (!(c.flags & (kTiledSrc | kTiledDst))) return nullptr;
    const char* why = tiledDifference(c);
    return why ? why : kEqualToPlain;
}

// The name of a call's plain twin: its own without the tiled images.
std::string twinName(const Call& c) {
    std::string name = c.name;
    for (const char* part : {"/tiledsrc", "/tileddst"}) {
        const size_t at = name.find(part);
        if (at != std::string::npos) name.erase(at, strlen(part));
    }
    return name;
}

// The decimation calls are checked against the reference's decimation rules
// (tests/reference/decim_*.cpp, which define KRO_REF_DECIMATION).
constexpr bool kReferenceChecksDecimation = true;

// The operations the calls go through: the library this program links, or kro.dll.
struct Operations {
    typedef void (*Operation)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                              int32_t);
    Operation zoom = kroZoom, decimate = kroDecimate, resize = kroResize;
    Operation of(Operation linked) const {
        return linked == kroZoom ? zoom : linked == kroDecimate ? decimate : resize;
    }
};

int32_t originOf(const Call& c) { return c.flags & kBottomLeft ? KRO_ORIGIN_BL : KRO_ORIGIN_TL; }
int32_t alignOf(const Call& c) {
    return c.flags & kAlign8    ? KRO_ALIGN_8BYTES
           : c.flags & kAlign16 ? KRO_ALIGN_16BYTES
           : c.flags & kAlign32 ? KRO_ALIGN_32BYTES
                                : KRO_ALIGN_4BYTES;
}

// The images of a call, with their regions and masks: the same inputs every time they are made.
struct CallImages {
    Side src, dst;
    explicit CallImages(const Call& c)
        : src(c.channels, c.depth, c.order, c.srcWidth, c.srcHeight, c.flags & kTiledSrc,
              1234567u, originOf(c), alignOf(c)),
          dst(c.channels, c.depth, c.order, c.dstWidth, c.dstHeight, c.flags & kTiledDst,
              7654321u, originOf(c), alignOf(c)) {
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
    }
};

// What the library's call wrote: its first reported status (0 without a report) and the
// destination's bytes.
struct Outcome {
    int32_t status = 0;
    std::vector<unsigned char> bytes;
};

// Runs one call; the digest covers the reported statuses and the destination's bytes.
uint64_t run(const Call& c, const Operations& ops, std::string* problems,
             Outcome* outcome = nullptr) {
    CallImages images(c);
    Side& src = images.src;
    Side& dst = images.dst;
    std::vector<unsigned char> before(dst.data(), dst.data() + dst.bytes());
    Digest d;
    {
        RecordingHandler recording;
        ops.of(c.operation)(src.header(), dst.header(), c.xDst, c.xSrc, c.yDst, c.ySrc, c.method);
        for (const Report& r : RecordingHandler::reports()) {
            *problems += "reported " + std::to_string(r.status) + " \"" + r.context + "\"; ";
            d.add(&r.status, sizeof r.status);
        }
        if (outcome) outcome->status = RecordingHandler::firstStatus();
    }
    *problems += src.protocolProblems() + dst.protocolProblems();
    if (memcmp(before.data(), dst.data(), dst.bytes()) == 0)
        *problems += "destination not written; ";
    d.add(dst.data(), dst.bytes());
    if (outcome) outcome->bytes.assign(dst.data(), dst.data() + dst.bytes());
    return d.value;
}

bool zoomPath(const Call& c) {
    return c.operation == kroZoom || (c.operation == kroResize && c.method != KRO_INTER_SUPER);
}

// Whether the reference checks a call: every call, plain or tiled, of the zoom machinery, and
// of the decimation once the reference has the decimation rules.
bool referenceChecks(const Call& c) {
    return zoomPath(c) || kReferenceChecksDecimation;
}

// "" when the reference, given the call's inputs, writes the bytes the library wrote and ends
// without a failure, as the library's call did; else what differs.
std::string referenceDisagreement(const Call& c, const Outcome& library) {
    CallImages images(c);
    ImageHeader* src = images.src.header();
    ImageHeader* dst = images.dst.header();
    int32_t status = KRO_STATUS_UNSUPPORTED;
    if (c.operation == kroZoom)
        status = kro_ref::zoom(src, dst, c.xDst, c.xSrc, c.yDst, c.ySrc, c.method);
    else if (c.operation == kroResize)
        status = kro_ref::resize(src, dst, c.xDst, c.xSrc, c.yDst, c.ySrc, c.method);
#if KRO_REF_DECIMATION
    else
        status = kro_ref::decimate(src, dst, c.xDst, c.xSrc, c.yDst, c.ySrc, c.method);
#else
    static_assert(!kReferenceChecksDecimation, "the reference's decimation rules are not built");
#endif
    std::string problems;
    if (status != library.status)
        problems += "status " + std::to_string(status) + " where the library's is " +
                    std::to_string(library.status) + "; ";
    const unsigned char* bytes = images.dst.data();
    for (size_t i = 0; i < library.bytes.size(); ++i) {
        if (bytes[i] == library.bytes[i]) continue;
        problems += "byte " + std::to_string(i) + " is " + std::to_string(bytes[i]) +
                    " where the library wrote " + std::to_string(library.bytes[i]);
        break;
    }
    return problems;
}


// The table golden_digests.h holds, for this build's digests.
std::string tableOf(const std::vector<Call>& list, const std::vector<uint64_t>& digests) {
    std::string table =
        "// Digests of the golden calls (golden_test.cpp) as the x86-64 Linux build computes them;\n"
        "// the 32-bit builds must match them exactly. Written by scripts/golden-update. For a call\n"
        "// over tiled images the third field says why it may differ from its plain twin (the same\n"
        "// call over plain images), or \"equal to the plain call\": then that rule is what is\n"
        "// stored (checked within the run against the twin, whose digest is stored), and no\n"
        "// digest of its own (0).\n"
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
        char digest[24] = "0";  // a rule, not a digest, is stored for a call equal to its twin
        if (note != kEqualToPlain)
            snprintf(digest, sizeof digest, "0x%016llxull",
                     static_cast<unsigned long long>(digests[i]));
        snprintf(line, sizeof line, "    {\"%s\", %s, %s%s%s},\n", list[i].name.c_str(), digest,
                 note ? "\"" : "", note ? note : "nullptr", note ? "\"" : "");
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
    // A table is not written unless the reference agrees with it; the check may also be asked
    // for alone.
    const char* reference = getenv("KRO_GOLDEN_REFERENCE");
    const bool checkReference = out || (reference && strcmp(reference, "1") == 0);
    const std::vector<Call> list = calls();
    std::vector<uint64_t> digests;
    std::map<std::string, uint64_t> byName;
    for (const Call& c : list) {
        EXPECT_TRUE(byName.count(c.name) == 0) << "two calls named " << c.name;
        std::string problems;
        Outcome outcome;
        digests.push_back(run(c, ops, &problems, &outcome));
        byName[c.name] = digests.back();
        EXPECT_EQ(problems, "") << c.name;
        if (checkReference && referenceChecks(c)) {
            EXPECT_EQ(referenceDisagreement(c, outcome), "")
                << c.name << ": the reference computes other bytes";
        }
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const Call& c = list[i];
        const char* note = twinNote(c);
        if (note == kEqualToPlain) {
            // The rule stored for the call: its plain twin's bytes, whose digest is stored.
            auto twin = byName.find(twinName(c));
            if (twin == byName.end())
                ADD_FAILURE() << c.name << ": its plain twin is not one of the calls";
            else
                EXPECT_EQ(digests[i], twin->second) << c.name << " differs from its plain twin";
        }
        if (out) continue;
        auto it = stored.find(c.name);
        if (it == stored.end()) {
            ADD_FAILURE() << "no stored digest for " << c.name;
            continue;
        }
        if (note != kEqualToPlain) {
            EXPECT_EQ(it->second->digest, digests[i]) << c.name;
        }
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
#endif

}  // namespace

TEST(Golden, SameOutputBytesOnEveryBuild) {
    checkAll(Operations());
}

// The same digests with the work on the pool: 7 threads, and windows of as few as 16 pixels so
// that these small calls are cut too.
TEST(Golden, SameOutputBytesOnThePool) {
    kroSetNumThreads(7);
    kroTestSetPieceMinimum(64, 16);
    checkAll(Operations());
    kroTestSetPieceMinimum(0, 0);
    kroSetNumThreads(1);
}

#if defined(_WIN32)
// The same calls through kro.dll itself, loaded as an application loads it; its own error
// controls give the DLL's thread context a recording handler in the returning mode, so its
// reports land where this program's do.
TEST(Golden, SameOutputBytesThroughTheDll) {
    HMODULE module = LoadLibraryA(besideThisProgram("kro.dll").c_str());
    ASSERT_NE(module, nullptr);
    Operations dll;
    dll.zoom = dllFunction<Operations::Operation>(module, "kroZoom");
    dll.decimate = dllFunction<Operations::Operation>(module, "kroDecimate");
    dll.resize = dllFunction<Operations::Operation>(module, "kroResize");
    auto setStatus = dllFunction<void(__cdecl*)(int32_t)>(module, "kroSetErrStatus");
    auto setMode = dllFunction<int32_t(__cdecl*)(int32_t)>(module, "kroSetErrMode");
    auto redirect = dllFunction<ErrorHandler(__cdecl*)(ErrorHandler)>(module, "kroRedirectError");
    ASSERT_TRUE(dll.zoom && dll.decimate && dll.resize && setStatus && setMode && redirect);
    const ErrorHandler savedHandler = redirect(&recordDllReport);
    const int32_t savedMode = setMode(KRO_ERRMODE_RETURN);
    setStatus(0);
    checkAll(dll);
    redirect(savedHandler);
    setMode(savedMode);
    setStatus(0);
    FreeLibrary(module);
}
#endif
