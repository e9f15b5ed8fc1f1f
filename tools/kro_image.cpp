// Pictures held as kro images, plain or tiled.
#include "kro_image.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace kro_tools {
namespace {

constexpr int32_t kAlign = KRO_ALIGN_4BYTES;

// Bytes from one row to the next, padding included. Ten RGB pixels of 8 bits are 240 bits; with a
// 4-byte alignment that rounds up to 256 bits, or 32 bytes. The mask clears the top bit of
// `depth`, leaving the bits per sample.
int64_t rowBytes(int64_t width, int32_t channels, int32_t depth) {
    const int64_t alignBits = 8 * kAlign;
    const int64_t bits = width * channels * (depth & 0x7FFFFFFF);
    return ((bits + alignBits - 1) / alignBits) * alignBits / 8;
}

// Bytes per sample, or 0 for 1-bit images, whose samples share a byte; address tests for that 0.
int32_t elementBytes(int32_t depth) { return depth == KRO_DEPTH_1U ? 0 : (depth & 0x7FFFFFFF) / 8; }

}  // namespace

bool imageFits(int64_t width, int64_t height, int32_t channels, int32_t depth, std::string& error) {
    // The arguments are 64-bit so that sizes beyond the 32-bit range can be tested here before
    // they are narrowed.
    const int64_t limit = INT32_MAX;
    if (width < 1 || height < 1) {
        error = "the result would be " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels: no pixels";
        return false;
    }
    // The library keeps a row's bits, rounded up to the alignment, in 32 bits: a row may have
    // at most 2^31 - 1 - (8 x align - 1) bits.
    const int64_t rowBitLimit = limit - (8 * kAlign - 1);
    // The sides are tested first, which keeps the products that follow within 64 bits. An 8-bit
    // RGB image of 30000x30000 has rows of 90000 bytes, 2.7 billion in all, and is refused.
    if (width > limit || height > limit || width * channels * (depth & 0x7FFFFFFF) > rowBitLimit ||
        rowBytes(width, channels, depth) * height > limit) {
        error = "an image of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels is too large (its data must stay below 2 GiB)";
        return false;
    }
    return true;
}

KroImage::~KroImage() {
    release();
}

// Shared by the destructor and create. Pixels and tiles came from kroMalloc and are freed here,
// the header separately. Everything is emptied or nulled, so a second call finds nothing left to
// free twice.
void KroImage::release() {
    for (unsigned char* tile : tiles_) kroFree(tile);
    tiles_.clear();
    kroFree(data_);
    data_ = nullptr;
    if (header_) kroDeallocate(header_, KRO_FREE_HEADER);
    header_ = nullptr;
}

