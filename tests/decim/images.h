// Test images for the decimation tests: plain headers over exactly-sized buffers (so that any
// read or write past the pixel data shows under the sanitizer), element access by pixel and
// channel, and tiled headers whose tiles live in exactly-sized buffers of their own.
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "kro.h"

inline int32_t testRowBytes(int32_t width, int32_t valuesPerPixel, int32_t bits, int32_t align) {
    int32_t a = 8 * align;
    return ((width * valuesPerPixel * bits + a - 1) & ~(a - 1)) / 8;
}

// The fields of a header of the given geometry, with widthStep and imageSize by the rule.
inline void testHeader(ImageHeader* h, int32_t depth, int32_t channels, int32_t width,
                       int32_t height, int32_t order, int32_t align, int32_t alpha) {
    memset(h, 0, sizeof *h);
    h->headerSize = sizeof(ImageHeader);
    h->nChannels = channels;
    h->alphaChannel = alpha;
    h->depth = depth;
    memcpy(h->colorModel, "RGB", 4);
    memcpy(h->channelSeq, "BGR", 4);
    h->dataOrder = order;
    h->align = align;
    h->width = width;
    h->height = height;
    bool plane = order == KRO_DATA_ORDER_PLANE;
    h->widthStep = testRowBytes(width, plane ? 1 : channels, depth & 0x7FFFFFFF, align);
    h->imageSize = h->widthStep * height * (plane ? channels : 1);
}

// The byte layout of an image or of one tile: row stride, plane stride, element size.
struct Layout {
    int32_t depth, channels, order, rowBytes, height;
    int32_t elementBytes() const { return depth == KRO_DEPTH_1U ? 0 : depth / 8; }
    // Byte offset of an element (for 1-bit data, of the byte holding the bit).
    int32_t offset(int32_t x, int32_t y, int32_t c) const {
        if (depth == KRO_DEPTH_1U) return y * rowBytes + x / 8;
        int32_t e = elementBytes();
        if (order == KRO_DATA_ORDER_PLANE) return c * rowBytes * height + y * rowBytes + x * e;
        return y * rowBytes + (x * channels + c) * e;
    }
    int32_t planes() const { return order == KRO_DATA_ORDER_PLANE ? channels : 1; }
    int32_t bytes() const { return rowBytes * height * planes(); }
    // The element as a double (a bit gives 0 or 1).
    double get(const unsigned char* data, int32_t x, int32_t y, int32_t c) const {
        const unsigned char* p = data + offset(x, y, c);
        switch (depth) {
            case KRO_DEPTH_1U: return (*p >> (7 - x % 8)) & 1;
            case KRO_DEPTH_8U: return *p;
            case KRO_DEPTH_16U: {
                uint16_t v;
                memcpy(&v, p, 2);
                return v;
            }
            default: {
                float v;
                memcpy(&v, p, 4);
                return v;
            }
        }
    }
    void set(unsigned char* data, int32_t x, int32_t y, int32_t c, double value) const {
        unsigned char* p = data + offset(x, y, c);
        switch (depth) {
            case KRO_DEPTH_1U: {
                unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
                *p = value != 0 ? (*p | bit) : (*p & ~bit);
                break;
            }
            case KRO_DEPTH_8U: *p = static_cast<unsigned char>(value); break;
            case KRO_DEPTH_16U: {
                uint16_t v = static_cast<uint16_t>(value);
                memcpy(p, &v, 2);
                break;
            }
            default: {
                float v = static_cast<float>(value);
                memcpy(p, &v, 4);
                break;
            }
        }
    }
};

// A plain image over its own buffer of exactly imageSize bytes.
class TestImage {
public:
    TestImage(int32_t depth, int32_t channels, int32_t width, int32_t height,
              int32_t order = KRO_DATA_ORDER_PIXEL, int32_t align = 4, int32_t alpha = 0) {
        testHeader(&header_, depth, channels, width, height, order, align, alpha);
        layout_ = Layout{depth, channels, order, header_.widthStep, height};
        data_.reset(new unsigned char[header_.imageSize]());
        header_.imageData = data_.get();
    }
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    ImageHeader* operator->() { return &header_; }
    ImageHeader* header() { return &header_; }
    void setRoi(int32_t coi, int32_t x, int32_t y, int32_t w, int32_t h) {
        roi_ = ImageRoi{coi, x, y, w, h};
        header_.roi = &roi_;
    }
    const Layout& layout() const { return layout_; }
    unsigned char* data() { return data_.get(); }
    std::vector<unsigned char> bytes() const {
        return std::vector<unsigned char>(data_.get(), data_.get() + header_.imageSize);
    }
    double at(int32_t x, int32_t y, int32_t c = 0) const { return layout_.get(data_.get(), x, y, c); }
    void put(int32_t x, int32_t y, int32_t c, double v) { layout_.set(data_.get(), x, y, c, v); }
    // Fills row y, channel c with the given values from column 0 on.
    void putRow(int32_t y, int32_t c, std::initializer_list<double> values) {
        int32_t x = 0;
        for (double v : values) put(x++, y, c, v);
    }

private:
    ImageHeader header_;
    ImageRoi roi_;
    Layout layout_;
    std::unique_ptr<unsigned char[]> data_;
};

