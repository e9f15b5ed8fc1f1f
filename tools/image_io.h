// Image files for the kro tools: PNG (through libpng) and netpbm (PBM, PGM, PPM), read into and
// written from one in-memory picture type.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace kro_tools {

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

enum class FileFormat { Unknown, Png, Pbm, Pgm, Ppm, Pnm };

// The format selected by a file name's extension (case-insensitive): .png, .pbm, .pgm, .ppm, .pnm.
FileFormat formatFromName(const std::string& path);

// Whether a file of `format` can hold a picture of `channels` channels and `bits` bits; when not,
// `error` says why in one line.
bool formatCanHold(FileFormat format, int32_t channels, int32_t bits, std::string& error);

// Reads a PNG or netpbm file, recognised by its first bytes. Palette and low-bit PNGs are
// expanded to 8 bits (a 1-bit gray PNG without transparency stays 1-bit); netpbm files whose
// maximum value is not 255 or 65535 are rescaled to 8 or 16 bits. On failure returns false with
// a one-line reason in `error`.
bool readPicture(const std::string& path, Picture& picture, std::string& error);

// Writes a picture in the format its name selects (see formatFromName); a 1-bit picture written
// as PGM or PNM-gray becomes 0/255 gray. On failure returns false with a one-line reason.
bool writePicture(const std::string& path, const Picture& picture, std::string& error);

}  // namespace kro_tools
