// Chunks of one size passed on in another.
#include "tile_regrid.h"

#include <string.h>

#include <algorithm>

namespace kro_tools {

// Recuts an image from incoming chunks to the target's chunk size. writeChunk puts samples into
// band_, whose first row is image row top_, or forwards them at once when both sizes agree. The
// first chunk of a later row, or finish, makes closeRow read the missing chunks through fill_ and
// send out the target rows now covered. Fewer than outHeight_ rows stay behind after that, so
// band_ has room for them and one more incoming row. A failure stays in error_ and blocks further
// chunks.
TileRegrid::TileRegrid(int32_t width, int32_t height, int32_t channels, Sample sample,
                       int32_t inWidth, int32_t inHeight, ChunkSink& to, Fill fill)
    : width_(width), height_(height), inWidth_(inWidth), inHeight_(inHeight),
      inColumns_((width + inWidth - 1) / inWidth), outWidth_(to.chunkWidth()),
      outHeight_(to.chunkHeight()), sample_(sample), to_(to), fill_(std::move(fill)),
      pixelBytes_(bytesFor(sample, size_t(channels))), rowBytes_(pixelBytes_ * size_t(width)),
      straight_(inWidth == outWidth_ && inHeight == outHeight_),
      band_(straight_ ? pixelBytes_ * size_t(inWidth) * size_t(inHeight)
                      : rowBytes_ * size_t(outHeight_ + inHeight_)),
      received_(size_t(inColumns_), false) {}

bool TileRegrid::writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                            size_t rowStep, size_t) {
    if (!error_.empty()) return false;
    // Columns of the current row may come in any sequence, but a row before current_ has already
    // been passed on and cannot take a chunk.
    if (row < current_ || column < 0 || column >= inColumns_) {
        error_ = "a chunk came out of order";
        return false;
    }
    // A jump from row 1 to row 4 closes 1, 2 and 3 here, the skipped ones read wholly through
    // fill_.
    while (current_ < row)
        if (!closeRow()) return false;
    if (straight_) {
        received_[size_t(column)] = true;
        if (to_.writeChunk(column, row, from, data, rowStep, 0)) return true;
        error_ = to_.lastError();
        return false;
    }
    const int32_t x = column * inWidth_, y = row * inHeight_;
    const int32_t w = std::min(inWidth_, width_ - x), h = std::min(inHeight_, height_ - y);
    const size_t channels = pixelBytes_ / bytesFor(sample_, 1);
    // Chunk row r is image row y + r, so its place in the band counts from top_: with top_ 400 and
    // y 512 it starts at band row 112.
    for (int32_t r = 0; r < h; ++r)
        convertSamples(data + size_t(r) * rowStep, from,
                       band_.data() + size_t(y + r - top_) * rowBytes_ + size_t(x) * pixelBytes_,
                       sample_, size_t(w) * channels, false);
    received_[size_t(column)] = true;
    return true;
}

bool TileRegrid::fillGaps() {
    const int32_t y = current_ * inHeight_;
    const int32_t h = std::min(inHeight_, height_ - y);
    const size_t step = pixelBytes_ * size_t(inWidth_);
    // The row's received chunks have already gone out, so the gaps reach the target after them,
    // one at a time through band_.
    for (int32_t column = 0; column < inColumns_; ++column) {
        if (received_[size_t(column)]) continue;
        const int32_t x = column * inWidth_;
        if (!fill_(x, y, std::min(inWidth_, width_ - x), h, band_.data(), step, error_))
            return false;
        if (!to_.writeChunk(column, current_, sample_, band_.data(), step, 0)) {
            error_ = to_.lastError();
            return false;
        }
    }
    ++current_;
    received_.assign(received_.size(), false);
    return true;
}

bool TileRegrid::closeRow() {
    if (straight_) return fillGaps();
    const int32_t y = current_ * inHeight_;
    const int32_t h = std::min(inHeight_, height_ - y);
    for (int32_t column = 0; column < inColumns_; ++column) {
        if (received_[size_t(column)]) continue;
        const int32_t x = column * inWidth_;
        if (!fill_(x, y, std::min(inWidth_, width_ - x), h,
                   band_.data() + size_t(y - top_) * rowBytes_ + size_t(x) * pixelBytes_,
                   rowBytes_, error_))
            return false;
    }
    const int32_t bottom = y + h;  // the rows in: top_ to bottom
    // A target row leaves once complete, or short at the image's end. In a tall image with
    // incoming rows of 512 and target rows of 200, bottom 512 sends rows 0 to 199 and 200 to 399
    // and keeps 112.
    while (top_ < bottom && (top_ + outHeight_ <= bottom || bottom == height_)) {
        for (int32_t x = 0, column = 0; x < width_; x += outWidth_, ++column)
            if (!to_.writeChunk(column, outRow_, sample_,
                                band_.data() + size_t(x) * pixelBytes_, rowBytes_, 0)) {
                error_ = to_.lastError();
                return false;
            }
        const int32_t next = std::min(top_ + outHeight_, height_);
        // The kept rows move to the front of the band; the two ranges may overlap, which memcpy
        // does not allow.
        memmove(band_.data(), band_.data() + size_t(next - top_) * rowBytes_,
                size_t(bottom - next) * rowBytes_);
        top_ = next;
        ++outRow_;
    }
    ++current_;
    received_.assign(received_.size(), false);
    return true;
}

// Closing the remaining rows also fills those for which no chunk came. The target is not finished
// here; that stays with the caller.
bool TileRegrid::finish(std::string& error) {
    while (error_.empty() && int64_t(current_) * inHeight_ < height_) closeRow();
    error = error_;
    return error_.empty();
}

}  // namespace kro_tools
