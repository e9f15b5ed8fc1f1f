// PNG, netpbm and TIFF files for the kro tools, read into and written from whole kro images.
#include "image_io.h"

#include <ctype.h>
#include <errno.h>
#include <png.h>
#include <zlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "kro_image.h"
#include "png_errors.h"
#include "progress.h"
#include "output_file.h"
#include "row_reader.h"
#include "row_writer.h"
#include "safe_output.h"
#include "tiff_file.h"

namespace kro_tools {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

std::string lowerExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& ch : ext) ch = char(tolower((unsigned char)ch));
    return ext;
}

// Makes the whole image that a file's pixels are read into, or says why it cannot be held.
bool makeImage(KroImage& image, int64_t width, int64_t height, int32_t channels, Sample sample,
               int32_t order, const std::string& path, std::string& error) {
    std::string why;
    if (width < 1 || height < 1) {
        error = "'" + path + "' has no pixels (" + std::to_string(width) + "x" +
                std::to_string(height) + ")";
        return false;
    }
    if (!imageFits(width, height, channels, depthOf(sample), why)) {
        error = "'" + path + "' is too large (" + std::to_string(width) + "x" +
                std::to_string(height) + ") to be held whole in memory";
        return false;
    }
    if (!image.create(int32_t(width), int32_t(height), channels, depthOf(sample), 0, 0, order,
                      false)) {
        error = "out of memory reading '" + path + "'";
        return false;
    }
    return true;
}

Sample imageSample(const KroImage& image) { return sampleOf(image.depth()); }

// Row y of a plain image (plane p in plane order).
unsigned char* imageRow(const KroImage& image, int32_t y, int32_t p = 0) {
    return image.data() + (size_t(p) * image.height() + size_t(y)) * size_t(image.widthStep());
}

// ---- PNG ----

void readPngMeta(png_structp png, png_infop info, Metadata& meta) {
    png_uint_32 xp = 0, yp = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xp, &yp, &unit) && unit == PNG_RESOLUTION_METER && xp && yp) {
        meta.xDpi = xp * 0.0254;
        meta.yDpi = yp * 0.0254;
    }
    // The profile arrives as a raw chunk (see readPng): name, 0, method 0, zlib data.
    png_unknown_chunkp chunks = nullptr;
    const int chunkCount = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < chunkCount; ++i) {
        if (memcmp(chunks[i].name, "iCCP", 4) != 0) continue;
        const unsigned char* data = chunks[i].data;
        const size_t size = chunks[i].size;
        const unsigned char* end = static_cast<const unsigned char*>(memchr(data, 0, size));
        if (!end || size_t(end - data) + 2 > size || end[1] != 0) continue;
        z_stream z = {};
        if (inflateInit(&z) != Z_OK) continue;
        z.next_in = const_cast<unsigned char*>(end + 2);
        z.avail_in = uInt(size - size_t(end - data) - 2);
        std::string profile;
        unsigned char out[16384];
        int result;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            result = inflate(&z, Z_NO_FLUSH);
            profile.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
        } while (result == Z_OK && profile.size() < (size_t(64) << 20));
        inflateEnd(&z);
        if (result == Z_STREAM_END) meta.icc = profile;
    }
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i)
        meta.texts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].text_length
                                                                           ? texts[i].text_length
                                                                           : texts[i].itxt_length));
}