// Makes a plain image when tileWidth is 0, else a tiled one. `zero` matters only for the plain
// buffer; tiles are always cleared. On failure some parts may already exist; they stay with the
// object until the next create or the destructor.
bool KroImage::create(int32_t width, int32_t height, int32_t channels, int32_t depth,
                      int32_t tileWidth, int32_t tileHeight, int32_t dataOrder, bool zero) {
    release();  // an image made again gives back what it held
    const bool gray = channels < 3;
    TileInfo* tileInfo = nullptr;
    if (tileWidth > 0) {
        kroSetTileInfo(&tileInfo_, &KroImage::tileCallback, 0, tileWidth, tileHeight);
        // The callback only touches this image's own tiles, and the library calls it from the
        // calling thread alone: the pool may work on several tiles at once.
        kroSetTileParallel(&tileInfo_, 1);
        tileInfo = &tileInfo_;
    }
    // Every channel is resampled: alpha is not singled out (alphaChannel 0).
    header_ = kroCreateImageHeader(channels, 0, depth, gray ? "GRAY" : "RGB",
                                   gray ? "GRAY" : channels == 3 ? "RGB" : "RGBA",
                                   dataOrder, KRO_ORIGIN_TL, kAlign, width, height,
                                   nullptr, nullptr, this, tileInfo);
    if (!header_) return false;
    if (!tileInfo) {
        // The size comes from the header, so the library's own row step and padding decide it.
        data_ = static_cast<unsigned char*>(kroMalloc(header_->imageSize));
        if (!data_) return false;
        if (zero) memset(data_, 0, size_t(header_->imageSize));
        header_->imageData = data_;
        return true;
    }
    // Rounded up, so that a partial tile at the edge counts: a width of 1000 in tiles of 256 gives
    // (1000 + 255) / 256 = 4 columns. Edge tiles are allocated at full size.
    tileColumns_ = (width + tileWidth - 1) / tileWidth;
    tileRows_ = (height + tileHeight - 1) / tileHeight;
    tileRowBytes_ = int32_t(rowBytes(tileWidth, channels, depth));
    // Multiplied in 64 bits and checked, because kroMalloc is given a 32-bit size.
    const int64_t tileBytes = int64_t(tileRowBytes_) * tileHeight;
    if (tileBytes > INT32_MAX) return false;
    // All slots start null and are filled in turn, row by row from the top left, the order used to
    // index tiles_ everywhere else.
    tiles_.assign(size_t(tileColumns_) * tileRows_, nullptr);
    for (unsigned char*& tile : tiles_) {
        tile = static_cast<unsigned char*>(kroMalloc(int32_t(tileBytes)));
        if (!tile) return false;
        memset(tile, 0, size_t(tileBytes));
    }
    return true;
}

void KroImage::copyTiles(KroImage& plain, bool toTiles) const {
    // Pixel order (the in-memory tiles serve PNG and netpbm images): a tile row is one run of
    // bytes in the plain row, starting at a whole byte since tile widths are multiples of 8.
    const int32_t tw = tileInfo_.width, th = tileInfo_.height;
    // Bits per pixel rather than bytes, so that 1-bit images follow the same path.
    const int32_t bits = channels() * (depth() & 0x7FFFFFFF);
    for (int32_t y = 0; y < height(); ++y) {
        // `plain` must hold its pixels in data_ and have this image's size, channels and depth;
        // none of that is checked.
        unsigned char* row = plain.data_ + size_t(y) * plain.widthStep();
        for (int32_t col = 0; col < tileColumns_; ++col) {
            const int32_t x = col * tw;
            // The last column is cut at the image's edge. At width 1000 the tile at x = 768 has
            // 232 pixels, 696 bytes in 8-bit RGB. A 1-bit remainder of 44 pixels rounds up to 6
            // bytes.
            const size_t bytes = (size_t(std::min(tw, width() - x)) * bits + 7) / 8;
            unsigned char* tile = tiles_[size_t(y / th) * tileColumns_ + col] +
                                  size_t(y % th) * tileRowBytes_;
            unsigned char* at = row + size_t(x) * bits / 8;
            if (toTiles) memcpy(tile, at, bytes);
            else memcpy(at, tile, bytes);
        }
    }
}

void KroImage::copyFromPlain(const KroImage& plain) {
    // The const_cast is sound because with toTiles set the plain image is only read.
    copyTiles(const_cast<KroImage&>(plain), true);
}

void KroImage::copyToPlain(KroImage& plain) const { copyTiles(plain, false); }

void KroImage::setRoi(int32_t coi, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The header points at the copy in this object, so the region lasts as long as the image does.
    // Call it after a successful create: header_ is used unchecked.
    roi_ = ImageRoi{coi, x, y, width, height};
    header_->roi = &roi_;
}

