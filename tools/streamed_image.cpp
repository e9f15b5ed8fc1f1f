// Streamed tiled images.
#include "streamed_image.h"

#include <string.h>

#include <algorithm>
#include <chrono>

#include "progress.h"

namespace kro_tools {
namespace {

// Serves the library's tile requests from a TIFF reader or passes finished tiles on to a chunk
// sink. create builds an image header that carries this object and its tile callback; the callback
// sends read and write requests to obtain and releases to release. A tile is either a buffer of
// this object, which circulates through spare_, or one lent from the reader's cache and counted in
// lent_. The first file error stays in failure_ and stops further reading and writing, while the
// callback keeps handing out tiles. The header exists only after createSource or createResult has
// succeeded, and setRoi needs it.
constexpr int32_t kAlign = KRO_ALIGN_4BYTES;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

StreamedImage::~StreamedImage() {
    // Only buffers that came back through release are in spare_; lent tiles never enter it,
    // because they belong to the reader.
    for (unsigned char* tile : spare_) kroFree(tile);
    if (header_) kroDeallocate(header_, KRO_FREE_HEADER);
}

bool StreamedImage::create(int32_t width, int32_t height, int32_t channels, int32_t depth,
                           int32_t dataOrder, int32_t tileWidth, int32_t tileHeight,
                           std::string& error) {
    kroSetTileInfo(&tileInfo_, &StreamedImage::tileCallback, 0, tileWidth, tileHeight);
    // The library calls the callback from the calling thread alone, so the file is read and
    // written by one thread while the pool works on the tiles it holds.
    kroSetTileParallel(&tileInfo_, 1);
    const bool gray = channels < 3;
    header_ = kroCreateImageHeader(channels, 0, depth, gray ? "GRAY" : "RGB",
                                   gray ? "GRAY" : channels == 3 ? "RGB" : "RGBA", dataOrder,
                                   KRO_ORIGIN_TL, kAlign, width, height, nullptr, nullptr, this,
                                   &tileInfo_);
    if (!header_) {
        error = "out of memory";
        return false;
    }
    const bool planes = dataOrder == KRO_DATA_ORDER_PLANE;
    planes_ = planes ? channels : 1;
    // The mask clears the top bit of the depth code, and what remains is used as the bits per
    // sample. In plane order a row holds one channel.
    const size_t bits = size_t(tileWidth) * (planes ? 1 : channels) * (depth & 0x7FFFFFFF);
    // Rounds the row up to whole alignment units. With an alignment of 4, 50 gray 8-bit pixels are
    // 400 bits, and (400 + 31) / 32 * 4 gives 52 bytes.
    tileRowBytes_ = (bits + 8 * kAlign - 1) / (8 * kAlign) * kAlign;
    planeBytes_ = tileRowBytes_ * size_t(tileHeight);
    // obtain passes the size of a whole tile, all planes together, to kroMalloc as an int32_t, so
    // a larger one is refused here.
    if (planeBytes_ * size_t(planes_) > size_t(INT32_MAX)) {
        error = "tiles of " + std::to_string(tileWidth) + "x" + std::to_string(tileHeight) +
                " are too large for this image";
        return false;
    }
    // Rounds up so that a partial last tile counts: a width of 1000 in tiles of 256 gives 1255 /
    // 256 = 4 columns. The 64-bit sum cannot overflow.
    columns_ = int32_t((int64_t(width) + tileWidth - 1) / tileWidth);
    rows_ = int32_t((int64_t(height) + tileHeight - 1) / tileHeight);
    return true;
}

bool StreamedImage::createSource(TiffReader& reader, int32_t depth, const AlphaRule& alpha,
                                 Progress* progress, std::string& error) {
    // Only the address is kept, so the reader must outlive the tile traffic; the same goes for
    // progress.
    reader_ = &reader;
    progress_ = progress;
    alpha_ = alpha;
    const FileImage& f = reader.info();
    return create(f.width, f.height, f.channels, depth,
                  f.planes ? KRO_DATA_ORDER_PLANE : KRO_DATA_ORDER_PIXEL, reader.serveWidth(),
                  reader.serveHeight(), error);
}

bool StreamedImage::createResult(ChunkSink& writer, int32_t width, int32_t height,
                                 int32_t channels, int32_t depth, int32_t dataOrder,
                                 const AlphaRule& alpha, Progress* progress, std::string& error) {
    writer_ = &writer;
    alpha_ = alpha;
    progress_ = progress;
    // A strip is a full-width chunk: its tile is the width rounded up to a multiple of 8, and a
    // single strip of the whole image has the height rounded up likewise.
    const int32_t tw = (writer.chunkWidth() + 7) / 8 * 8;
    const int32_t th = (writer.chunkHeight() + 7) / 8 * 8;
    return create(width, height, channels, depth, dataOrder, tw, th, error);
}

void StreamedImage::setRoi(int32_t coi, int32_t x, int32_t y, int32_t width, int32_t height) {
    roi_ = ImageRoi{coi, x, y, width, height};
    // The header points at the member, so a later call changes the region in place.
    header_->roi = &roi_;
}

// Returns null for a tile outside the grid or when no buffer can be allocated; a file error gives
// a black tile instead.
unsigned char* StreamedImage::obtain(int32_t column, int32_t row, bool read) {
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return nullptr;
    // Premultiplying works in place and would change the reader's cached tile, so such sources
    // always take the copying path.
    if (read && reader_ && !alpha_.premultiply && failure_.empty()) {
        // A tile the file holds as it is served is handed out from the reader's cache, not
        // copied: the library only reads a source tile (the library asks for most tiles
        // several times, with the margins of its neighbours).
        const int32_t tw = tileInfo_.width, th = tileInfo_.height;
        const int32_t x = column * tw, y = row * th;
        // Tiles at the right and bottom edges are cut to the image: with a width of 1000 and tiles
        // of 256, column 3 starts at 768 and has w = 232.
        const int32_t w = std::min(tw, header_->width - x), h = std::min(th, header_->height - y);
        const Sample sample = sampleOf(header_->depth);
        if (reader_->canLend(x, y, w, h, sample, tileRowBytes_)) {
            const auto start = std::chrono::steady_clock::now();
            unsigned char* tile = const_cast<unsigned char*>(reader_->lendTile(x, y));
            if (tile) {
                ++counts_.obtained;
                counts_.heldAtMost = std::max(counts_.heldAtMost, ++held_);
                // The same cached tile can be out several times at once, so the loans are counted
                // by address.
                ++lent_[tile];
                if (copy_) copy_->writeChunk(column, row, sample, tile, tileRowBytes_, planeBytes_);
                counts_.seconds += secondsSince(start);
                if (progress_)
                    progress_->update("resampling",
                                      double(counts_.obtained) / (double(columns_) * rows_));
                return tile;
            }
            // A damaged tile: the copy below reports it and serves black.
        }
    }
    const size_t bytes = planeBytes_ * size_t(planes_);
    unsigned char* tile;
    if (!spare_.empty()) {
        tile = spare_.back();
        spare_.pop_back();
    } else {
        tile = static_cast<unsigned char*>(kroMalloc(int32_t(bytes)));
        if (!tile) return nullptr;
    }
    ++counts_.obtained;
    counts_.heldAtMost = std::max(counts_.heldAtMost, ++held_);
    // A reused buffer still holds its former tile, and an edge tile is read only for its w x h
    // part; the rest must be 0.
    memset(tile, 0, bytes);
    if (!read || !reader_) return tile;  // a result tile: the library fills it
    const auto start = std::chrono::steady_clock::now();
    const int32_t tw = tileInfo_.width, th = tileInfo_.height;
    const int32_t x = column * tw, y = row * th;
    const int32_t w = std::min(tw, header_->width - x), h = std::min(th, header_->height - y);
    const Sample sample = sampleOf(header_->depth);
    if (failure_.empty() &&
        !reader_->readRect(x, y, w, h, sample, tile, tileRowBytes_, planeBytes_)) {
        failure_ = reader_->lastError();
        // Wipes whatever a failed read left behind, so the library sees plain black.
        memset(tile, 0, bytes);
    }
    // The copy is taken before premultiplying, so the sink gets the samples as read.
    if (copy_ && failure_.empty())
        copy_->writeChunk(column, row, sample, tile, tileRowBytes_, planeBytes_);
    if (alpha_.premultiply)
        premultiplyRows(tile, sample, header_->nChannels, planes_ > 1, w, h, tileRowBytes_,
                        planeBytes_, alpha_.top, false);
    counts_.seconds += secondsSince(start);
    if (progress_)
        progress_->update("resampling", double(counts_.obtained) / (double(columns_) * rows_));
    return tile;
}

void StreamedImage::release(int32_t column, int32_t row, unsigned char* data) {
    ++counts_.released;
    --held_;
    const auto lent = data ? lent_.find(data) : lent_.end();
    // A lent tile goes back to the reader and must not reach spare_, where it would be overwritten
    // and later freed.
    if (lent != lent_.end()) {
        reader_->giveBack(column * tileInfo_.width, row * tileInfo_.height);
        // Being in the map is what marks an address as lent, so the entry has to go with the last
        // loan.
        if (--lent->second == 0) lent_.erase(lent);
        return;
    }
    if (writer_ && data && failure_.empty()) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t x = column * tileInfo_.width, y = row * tileInfo_.height;
        const int32_t w = std::min(tileInfo_.width, header_->width - x);
        const int32_t h = std::min(tileInfo_.height, header_->height - y);
        const Sample sample = sampleOf(header_->depth);
        // The colours are divided back in place before writing; the library has given the buffer
        // up by now.
        if (alpha_.premultiply)
            premultiplyRows(data, sample, header_->nChannels, planes_ > 1, w, h, tileRowBytes_,
                            planeBytes_, alpha_.top, true);
        if (!writer_->writeChunk(column, row, sample, data, tileRowBytes_, planeBytes_))
            failure_ = writer_->lastError();
        counts_.seconds += secondsSince(start);
        if (progress_)
            progress_->update("resampling", double(counts_.released) / (double(columns_) * rows_));
    }
    // The buffer is kept for reuse even when writing failed or was skipped.
    if (data) spare_.push_back(data);
}

void StreamedImage::tileCallback(ImageHeader* image, int32_t tileColumn, int32_t tileRow,
                                 int32_t mode) {
    // create stored the object in imageId, which leads this static function back to it.
    StreamedImage* self = static_cast<StreamedImage*>(image->imageId);
    switch (mode) {
        case KRO_TILE_READ:
        case KRO_TILE_WRITE:
            // tileData carries the buffer both ways: set here for the library, and read again on
            // release.
            image->tileInfo->tileData = self->obtain(tileColumn, tileRow, mode == KRO_TILE_READ);
            break;
        case KRO_TILE_RELEASE:
            self->release(tileColumn, tileRow, image->tileInfo->tileData);
            break;
        default:
            break;
    }
}

}  // namespace kro_tools
