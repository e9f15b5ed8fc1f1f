// Row readers: the size check they share, rows held in memory, and the reader of each format.
#include "row_reader.h"

#include <string.h>

#include <new>

#include "jpeg_file.h"
#include "kro_image.h"
#include "png_reader.h"
#include "pnm_reader.h"
#include "webp_file.h"

namespace kro_tools {

bool rowsFit(const std::string& path, int64_t width, int64_t height, int32_t channels,
             Sample sample, bool whole, std::string& error) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Comes before imageFits, so that the size check sees only positive sides.
    if (width < 1 || height < 1) {
        error = "'" + path + "' has no pixels (" + size + ")";
        return false;
    }
    std::string why;
    // A reader that serves rows needs just one row to fit, so it passes a height of 1 and a very
    // tall file is not refused for its total size. With `whole` the real height counts.
    if (!imageFits(width, whole ? height : 1, channels, depthOf(sample), why)) {
        error = "'" + path + "' is too large (" + size + ", " + std::to_string(channels) +
                " channel" + (channels == 1 ? "" : "s") + " of " +
                std::to_string(bitsOf(sample)) + " bits): " +
                (whole ? "held whole, its data must stay below 2 GiB"
                       : "each row must stay below 256 MiB");
        return false;
    }
    return true;
}

// Needs info_ filled in first, since both the row size and the row count come from it: 100x50
// pixels of 8-bit RGB take 300 * 50 = 15000 bytes. The nothrow form gives null instead of an
// exception, which turns into error_ here.
bool HeldRows::hold() {
    rows_.reset(new (std::nothrow) unsigned char[rowBytes() * size_t(info_.height)]);
    if (!rows_) {
        error_ = "out of memory reading an image of " + std::to_string(info_.width) + "x" +
                 std::to_string(info_.height);
        return false;
    }
    next_ = 0;
    return true;
}

bool HeldRows::readRow(unsigned char* row) {
    // next_ is the row to serve next. Once it reaches the height, further calls fail until
    // restart() sets it back to 0, which keeps the copy inside the buffer.
    if (next_ >= info_.height) {
        error_ = "no rows left";
        return false;
    }
    // The caller gets a copy, so changing `row` leaves the held image intact for a second pass
    // after restart().
    memcpy(row, heldRow(next_++), rowBytes());
    return true;
}

// The caller names the format; nothing is detected here. When an open fails, its reason is in
// `error` and the unique_ptr frees the half-opened reader. Only the JPEG reader takes the options.
std::unique_ptr<RowReader> openRowReader(const std::string& path, FileFormat format,
                                         const ReadOptions& options, std::string& error) {
    switch (format) {
        case FileFormat::Png: {
            std::unique_ptr<PngReader> reader(new PngReader);
            if (!reader->open(path, error)) return nullptr;
            return reader;
        }
        case FileFormat::Pnm:
        case FileFormat::Pbm:
        case FileFormat::Pgm:
        case FileFormat::Ppm: {
            std::unique_ptr<PnmReader> reader(new PnmReader);
            if (!reader->open(path, error)) return nullptr;
            return reader;
        }
        case FileFormat::Jpeg: {
            std::unique_ptr<JpegReader> reader(new JpegReader);
            if (!reader->open(path, options, error)) return nullptr;
            return reader;
        }
        case FileFormat::Webp: {
            std::unique_ptr<WebpReader> reader(new WebpReader);
            if (!reader->open(path, error)) return nullptr;
            return reader;
        }
        // Formats without a row reader leave the switch with nothing opened and get the message
        // below.
        default:
            break;
    }
    error = "'" + path + "' is not read row by row";
    return nullptr;
}

}  // namespace kro_tools
