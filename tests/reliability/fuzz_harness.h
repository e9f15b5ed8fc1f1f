// One fuzz case: a byte string decoded into a pair of images (plain or tiled, with ROI, COI,
// masks and, on request, garbage header fields over real memory), factors and an interpolation,
// run through kroZoom, kroDecimate or kroResize under a recording handler. The case then checks
// what must hold whatever the input:
//   - a failure is never lost: a report leaves a negative status, no report leaves status 0,
//     and an injected allocation failure always ends in a negative status;
//   - source images and all masks are unchanged; destination bytes change only inside the
//     destination region (its channel of interest, its row padding, and for zoom only where the
//     destination mask is set);
//   - every header, ROI and tile-info record the caller passed is as it was (tileData aside);
//   - every tile obtained was given back once, and the tile protocol was kept;
//   - with the library's own handler in the returning mode the call returns as well, with the
//     same status and the same destination bytes;
//   - the case run again at the plain instruction level writes the same destination bytes and
//     status as at the level in force (a differential test of the vector paths), and again with
//     another thread count (1 when more are in force, else 3, with small regions cut too) the
//     same as with the count in force; both only where the destination's bytes do not depend on
//     the order of the writes (see writeOrderFree);
//   - where a tiled image's result must equal a plain image's (see tiledMustEqualPlain), the
//     case run again over plain images of the same bytes writes the same destination bytes.
// Memory faults are left to the sanitizers. kroFuzzCase returns "" or what went wrong, with a
// description of the case.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "image/image.h"
#include "kro.h"
#include "pool/pool.h"
#include "simd/simd.h"
#include "support/recording.h"
#include "support/tiled_image.h"

namespace kro_fuzz {

// Sequential reader; reads past the end give zeros, so every input decodes.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }

private:
    const uint8_t* data_;
    size_t size_, pos_ = 0;
};

// Mostly a value from [lo, lo + span), sometimes an extreme or a raw 32-bit word.
inline int32_t pick(Bytes& in, int32_t lo, int32_t span) {
    const uint8_t sel = in.u8();
    if (sel < 232) return lo + static_cast<int32_t>(sel % static_cast<uint32_t>(span));
    switch (sel) {
        case 232: return 0;
        case 233: return -1;
        case 234: return INT32_MAX;
        case 235: return INT32_MIN;
        case 236: return INT32_MAX - 1;
        case 237: return -2;
        case 238: return 1 << 30;
        case 239: return 65536;
        default: return in.i32();
    }
}

// A field that takes its regular value unless the case asks for garbage.
inline int32_t field(Bytes& in, bool garbage, int32_t regular) {
    if (!garbage) return regular;
    const uint8_t sel = in.u8();
    if (sel < 192) return regular;
    if (sel < 224) return static_cast<int32_t>(static_cast<int8_t>(in.u8()));
    return in.i32();
}

// An image size: regular, or a bad or larger value that real memory can still back (sizes near
// the 32-bit limit are the hostile-input tests' business, with memory to match).
inline int32_t sizeField(Bytes& in, bool garbage, int32_t regular) {
    if (!garbage) return regular;
    const uint8_t sel = in.u8();
    if (sel < 192) return regular;
    static const int32_t kBad[] = {0, -1, -7, INT32_MIN};
    if (sel < 208) return kBad[sel % 4];
    return 65 + in.u8();
}