void KroImage::tileCallback(ImageHeader* image, int32_t tileColumn, int32_t tileRow,
                            int32_t mode) {
    // The callback is static, so the image is recovered from the pointer that create put in the
    // header.
    KroImage* self = static_cast<KroImage*>(image->imageId);
    // The counters are changed without a lock, which relies on the library calling from one thread
    // only.
    TileTraffic& t = self->traffic_;
    const bool inside = tileColumn >= 0 && tileColumn < self->tileColumns_ && tileRow >= 0 &&
                        tileRow < self->tileRows_;
    // A request outside the grid gives null instead of an index past tiles_, and is counted as a
    // bad request below.
    unsigned char* tile =
        inside ? self->tiles_[size_t(tileRow) * self->tileColumns_ + tileColumn] : nullptr;
    switch (mode) {
        case KRO_TILE_READ:
        case KRO_TILE_WRITE:
            (mode == KRO_TILE_READ ? t.reads : t.writes)++;
            if (!inside) t.badRequests++;
            image->tileInfo->tileData = tile;  // null outside the grid: the tile does not exist
            break;
        case KRO_TILE_RELEASE:
            t.releases++;
            if (!inside) t.badRequests++;
            // The pointer left in tileInfo should still be the one a read or write of this tile
            // put there; another value means that requests and releases do not pair up.
            if (image->tileInfo->tileData != tile) t.wrongRelease++;
            break;
        default:
            t.badRequests++;
            break;
    }
}

// Finds the byte that holds a sample, in either layout, and for 1-bit images the bit within it.
// The coordinates are not checked and must lie inside the image; samples are taken as interleaved.
unsigned char* KroImage::address(int32_t x, int32_t y, int32_t c, int32_t& bit) const {
    const int32_t channels = header_->nChannels;
    const int32_t bytes = elementBytes(header_->depth);
    unsigned char* base;
    int32_t step;
    if (tiles_.empty()) {
        base = data_;
        step = header_->widthStep;
    } else {
        const int32_t tw = tileInfo_.width, th = tileInfo_.height;
        // With 256x256 tiles in 4 columns, (300, 10) falls in tile 1, at (44, 10) within it.
        base = tiles_[size_t(y / th) * tileColumns_ + x / tw];
        step = tileRowBytes_;
        x %= tw;
        y %= th;
    }
    unsigned char* row = base + size_t(y) * step;
    if (bytes == 0) {  // 1-bit: one channel, most significant bit first
        // Pixel 10 is in byte 1, at bit 7 - 2 = 5.
        bit = 7 - x % 8;
        return row + x / 8;
    }
    bit = 0;
    // In 16-bit RGB, channel 2 of pixel 5 starts at byte (5 x 3 + 2) x 2 = 34.
    return row + (size_t(x) * channels + c) * bytes;
}

