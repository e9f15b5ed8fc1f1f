// The image model of the reference: how the records of kro.h describe pixels, written out from
// the documented layout rules alone. An Image is a plain copy of every sample of an image,
// read from its memory or, for a tiled image, tile by tile through its callback; samples set on
// it are written back into the same image by store(), and no other byte is touched.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "kro.h"

namespace kro_ref {

// Bits of one channel value: the depth code without its sign bit (1, 8, 16 or 32).
int32_t depthBits(int32_t depth);

// Bytes of one row of `width` pixels: its bits (width x nChannels x bits in pixel order,
// width x bits in plane order) rounded up to a multiple of 8 x align bits, over 8. The same
// rule gives widthStep and the row length of a tile's data (with the tile width).
int64_t rowBytes(int32_t dataOrder, int32_t depth, int32_t align, int32_t nChannels,
                 int64_t width);

// The header check every operation starts with: 0 for a valid header, else the status of its
// first fault in the documented order (null header, data pointers, sizes and steps, the field
// checks, the mask (its own faults offset by KRO_STATUS_MASK_OFFSET), the tile record, the ROI).
// A mask chain that comes back to a header it has passed is refused with
// KRO_STATUS_BAD_DATA_POINTERS - KRO_STATUS_MASK_OFFSET (-112).
int32_t checkHeader(const ImageHeader* image);

// The region of interest as the image gives it: its offsets, and its size clipped to the image
// (the ROI width and the columns from the offset to the image's right edge, whichever is fewer;
// rows likewise). Without a ROI, the whole image. The size is 0 or less when the offset lies
// outside the image.
struct Region {
    int32_t x, y, width, height;
};
Region clippedRegion(const ImageHeader* image);

// The channels an operation processes: coi c >= 1 is the one channel c - 1; coi 0, or no ROI,
// is every channel but the alpha channel (the last one) when alphaChannel is not 0.
struct Channels {
    int32_t first, count;
};
Channels processedChannels(const ImageHeader* image);

// Every sample of an image, as raw bit patterns: a 1-bit pixel is 0 or 1, an 8- or 16-bit value
// its value (signed depths their two's complement pattern), a 32-bit value its 32 bits (a float
// bit for bit, NaN payloads included). Positions are in memory row order (the origin is not
// looked at), 0 <= x < width, 0 <= y < height, 0 <= c < nChannels.
class Image {
public:
    // Reads every sample of `header`: plain images from imageData, tiled images by obtaining
    // each tile with KRO_TILE_READ and giving it back with KRO_TILE_RELEASE. ok() is false when
    // a tile callback handed out no data (the samples of that tile read as 0).
    explicit Image(const ImageHeader* header);

    bool ok() const { return ok_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t channels() const { return channels_; }
    int32_t depth() const { return depth_; }

    uint32_t bits(int32_t x, int32_t y, int32_t c) const;
    // The sample as a number: 0/1, the unsigned 8- or 16-bit value, or the float (for 32F).
    double value(int32_t x, int32_t y, int32_t c) const;
    float floatValue(int32_t x, int32_t y, int32_t c) const;
    // A 1-bit image's pixel (channel 0) as a truth value: how masks are read.
    bool bit(int32_t x, int32_t y) const { return bits(x, y, 0) != 0; }

    // Sets a sample and marks it for store().
    void setBits(int32_t x, int32_t y, int32_t c, uint32_t bits);
    void setFloat(int32_t x, int32_t y, int32_t c, float value);
    bool isSet(int32_t x, int32_t y, int32_t c) const;
    // How many samples are marked.
    int64_t setCount() const;

    // Writes the marked samples into `header` (the image this one was read from, or one of the
    // same geometry): into imageData, or for a tiled image into each tile that holds one,
    // obtained with KRO_TILE_WRITE and given back with KRO_TILE_RELEASE. Only the marked
    // samples' bits change. False when a tile callback handed out no data.
    bool store(ImageHeader* header) const;

    // The sample at any position, inside or outside the image, by the image's border words
    // (borderMode, borderConst: top, bottom, left, right; only the two low bits of a mode count):
    // - rows above the image follow the top side, rows below it the bottom side, along both
    //   axes (so the corners follow them); the other outside pixels follow the left or right
    //   side;
    // - KRO_BORDER_CONSTANT: the side's constant (1-bit: its bit 0; 8- and 16-bit: its low 8 or
    //   16 bits; 32S: the value; 32F: the integer converted to single precision);
    // - KRO_BORDER_REPLICATE: the coordinate clamped to 0 .. N - 1;
    // - KRO_BORDER_REFLECT: r = p mod 2N in 0 .. 2N - 1, then r < N ? r : 2N - 1 - r;
    // - KRO_BORDER_WRAP: p mod N in 0 .. N - 1.
    uint32_t borderBits(int64_t x, int64_t y, int32_t c) const;

private:
    size_t index(int32_t x, int32_t y, int32_t c) const;

    int32_t width_ = 0, height_ = 0, channels_ = 0, depth_ = 0;
    int32_t borderMode_[4] = {0, 0, 0, 0};
    int32_t borderConst_[4] = {0, 0, 0, 0};
    bool ok_ = true;
    std::vector<uint32_t> samples_;
    std::vector<unsigned char> set_;
};

// A mask as a decision: the image it is hung on (or any image) holds the mask header, and
// bit (x, y) of the mask's region (its ROI offset added) tells whether a pixel is written.
// Positions outside the mask's clipped region count as not written.
class Mask {
public:
    explicit Mask(const ImageHeader* mask);
    bool present() const { return present_; }
    const Region& region() const { return region_; }
    // Bit (regionX + x, regionY + y) of the mask, for 0 <= x < region width, likewise y.
    bool at(int32_t x, int32_t y) const;

private:
    bool present_ = false;
    Region region_{0, 0, 0, 0};
    std::vector<unsigned char> bits_;  // the region's bits, row by row
};

// Sample conversions shared by the rules.
uint32_t floatBits(float value);
float bitsFloat(uint32_t bits);

}  // namespace kro_ref
