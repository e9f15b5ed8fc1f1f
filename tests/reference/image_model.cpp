// The image model of the reference: layout, header check, regions, channels, samples, tiles
// and borders, each from the documented rules of the image records.
#include "reference/image_model.h"

#include <string.h>

#include <algorithm>

namespace kro_ref {

int32_t depthBits(int32_t depth) { return static_cast<int32_t>(static_cast<uint32_t>(depth) & 0x7FFFFFFFu); }

int64_t rowBytes(int32_t dataOrder, int32_t depth, int32_t align, int32_t nChannels,
                 int64_t width) {
    // "Pixel order: widthStep = ((width x nChannels x bits + A - 1) AND NOT (A - 1)) / 8;
    //  plane order: ((width x bits + A - 1) AND NOT (A - 1)) / 8", with A = 8 x align.
    const int64_t a = 8 * static_cast<int64_t>(align);
    const int64_t values = dataOrder == KRO_DATA_ORDER_PIXEL ? width * nChannels : width;
    const int64_t rowBits = values * depthBits(depth);
    return (rowBits + a - 1) / a * a / 8;
}

namespace {

bool knownDepth(int32_t depth) {
    return depth == KRO_DEPTH_1U || depth == KRO_DEPTH_8U || depth == KRO_DEPTH_16U ||
           depth == KRO_DEPTH_32F || depth == KRO_DEPTH_8S || depth == KRO_DEPTH_16S ||
           depth == KRO_DEPTH_32S;
}

constexpr int32_t kLoop = INT32_MIN;  // a mask chain that revisits a header, passed outwards

int32_t check(const ImageHeader* image, std::vector<const ImageHeader*>& chain) {
    // 1. "image null: -9"; 2. "imageData and tileInfo both null, or both not null: -12";
    // 3. "imageSize < 1 and no tileInfo: -10"; 4. "widthStep < 1 and no tileInfo: -13".
    if (!image) return KRO_STATUS_NULL_HEADER;
    if ((image->imageData == nullptr) == (image->tileInfo == nullptr))
        return KRO_STATUS_BAD_DATA_POINTERS;
    if (image->imageSize < 1 && !image->tileInfo) return KRO_STATUS_BAD_IMAGE_SIZE;
    if (image->widthStep < 1 && !image->tileInfo) return KRO_STATUS_BAD_WIDTH_STEP;
    // 5. The field checks, the first fault wins.
    if (image->height < 1 || image->width < 1) return KRO_STATUS_BAD_IMAGE_SIZE;
    if (image->nChannels < 1) return KRO_STATUS_BAD_CHANNELS;
    if (image->nChannels != 1 && image->depth == KRO_DEPTH_1U) return KRO_STATUS_BAD_CHANNELS_1U;
    if (!knownDepth(image->depth)) return KRO_STATUS_BAD_DEPTH;
    if (image->alphaChannel != 0 && image->alphaChannel != image->nChannels)
        return KRO_STATUS_BAD_ALPHA;
    if (image->dataOrder != KRO_DATA_ORDER_PIXEL && image->dataOrder != KRO_DATA_ORDER_PLANE)
        return KRO_STATUS_BAD_ORDER;
    if (image->origin != KRO_ORIGIN_TL && image->origin != KRO_ORIGIN_BL)
        return KRO_STATUS_BAD_ORIGIN;
    if (image->align != 4 && image->align != 8 && image->align != 16 && image->align != 32)
        return KRO_STATUS_BAD_ALIGN;
    // The library refuses rows (and plain images) whose byte counts do not fit the 32-bit
    // widthStep and imageSize fields with the size status, rather than store them wrapped.
    const int64_t step =
        rowBytes(image->dataOrder, image->depth, image->align, image->nChannels, image->width);
    if (step > INT32_MAX) return KRO_STATUS_BAD_IMAGE_SIZE;
    const int64_t rows = static_cast<int64_t>(image->height) *
                         (image->dataOrder == KRO_DATA_ORDER_PLANE ? image->nChannels : 1);
    if (!image->tileInfo && rows * step > INT32_MAX) return KRO_STATUS_BAD_IMAGE_SIZE;
    // "If maskRoi is not null: the mask's depth != 1U gives -117; else a tiled mask gives -26;
    //  else kroValidateHeader(mask); a non-zero result r gives r - 100." A mask chain that
    // comes back to a header it has passed would be checked without end; the library refuses
    // it with -112 (the mask variant of the pointer fault), stored once by the outermost check.
    if (const ImageHeader* mask = image->maskRoi) {
        if (mask->depth != KRO_DEPTH_1U) return KRO_STATUS_BAD_DEPTH - KRO_STATUS_MASK_OFFSET;
        if (mask->tileInfo) return KRO_STATUS_MASK_TILED;
        if (std::find(chain.begin(), chain.end(), mask) != chain.end()) return kLoop;
        chain.push_back(mask);
        const int32_t r = check(mask, chain);
        chain.pop_back();
        if (r == kLoop) return r;
        if (r != 0) return r - KRO_STATUS_MASK_OFFSET;
    }
    // 6. "callBack null gives -22; tile width or height < 1, or not a multiple of 8: -23."
    if (const TileInfo* t = image->tileInfo) {
        if (!t->callBack) return KRO_STATUS_NULL_CALLBACK;
        if (t->width < 1 || t->height < 1 || t->width % 8 != 0 || t->height % 8 != 0)
            return KRO_STATUS_BAD_TILE_SIZE;
    }
    // 7. "coi < 0 or > nChannels: -24; ROI height < 1, then width < 1: -25; xOffset < 0, then
    //  yOffset < 0: -11."
    if (const ImageRoi* r = image->roi) {
        if (r->coi < 0 || r->coi > image->nChannels) return KRO_STATUS_BAD_COI;
        if (r->height < 1 || r->width < 1) return KRO_STATUS_BAD_ROI_SIZE;
        if (r->xOffset < 0 || r->yOffset < 0) return KRO_STATUS_BAD_ROI_OFFSET;
    }
    return 0;
}

}  // namespace

int32_t checkHeader(const ImageHeader* image) {
    std::vector<const ImageHeader*> chain{image};
    const int32_t r = check(image, chain);
    return r == kLoop ? KRO_STATUS_BAD_DATA_POINTERS - KRO_STATUS_MASK_OFFSET : r;
}

Region clippedRegion(const ImageHeader* image) {
    if (!image->roi) return {0, 0, image->width, image->height};
    const ImageRoi& r = *image->roi;
    const int64_t w = std::min<int64_t>(r.width, static_cast<int64_t>(image->width) - r.xOffset);
    const int64_t h = std::min<int64_t>(r.height, static_cast<int64_t>(image->height) - r.yOffset);
    return {r.xOffset, r.yOffset, static_cast<int32_t>(std::max<int64_t>(w, INT32_MIN)),
            static_cast<int32_t>(std::max<int64_t>(h, INT32_MIN))};
}

Channels processedChannels(const ImageHeader* image) {
    if (image->roi && image->roi->coi != 0) return {image->roi->coi - 1, 1};
    return {0, image->nChannels - (image->alphaChannel != 0 ? 1 : 0)};
}

uint32_t floatBits(float value) {
    uint32_t b;
    memcpy(&b, &value, 4);
    return b;
}

float bitsFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

namespace {

// Where sample (x, y, c) lies in a block of rows: byte offset of its first bit from the block's
// start, and (1-bit data) the bit inside that byte, counted from the most significant bit.
// "Pixel order: pixel (x, y), channel c starts at bit (x x nChannels + c) x bits of row y.
//  Plane order: plane c starts at c x height x rowStep; pixel (x, y) of the plane at bit
//  x x bits of row y." 1-bit pixel x lies in byte x / 8 at bit 7 - (x mod 8).
struct Place {
    int64_t byte;
    int32_t bit;
};

Place placeOf(int32_t dataOrder, int32_t nChannels, int32_t bits, int64_t rowStep, int64_t rows,
              int64_t x, int64_t y, int32_t c) {
    const int64_t bitInRow =
        dataOrder == KRO_DATA_ORDER_PIXEL ? (x * nChannels + c) * bits : x * bits;
    const int64_t plane = dataOrder == KRO_DATA_ORDER_PIXEL ? 0 : c * rows * rowStep;
    return {plane + y * rowStep + bitInRow / 8, static_cast<int32_t>(bitInRow % 8)};
}

uint32_t load(const unsigned char* data, const Place& p, int32_t bits) {
    const unsigned char* q = data + p.byte;
    switch (bits) {
        case 1:
            return (q[0] >> (7 - p.bit)) & 1u;
        case 8:
            return q[0];
        case 16: {
            uint16_t v;
            memcpy(&v, q, 2);
            return v;
        }
        default: {
            uint32_t v;
            memcpy(&v, q, 4);
            return v;
        }
    }
}

void save(unsigned char* data, const Place& p, int32_t bits, uint32_t value) {
    unsigned char* q = data + p.byte;
    switch (bits) {
        case 1: {
            const unsigned char m = static_cast<unsigned char>(0x80u >> p.bit);
            q[0] = static_cast<unsigned char>(value & 1u ? q[0] | m : q[0] & ~m);
            break;
        }
        case 8:
            q[0] = static_cast<unsigned char>(value);
            break;
        case 16: {
            const uint16_t v = static_cast<uint16_t>(value);
            memcpy(q, &v, 2);
            break;
        }
        default:
            memcpy(q, &value, 4);
            break;
    }
}

// The tile grid: "tile (i, j) holds columns i x TW to i x TW + TW - 1 and rows j x TH to
// j x TH + TH - 1"; its data are TH rows of the tile row length, the planes (plane order) each
// TH rows long.
struct Tiles {
    int32_t tw, th, columns, rows;
    int64_t rowStep;
};

Tiles tilesOf(const ImageHeader* h) {
    const TileInfo& t = *h->tileInfo;
    return {t.width, t.height, (h->width + t.width - 1) / t.width,
            (h->height + t.height - 1) / t.height,
            rowBytes(h->dataOrder, h->depth, h->align, h->nChannels, t.width)};
}

}  // namespace

Image::Image(const ImageHeader* h)
    : width_(h->width), height_(h->height), channels_(h->nChannels), depth_(h->depth) {
    for (int s = 0; s < 4; ++s) {
        borderMode_[s] = h->borderMode[s];
        borderConst_[s] = h->borderConst[s];
    }
    const size_t n = static_cast<size_t>(width_) * height_ * channels_;
    samples_.assign(n, 0);
    set_.assign(n, 0);
    const int32_t nBits = depthBits(depth_);
    if (!h->tileInfo) {
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                for (int32_t c = 0; c < channels_; ++c)
                    samples_[index(x, y, c)] =
                        load(h->imageData,
                             placeOf(h->dataOrder, channels_, nBits, h->widthStep, height_, x, y,
                                     c),
                             nBits);
        return;
    }
    ImageHeader* caller = const_cast<ImageHeader*>(h);  // the callback takes the caller's header
    const Tiles t = tilesOf(h);
    for (int32_t j = 0; j < t.rows; ++j)
        for (int32_t i = 0; i < t.columns; ++i) {
            h->tileInfo->callBack(caller, i, j, KRO_TILE_READ);
            const unsigned char* data = h->tileInfo->tileData;
            if (!data) {
                ok_ = false;
                continue;
            }
            for (int32_t y = j * t.th; y < std::min(height_, (j + 1) * t.th); ++y)
                for (int32_t x = i * t.tw; x < std::min(width_, (i + 1) * t.tw); ++x)
                    for (int32_t c = 0; c < channels_; ++c)
                        samples_[index(x, y, c)] =
                            load(data,
                                 placeOf(h->dataOrder, channels_, nBits, t.rowStep, t.th,
                                         x - i * t.tw, y - j * t.th, c),
                                 nBits);
            h->tileInfo->callBack(caller, i, j, KRO_TILE_RELEASE);
        }
}

size_t Image::index(int32_t x, int32_t y, int32_t c) const {
    return (static_cast<size_t>(y) * width_ + x) * channels_ + c;
}

uint32_t Image::bits(int32_t x, int32_t y, int32_t c) const { return samples_[index(x, y, c)]; }

double Image::value(int32_t x, int32_t y, int32_t c) const {
    const uint32_t b = bits(x, y, c);
    return depth_ == KRO_DEPTH_32F ? static_cast<double>(bitsFloat(b)) : static_cast<double>(b);
}

float Image::floatValue(int32_t x, int32_t y, int32_t c) const { return bitsFloat(bits(x, y, c)); }

void Image::setBits(int32_t x, int32_t y, int32_t c, uint32_t b) {
    samples_[index(x, y, c)] = b;
    set_[index(x, y, c)] = 1;
}

void Image::setFloat(int32_t x, int32_t y, int32_t c, float v) { setBits(x, y, c, floatBits(v)); }

bool Image::isSet(int32_t x, int32_t y, int32_t c) const { return set_[index(x, y, c)] != 0; }

int64_t Image::setCount() const { return std::count(set_.begin(), set_.end(), 1); }

bool Image::store(ImageHeader* h) const {
    const int32_t nBits = depthBits(depth_);
    if (!h->tileInfo) {
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                for (int32_t c = 0; c < channels_; ++c)
                    if (isSet(x, y, c))
                        save(h->imageData,
                             placeOf(h->dataOrder, channels_, nBits, h->widthStep, height_, x, y,
                                     c),
                             nBits, bits(x, y, c));
        return true;
    }
    // A tile handed out for writing holds the tile's current pixels; only the marked samples
    // are written into it before it is given back.
    const Tiles t = tilesOf(h);
    bool ok = true;
    for (int32_t j = 0; j < t.rows; ++j)
        for (int32_t i = 0; i < t.columns; ++i) {
            const int32_t x1 = std::min(width_, (i + 1) * t.tw);
            const int32_t y1 = std::min(height_, (j + 1) * t.th);
            bool any = false;
            for (int32_t y = j * t.th; y < y1 && !any; ++y)
                for (int32_t x = i * t.tw; x < x1 && !any; ++x)
                    for (int32_t c = 0; c < channels_ && !any; ++c) any = isSet(x, y, c);
            if (!any) continue;
            h->tileInfo->callBack(h, i, j, KRO_TILE_WRITE);
            unsigned char* data = h->tileInfo->tileData;
            if (!data) {
                ok = false;
                continue;
            }
            for (int32_t y = j * t.th; y < y1; ++y)
                for (int32_t x = i * t.tw; x < x1; ++x)
                    for (int32_t c = 0; c < channels_; ++c)
                        if (isSet(x, y, c))
                            save(data,
                                 placeOf(h->dataOrder, channels_, nBits, t.rowStep, t.th,
                                         x - i * t.tw, y - j * t.th, c),
                                 nBits, bits(x, y, c));
            h->tileInfo->callBack(h, i, j, KRO_TILE_RELEASE);
        }
    return ok;
}

namespace {

// A coordinate outside 0 .. n - 1 mapped by a border mode other than the constant.
int64_t mapped(int32_t mode, int64_t p, int64_t n) {
    if (p >= 0 && p < n) return p;
    switch (mode & 3) {
        case KRO_BORDER_REPLICATE:
            return p < 0 ? 0 : n - 1;
        case KRO_BORDER_REFLECT: {
            const int64_t r = ((p % (2 * n)) + 2 * n) % (2 * n);
            return r < n ? r : 2 * n - 1 - r;
        }
        default:  // KRO_BORDER_WRAP
            return ((p % n) + n) % n;
    }
}

}  // namespace

uint32_t Image::borderBits(int64_t x, int64_t y, int32_t c) const {
    if (x >= 0 && x < width_ && y >= 0 && y < height_)
        return bits(static_cast<int32_t>(x), static_cast<int32_t>(y), c);
    // Top rows, bottom rows (corners included), then the left and right columns.
    const int side = y < 0 ? 0 : y >= height_ ? 1 : x < 0 ? 2 : 3;
    const int32_t mode = borderMode_[side] & 3;
    if (mode == KRO_BORDER_CONSTANT) {
        const int32_t k = borderConst_[side];
        switch (depth_) {
            case KRO_DEPTH_1U:
                return static_cast<uint32_t>(k) & 1u;
            case KRO_DEPTH_8U:
            case KRO_DEPTH_8S:
                return static_cast<uint32_t>(k) & 0xFFu;
            case KRO_DEPTH_16U:
            case KRO_DEPTH_16S:
                return static_cast<uint32_t>(k) & 0xFFFFu;
            case KRO_DEPTH_32F:
                return floatBits(static_cast<float>(k));
            default:
                return static_cast<uint32_t>(k);
        }
    }
    // Rows outside follow their side along both axes; columns outside inside the rows follow
    // the left or right side.
    const int64_t sy = mapped(mode, y, height_);
    const int64_t sx = mapped(mode, x, width_);
    return bits(static_cast<int32_t>(sx), static_cast<int32_t>(sy), c);
}

Mask::Mask(const ImageHeader* mask) {
    if (!mask) return;
    present_ = true;
    region_ = clippedRegion(mask);
    const int32_t w = std::max(region_.width, 0), h = std::max(region_.height, 0);
    region_.width = w;
    region_.height = h;
    bits_.assign(static_cast<size_t>(w) * h, 0);
    for (int32_t y = 0; y < h; ++y) {
        const unsigned char* row = mask->imageData + static_cast<int64_t>(region_.y + y) * mask->widthStep;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t b = region_.x + x;
            bits_[static_cast<size_t>(y) * w + x] = (row[b / 8] >> (7 - b % 8)) & 1;
        }
    }
}

bool Mask::at(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= region_.width || y >= region_.height) return false;
    return bits_[static_cast<size_t>(y) * region_.width + x] != 0;
}

}  // namespace kro_ref
