// A picture held as a kro image: a header made through the public interface with its pixel data
// either in one plain block or in tiles served through the tile callback.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "image_io.h"
#include "kro.h"

namespace kro_tools {

// Whether an image of this geometry fits the library's 32-bit row step and image size (row
// alignment 4, pixel order); when not, `error` says so.
bool imageFits(int64_t width, int64_t height, int32_t channels, int32_t depth, std::string& error);

class KroImage {
public:
    KroImage() = default;
    KroImage(const KroImage&) = delete;
    KroImage& operator=(const KroImage&) = delete;
    ~KroImage();

    // Makes a zero-filled image, plain when tileWidth is 0, else tiled with tiles of
    // tileWidth x tileHeight (multiples of 8). The caller has checked the geometry with
    // imageFits. Returns false when memory runs out. A plain image whose every byte the caller
    // writes may skip the zero fill. An image made before is given back first.
    bool create(int32_t width, int32_t height, int32_t channels, int32_t depth, int32_t tileWidth,
                int32_t tileHeight, int32_t dataOrder = KRO_DATA_ORDER_PIXEL, bool zero = true);

    // Pixel data of a plain image: rows widthStep() bytes apart, planes (plane order)
    // widthStep() x height() bytes apart.
    unsigned char* data() const { return data_; }
    int32_t widthStep() const { return header_->widthStep; }
    int32_t dataOrder() const { return header_->dataOrder; }

    // Copies a plain image of the same geometry into this tiled image, or this tiled image
    // into a plain one, tile row by tile row.
    void copyFromPlain(const KroImage& plain);
    void copyToPlain(KroImage& plain) const;

    ImageHeader* header() { return header_; }
    int32_t width() const { return header_->width; }
    int32_t height() const { return header_->height; }
    int32_t channels() const { return header_->nChannels; }
    int32_t depth() const { return header_->depth; }
    bool tiled() const { return !tiles_.empty(); }

    // Points the header at a region (and channel) of interest kept in this object.
    void setRoi(int32_t coi, int32_t x, int32_t y, int32_t width, int32_t height);
    void setMask(ImageHeader* mask) { header_->maskRoi = mask; }

    // One channel value of pixel (x, y): 0/1 for 1-bit images, the stored value otherwise.
    double value(int32_t x, int32_t y, int32_t c) const;
    void setValue(int32_t x, int32_t y, int32_t c, double v);

    // Copies a picture of the same size and channel count in; a float image takes the
    // picture's values unscaled.
    void load(const Picture& picture);
    // The image as a picture of `bits` bits; float values are rounded and clamped to the range
    // (for 1 bit: 0.5 and above is white).
    Picture toPicture(int32_t bits) const;

    // Tile traffic seen by the callback since creation.
    struct TileTraffic {
        int64_t reads = 0, writes = 0, releases = 0;
        int64_t badRequests = 0;  // unknown mode or tile outside the grid
        int64_t wrongRelease = 0; // release whose tileData was not that tile's data
    };
    const TileTraffic& traffic() const { return traffic_; }

private:
    // Gives back the header, the pixel data and the tiles.
    void release();
    static void tileCallback(ImageHeader* image, int32_t tileColumn, int32_t tileRow,
                             int32_t mode);
    unsigned char* address(int32_t x, int32_t y, int32_t c, int32_t& bit) const;
    void copyTiles(KroImage& plain, bool toTiles) const;

    ImageHeader* header_ = nullptr;
    unsigned char* data_ = nullptr;
    ImageRoi roi_ = {0, 0, 0, 0, 0};
    TileInfo tileInfo_ = {nullptr, 0, nullptr, 0, 0};
    std::vector<unsigned char*> tiles_;
    int32_t tileColumns_ = 0, tileRows_ = 0, tileRowBytes_ = 0;
    TileTraffic traffic_;
};

// A one-line text for a library status code.
const char* statusText(int32_t status);

}  // namespace kro_tools
