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

// Moves whole images between files and memory. Reading picks the format from the file's first
// bytes, while writePicture picks it from the name. TIFF pixels come in one rectangle and the
// other formats row by row, in both cases into an image allocated once the file's header has given
// its size. Writing checks that the format can hold the samples, then feeds a chunk writer that
// must be finished after the last chunk. Failures return false, or Unknown from the format
// detection, with the reason in the caller's error string.
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

std::string lowerExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder, so "a.b/file" has no extension, while
    // "dir/photo.TIF" gives "tif".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
    // behaviour is undefined.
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
    // The size is tested while still 64 bits wide. The casts to int32_t in the create call below
    // rely on this test having passed.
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
    // Planes lie one after another, each height rows long, so row 5 of plane 2 in a 100-row image
    // is row 205 of the buffer. The product is taken in size_t so that large images do not
    // overflow 32 bits.
    return image.data() + (size_t(p) * image.height() + size_t(y)) * size_t(image.widthStep());
}

// ---- TIFF ----

bool readTiff(const std::string& path, KroImage& image, FileImage& info, std::string& error) {
    TiffReader reader;
    // Opening fills info, which the allocation below depends on. The image takes the file's own
    // arrangement, planes or interleaved pixels, so the samples need no rearranging.
    if (!reader.open(path, info, error)) return false;
    if (!makeImage(image, info.width, info.height, info.channels, info.sample,
                   info.planes ? KRO_DATA_ORDER_PLANE : KRO_DATA_ORDER_PIXEL, path, error))
        return false;
    // The rectangle is the whole image. The last argument is the distance from one plane to the
    // next, a full plane of rows including any padding.
    if (!reader.readRect(0, 0, info.width, info.height, info.sample, image.data(),
                         size_t(image.widthStep()),
                         size_t(image.widthStep()) * size_t(image.height()))) {
        error = reader.lastError();
        return false;
    }
    return true;
}

// Reads a PNG, netpbm, JPEG or WebP file through its row reader into a whole image, each row
// straight into the image's row.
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
    // Rows are asked for once each from the top down, and the first failure ends the read with the
    // reader's own message.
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

// Judges by the name alone, without opening the file, so it also works for an output that does not
// exist yet. A name with no known extension gives Unknown and sets no message.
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
    // The owner closes the file on all the return paths below, and does nothing when fopen gave
    // null.
    File file(fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open '" + path + "': " + strerror(errno);
        return FileFormat::Unknown;
    }
    unsigned char magic[12] = {0};
    // A file shorter than 12 bytes is not an error here. The tests below check how many bytes
    // arrived before trusting them, so a tiny netpbm file is still recognised.
    size_t got = fread(magic, 1, sizeof magic, file.get());
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
        return FileFormat::Jpeg;
    if (got == 12 && !memcmp(magic, "RIFF", 4) && !memcmp(magic + 8, "WEBP", 4))
        return FileFormat::Webp;
    if (got >= 8 && png_sig_cmp(magic, 0, 8) == 0) return FileFormat::Png;
    // P1 to P6 all come back as Pnm, whichever of the three netpbm kinds the file is. The
    // whitespace after the digit keeps text that merely starts with "P5" from matching.
    if (got >= 3 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6' && isspace(magic[2]))
        return FileFormat::Pnm;
    // The first two bytes give the byte order, which decides where the low byte of the version
    // number stands. 42 is classic TIFF and 43 is BigTIFF.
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
    // Float samples are settled before the switch, so the cases below only tell 1, 8 and 16 bits
    // apart. Unknown is let through so that it ends in the message about the extension instead.
    if (sample == Sample::F32 && format != FileFormat::Tiff && format != FileFormat::Unknown) {
        error = "only TIFF holds 32-bit float samples, the result is " + what + " (use .tif)";
        return false;
    }
    switch (format) {
        case FileFormat::Png:
        case FileFormat::Tiff:
            return true;
        case FileFormat::Jpeg:
            // One-bit samples pass as well as 8-bit ones. When refused, the advice depends on the
            // depth: 16-bit results are sent to PNG or TIFF, while an 8-bit result with 4 channels
            // is sent to PNG or WebP.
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
            // Only the channel count matters here, so 1-bit, 8-bit and 16-bit gray all pass.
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
    // Any count other than 1 or 16 is taken as 8 bits, and float cannot be expressed through this
    // overload.
    return formatCanHold(format, channels,
                         bits == 1 ? Sample::Bit : bits == 16 ? Sample::U16 : Sample::U8, error);
}

bool readImage(const std::string& path, KroImage& image, FileImage& info, std::string& error,
               Progress* progress, bool rawOrientation) {
    // The contents decide, not the extension, so a PNG named "x.jpg" is read as a PNG. On Unknown
    // the message is already set.
    FileFormat format = formatOfFile(path, error);
    if (format == FileFormat::Unknown) return false;
    if (format == FileFormat::Tiff) return readTiff(path, image, info, error);
    return readRows(path, format, rawOrientation, image, info, error, progress);
}

bool writeImage(FILE* file, const std::string& path, FileFormat format, const KroImage& image,
                Sample sample, const Metadata& meta, const OutputOptions& options,
                std::string& error, Progress* progress) {
    std::string why;
    // Checked before the writer is opened, so a combination the format cannot hold is refused
    // before any output is produced.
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
    // A single plane has the same layout as one-channel pixels, so it is treated as interleaved.
    out.planes = image.dataOrder() == KRO_DATA_ORDER_PLANE && image.channels() > 1;
    // Bands of the whole height: a TIFF goes chunk by chunk, the others in one band.
    std::unique_ptr<ChunkSink> writer =
        openOutput(file, path, out, meta, options, image.height(), progress, error);
    if (!writer) return false;
    const Sample from = imageSample(image);
    // Within a plane, neighbouring pixels are one sample apart; interleaved, they are a full set
    // of channels apart. This scales the column offset in the loop below.
    const int32_t perPixel = out.planes ? 1 : out.channels;
    const size_t step = size_t(image.widthStep()), plane = step * size_t(image.height());
    // A 1000 x 700 TIFF in 256-pixel tiles takes rows 0 to 2 and columns 0 to 3. The last column
    // starts at x = 768 with 232 pixels left, and the writer is handed the pointer without
    // clipping because it reads only pixels inside the image.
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
    // The file is complete only after this call, so its result is the result of the whole write.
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
    // The file has been decoded by now, since the sample kind and layout are taken from the info
    // that reading fills in.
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
    // Refusing here, ahead of the allocation and of opening the output, leaves the destination
    // path untouched when the name and the picture do not match.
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
    // The order matters: the chain stops at the first failure, so commit is reached only after the
    // image has been written in full.
    return out.open(path, error) &&
           writeImage(out.file(), path, format, image, sample, Metadata(), TiffOptions(),
                      error) &&
           out.commit(error);
}

}  // namespace kro_tools