inline uint32_t nextRandom(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

inline int32_t elementBits(int32_t depth) { return depth & 0x7FFFFFFF; }

inline bool validDepth(int32_t d) {
    return d == KRO_DEPTH_1U || d == KRO_DEPTH_8U || d == KRO_DEPTH_16U || d == KRO_DEPTH_32F ||
           d == KRO_DEPTH_8S || d == KRO_DEPTH_16S || d == KRO_DEPTH_32S;
}

// Row bytes of `width` pixels by the alignment rule (64-bit, so garbage cannot overflow).
inline int64_t alignedRow(int64_t width, int64_t values, int64_t bits, int64_t align) {
    const int64_t a = 8 * align;
    return (width * values * bits + a - 1) / a * a / 8;
}

struct RoiPlan {
    bool present = false;
    ImageRoi roi{};
};

inline RoiPlan decodeRoi(Bytes& in, int32_t channels, int32_t width, int32_t height) {
    RoiPlan r;
    r.present = in.u8() & 1;
    if (!r.present) return r;
    r.roi.coi = pick(in, -1, channels + 3) ;
    if (r.roi.coi > channels + 1 || r.roi.coi < -1) r.roi.coi = r.roi.coi % (channels + 2);
    r.roi.xOffset = pick(in, -2, width + 4);
    r.roi.yOffset = pick(in, -2, height + 4);
    r.roi.width = pick(in, -1, width + 4);
    r.roi.height = pick(in, -1, height + 4);
    return r;
}

// Everything decoded for one image; printed as the reproducer of a finding.
struct ImagePlan {
    bool tiled = false, garbage = false;
    int32_t nChannels = 1, alphaChannel = 0, depth = KRO_DEPTH_8U, dataOrder = 0, origin = 0,
            align = 4, width = 1, height = 1;
    int32_t tileWidth = 8, tileHeight = 8, failTileColumn = -1, failTileRow = -1;
    int32_t widthStep = 0, imageSize = 0;
    int32_t borderMode[4] = {0, 0, 0, 0}, borderConst[4] = {0, 0, 0, 0};
    RoiPlan roi;
    bool hasMask = false;
    // The mask: depth, tiled flag (both for the header check's mask faults), size, step.
    int32_t maskDepth = KRO_DEPTH_1U, maskWidth = 1, maskHeight = 1, maskAlign = 4,
            maskWidthStep = 0;
    bool maskTiled = false;
    RoiPlan maskRoi;
    uint32_t seed = 1;
    bool floatsRaw = false;
};

inline void describeRoi(std::ostream& os, const char* name, const RoiPlan& r) {
    if (!r.present) {
        os << " " << name << "=none";
        return;
    }
    os << " " << name << "={coi " << r.roi.coi << ", x " << r.roi.xOffset << ", y "
       << r.roi.yOffset << ", w " << r.roi.width << ", h " << r.roi.height << "}";
}

inline void describe(std::ostream& os, const char* name, const ImagePlan& s) {
    os << name << ": " << (s.tiled ? "tiled" : "plain") << " nChannels " << s.nChannels
       << " alpha " << s.alphaChannel << " depth " << s.depth << " order " << s.dataOrder
       << " origin " << s.origin << " align " << s.align << " size " << s.width << "x"
       << s.height << " widthStep " << s.widthStep << " imageSize " << s.imageSize;
    if (s.tiled)
        os << " tile " << s.tileWidth << "x" << s.tileHeight << " failing tile ("
           << s.failTileColumn << ", " << s.failTileRow << ")";
    os << " borders {" << s.borderMode[0] << "," << s.borderMode[1] << "," << s.borderMode[2]
       << "," << s.borderMode[3] << " / " << s.borderConst[0] << "," << s.borderConst[1] << ","
       << s.borderConst[2] << "," << s.borderConst[3] << "}";
    describeRoi(os, "roi", s.roi);
    if (s.hasMask) {
        os << " mask{depth " << s.maskDepth << (s.maskTiled ? " tiled" : "") << " size "
           << s.maskWidth << "x" << s.maskHeight << " align " << s.maskAlign << " widthStep "
           << s.maskWidthStep;
        describeRoi(os, "roi", s.maskRoi);
        os << "}";
    }
    os << "\n";
}

inline ImagePlan decodeImage(Bytes& in) {
    ImagePlan s;
    const uint8_t kind = in.u8();
    s.tiled = kind & 1;
    s.garbage = (kind & 0xE0) == 0xE0;  // one case in eight
    static const int32_t kDepths[] = {KRO_DEPTH_1U, KRO_DEPTH_8U,  KRO_DEPTH_16U, KRO_DEPTH_32F,
                                      KRO_DEPTH_8U, KRO_DEPTH_32F, KRO_DEPTH_8S,  KRO_DEPTH_16S};
    s.depth = field(in, s.garbage, kDepths[in.u8() % 8]);
    int32_t channels = s.depth == KRO_DEPTH_1U ? 1 : 1 + in.u8() % 4;
    s.nChannels = channels;
    if (s.garbage && in.u8() >= 224) {
        static const int32_t kBad[] = {0, -1, INT32_MIN, 5, 9, 16, 17, 20};
        s.nChannels = kBad[in.u8() % 8];
    }
    s.alphaChannel = field(in, s.garbage, (in.u8() % 4 == 3) ? channels : 0);
    s.dataOrder = field(in, s.garbage, in.u8() & 1);
    s.origin = field(in, s.garbage, (in.u8() % 8) == 7 ? 1 : 0);
    static const int32_t kAligns[] = {4, 8, 16, 32};
    s.align = field(in, s.garbage, kAligns[in.u8() % 4]);
    s.width = sizeField(in, s.garbage, 1 + in.u8() % 64);
    s.height = sizeField(in, s.garbage, 1 + in.u8() % 64);
    if (s.tiled) {
        s.tileWidth = field(in, s.garbage, 8 * (1 + in.u8() % 8));
        s.tileHeight = field(in, s.garbage, 8 * (1 + in.u8() % 8));
        if (in.u8() % 4 == 3) {
            s.failTileColumn = in.u8() % 8;
            s.failTileRow = in.u8() % 8;
        }
    }
    for (int i = 0; i < 4; ++i) {
        s.borderMode[i] = in.u8();
        s.borderConst[i] = static_cast<int8_t>(in.u8());
    }
    s.roi = decodeRoi(in, channels, s.width > 0 && s.width < 100 ? s.width : 8,
                      s.height > 0 && s.height < 100 ? s.height : 8);
    const uint8_t m = in.u8();
    s.hasMask = m & 1;
    if (s.hasMask) {
        const bool g = (m & 0xF0) == 0xF0;
        s.maskDepth = (m & 0x0E) == 0x0E ? KRO_DEPTH_8U : KRO_DEPTH_1U;
        s.maskTiled = (m & 0x0E) == 0x0C;
        s.maskWidth = sizeField(in, g, 1 + in.u8() % 72);
        s.maskHeight = sizeField(in, g, 1 + in.u8() % 72);
        s.maskAlign = kAligns[in.u8() % 4];
        s.maskRoi = decodeRoi(in, 1, s.maskWidth > 0 && s.maskWidth < 100 ? s.maskWidth : 8,
                              s.maskHeight > 0 && s.maskHeight < 100 ? s.maskHeight : 8);
        const int64_t row = alignedRow(s.maskWidth > 0 ? s.maskWidth : 1, 1, 1, s.maskAlign);
        s.maskWidthStep = static_cast<int32_t>(row);
        if (g && (in.u8() & 1)) s.maskWidthStep = 1 + in.u8();
    }
    s.seed = in.u32() | 1u;
    s.floatsRaw = (in.u8() & 7) == 7;
    // Step and size: the alignment rule, or on request another step over real memory.
    const bool sane = s.width > 0 && s.width <= 320 && s.height > 0 && s.height <= 320 &&
                      s.nChannels > 0 && s.nChannels <= 20 && validDepth(s.depth) &&
                      (s.align == 4 || s.align == 8 || s.align == 16 || s.align == 32);
    int64_t row = sane ? alignedRow(s.width, s.dataOrder == 0 ? s.nChannels : 1,
                                    elementBits(s.depth), s.align)
                       : 4;
    int64_t planes = sane && s.dataOrder == 1 ? s.nChannels : 1;
    s.widthStep = static_cast<int32_t>(row);
    s.imageSize = static_cast<int32_t>(row * planes * (sane ? s.height : 1));
    const uint8_t step = in.u8();
    if (step >= 224) {
        // Another row step: a multiple of the element size, so that rows stay aligned to it.
        const int32_t e = sane && elementBits(s.depth) >= 8 ? elementBits(s.depth) / 8 : 1;
        s.widthStep = e * (static_cast<int32_t>(in.u8()) - 16);
        if (s.widthStep == 0) s.widthStep = e;
    }
    if (step >= 240) s.imageSize = static_cast<int32_t>(static_cast<int8_t>(in.u8())) +
                                   (in.u8() & 1) * s.imageSize;
    return s;
}

// Caller-owned pixel memory that is exactly as large as the header describes, so that the
// address sanitizer sees any access past it.
struct Buffer {
    unsigned char* data = nullptr;
    size_t size = 0;
    std::vector<unsigned char> before;
    // `prefill` stands for what the heap left in the memory: a case run twice with different
    // prefills must not see it anywhere.
    void make(size_t n, unsigned char prefill) {
        size = n;
        data = static_cast<unsigned char*>(malloc(n ? n : 1));
        memset(data, prefill, n ? n : 1);
    }
    ~Buffer() { free(data); }
    void snapshot() { before.assign(data, data + size); }
};

// Bytes a plain header's pixel data spans: rows of `rowBytes` at `widthStep` over all planes,
// and at least `imageSize`. 0 when the header's fields do not describe a usable layout.
inline size_t spanOf(int32_t width, int32_t height, int32_t channels, int32_t depth,
                     int32_t order, int32_t widthStep, int32_t imageSize) {
    // Every header the decoder makes that could pass the header check stays within these.
    if (width < 1 || height < 1 || channels < 1 || widthStep < 1 || !validDepth(depth) ||
        width > 4096 || height > 4096 || channels > 64)
        return 0;
    const int64_t rowBytes =
        (static_cast<int64_t>(width) * (order == 0 ? channels : 1) * elementBits(depth) + 7) / 8;
    const int64_t planes = order == 1 ? channels : 1;
    int64_t span = (planes * height - 1) * static_cast<int64_t>(widthStep) + rowBytes;
    if (imageSize > span) span = imageSize;
    return span > (int64_t(64) << 20) ? 0 : static_cast<size_t>(span);
}

inline void fillRandom(unsigned char* p, size_t n, uint32_t& seed, int32_t depth, bool raw) {
    size_t i = 0;
    if (depth == KRO_DEPTH_32F && !raw) {
        for (; i + 4 <= n; i += 4) {
            float f = static_cast<float>(static_cast<int32_t>(nextRandom(seed) % 20001) - 10000) /
                      8.0f;
            memcpy(p + i, &f, 4);
        }
    }
    // Random bytes, also for the loose tail of a size that is not a whole number of floats:
    // no byte of a buffer is left as the heap had it (two runs of a case compare them).
    for (; i < n; ++i) p[i] = static_cast<unsigned char>(nextRandom(seed) >> 7);
}

// One image of a case with its records, memory and tiles.
struct FuzzImage {
    ImagePlan plan;
    ImageHeader header{};
    ImageHeader maskHeader{};
    ImageRoi roi{}, maskRoi{};
    TileInfo dummyTileInfo{};  // for tiled headers the header check refuses
    Buffer pixels, mask;
    std::unique_ptr<TiledImage> tiles;
    ImageHeader* image = nullptr;  // what the operation gets
    // Copies of the caller-visible records, compared after the call.
    ImageHeader headerBefore{}, maskHeaderBefore{};
    ImageRoi roiBefore{}, maskRoiBefore{};
    TileInfo tileInfoBefore{};
    std::vector<unsigned char> tiledBefore;

    void build(const ImagePlan& s, unsigned char prefill = 0x00) {
        plan = s;
        uint32_t seed = s.seed;
        ImageHeader* h;
        const bool tileable = s.tiled && validDepth(s.depth) && s.width > 0 &&
                              s.width <= 320 && s.height > 0 && s.height <= 320 &&
                              s.nChannels > 0 && s.nChannels <= 20 && s.tileWidth > 0 && s.tileWidth <= 64 &&
                              s.tileHeight > 0 && s.tileHeight <= 64 &&
                              (s.align == 4 || s.align == 8 || s.align == 16 || s.align == 32) &&
                              (s.dataOrder == 0 || s.dataOrder == 1) &&
                              (s.depth != KRO_DEPTH_1U || s.nChannels == 1);
        if (tileable) {
            tiles.reset(new TiledImage(s.nChannels, s.depth, s.dataOrder, s.align, s.width,
                                       s.height, s.tileWidth, s.tileHeight));
            if (s.failTileColumn >= 0) tiles->failTile(s.failTileColumn, s.failTileRow);
            fillRandom(tiles->pixels(), tiles->bytes(), seed, s.depth, s.floatsRaw);
            h = tiles->tiled();
            h->tileInfo->width = s.tileWidth;
            h->tileInfo->height = s.tileHeight;
        } else {
            h = &header;
            h->headerSize = sizeof(ImageHeader);
            memcpy(h->colorModel, "GRAY", 4);
            memcpy(h->channelSeq, "GRAY", 4);
            h->nChannels = s.nChannels;
            h->depth = s.depth;
            h->dataOrder = s.dataOrder;
            h->align = s.align;
            h->width = s.width;
            h->height = s.height;
            size_t span = spanOf(s.width, s.height, s.nChannels, s.depth, s.dataOrder,
                                 s.widthStep, s.imageSize);
            // A header whose fields describe no usable layout still gets real bytes to point at.
            pixels.make(span ? span : 64, prefill);
            fillRandom(pixels.data, pixels.size, seed, s.depth, s.floatsRaw);
            h->imageData = pixels.data;
            if (s.tiled) {
                // Tile fields the header check must refuse; the callback is never right to call.
                dummyTileInfo.callBack = nullptr;
                dummyTileInfo.width = s.tileWidth;
                dummyTileInfo.height = s.tileHeight;
                h->tileInfo = &dummyTileInfo;
                h->imageData = (s.seed & 2) ? pixels.data : nullptr;
            }
        }
        // A tiled header's step and size may be garbage too; its tiles keep the real layout.
        h->widthStep = s.widthStep;
        h->imageSize = s.imageSize;
        h->alphaChannel = s.alphaChannel;
        h->origin = s.origin;
        for (int i = 0; i < 4; ++i) {
            h->borderMode[i] = s.borderMode[i];
            h->borderConst[i] = s.borderConst[i];
        }
        if (s.roi.present) {
            roi = s.roi.roi;
            h->roi = &roi;
        }
        if (s.hasMask) {
            ImageHeader* m = &maskHeader;
            m->headerSize = sizeof(ImageHeader);
            memcpy(m->colorModel, "GRAY", 4);
            memcpy(m->channelSeq, "GRAY", 4);
            m->nChannels = 1;
            m->depth = s.maskDepth;
            m->align = s.maskAlign;
            m->width = s.maskWidth;
            m->height = s.maskHeight;
            m->widthStep = s.maskWidthStep;
            size_t span = spanOf(s.maskWidth, s.maskHeight, 1, s.maskDepth, 0, s.maskWidthStep, 0);
            mask.make(span ? span : 64, prefill);
            fillRandom(mask.data, mask.size, seed, KRO_DEPTH_8U, false);
            // Masks of all ones and all zeros are the interesting extremes.
            if ((seed & 7) == 0) memset(mask.data, 0xFF, mask.size);
            if ((seed & 7) == 1) memset(mask.data, 0, mask.size);
            m->imageSize = static_cast<int32_t>(mask.size);
            m->imageData = mask.data;
            if (s.maskTiled) {
                dummyTileInfo.width = dummyTileInfo.height = 8;
                m->tileInfo = &dummyTileInfo;
                m->imageData = nullptr;
            }
            if (s.maskRoi.present) {
                maskRoi = s.maskRoi.roi;
                m->roi = &maskRoi;
            }
            h->maskRoi = m;
        }
        image = h;
    }

    void snapshot() {
        headerBefore = *image;
        maskHeaderBefore = maskHeader;
        roiBefore = roi;
        maskRoiBefore = maskRoi;
        if (image->tileInfo) tileInfoBefore = *image->tileInfo;
        if (pixels.data) pixels.snapshot();
        if (mask.data) mask.snapshot();
        if (tiles) tiledBefore.assign(tiles->pixels(), tiles->pixels() + tiles->bytes());
    }

    // The destination's current bytes and those before the call, in its plain layout.
    const unsigned char* now() const { return tiles ? tiles->pixels() : pixels.data; }
    size_t bytes() const { return tiles ? tiles->bytes() : pixels.size; }
    const unsigned char* was() const { return tiles ? tiledBefore.data() : pixels.before.data(); }
    int32_t layoutStep() const { return tiles ? tiles->widthStep() : image->widthStep; }
};

inline bool maskBit(const ImageHeader* m, int32_t x, int32_t y) {
    return (m->imageData[static_cast<size_t>(y) * m->widthStep + x / 8] >> (7 - x % 8)) & 1;
}

// Whether bit `bit` of byte `offset` of the destination's plain layout may change.
inline bool mayChange(const FuzzImage& d, size_t offset, int bit, bool zoom) {
    const ImageHeader* h = d.image;
    const int32_t step = d.layoutStep();
    const int32_t bits = elementBits(h->depth);
    const int64_t planeBytes = static_cast<int64_t>(step) * h->height;
    const int32_t plane = static_cast<int32_t>(offset / planeBytes);
    const int64_t inPlane = offset % planeBytes;
    const int32_t row = static_cast<int32_t>(inPlane / step);
    const int64_t bitInRow = (inPlane % step) * 8 + bit;
    const int32_t perPixel = h->dataOrder == 0 ? h->nChannels : 1;
    if (plane >= (h->dataOrder == 1 ? h->nChannels : 1)) return false;

    const ImageRoi* r = h->roi;
    const int32_t x0 = r ? r->xOffset : 0, y0 = r ? r->yOffset : 0;
    const int64_t x1 = r ? static_cast<int64_t>(x0) + r->width : h->width;
    const int64_t y1 = r ? static_cast<int64_t>(y0) + r->height : h->height;
    if (row < y0 || row >= y1 || row >= h->height) return false;
    const int64_t rowBits = static_cast<int64_t>(h->width) * perPixel * bits;
    if (bitInRow >= rowBits) return true;  // row padding of a region row
    const int32_t x = static_cast<int32_t>(bitInRow / (static_cast<int64_t>(bits) * perPixel));
    const int32_t channel =
        h->dataOrder == 0 ? static_cast<int32_t>((bitInRow / bits) % h->nChannels) : plane;
    if (x < x0 || x >= x1) return false;
    if (r && r->coi > 0 && channel != r->coi - 1) return false;
    if (zoom && h->maskRoi) {
        // Zoom writes a pixel only where the destination mask, aligned with the region, is 1.
        const ImageHeader* m = h->maskRoi;
        const int32_t mx = m->roi ? m->roi->xOffset : 0, my = m->roi ? m->roi->yOffset : 0;
        const int64_t mw = m->roi ? m->roi->width : m->width;
        const int64_t mh = m->roi ? m->roi->height : m->height;
        const int64_t j = x - x0, i = row - y0;
        if (j >= mw || i >= mh || mx + j >= m->width || my + i >= m->height) return false;
        if (!maskBit(m, static_cast<int32_t>(mx + j), static_cast<int32_t>(my + i))) return false;
    }
    return true;
}

struct Case {
    int32_t op = 0;  // 0 kroZoom, 1 kroDecimate, 2 kroResize
    bool inPlace = false;
    int32_t failAllocation = 0;
    int32_t xDst = 1, xSrc = 1, yDst = 1, ySrc = 1, interpolate = 0;
    ImagePlan src, dst;
};

inline Case decodeCase(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    Case c;
    const uint8_t head = in.u8();
    c.op = head % 3;
    c.inPlace = (head & 0xF0) == 0xF0;
    if ((head & 0x0C) == 0x0C) c.failAllocation = 1 + in.u8() % 24;
    const uint8_t i = in.u8();
    c.interpolate = i < 240 ? i % 4 : pick(in, -1, 6);
    c.xDst = pick(in, 1, 8);
    c.xSrc = pick(in, 1, 8);
    c.yDst = pick(in, 1, 8);
    c.ySrc = pick(in, 1, 8);
    c.src = decodeImage(in);
    c.dst = decodeImage(in);
    return c;
}

inline std::string describeCase(const Case& c) {
    static const char* const kOps[] = {"kroZoom", "kroDecimate", "kroResize"};
    std::ostringstream os;
    os << kOps[c.op] << "(" << c.xDst << "/" << c.xSrc << ", " << c.yDst << "/" << c.ySrc
       << ", interpolate " << c.interpolate << ")" << (c.inPlace ? " in place" : "");
    if (c.failAllocation) os << " failing allocation " << c.failAllocation;
    os << "\n";
    describe(os, "src", c.src);
    describe(os, "dst", c.dst);
    return os.str();
}

inline void compareRecords(std::ostream& out, const char* name, const FuzzImage& f) {
    ImageHeader now = *f.image;
    if (memcmp(&now, &f.headerBefore, sizeof now) != 0) out << name << " header changed; ";
    if (f.image->roi != f.headerBefore.roi) out << name << " ROI pointer not restored; ";
    if (memcmp(&f.roi, &f.roiBefore, sizeof f.roi) != 0) out << name << " ROI record changed; ";
    if (memcmp(&f.maskHeader, &f.maskHeaderBefore, sizeof f.maskHeader) != 0)
        out << name << " mask header changed (ROI pointer not restored?); ";
    if (memcmp(&f.maskRoi, &f.maskRoiBefore, sizeof f.maskRoi) != 0)
        out << name << " mask ROI record changed; ";
    if (f.image->tileInfo) {
        TileInfo t = *f.image->tileInfo, b = f.tileInfoBefore;
        t.tileData = b.tileData = nullptr;
        if (memcmp(&t, &b, sizeof t) != 0) out << name << " tile info changed; ";
    }
    if (f.mask.data && memcmp(f.mask.data, f.mask.before.data(), f.mask.size) != 0)
        out << name << " mask pixels changed; ";
    if (f.tiles) {
        std::string p = f.tiles->protocolProblems();
        if (!p.empty()) out << name << " tile protocol: " << p;
    }
}

inline void compareSource(std::ostream& out, const FuzzImage& s) {
    if (memcmp(s.now(), s.was(), s.bytes()) != 0) out << "source pixels changed; ";
}

inline void compareDestination(std::ostream& out, const FuzzImage& d, bool zoom, bool refused) {
    const unsigned char* now = d.now();
    const unsigned char* was = d.was();
    const ImageHeader* h = d.image;
    // Checked only where the header's layout is one the model understands: rows that do not
    // overlap and planes that lie within the buffer.
    const bool fields = validDepth(h->depth) && h->width > 0 && h->width <= 4096 &&
                        h->height > 0 && h->height <= 4096 && h->nChannels > 0 &&
                        h->nChannels <= 16 && (h->dataOrder == 0 || h->dataOrder == 1);
    const size_t planes = fields && h->dataOrder == 1 ? static_cast<size_t>(h->nChannels) : 1;
    const int64_t rowBits = fields ? static_cast<int64_t>(h->width) *
                                         (h->dataOrder == 0 ? h->nChannels : 1) *
                                         elementBits(h->depth)
                                   : 0;
    const bool modelled = fields && d.layoutStep() > 0 && d.layoutStep() * int64_t(8) >= rowBits;
    for (size_t o = 0; o < d.bytes(); ++o) {
        if (now[o] == was[o]) continue;
        if (refused) {
            out << "destination byte " << o << " changed by a refused call; ";
            return;
        }
        if (!modelled) continue;
        const unsigned diff = now[o] ^ was[o];
        for (int b = 0; b < 8; ++b) {
            if (!(diff & (0x80u >> b))) continue;
            if (!mayChange(d, o, b, zoom) ||
                o >= planes * static_cast<size_t>(d.layoutStep()) * h->height) {
                out << "destination byte " << o << " bit " << b
                    << " outside the region changed; ";
                return;
            }
        }
    }
}

inline bool zoomPath(const Case& c) {
    return c.op == 0 || (c.op == 2 && c.interpolate != KRO_INTER_SUPER);
}

// Faults the fuzzer found and not mended yet: cases that would hit one are skipped, so that a
// run still finds everything else (kro_fuzz_show --all runs them too). None is open now; the
// mended ones are kept as inputs in fuzz/regressions.
inline const char* knownOpenFinding(const Case&) { return nullptr; }

// Two results of the same call by different kernel paths. Float data from fuzzed bytes holds
// NaNs, and which NaN (sign and payload) an operation on NaNs gives is not defined by the
// arithmetic: it follows operand order, which the compiler and the vector paths may choose
// differently. So float words that are NaN on both sides count as equal; all else byte by byte.
inline bool sameResult(const uint8_t* a, const uint8_t* b, size_t bytes, int32_t depth) {
    if (depth != KRO_DEPTH_32F) return memcmp(a, b, bytes) == 0;
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        float x, y;
        memcpy(&x, a + i, 4);
        memcpy(&y, b + i, 4);
        if (memcmp(a + i, b + i, 4) != 0 && !(x != x && y != y)) return false;
    }
    return memcmp(a + bytes / 4 * 4, b + bytes / 4 * 4, bytes % 4) == 0;
}

