// The spool of a level's tiles.
#include "tile_spool.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace kro_tools {

// Stores tiles in a temporary file and plays them back; closing the file also removes it. After
// open, writeChunk converts a tile into buffer_ and writes it to a slot computed from its column
// and row, so tiles may come in any order. copyTo reads the slots back row by row. Both use the
// one buffer_, so their calls must not overlap.
TileSpool::~TileSpool() {
    if (file_) fclose(file_);
}

bool TileSpool::open(int32_t width, int32_t height, int32_t channels, Sample sample,
                     int32_t tile, std::string& error) {
    file_ = tmpfile();
    if (!file_) {
        error = std::string("cannot make a spool file for the levels: ") + strerror(errno);
        return false;
    }
    width_ = width;
    height_ = height;
    tile_ = tile;
    sample_ = sample;
    channels_ = channels;
    // Rounded up, so a partial tile at the right or bottom edge counts: width 1000 with tiles of
    // 256 gives 4 columns.
    columns_ = (width + tile - 1) / tile;
    rows_ = (height + tile - 1) / tile;
    rowBytes_ = bytesFor(sample, size_t(tile) * size_t(channels));
    tileBytes_ = rowBytes_ * size_t(tile);
    buffer_.assign(tileBytes_, 0);
    return true;
}

bool TileSpool::writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                           size_t rowStep, size_t) {
    const int32_t h = std::min(tile_, height_ - row * tile_);
    const size_t count = size_t(std::min(tile_, width_ - column * tile_)) * size_t(channels_);
    // Cleared for each tile, so that the part beyond the image's edge is zero and not the previous
    // tile's samples; a null `data` leaves the whole tile zero.
    std::fill(buffer_.begin(), buffer_.end(), 0);
    if (data)
        for (int32_t r = 0; r < h; ++r)
            convertSamples(data + size_t(r) * rowStep, from, buffer_.data() + size_t(r) * rowBytes_,
                           sample_, count, false);
    // Every slot is tileBytes_ long, edge tiles included: with 4 columns, column 1 of row 2 is
    // slot 9.
    const off_t at = off_t(size_t(row) * size_t(columns_) + size_t(column)) * off_t(tileBytes_);
    if (pwrite(fileno(file_), buffer_.data(), tileBytes_, at) != ssize_t(tileBytes_)) {
        error_ = std::string("cannot write the levels' spool file: ") + strerror(errno);
        return false;
    }
    return true;
}

bool TileSpool::copyTo(ChunkSink& to, std::string& error) {
    for (int32_t row = 0; row < rows_; ++row)
        for (int32_t column = 0; column < columns_; ++column) {
            const off_t at =
                off_t(size_t(row) * size_t(columns_) + size_t(column)) * off_t(tileBytes_);
            // A slot past the file's end gives a short read and fails, so the last tile must have
            // been written.
            if (pread(fileno(file_), buffer_.data(), tileBytes_, at) != ssize_t(tileBytes_)) {
                error = std::string("cannot read the levels' spool file: ") + strerror(errno);
                return false;
            }
            if (!to.writeChunk(column, row, sample_, buffer_.data(), rowBytes_, 0)) {
                error = to.lastError();
                return false;
            }
        }
    return true;
}

}  // namespace kro_tools