// A tiled image whose tiles are separate exactly-sized buffers. The callback records every
// call and hands tiles out for reading and writing.
class TiledTestImage {
public:
    struct Call {
        int32_t column, row, mode;
        bool operator==(const Call& o) const {
            return column == o.column && row == o.row && mode == o.mode;
        }
    };

    TiledTestImage(int32_t depth, int32_t channels, int32_t width, int32_t height,
                   int32_t tileWidth, int32_t tileHeight, int32_t order = KRO_DATA_ORDER_PIXEL,
                   int32_t align = 4, int32_t alpha = 0) {
        testHeader(&header_, depth, channels, width, height, order, align, alpha);
        header_.imageId = this;
        bool plane = order == KRO_DATA_ORDER_PLANE;
        tile_ = Layout{depth, channels, order,
                       testRowBytes(tileWidth, plane ? 1 : channels, depth & 0x7FFFFFFF, align), tileHeight};
        info_ = TileInfo{&TiledTestImage::callback, 0, nullptr, tileWidth, tileHeight};
        header_.tileInfo = &info_;
        columns_ = (width + tileWidth - 1) / tileWidth;
        rows_ = (height + tileHeight - 1) / tileHeight;
        for (int32_t i = 0; i < columns_ * rows_; ++i)
            tiles_.emplace_back(new unsigned char[tile_.bytes()]());
    }
    TiledTestImage(const TiledTestImage&) = delete;
    TiledTestImage& operator=(const TiledTestImage&) = delete;

    ImageHeader* header() { return &header_; }
    void setRoi(int32_t coi, int32_t x, int32_t y, int32_t w, int32_t h) {
        roi_ = ImageRoi{coi, x, y, w, h};
        header_.roi = &roi_;
    }
    const std::vector<Call>& calls() const { return calls_; }
    // Fetches for writing hand out null from this one on (counted from 0).
    void failWriteFetchAt(int32_t n) { failAt_ = n; }

    // Pixel access through the tile grid.
    double at(int32_t x, int32_t y, int32_t c = 0) const {
        return tile_.get(tileOf(x, y), x % info_.width, y % info_.height, c);
    }
    void put(int32_t x, int32_t y, int32_t c, double v) {
        tile_.set(tileOf(x, y), x % info_.width, y % info_.height, c, v);
    }
    // Every byte of every tile, in tile order.
    std::vector<unsigned char> bytes() const {
        std::vector<unsigned char> all;
        for (const auto& t : tiles_) all.insert(all.end(), t.get(), t.get() + tile_.bytes());
        return all;
    }
    // Overwrites every tile from bytes() of an image of the same geometry.
    void load(const std::vector<unsigned char>& all) {
        for (size_t i = 0; i < tiles_.size(); ++i)
            memcpy(tiles_[i].get(), all.data() + i * tile_.bytes(), tile_.bytes());
    }
    unsigned char* tile(int32_t column, int32_t row) const {
        return tiles_[row * columns_ + column].get();
    }
    const Layout& tileLayout() const { return tile_; }

private:
    unsigned char* tileOf(int32_t x, int32_t y) const {
        return tile(x / info_.width, y / info_.height);
    }
    static void callback(ImageHeader* image, int32_t column, int32_t row, int32_t mode) {
        TiledTestImage* self = static_cast<TiledTestImage*>(image->imageId);
        self->calls_.push_back(Call{column, row, mode});
        if (mode == KRO_TILE_RELEASE) return;
        bool fail = mode == KRO_TILE_WRITE && self->failAt_ >= 0 && self->writes_++ >= self->failAt_;
        bool inside = column >= 0 && row >= 0 && column < self->columns_ && row < self->rows_;
        self->info_.tileData = fail || !inside ? nullptr : self->tile(column, row);
    }

    ImageHeader header_;
    ImageRoi roi_;
    TileInfo info_;
    Layout tile_;
    int32_t columns_, rows_;
    int32_t failAt_ = -1, writes_ = 0;
    std::vector<std::unique_ptr<unsigned char[]>> tiles_;
    std::vector<Call> calls_;
};
