// Image files read from the top down, one row at a time, so that an image need not be held whole:
// the interface of the PNG, netpbm, JPEG and WebP readers. Files whose layout lets no row be
// had before the whole image is decoded (interlaced PNG, progressive or turned JPEG, WebP) are
// decoded whole on opening and then served row by row from memory.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "image_io.h"

namespace kro_tools {

class RowReader {
public:
    virtual ~RowReader() = default;
    // What the file holds (its size, channels, samples, metadata).
    const FileImage& info() const { return info_; }
    // Reads the next row, from the top, into `row`: the pixels in order, their values in
    // info().sample (1-bit packed most significant bit first with 1 for white, 16-bit in host
    // order). False on a decoding error (see lastError).
    virtual bool readRow(unsigned char* row) = 0;
    // Goes back to the first row.
    virtual bool restart() = 0;
    // Whether the whole image is held in memory.
    virtual bool heldWhole() const { return false; }
    const std::string& lastError() const { return error_; }
    // Bytes of one row as readRow writes it.
    size_t rowBytes() const {
        return bytesFor(info_.sample, size_t(info_.width) * size_t(info_.channels));
    }

protected:
    FileImage info_;
    std::string error_;
};

// How files are read.
struct ReadOptions {
    bool rawOrientation = false;  // JPEG: rows as stored, the EXIF orientation not applied
};

// Whether a file's rows can be served: a row must fit the library's 32-bit row step, and an
// image held whole all of its data. Checked from the header before a decoder allocates
// anything for the pixels; false with a one-line reason naming `path`.
bool rowsFit(const std::string& path, int64_t width, int64_t height, int32_t channels,
             Sample sample, bool whole, std::string& error);

// Opens a PNG, netpbm, JPEG or WebP file (of the format its first bytes show) for reading row by
// row; null with a one-line reason when it cannot be read.
std::unique_ptr<RowReader> openRowReader(const std::string& path, FileFormat format,
                                         const ReadOptions& options, std::string& error);

// A reader over rows held in memory, for the decoders that produce the whole image at once.
class HeldRows : public RowReader {
public:
    bool readRow(unsigned char* row) override;
    bool restart() override {
        next_ = 0;
        return true;
    }
    bool heldWhole() const override { return true; }

protected:
    // Makes room for the image described by info_; false (with error_) when memory runs out.
    bool hold();
    unsigned char* heldRow(int32_t y) { return rows_.get() + size_t(y) * rowBytes(); }

private:
    // Not filled on allocation: the pages of a large image count only as the decoder writes
    // them, so that a file that claims a large size and ends early costs little.
    std::unique_ptr<unsigned char[]> rows_;
    int32_t next_ = 0;
};

}  // namespace kro_tools
