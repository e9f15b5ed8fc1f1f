// PNG and netpbm reading and writing for the kro tools.
#include "image_io.h"

#include <ctype.h>
#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "safe_output.h"

namespace kro_tools {
namespace {

// Largest picture the tools accept: its 32-bit float copy must fit a 32-bit byte count.
constexpr int64_t kMaxValues = (int64_t(1) << 31) / 4 - 1024;

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string lowerExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& ch : ext) ch = char(tolower((unsigned char)ch));
    return ext;
}

bool sizeAcceptable(int64_t width, int64_t height, int64_t channels, const std::string& path,
                    std::string& error) {
    if (width < 1 || height < 1) {
        error = "'" + path + "' has no pixels (" + std::to_string(width) + "x" +
                std::to_string(height) + ")";
        return false;
    }
    if (width * height * channels > kMaxValues) {
        error = "'" + path + "' is too large (" + std::to_string(width) + "x" +
                std::to_string(height) + ")";
        return false;
    }
    return true;
}

// ---- PNG ----

struct PngError {
    char message[200];
};

void pngFail(png_structp png, png_const_charp message) {
    PngError* e = static_cast<PngError*>(png_get_error_ptr(png));
    snprintf(e->message, sizeof e->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

// Reads the rows of an open PNG. Kept free of objects with destructors between setjmp and the
// end, since a libpng error jumps back.
bool readPng(FILE* file, const std::string& path, Picture& picture, std::string& error) {
    PngError pngError = {{0}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError, pngFail, pngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory reading '" + path + "'";
        return false;
    }
    std::vector<png_bytep> rows;
    std::vector<unsigned char> data;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "'" + path + "' is not a readable PNG: " + pngError.message;
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    int colorType = png_get_color_type(png, info);
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int bits = bitDepth == 16 ? 16 : 8;
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth == 1 && !transparency) {
        bits = 1;
        png_set_packing(png);  // one byte per pixel, value 0 or 1
    } else {
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (transparency) png_set_tRNS_to_alpha(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    int channels = png_get_channels(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    if (!sizeAcceptable(width, height, channels, path, error)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    data.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = data.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    picture = Picture(int32_t(width), int32_t(height), channels, bits);
    size_t count = picture.values.size();
    const unsigned char* p = data.data();
    // Rows are contiguous and carry no padding for 8/16-bit samples.
    for (size_t i = 0; i < count; ++i) {
        if (bits == 16) {
            picture.values[i] = uint16_t(p[0] << 8 | p[1]);
            p += 2;
        } else {
            picture.values[i] = *p++;
        }
    }
    return true;
}

bool writePng(FILE* file, const std::string& path, const Picture& picture, std::string& error) {
    const size_t samples = size_t(picture.width) * picture.channels;
    std::vector<unsigned char> row(picture.bits == 1 ? (samples + 7) / 8
                                                     : samples * (picture.bits / 8));

    PngError pngError = {{0}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, pngFail, pngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory writing '" + path + "'";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write '" + path + "': " + pngError.message;
        return false;
    }
    // Computed after setjmp: nothing that a libpng error jumps over is kept in registers.
    const int colorType = picture.channels == 1   ? PNG_COLOR_TYPE_GRAY
                          : picture.channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                          : picture.channels == 3 ? PNG_COLOR_TYPE_RGB
                                                  : PNG_COLOR_TYPE_RGBA;
    const size_t rowBytes = row.size();
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), picture.bits,
                 colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint16_t* v = &picture.values[size_t(y) * samples];
        if (picture.bits == 1) {
            memset(row.data(), 0, rowBytes);
            for (size_t x = 0; x < samples; ++x)
                if (v[x]) row[x / 8] |= (unsigned char)(0x80 >> (x % 8));
        } else if (picture.bits == 16) {
            for (size_t x = 0; x < samples; ++x) {
                row[2 * x] = (unsigned char)(v[x] >> 8);
                row[2 * x + 1] = (unsigned char)(v[x] & 0xFF);
            }
        } else {
            for (size_t x = 0; x < samples; ++x) row[x] = (unsigned char)v[x];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- netpbm ----

// Skips white space and '#' comments; returns false at the end of the file.
bool skipSpace(FILE* f) {
    for (;;) {
        int ch = fgetc(f);
        if (ch == EOF) return false;
        if (ch == '#') {
            while (ch != '\n' && ch != '\r' && ch != EOF) ch = fgetc(f);
            if (ch == EOF) return false;
        } else if (!isspace(ch)) {
            ungetc(ch, f);
            return true;
        }
    }
}

bool readNumber(FILE* f, int64_t& value) {
    if (!skipSpace(f)) return false;
    int ch = fgetc(f);
    if (!isdigit(ch)) return false;
    value = 0;
    while (isdigit(ch)) {
        value = value * 10 + (ch - '0');
        if (value > (int64_t(1) << 31)) return false;
        ch = fgetc(f);
    }
    if (ch != EOF) ungetc(ch, f);
    return true;
}

bool readPnm(FILE* f, int kind, const std::string& path, Picture& picture, std::string& error) {
    // kind: 1..6 from the magic number P1..P6.
    const bool bitmap = kind == 1 || kind == 4;
    const bool ascii = kind <= 3;
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    int64_t width = 0, height = 0, maxval = 1;
    if (!readNumber(f, width) || !readNumber(f, height) || (!bitmap && !readNumber(f, maxval))) {
        error = "'" + path + "' has a damaged netpbm header";
        return false;
    }
    if (!bitmap && (maxval < 1 || maxval > 65535)) {
        error = "'" + path + "' has an invalid maximum value " + std::to_string(maxval);
        return false;
    }
    if (!sizeAcceptable(width, height, channels, path, error)) return false;
    if (!ascii) fgetc(f);  // the single white-space character before the raster
    const int bits = bitmap ? 1 : maxval <= 255 ? 8 : 16;
    picture = Picture(int32_t(width), int32_t(height), channels, bits);
    const uint32_t target = picture.maxValue();
    const size_t samplesPerRow = size_t(width) * channels;
    std::vector<unsigned char> row;
    if (!ascii) row.resize(bitmap ? (width + 7) / 8 : samplesPerRow * (maxval > 255 ? 2 : 1));
    for (int64_t y = 0; y < height; ++y) {
        uint16_t* out = &picture.values[size_t(y) * samplesPerRow];
        if (!ascii && fread(row.data(), 1, row.size(), f) != row.size()) {
            error = "'" + path + "' is truncated";
            return false;
        }
        for (size_t i = 0; i < samplesPerRow; ++i) {
            uint32_t v;
            if (ascii) {
                int64_t n;
                if (bitmap) {
                    // Plain PBM digits may be packed without separators.
                    if (!skipSpace(f)) n = -1;
                    else n = fgetc(f) - '0';
                    if (n != 0 && n != 1) n = -1;
                } else if (!readNumber(f, n)) {
                    n = -1;
                }
                if (n < 0 || n > maxval) {
                    error = "'" + path + "' is truncated or holds a bad value";
                    return false;
                }
                v = uint32_t(n);
            } else if (bitmap) {
                v = (row[i / 8] >> (7 - i % 8)) & 1;
            } else if (maxval > 255) {
                v = uint32_t(row[2 * i]) << 8 | row[2 * i + 1];
            } else {
                v = row[i];
            }
            if (bitmap) {
                out[i] = uint16_t(v ? 0 : 1);  // a set PBM bit is black
            } else {
                if (v > uint32_t(maxval)) {
                    error = "'" + path + "' holds a value above its maximum";
                    return false;
                }
                out[i] = uint16_t(uint32_t(maxval) == target
                                      ? v
                                      : (uint64_t(v) * target + uint64_t(maxval) / 2) / maxval);
            }
        }
    }
    return true;
}

bool writePnm(FILE* f, FileFormat format, const Picture& picture) {
    const bool bitmap = format == FileFormat::Pbm;
    const size_t samples = size_t(picture.width) * picture.channels;
    const int outBits = picture.bits == 16 ? 16 : 8;
    if (bitmap) {
        fprintf(f, "P4\n%d %d\n", picture.width, picture.height);
    } else {
        fprintf(f, "P%d\n%d %d\n%d\n", picture.channels == 3 ? 6 : 5, picture.width,
                picture.height, outBits == 16 ? 65535 : 255);
    }
    std::vector<unsigned char> row(bitmap ? (samples + 7) / 8 : samples * (outBits / 8));
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint16_t* v = &picture.values[size_t(y) * samples];
        if (bitmap) {
            memset(row.data(), 0, row.size());
            for (size_t x = 0; x < samples; ++x)
                if (!v[x]) row[x / 8] |= (unsigned char)(0x80 >> (x % 8));
        } else {
            for (size_t x = 0; x < samples; ++x) {
                uint32_t value = picture.bits == 1 ? (v[x] ? 255u : 0u) : v[x];
                if (outBits == 16) {
                    row[2 * x] = (unsigned char)(value >> 8);
                    row[2 * x + 1] = (unsigned char)(value & 0xFF);
                } else {
                    row[x] = (unsigned char)value;
                }
            }
        }
        if (fwrite(row.data(), 1, row.size(), f) != row.size()) return false;
    }
    return true;
}

}  // namespace

FileFormat formatFromName(const std::string& path) {
    std::string ext = lowerExtension(path);
    if (ext == "png") return FileFormat::Png;
    if (ext == "pbm") return FileFormat::Pbm;
    if (ext == "pgm") return FileFormat::Pgm;
    if (ext == "ppm") return FileFormat::Ppm;
    if (ext == "pnm") return FileFormat::Pnm;
    return FileFormat::Unknown;
}

bool formatCanHold(FileFormat format, int32_t channels, int32_t bits, std::string& error) {
    const std::string what = std::to_string(channels) + "-channel " + std::to_string(bits) + "-bit";
    switch (format) {
        case FileFormat::Png:
            return true;
        case FileFormat::Pbm:
            if (channels == 1 && bits == 1) return true;
            error = "a PBM file holds 1-bit images only, the result is " + what +
                    " (use .pgm, .ppm or .png)";
            return false;
        case FileFormat::Pgm:
            if (channels == 1) return true;
            error = "a PGM file holds one gray channel, the result is " + what +
                    " (use .ppm or .png)";
            return false;
        case FileFormat::Ppm:
            if (channels == 3) return true;
            error = "a PPM file holds RGB images, the result is " + what +
                    (channels == 1 ? " (use .pgm or .png)" : " (use .png)");
            return false;
        case FileFormat::Pnm:
            if (channels == 1 || channels == 3) return true;
            error = "a netpbm file holds gray or RGB images, the result is " + what + " (use .png)";
            return false;
        case FileFormat::Unknown:
            break;
    }
    error = "unknown image format (use .png, .pbm, .pgm, .ppm or .pnm)";
    return false;
}

bool readPicture(const std::string& path, Picture& picture, std::string& error) {
    File file(fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open '" + path + "': " + strerror(errno);
        return false;
    }
    unsigned char magic[8] = {0};
    size_t got = fread(magic, 1, sizeof magic, file.get());
    if (got == 8 && png_sig_cmp(magic, 0, 8) == 0) {
        rewind(file.get());
        return readPng(file.get(), path, picture, error);
    }
    if (got >= 3 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6' &&
        isspace(magic[2])) {
        fseek(file.get(), 2, SEEK_SET);
        return readPnm(file.get(), magic[1] - '0', path, picture, error);
    }
    error = "'" + path + "' is not a PNG or netpbm (PBM, PGM, PPM) image";
    return false;
}

bool writePicture(const std::string& path, const Picture& picture, std::string& error) {
    FileFormat format = formatFromName(path);
    std::string why;
    if (!formatCanHold(format, picture.channels, picture.bits, why)) {
        error = "cannot write '" + path + "': " + why;
        return false;
    }
    SafeOutput out;
    if (!out.open(path, error)) return false;
    if (format == FileFormat::Png) {
        if (!writePng(out.file(), path, picture, error)) return false;
    } else {
        if (format == FileFormat::Pnm && picture.channels == 1 && picture.bits == 1)
            format = FileFormat::Pbm;
        writePnm(out.file(), format, picture);  // a failed write shows in commit's check
    }
    return out.commit(error);
}

}  // namespace kro_tools