double KroImage::value(int32_t x, int32_t y, int32_t c) const {
    int32_t bit;
    const unsigned char* p = address(x, y, c, bit);
    switch (header_->depth) {
        case KRO_DEPTH_1U:
            return (*p >> bit) & 1;
        case KRO_DEPTH_8U:
            return *p;
        case KRO_DEPTH_16U: {
            uint16_t v;
            // Copied instead of read through a cast pointer, which the aliasing rules forbid for a
            // byte buffer.
            memcpy(&v, p, sizeof v);
            return v;
        }
        // Every other depth is read as a 32-bit float; setValue makes the same assumption.
        default: {
            float v;
            memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

// Nothing is rounded or clamped: integer depths drop the fraction, so the caller has to pass a
// value that fits the depth. For 1-bit images any nonzero value sets the bit.
void KroImage::setValue(int32_t x, int32_t y, int32_t c, double v) {
    int32_t bit;
    unsigned char* p = address(x, y, c, bit);
    switch (header_->depth) {
        case KRO_DEPTH_1U:
            // Only the one bit changes; the seven neighbours in the byte are kept.
            if (v != 0) *p = (unsigned char)(*p | (1u << bit));
            else *p = (unsigned char)(*p & ~(1u << bit));
            break;
        case KRO_DEPTH_8U:
            *p = (unsigned char)v;
            break;
        case KRO_DEPTH_16U: {
            uint16_t s = uint16_t(v);
            memcpy(p, &s, sizeof s);
            break;
        }
        default: {
            float f = float(v);
            memcpy(p, &f, sizeof f);
            break;
        }
    }
}

// The image must already be created, at least as large as the picture and with its channels.
// Values are not rescaled: an 8-bit 200 stays 200 in a 16-bit image.
void KroImage::load(const Picture& picture) {
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            for (int32_t c = 0; c < picture.channels; ++c) setValue(x, y, c, picture.at(x, y, c));
}

Picture KroImage::toPicture(int32_t bits) const {
    Picture picture(width(), height(), channels(), bits);
    const double top = picture.maxValue();
    // Only float samples need rounding and limiting. Integer samples are copied as they are, so
    // `bits` should match the image's depth.
    const bool fromFloat = header_->depth == KRO_DEPTH_32F;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            for (int32_t c = 0; c < picture.channels; ++c) {
                double v = value(x, y, c);
                if (fromFloat) {
                    // Halves round up: 127.5 gives 128. For a 1-bit picture 0.5 is the threshold.
                    v = bits == 1 ? (v >= 0.5 ? 1 : 0) : floor(v + 0.5);
                    // Written as a negated test because every comparison with NaN is false: `v <
                    // 0` would let NaN through to the integer cast.
                    if (!(v >= 0)) v = 0;  // also NaN
                    if (v > top) v = top;
                }
                picture.at(x, y, c) = uint16_t(v);
            }
    return picture;
}

// Gives constant text that the caller must not free; a code not listed still gets an answer.
const char* statusText(int32_t status) {
    switch (status) {
        case KRO_STATUS_OK: return "no error";
        case KRO_STATUS_ERROR: return "error";
        case KRO_STATUS_INTERNAL: return "internal error (bad state)";
        case KRO_STATUS_NO_MEMORY: return "insufficient memory";
        case KRO_STATUS_BAD_ARG: return "bad argument";
        case KRO_STATUS_UNSUPPORTED: return "unsupported function";
        case KRO_STATUS_NULL_HEADER: return "null image header";
        case KRO_STATUS_BAD_IMAGE_SIZE: return "incorrect image size";
        case KRO_STATUS_BAD_ROI_OFFSET: return "incorrect ROI offset";
        case KRO_STATUS_BAD_DATA_POINTERS: return "needs exactly one of imageData and tileInfo";
        case KRO_STATUS_BAD_WIDTH_STEP: return "incorrect widthStep";
        case KRO_STATUS_BAD_COLOR_MODEL: return "incorrect colour model or channel sequence";
        case KRO_STATUS_BAD_CHANNELS: return "incorrect number of channels";
        case KRO_STATUS_BAD_CHANNELS_1U: return "a 1-bit image must have one channel";
        case KRO_STATUS_BAD_DEPTH: return "incorrect depth";
        case KRO_STATUS_BAD_ALPHA: return "incorrect alpha channel";
        case KRO_STATUS_BAD_ORDER: return "incorrect data order";
        case KRO_STATUS_BAD_ORIGIN: return "incorrect origin";
        case KRO_STATUS_BAD_ALIGN: return "incorrect alignment";
        case KRO_STATUS_NULL_CALLBACK: return "null tile callback";
        case KRO_STATUS_BAD_TILE_SIZE: return "incorrect tile size";
        case KRO_STATUS_BAD_COI: return "incorrect COI";
        case KRO_STATUS_BAD_ROI_SIZE: return "incorrect ROI size";
        case KRO_STATUS_MASK_TILED: return "the mask image is tiled";
        case KRO_STATUS_NULL_POINTER: return "null pointer";
        default:
            // Codes below -KRO_STATUS_MASK_OFFSET are told apart only as faults of the mask; which
            // fault it was is not said.
            return status < -KRO_STATUS_MASK_OFFSET ? "fault in the mask image" : "unknown status";
    }
}

}  // namespace kro_tools
