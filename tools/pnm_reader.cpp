// Netpbm reading, row by row.
#include "pnm_reader.h"

#include <ctype.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

namespace kro_tools {
namespace {

// Reads a netpbm file in file order from one stream. Opening parses the header, checks the size
// and remembers where the raster starts; each row read then continues at the stream's current
// position, and a restart seeks back to the remembered offset. Rows therefore cannot be skipped,
// and nothing may be read before a successful open. The kind and maximum value taken from the
// header decide how every later row is decoded.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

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

// Reads one unsigned decimal number; a sign, another character or the end of the file gives false.
// The bound is tested after each digit, so the 64-bit value cannot overflow however long the digit
// string is; 2147483648 itself still passes. The character after the last digit is put back,
// because it may start a comment or be the separator before a binary raster.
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

// Bit samples are set or cleared one by one, so the row need not be zeroed first: sample 10 is
// mask 0x20 of byte 1. The 16-bit case goes through memcpy because `row` is a byte pointer with no
// promised alignment.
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

// Has no case for Bit: binary bitmaps leave readRow before any value is loaded.
uint32_t loadValue(const unsigned char* row, Sample s, size_t i) {
    if (s == Sample::U16) {
        uint16_t u;
        memcpy(&u, row + 2 * i, 2);
        return u;
    }
    return row[i];
}

}  // namespace

PnmReader::~PnmReader() {
    if (file_) fclose(file_);
}

bool PnmReader::open(const std::string& path, std::string& error) {
    path_ = path;
    const std::string name = "'" + path + "'";
    file_ = fopen(path.c_str(), "rb");
    char magic[2];
    if (!file_ || fread(magic, 1, 2, file_) != 2 || magic[0] != 'P' || magic[1] < '1' ||
        magic[1] > '6') {
        error = file_ ? name + " is not a netpbm file" : "cannot open " + name + ": " + strerror(errno);
        return false;
    }
    kind_ = magic[1] - '0';
    const bool bitmap = kind_ == 1 || kind_ == 4;
    const int channels = (kind_ == 3 || kind_ == 6) ? 3 : 1;
    int64_t width = 0, height = 0;
    // Bitmaps carry no maximum in their header, so maxval_ keeps its initial 1, which is also the
    // limit readRow tests plain digits against.
    if (!readNumber(file_, width) || !readNumber(file_, height) ||
        (!bitmap && !readNumber(file_, maxval_))) {
        error = name + " has a damaged netpbm header";
        return false;
    }
    if (!bitmap && (maxval_ < 1 || maxval_ > 65535)) {
        error = name + " has an invalid maximum value " + std::to_string(maxval_);
        return false;
    }
    const Sample sample = bitmap ? Sample::Bit : maxval_ <= 255 ? Sample::U8 : Sample::U16;
    // The size is checked from the header, before any row is read.
    if (!rowsFit(path, width, height, channels, sample, false, error)) return false;
    // Exactly one character is skipped, not a run of white space: the first raster bytes may
    // themselves equal a space or '#', and skipSpace would swallow them.
    if (kind_ > 3) fgetc(file_);  // the single white-space character before the raster
    raster_ = ftell(file_);
    if (kind_ > 3) {
        // A binary raster's size is known: a file too short for it is refused here rather
        // than part way through the run.
        const uint64_t needed =
            uint64_t(height) * bytesFor(sample, size_t(width) * size_t(channels));
        struct stat st;
        // Only a regular file has a size to compare, so a pipe passes here and a short one is
        // noticed in readRow. Extra bytes after the raster are accepted.
        if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode) &&
            uint64_t(st.st_size) - uint64_t(raster_) < needed) {
            error = name + " is truncated: its " + std::to_string(width) + "x" +
                    std::to_string(height) + " raster needs " + std::to_string(needed) +
                    " bytes, the file has " + std::to_string(uint64_t(st.st_size) - raster_);
            return false;
        }
    }
    info_ = FileImage();
    info_.format = bitmap ? FileFormat::Pbm : channels == 3 ? FileFormat::Ppm : FileFormat::Pgm;
    info_.width = int32_t(width);
    info_.height = int32_t(height);
    info_.channels = channels;
    info_.sample = sample;
    return true;
}

// Works for plain files too, where the offset lies just behind the last header number. The seek
// also clears the end-of-file state left by reading the last row.
bool PnmReader::restart() {
    if (fseek(file_, raster_, SEEK_SET) != 0) {
        error_ = "cannot read '" + path_ + "' again: " + strerror(errno);
        return false;
    }
    return true;
}

// Binary rows are read straight into `row` and put right in place: PBM bits flip (a set bit is
// black there), 16-bit values come big-endian, other maximum values are rescaled.
bool PnmReader::readRow(unsigned char* row) {
    const bool bitmap = kind_ == 1 || kind_ == 4;
    const Sample sample = info_.sample;
    // The top value of the sample type; a file whose maximum equals it needs no rescaling.
    const uint32_t target = sample == Sample::Bit ? 1 : sample == Sample::U8 ? 255 : 65535;
    const size_t samples = size_t(info_.width) * info_.channels;
    const uint32_t maxval = uint32_t(maxval_);
    if (kind_ > 3) {
        const size_t bytes = rowBytes();
        if (fread(row, 1, bytes, file_) != bytes) {
            error_ = "'" + path_ + "' is truncated";
            return false;
        }
        if (bitmap) {
            for (size_t i = 0; i < bytes; ++i) row[i] = (unsigned char)~row[i];
            return true;
        }
        // Must come before the range test and the rescaling, which read the values in host byte
        // order.
        if (sample == Sample::U16 && kLittleEndian) swapBytes16(row, samples);
        if (maxval == target) return true;
        for (size_t i = 0; i < samples; ++i) {
            const uint32_t v = loadValue(row, sample, i);
            if (v > maxval) {
                error_ = "'" + path_ + "' holds a value above its maximum";
                return false;
            }
            // Adding half the maximum rounds to nearest: with maximum 100, value 50 becomes (12750
            // + 50) / 100 = 128.
            storeValue(row, sample, i, uint32_t((uint64_t(v) * target + maxval / 2) / maxval));
        }
        return true;
    }
    // Line breaks mean nothing in plain files: a row ends after its count of samples, wherever
    // that falls in the text.
    for (size_t i = 0; i < samples; ++i) {
        int64_t n;
        if (bitmap) {
            // Plain PBM digits may be packed without separators.
            if (!skipSpace(file_)) n = -1;
            else n = fgetc(file_) - '0';
            // End of file and a wrong character both become -1, so one test below refuses them.
            if (n != 0 && n != 1) n = -1;
        } else if (!readNumber(file_, n)) {
            n = -1;
        }
        if (n < 0 || n > maxval_) {
            error_ = "'" + path_ + "' is truncated or holds a bad value";
            return false;
        }
        const uint32_t v = bitmap ? uint32_t(n ? 0 : 1)
                           : maxval == target
                               ? uint32_t(n)
                               : uint32_t((uint64_t(n) * target + maxval / 2) / maxval);
        storeValue(row, sample, i, v);
    }
    return true;
}

}  // namespace kro_tools