// Reads the rows of an open PNG straight into the image's rows. Kept free of objects with
// destructors between setjmp and the end, since a libpng error jumps back.
bool readPng(FILE* file, const std::string& path, KroImage& image, FileImage& fileInfo,
             std::string& error, Progress* progress) {
    PngError pngError = {{0}, progress, "reading", 1};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError, pngFail, pngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory reading '" + path + "'";
        return false;
    }
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "'" + path + "' is not a readable PNG: " + pngError.message;
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    // The colour profile is kept as it is, unchecked: libpng's own reading refuses some
    // profiles that it writes.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS,
                                reinterpret_cast<png_const_bytep>("iCCP"), 1);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    int colorType = png_get_color_type(png, info);
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    Sample sample = bitDepth == 16 ? Sample::U16 : Sample::U8;
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth == 1 && !transparency) {
        sample = Sample::Bit;  // packed, most significant bit first, 1 white: the kro layout
    } else {
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (transparency) png_set_tRNS_to_alpha(png);
        if (bitDepth == 16 && kLittleEndian) png_set_swap(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    pngError.rows = height;
    png_set_read_status_fn(png, pngRowDone);
    const int channels = png_get_channels(png, info);
    if (!makeImage(image, width, height, channels, sample, KRO_DATA_ORDER_PIXEL, path, error)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = imageRow(image, int32_t(y));
    png_read_image(png, rows.data());
    png_read_end(png, info);
    fileInfo.format = FileFormat::Png;
    fileInfo.width = int32_t(width);
    fileInfo.height = int32_t(height);
    fileInfo.channels = channels;
    fileInfo.sample = sample;
    readPngMeta(png, info, fileInfo.meta);
    png_destroy_read_struct(&png, &info, nullptr);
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

void storeValue(unsigned char* row, Sample s, size_t i, uint32_t v) {
    if (s == Sample::Bit) {
        if (v) row[i / 8] = (unsigned char)(row[i / 8] | (0x80 >> (i % 8)));
        else row[i / 8] = (unsigned char)(row[i / 8] & ~(0x80 >> (i % 8)));
    } else if (s == Sample::U16) {
        uint16_t u = uint16_t(v);
        memcpy(row + 2 * i, &u, 2);
    } else {
        row[i] = (unsigned char)v;
    }
}

uint32_t loadValue(const unsigned char* row, Sample s, size_t i) {
    if (s == Sample::U16) {
        uint16_t u;
        memcpy(&u, row + 2 * i, 2);
        return u;
    }
    return row[i];
}

// Binary rows are read straight into the image's rows and put right in place: PBM bits flip
// (a set bit is black there), 16-bit values come big-endian, other maximum values are rescaled.
bool readPnm(FILE* f, int kind, const std::string& path, KroImage& image, FileImage& fileInfo,
             std::string& error) {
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
    const Sample sample = bitmap ? Sample::Bit : maxval <= 255 ? Sample::U8 : Sample::U16;
    if (!makeImage(image, width, height, channels, sample, KRO_DATA_ORDER_PIXEL, path, error))
        return false;
    if (!ascii) fgetc(f);  // the single white-space character before the raster
    const uint32_t target = sample == Sample::Bit ? 1 : sample == Sample::U8 ? 255 : 65535;
    const size_t samples = size_t(width) * channels;
    const size_t rowBytes = bytesFor(sample, samples);
    for (int64_t y = 0; y < height; ++y) {
        unsigned char* row = imageRow(image, int32_t(y));
        if (!ascii) {
            if (fread(row, 1, rowBytes, f) != rowBytes) {
                error = "'" + path + "' is truncated";
                return false;
            }
            if (bitmap) {
                for (size_t i = 0; i < rowBytes; ++i) row[i] = (unsigned char)~row[i];
                continue;
            }
            if (sample == Sample::U16 && kLittleEndian) swapBytes16(row, samples);
            if (uint32_t(maxval) == target) continue;
            for (size_t i = 0; i < samples; ++i) {
                uint32_t v = loadValue(row, sample, i);
                if (v > uint32_t(maxval)) {
                    error = "'" + path + "' holds a value above its maximum";
                    return false;
                }
                storeValue(row, sample, i,
                           uint32_t((uint64_t(v) * target + uint64_t(maxval) / 2) / maxval));
            }
            continue;
        }
        for (size_t i = 0; i < samples; ++i) {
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
            uint32_t v = bitmap ? uint32_t(n ? 0 : 1)
                                : uint32_t(maxval) == target
                                      ? uint32_t(n)
                                      : uint32_t((uint64_t(n) * target + uint64_t(maxval) / 2) /
                                                 maxval);
            storeValue(row, sample, i, v);
        }
    }
    fileInfo.format = bitmap ? FileFormat::Pbm : channels == 3 ? FileFormat::Ppm : FileFormat::Pgm;
    fileInfo.width = int32_t(width);
    fileInfo.height = int32_t(height);
    fileInfo.channels = channels;
    fileInfo.sample = sample;
    return true;
}

// ---- TIFF ----

bool readTiff(const std::string& path, KroImage& image, FileImage& info, std::string& error) {
    TiffReader reader;
    if (!reader.open(path, info, error)) return false;
    if (!makeImage(image, info.width, info.height, info.channels, info.sample,
                   info.planes ? KRO_DATA_ORDER_PLANE : KRO_DATA_ORDER_PIXEL, path, error))
        return false;
    if (!reader.readRect(0, 0, info.width, info.height, info.sample, image.data(),
                         size_t(image.widthStep()),
                         size_t(image.widthStep()) * size_t(image.height()))) {
        error = reader.lastError();
        return false;
    }
    return true;
}

// Reads a JPEG or WebP file through its row reader into a whole image.
bool readRows(const std::string& path, FileFormat format, bool rawOrientation, KroImage& image,
              FileImage& info, std::string& error, Progress* progress) {
    ReadOptions options;
    options.rawOrientation = rawOrientation;
    std::unique_ptr<RowReader> reader = openRowReader(path, format, options, error);
    if (!reader) return false;
    info = reader->info();
    if (!makeImage(image, info.width, info.height, info.channels, info.sample,
                   KRO_DATA_ORDER_PIXEL, path, error))
        return false;
    for (int32_t y = 0; y < info.height; ++y) {
        if (progress) progress->update("reading", double(y) / info.height);
        if (!reader->readRow(imageRow(image, y))) {
            error = reader->lastError();
            return false;
        }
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
    if (ext == "tif" || ext == "tiff") return FileFormat::Tiff;
    if (ext == "jpg" || ext == "jpeg") return FileFormat::Jpeg;
    if (ext == "webp") return FileFormat::Webp;
    return FileFormat::Unknown;
}

FileFormat formatOfFile(const std::string& path, std::string& error) {
    File file(fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open '" + path + "': " + strerror(errno);
        return FileFormat::Unknown;
    }
    unsigned char magic[12] = {0};
    size_t got = fread(magic, 1, sizeof magic, file.get());
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
        return FileFormat::Jpeg;
    if (got == 12 && !memcmp(magic, "RIFF", 4) && !memcmp(magic + 8, "WEBP", 4))
        return FileFormat::Webp;
    if (got >= 8 && png_sig_cmp(magic, 0, 8) == 0) return FileFormat::Png;
    if (got >= 3 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6' && isspace(magic[2]))
        return FileFormat::Pnm;
    if (got >= 4 && ((magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) &&
                      magic[3] == 0) ||
                     (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 &&
                      (magic[3] == 42 || magic[3] == 43))))
        return FileFormat::Tiff;
    error = "'" + path + "' is not a PNG, netpbm (PBM, PGM, PPM), TIFF, JPEG or WebP image";
    return FileFormat::Unknown;
}

bool formatCanHold(FileFormat format, int32_t channels, Sample sample, std::string& error) {
    const std::string what = std::to_string(channels) + "-channel " +
                             (sample == Sample::F32 ? std::string("32-bit float")
                                                    : std::to_string(bitsOf(sample)) + "-bit");
    if (sample == Sample::F32 && format != FileFormat::Tiff && format != FileFormat::Unknown) {
        error = "only TIFF holds 32-bit float samples, the result is " + what + " (use .tif)";
        return false;
    }
    switch (format) {
        case FileFormat::Png:
        case FileFormat::Tiff:
            return true;
        case FileFormat::Jpeg:
            if ((channels == 1 || channels == 3) && sample != Sample::U16) return true;
            error = "a JPEG file holds 8-bit gray or RGB images, the result is " + what +
                    (sample == Sample::U16 ? " (use .png or .tif)" : " (use .png or .webp)");
            return false;
        case FileFormat::Webp:
            if (sample != Sample::U16) return true;
            error = "a WebP file holds 8-bit images, the result is " + what + " (use .png or .tif)";
            return false;
        case FileFormat::Pbm:
            if (channels == 1 && sample == Sample::Bit) return true;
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
    error = "unknown image format (use .png, .pbm, .pgm, .ppm, .pnm, .tif, .tiff, .jpg, .jpeg or "
            ".webp)";
    return false;
}

bool formatCanHold(FileFormat format, int32_t channels, int32_t bits, std::string& error) {
    return formatCanHold(format, channels,
                         bits == 1 ? Sample::Bit : bits == 16 ? Sample::U16 : Sample::U8, error);
}

bool readImage(const std::string& path, KroImage& image, FileImage& info, std::string& error,
               Progress* progress, bool rawOrientation) {
    FileFormat format = formatOfFile(path, error);
    if (format == FileFormat::Unknown) return false;
    if (format == FileFormat::Tiff) return readTiff(path, image, info, error);
    if (format == FileFormat::Jpeg || format == FileFormat::Webp)
        return readRows(path, format, rawOrientation, image, info, error, progress);
    File file(fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open '" + path + "': " + strerror(errno);
        return false;
    }
    if (format == FileFormat::Png) return readPng(file.get(), path, image, info, error, progress);
    char magic[2];
    if (fread(magic, 1, 2, file.get()) != 2) return false;
    return readPnm(file.get(), magic[1] - '0', path, image, info, error);
}

bool writeImage(FILE* file, const std::string& path, FileFormat format, const KroImage& image,
                Sample sample, const Metadata& meta, const OutputOptions& options,
                std::string& error, Progress* progress) {
    std::string why;
    if (!formatCanHold(format, image.channels(), sample, why)) {
        error = "cannot write '" + path + "': " + why;
        return false;
    }
    OutputImage out;
    out.format = format;
    out.width = image.width();
    out.height = image.height();
    out.channels = image.channels();
    out.sample = sample;
    out.planes = image.dataOrder() == KRO_DATA_ORDER_PLANE && image.channels() > 1;
    // Bands of the whole height: a TIFF goes chunk by chunk, the others in one band.
    std::unique_ptr<ChunkSink> writer =
        openOutput(file, path, out, meta, options, image.height(), progress, error);
    if (!writer) return false;
    const Sample from = imageSample(image);
    const int32_t perPixel = out.planes ? 1 : out.channels;
    const size_t step = size_t(image.widthStep()), plane = step * size_t(image.height());
    for (int32_t y = 0, row = 0; y < out.height; y += writer->chunkHeight(), ++row) {
        if (progress && format == FileFormat::Tiff)
            progress->update("writing", double(y) / out.height);
        for (int32_t x = 0, col = 0; x < out.width; x += writer->chunkWidth(), ++col) {
            const unsigned char* at = imageRow(image, y) + bytesFor(from, size_t(x) * perPixel);
            if (!writer->writeChunk(col, row, from, at, step, plane)) {
                error = writer->lastError();
                return false;
            }
        }
    }
    return writer->finish(error);
}

bool writeImage(FILE* file, const std::string& path, FileFormat format, const KroImage& image,
                Sample sample, const Metadata& meta, const TiffOptions& tiff, std::string& error,
                Progress* progress) {
    OutputOptions options;
    options.tiff = tiff;
    return writeImage(file, path, format, image, sample, meta, options, error, progress);
}

bool readPicture(const std::string& path, Picture& picture, std::string& error) {
    KroImage image;
    FileImage info;
    if (!readImage(path, image, info, error)) return false;
    if (info.sample == Sample::F32 || info.planes) {
        error = "'" + path + "' holds float samples or planes, which pictures do not";
        return false;
    }
    picture = image.toPicture(bitsOf(info.sample));
    return true;
}

bool writePicture(const std::string& path, const Picture& picture, std::string& error) {
    const Sample sample =
        picture.bits == 1 ? Sample::Bit : picture.bits == 16 ? Sample::U16 : Sample::U8;
    FileFormat format = formatFromName(path);
    std::string why;
    if (!formatCanHold(format, picture.channels, sample, why)) {
        error = "cannot write '" + path + "': " + why;
        return false;
    }
    KroImage image;
    if (!image.create(picture.width, picture.height, picture.channels, depthOf(sample), 0, 0)) {
        error = "out of memory writing '" + path + "'";
        return false;
    }
    image.load(picture);
    SafeOutput out;
    return out.open(path, error) &&
           writeImage(out.file(), path, format, image, sample, Metadata(), TiffOptions(),
                      error) &&
           out.commit(error);
}

}  // namespace kro_tools