inline void run(const Case& c, ImageHeader* src, ImageHeader* dst) {
    switch (c.op) {
        case 0: kroZoom(src, dst, c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate); break;
        case 1: kroDecimate(src, dst, c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate); break;
        default: kroResize(src, dst, c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate); break;
    }
}

// What a rerun of a case wrote: its status and the destination's bytes in the plain layout.
struct Rerun {
    int32_t status;
    std::vector<unsigned char> bytes;
};

// Runs the case again on images built afresh from `src` and `dst`, pre-filled with 0xFF (so
// that no byte the heap left is compared), at the level `level`; with `threads` > 0 under that
// thread setting, with tiled images opted in to the pool.
inline Rerun rerun(const Case& c, const ImagePlan& srcPlan, const ImagePlan& dstPlan,
                   SimdLevel level, int32_t threads = 0) {
    FuzzImage src, dst;
    src.build(srcPlan, 0xFF);
    dst.build(dstPlan, 0xFF);
    const int32_t status = kroGetErrStatus();
    const int32_t setting = kroGetNumThreads();
    if (threads > 0) {
        kroSetNumThreads(threads);
        for (FuzzImage* f : {&src, &dst})
            if (f->tiles) kroSetTileParallel(f->image->tileInfo, 1);
    }
    kroSetErrStatus(0);
    kroSimdCapForTesting(level);
    run(c, c.inPlace ? dst.image : src.image, dst.image);
    kroSimdCapForTesting(kSimdLevelCount);
    if (threads > 0) kroSetNumThreads(setting);
    Rerun r{kroGetErrStatus(), std::vector<unsigned char>(dst.now(), dst.now() + dst.bytes())};
    kroSetErrStatus(status);
    return r;
}

