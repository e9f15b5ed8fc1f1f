// Image files for the kro tools: PNG (through libpng), netpbm (PBM, PGM, PPM) and TIFF (through
// libtiff), read into and written from kro images held whole in memory; and the simpler picture
// type that the demo and the tests draw with.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "sample_rows.h"

namespace kro_tools {

class KroImage;
class Progress;

// A picture in memory: `channels` interleaved values per pixel, rows from the top. `bits` is 1
// (values 0 = black, 1 = white), 8 or 16; every value is held in a 16-bit slot.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;  // 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA
    int32_t bits = 0;      // 1, 8 or 16
    std::vector<uint16_t> values;

    Picture() = default;
    Picture(int32_t w, int32_t h, int32_t c, int32_t b)
        : width(w), height(h), channels(c), bits(b), values(size_t(w) * h * c, 0) {}
    uint16_t& at(int32_t x, int32_t y, int32_t c) {
        return values[(size_t(y) * width + x) * channels + c];
    }
    uint16_t at(int32_t x, int32_t y, int32_t c) const {
        return values[(size_t(y) * width + x) * channels + c];
    }
    uint32_t maxValue() const { return bits == 1 ? 1u : bits == 8 ? 255u : 65535u; }
};

enum class FileFormat { Unknown, Png, Pbm, Pgm, Ppm, Pnm, Tiff, Jpeg, Webp };

// What travels with the pixels from one file to the next: resolution, colour profile, texts.
struct Metadata {
    double xDpi = 0, yDpi = 0;  // pixels per inch; 0 when the file gives none
    std::string icc;            // ICC profile bytes, empty when none
    std::vector<std::pair<std::string, std::string>> texts;  // keyword (PNG names), text
};

// TIFF output settings.
struct TiffOptions {
    bool strips = false;                // strips of tileHeight rows instead of tiles
    int32_t tileWidth = 256, tileHeight = 256;  // multiples of 16
    int32_t compression = 1;            // libtiff code: 1 none, 5 LZW, 8 Deflate, 32773 PackBits
    bool bigTiff = false;               // 64-bit offsets (chosen by the size when not forced)
    bool minIsWhite = false;            // 1-bit data stored with 0 = white
};

// Output settings of every format: TIFF's, the PNG zlib level, JPEG and WebP quality.
struct OutputOptions {
    TiffOptions tiff;
    int32_t pngLevel = 1;   // zlib 0 (stored) to 9 (smallest); 1 is several times faster than 6
    int32_t quality = 90;   // JPEG 1 to 100, WebP 0 to 100
    bool lossless = false;  // WebP
};

// The libpng level written when none is asked for.
constexpr int32_t kDefaultPngLevel = 1;

// What a file holds, as found when it is read.
struct FileImage {
    FileFormat format = FileFormat::Unknown;
    int32_t width = 0, height = 0, channels = 0;
    Sample sample = Sample::U8;
    bool planes = false;       // TIFF with one plane per channel
    bool minIsWhite = false;   // TIFF gray stored with 0 = white (converted on reading)
    int32_t compression = 1;   // TIFF compression code
    bool tiled = false;        // TIFF in tiles (else strips)
    int32_t chunkWidth = 0, chunkHeight = 0;  // TIFF tile size, or width and rows per strip
    Metadata meta;
};

// The format selected by a file name's extension (case-insensitive): .png, .pbm, .pgm, .ppm,
// .pnm, .tif, .tiff, .jpg, .jpeg, .webp.
FileFormat formatFromName(const std::string& path);
// The format a file's first bytes show; Unknown when it cannot be opened or is none of them.
FileFormat formatOfFile(const std::string& path, std::string& error);

// Whether a file of `format` can hold an image of `channels` channels of `sample`; when not,
// `error` says why in one line.
bool formatCanHold(FileFormat format, int32_t channels, Sample sample, std::string& error);
bool formatCanHold(FileFormat format, int32_t channels, int32_t bits, std::string& error);

// Reads a whole PNG, netpbm, TIFF, JPEG or WebP file, recognised by its first bytes, into a plain image made
// here (pixel order; plane order for a TIFF in planes). Palette and low-bit PNGs are expanded to
// 8 bits (a 1-bit gray PNG without transparency stays 1-bit); netpbm files whose maximum value
// is not 255 or 65535 are rescaled to 8 or 16 bits; 1-bit images hold 1 for white. PNG rows are
// read straight into the image's rows. On failure returns false with a one-line reason.
// `progress`, when given, follows the rows.
// `rawOrientation`: a JPEG's rows as stored, its EXIF orientation not applied.
bool readImage(const std::string& path, KroImage& image, FileImage& info, std::string& error,
               Progress* progress = nullptr, bool rawOrientation = false);

// Writes a plain image to an open file in `format`, its samples converted to `sample` (from a
// float image: rounded and clamped). A 1-bit image written as PGM or gray PNM becomes 0/255.
bool writeImage(FILE* file, const std::string& path, FileFormat format, const KroImage& image,
                Sample sample, const Metadata& meta, const OutputOptions& options,
                std::string& error, Progress* progress = nullptr);
bool writeImage(FILE* file, const std::string& path, FileFormat format, const KroImage& image,
                Sample sample, const Metadata& meta, const TiffOptions& tiff, std::string& error,
                Progress* progress = nullptr);

// Pictures: read through readImage (float TIFFs are refused), written through a safe output.
bool readPicture(const std::string& path, Picture& picture, std::string& error);
bool writePicture(const std::string& path, const Picture& picture, std::string& error);

}  // namespace kro_tools
