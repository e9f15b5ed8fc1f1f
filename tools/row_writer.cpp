// PNG and netpbm writing by bands of rows.
#include "row_writer.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <utility>

namespace kro_tools {
namespace {

// PNG and 16-bit netpbm store the high byte first, so 16-bit samples need swapping on a
// little-endian host.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

}  // namespace

// png_ stays null for netpbm files. It can also exist without info_ when startPng ran out of
// memory, which libpng accepts here. The FILE is not closed: it belongs to the caller.
RowWriter::~RowWriter() {
    if (png_) png_destroy_write_struct(&png_, &info_);
}

// The fields are set before startPng, which takes the size, channels, sample and path from them.
// The PNG level must be set earlier still, as it is used during this call.
bool RowWriter::open(FILE* file, const std::string& path, FileFormat format, int32_t width,
                     int32_t height, int32_t channels, Sample sample, const Metadata& meta,
                     int32_t bandRows, Progress* progress, std::string& error) {
    file_ = file;
    path_ = path;
    format_ = format;
    width_ = width;
    height_ = height;
    channels_ = channels;
    sample_ = sample;
    bands_ = BandOrder{height, bandRows, 0};
    progress_ = progress;
    const size_t samples = size_t(width) * channels;
    if (format == FileFormat::Png) {
        out_ = sample;
        // One row of scratch space in the file's own sample type, reused by convertRow for each
        // row that needs converting.
        row_.resize(bytesFor(out_, samples));
        if (!startPng(meta)) {
            error = error_;
            return false;
        }
        return true;
    }
    // netpbm: a 1-bit image as PBM, otherwise 8 or 16 bits (1-bit values as 0/255).
    if (format == FileFormat::Pnm && channels == 1 && sample == Sample::Bit)
        format_ = FileFormat::Pbm;
    const bool bitmap = format_ == FileFormat::Pbm;
    // The file's format decides, not just the source: 1-bit values sent to a Pgm become 8-bit,
    // 8-bit values sent to a Pbm become bits, and 16-bit values stay 16-bit except in a Pbm.
    out_ = bitmap ? Sample::Bit : sample == Sample::U16 ? Sample::U16 : Sample::U8;
    row_.resize(bytesFor(out_, samples));
    // A P4 header has no maximum value. In the P5 and P6 headers, 65535 tells readers that each
    // sample takes two bytes.
    if (bitmap) fprintf(file, "P4\n%d %d\n", width, height);
    else
        fprintf(file, "P%d\n%d %d\n%d\n", channels == 3 ? 6 : 5, width, height,
                out_ == Sample::U16 ? 65535 : 255);
    return true;
}

// Sets libpng up and writes everything that precedes the pixels. A libpng error comes back through
// setjmp with its text in pngError_.message. libpng keeps the address of pngError_, so this object
// must not move while png_ lives.
bool RowWriter::startPng(const Metadata& meta) {
    pngError_.progress = progress_;
    pngError_.rows = height_;
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError_, pngFail, pngWarn);
    info_ = png_ ? png_create_info_struct(png_) : nullptr;
    // One test covers both failures, since info_ is null too when png_ could not be made. The
    // destructor frees whatever exists.
    if (!info_) {
        error_ = "out of memory writing '" + path_ + "'";
        return false;
    }
    // A member sized before setjmp: a jump out of libpng would skip the destructor of a local
    // vector created after it.
    texts_.assign(meta.texts.size(), png_text());
    // Each method that calls libpng sets its own jump point, because jumping into a function that
    // has already returned is undefined.
    if (setjmp(png_jmpbuf(png_))) {
        error_ = "cannot write '" + path_ + "': " + pngError_.message;
        return false;
    }
    const int colorType = channels_ == 1   ? PNG_COLOR_TYPE_GRAY
                          : channels_ == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                          : channels_ == 3 ? PNG_COLOR_TYPE_RGB
                                           : PNG_COLOR_TYPE_RGBA;
    pngWriteTo(png_, file_);
    // Sides up to the format's own limit (libpng's default stops at a million).
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    png_set_compression_level(png_, pngLevel_);
    // libpng's own choice tries the five filters on every row and keeps the best guess, which
    // at level 1 costs about as much as the compression itself. At the fast levels every row
    // is filtered Up (the difference from the row above): a third faster to write, the file
    // within a few percent on photographs and maps, a little more on drawings. Stored data
    // (level 0) is not filtered at all. From level 3 on libpng chooses.
    if (pngLevel_ <= 2)
        png_set_filter(png_, PNG_FILTER_TYPE_BASE,
                       pngLevel_ == 0 ? PNG_FILTER_NONE : PNG_FILTER_UP);
    png_set_IHDR(png_, info_, png_uint_32(width_), png_uint_32(height_), bitsOf(out_), colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PNG wants whole pixels per metre, and an inch is 0.0254 m. Adding 0.5 rounds to nearest: 72
    // dpi gives 2834.65 and is stored as 2835. An unknown resolution in either direction leaves
    // the chunk out.
    if (meta.xDpi > 0 && meta.yDpi > 0)
        png_set_pHYs(png_, info_, png_uint_32(meta.xDpi / 0.0254 + 0.5),
                     png_uint_32(meta.yDpi / 0.0254 + 0.5), PNG_RESOLUTION_METER);
    if (!meta.icc.empty())
        png_set_iCCP(png_, info_, "icc", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(meta.icc.data()),
                     png_uint_32(meta.icc.size()));
    // Texts over 1000 bytes are compressed; shorter ones would gain little. The casts are needed
    // because png_text holds non-const pointers, and png_set_text makes its own copies of the
    // strings.
    for (size_t i = 0; i < texts_.size(); ++i) {
        texts_[i].compression = meta.texts[i].second.size() > 1000 ? PNG_TEXT_COMPRESSION_zTXt
                                                                    : PNG_TEXT_COMPRESSION_NONE;
        texts_[i].key = const_cast<png_charp>(meta.texts[i].first.c_str());
        texts_[i].text = const_cast<png_charp>(meta.texts[i].second.c_str());
        texts_[i].text_length = meta.texts[i].second.size();
    }
    if (!texts_.empty()) png_set_text(png_, info_, texts_.data(), int(texts_.size()));
    // Writes the header and the metadata set so far, so the resolution, profile and texts must all
    // be in place by now.
    png_write_info(png_, info_);
    png_set_write_status_fn(png_, pngRowDone);
    // libpng swaps the bytes as it writes, so convertRow hands 16-bit PNG rows over in host order.
    // Swapping there as well would undo this.
    if (out_ == Sample::U16 && kLittleEndian) png_set_swap(png_);
    return true;
}

// Returns either `row` itself, when its bytes can go out as they are, or row_, which the next call
// overwrites. The caller's pixels are never changed, so each result must be written before the
// next row is converted.
const unsigned char* RowWriter::convertRow(const unsigned char* row, Sample from) {
    const size_t samples = size_t(width_) * channels_;
    if (format_ == FileFormat::Png) {
        if (from == out_) return row;  // 16-bit values are swapped by libpng
        convertSamples(row, from, row_.data(), out_, samples, false);
        return row_.data();
    }
    // 1-bit rows never take this shortcut, even when the types match, because PBM needs its bits
    // inverted. 16-bit rows take it only on a big-endian host.
    if (from == out_ && (out_ == Sample::U8 || (out_ == Sample::U16 && !kLittleEndian)))
        return row;
    convertSamples(row, from, row_.data(), out_, samples, false);
    if (out_ == Sample::U16 && kLittleEndian) swapBytes16(row_.data(), samples);
    // PBM bits are set for black.
    if (format_ == FileFormat::Pbm) convertSamples(row_.data(), out_, row_.data(), out_, samples, true);
    return row_.data();
}

bool RowWriter::pngRows(Sample from, const unsigned char* data, size_t rowStep, int32_t rows) {
    // One jump point serves the whole band. After a jump only members are used, not the loop's
    // variables, whose values could be lost.
    if (setjmp(png_jmpbuf(png_))) {
        error_ = "cannot write '" + path_ + "': " + pngError_.message;
        return false;
    }
    for (int32_t r = 0; r < rows; ++r)
        png_write_row(png_, const_cast<png_bytep>(convertRow(data + size_t(r) * rowStep, from)));
    return true;
}

bool RowWriter::writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                           size_t rowStep, size_t) {
    // Bands must follow each other from the top, as neither format can go back to an earlier row.
    // A negative count marks a band out of turn, and nothing of it is written.
    const int32_t rows = bands_.take(column, row);
    if (rows < 0) {
        error_ = "cannot write '" + path_ + "': rows out of order";
        return false;
    }
    if (format_ == FileFormat::Png) return pngRows(from, data, rowStep, rows);
    // Counted in the file's sample type, not in `from`: a 100-pixel RGB row written as 16-bit
    // takes 600 bytes even if it came in another depth.
    const size_t bytes = bytesFor(out_, size_t(width_) * channels_);
    for (int32_t r = 0; r < rows; ++r) {
        if (fwrite(convertRow(data + size_t(r) * rowStep, from), 1, bytes, file_) != bytes) {
            error_ = "cannot write '" + path_ + "': " + strerror(errno);
            return false;
        }
        // Counts from the top of the image, not of the band: row 32 of a band starting at row 64
        // in an image of 256 rows gives 96 / 256 = 0.375.
        if (progress_) progress_->update("writing", double(bands_.top(row) + r) / height_);
    }
    return true;
}

bool RowWriter::finish(std::string& error) {
    // Checked for both formats before anything else, so a file with missing rows is reported as a
    // failure and not ended as if it were whole.
    if (!bands_.complete()) {
        error = "cannot write '" + path_ + "': rows missing";
        return false;
    }
    // netpbm has no trailer, so its file ends with the last row.
    if (format_ != FileFormat::Png) return true;
    if (setjmp(png_jmpbuf(png_))) {
        error = "cannot write '" + path_ + "': " + pngError_.message;
        return false;
    }
    // Writes the closing chunk. The info pointer is null because all the metadata went out before
    // the rows.
    png_write_end(png_, nullptr);
    return true;
}

}  // namespace kro_tools