// Whether the destination's bytes are defined whatever order its pixels are written in, so that
// two runs by different paths (instruction levels, thread counts) must agree: its rows must
// not overlap (a plain destination's row step at least its row; the library refuses less).
// Where rows overlap, a pixel's bytes are those of whichever write comes last.
inline bool writeOrderFree(const FuzzImage& dst) {
    if (dst.tiles) return true;  // tiles have the rule's layout
    const ImageHeader* h = dst.image;
    if (!validDepth(h->depth) || h->width < 1 || h->nChannels < 1 || h->width > 4096 ||
        h->nChannels > 64)
        return true;  // refused by the header check on every path
    const int64_t rowBits = static_cast<int64_t>(h->width) *
                            (h->dataOrder == KRO_DATA_ORDER_PLANE ? 1 : h->nChannels) *
                            elementBits(h->depth);
    return static_cast<int64_t>(h->widthStep) * 8 >= rowBits;
}

// Whether a case over tiled images must write what it writes over plain images of the same
// bytes: a decimation by whole numbers on both axes (every sampling position then a whole
// number, exact in float) with nearest neighbour, or with super-sampling whose windows are no
// longer than a source tile, with headers and tiles that behave. Super-sampling windows longer
// than a tile of a tiled source differ by the tiled walk's own rule: a tile row (column) that no
// window starts in hands the phase on to the next one from that tile's origin (its relative
// phase, negative there, is raised to 0), so 1/1 x 1/19 over 8 x 8 tiles averages other rows
// than the plain call. The others may differ too: a tiled call works its positions out again per
// destination tile (decimation carries its phases from tile to tile in single precision) or per
// cell (zoom, which also resizes a source mask cell by cell), and those can round otherwise than
// the plain call's running position.
inline bool tiledMustEqualPlain(const Case& c, const FuzzImage& src, const FuzzImage& dst) {
    // Rows at the step of the alignment rule (other steps may overlap rows, whose bytes then
    // depend on the order of the writes), so that a plain image built from the plan holds a
    // tiled image's bytes in the same layout.
    auto twin = [](const FuzzImage& f) {
        const ImagePlan& s = f.plan;
        const int64_t row = alignedRow(s.width, s.dataOrder == 0 ? s.nChannels : 1,
                                       elementBits(s.depth), s.align);
        if (s.widthStep != row) return false;
        return !s.tiled || (f.tiles && s.widthStep == f.tiles->widthStep() &&
                            spanOf(s.width, s.height, s.nChannels, s.depth, s.dataOrder,
                                   s.widthStep, s.imageSize) == f.tiles->bytes());
    };
    return (src.tiles || dst.tiles) && twin(src) && twin(dst) && !c.inPlace && c.failAllocation == 0 && !c.src.garbage &&
           !c.dst.garbage && c.src.failTileColumn < 0 && c.dst.failTileColumn < 0 &&
           c.op == 1 && c.xDst > 0 && c.yDst > 0 && c.xSrc % c.xDst == 0 &&
           c.ySrc % c.yDst == 0 &&
           (c.interpolate == KRO_INTER_NN ||
            (c.interpolate == KRO_INTER_SUPER &&
             (!c.src.tiled || (c.xSrc / c.xDst <= c.src.tileWidth &&
                               c.ySrc / c.yDst <= c.src.tileHeight))));
}

// The checks of one decoded case; "" when every one holds.
inline std::string kroFuzzCaseRun(const Case& c);

// Runs one case; "" when every check holds (or the case is a known open finding, unless
// `all` is set). Regions of any size are cut for the threads in force meanwhile, so that the
// small images of the cases reach the pool.
inline std::string kroFuzzCase(const uint8_t* data, size_t size, bool all = false) {
    const Case c = decodeCase(data, size);
    if (!all && knownOpenFinding(c)) return "";
    kroTestSetPieceMinimum(64, 16);
    std::string problem = kroFuzzCaseRun(c);
    kroTestSetPieceMinimum(0, 0);
    return problem;
}

inline std::string kroFuzzCaseRun(const Case& c) {
    FuzzImage src, dst;
    src.build(c.src);
    dst.build(c.dst);
    ImageHeader* s = c.inPlace ? dst.image : src.image;
    src.snapshot();
    dst.snapshot();

    std::ostringstream out;
    int32_t statusSeen = 0;
    {
        RecordingHandler rec;
        kroTestFailAllocationAfter(c.failAllocation);
        run(c, s, dst.image);
        int32_t& countdown = kroFailAllocationCountdown(kroThreadContext());
        const bool injected = c.failAllocation > 0 && countdown == 0;
        countdown = 0;
        const int32_t status = kroGetErrStatus();
        const auto& reports = RecordingHandler::reports();
        if (reports.empty() && status != 0) out << "status " << status << " without a report; ";
        if (!reports.empty() && status >= 0)
            out << "report " << reports[0].status << " (" << reports[0].context
                << ") left status " << status << "; ";
        if (injected && status >= 0) {
            // The call may do without some memory (a faster path's tables), but then it must
            // write what a call without the failure writes.
            FuzzImage src2, dst2;
            src2.build(c.src, 0xFF);
            dst2.build(c.dst, 0xFF);
            kroTestFailAllocationAfter(0);
            kroSetErrStatus(0);
            run(c, c.inPlace ? dst2.image : src2.image, dst2.image);
            if (kroGetErrStatus() != 0 ||
                !sameResult(dst2.now(), dst.now(), dst.bytes(), c.dst.depth))
                out << "failed allocation neither reported nor done without; ";
            kroSetErrStatus(status);
        }
        const bool zoom = zoomPath(c);
        // Refused: a failed check, or a call the library does not carry out yet; a failure in
        // the middle of the work (status negative after some work) may leave partial output.
        // The first report tells: a header or argument check of the operation itself.
        bool refused = false;
        if (!reports.empty()) {
            const Report& r = reports[0];
            const bool own = r.func == "kroZoom" || r.func == "Decimate" || r.func == "kroResize";
            refused = own && (r.context == "Incorrect Image" || r.status == KRO_STATUS_BAD_ARG ||
                              r.func == "Decimate");
        }
        if (!c.inPlace) compareSource(out, src);
        compareDestination(out, dst, zoom, refused);
        compareRecords(out, "src", src);
        compareRecords(out, "dst", dst);
        // The same case at the plain level, where a faster one is in force, and with another
        // thread count. A failed allocation is left out: the paths may need different memory.
        const bool comparable = c.failAllocation == 0 && writeOrderFree(dst);
        if (out.str().empty() && comparable && kroSimdLevel() != kSimdPlain) {
            const Rerun plain = rerun(c, c.src, c.dst, kSimdPlain);
            if (plain.status != status ||
                !sameResult(plain.bytes.data(), dst.now(), dst.bytes(), c.dst.depth))
                out << "the plain level writes other bytes or status (" << plain.status
                    << ") than " << kroSimdName(kroSimdLevel()) << "; ";
        }
        if (out.str().empty() && comparable) {
            const int32_t threads = kroGetNumThreads() > 1 ? 1 : 3;
            const Rerun other = rerun(c, c.src, c.dst, kSimdLevelCount, threads);
            if (other.status != status ||
                !sameResult(other.bytes.data(), dst.now(), dst.bytes(), c.dst.depth))
                out << threads << " threads write other bytes or status (" << other.status
                    << ") than " << kroGetNumThreads() << "; ";
        }
        if (out.str().empty() && status == 0 && reports.empty() &&
            tiledMustEqualPlain(c, src, dst)) {
            ImagePlan srcPlain = c.src, dstPlain = c.dst;
            srcPlain.tiled = dstPlain.tiled = false;
            const Rerun plain = rerun(c, srcPlain, dstPlain, kSimdLevelCount);
            if (plain.bytes.size() == dst.bytes() &&
                (plain.status != 0 ||
                 !sameResult(plain.bytes.data(), dst.now(), dst.bytes(), c.dst.depth)))
                out << "plain images give other bytes or status (" << plain.status
                    << ") than tiled ones; ";
        }
        if (!out.str().empty()) {
            out << "\nreports:";
            for (const Report& r : reports)
                out << " [" << r.status << " " << r.func << ": " << r.context << "]";
            out << "\nstatus " << status << "\n";
        }
        statusSeen = status;
    }
    if (out.str().empty()) {
        // The same call on fresh images with the library's own handler in the returning mode,
        // as a host that only sets the mode makes it: it returns, leaves the same status and
        // writes the same destination bytes as under the recording handler.
        FuzzImage src2, dst2;
        src2.build(c.src);
        dst2.build(c.dst);
        src2.snapshot();
        dst2.snapshot();
        const int32_t mode = kroSetErrMode(KRO_ERRMODE_RETURN);
        const ErrorHandler handler = kroRedirectError(nullptr);
        kroSetErrStatus(0);
        kroTestFailAllocationAfter(c.failAllocation);
        run(c, c.inPlace ? dst2.image : src2.image, dst2.image);
        kroTestFailAllocationAfter(0);
        const int32_t status = kroGetErrStatus();
        kroSetErrStatus(0);
        kroRedirectError(handler);
        kroSetErrMode(mode);
        // Which allocation is the n-th one depends on how the threads' tasks interleave when
        // there are several (a task's or one the call can do without), so with a failing
        // allocation the two runs are compared only on one thread.
        const bool sameOrder = c.failAllocation == 0 || kroGetNumThreads() == 1;
        if (sameOrder && status != statusSeen)
            out << "returning mode left status " << status << ", the recording handler "
                << statusSeen << "; ";
        if (sameOrder && !sameResult(dst2.now(), dst.now(), dst.bytes(), c.dst.depth))
            out << "returning mode wrote other destination bytes; ";
        if (!c.inPlace) compareSource(out, src2);
        compareRecords(out, "src (returning mode)", src2);
        compareRecords(out, "dst (returning mode)", dst2);
    }
    if (out.str().empty()) return "";
    return out.str() + describeCase(c);
}

}  // namespace kro_fuzz
