// Test support: one image served both as a plain buffer and as a tiled image whose tiles a
// callback hands out, checking the tile protocol as it goes.
//
// Each obtained tile is a fresh allocation of exactly one tile's size, filled with the image's
// pixels where the tile lies inside the image and with the marker byte 0xA5 elsewhere, and
// freed when the tile is given back; so a sanitizer build catches reads past a tile and reads
// of a tile after its give-back. Tiles obtained for writing are copied back into the plain
// buffer when they are given back. Protocol faults (a give-back of a tile that is not held,
// tileData not restored before a give-back, a second obtain of a held tile, indices outside
// the grid, a copy of the header instead of the caller's own) are collected in faults().
#pragma once

#include <stdint.h>
#include <string.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kro.h"

struct TileCall {
    int32_t column, row, mode;
    bool operator==(const TileCall& o) const {
        return column == o.column && row == o.row && mode == o.mode;
    }
};

inline std::ostream& operator<<(std::ostream& os, const TileCall& c) {
    return os << "(" << c.column << ", " << c.row << ", " << c.mode << ")";
}

class TiledImage {
public:
    TiledImage(int32_t nChannels, int32_t depth, int32_t dataOrder, int32_t align, int32_t width,
               int32_t height, int32_t tileWidth, int32_t tileHeight)
        : tileWidth_(tileWidth), tileHeight_(tileHeight) {
        tiled_ = kroCreateImageHeader(nChannels, 0, depth, "GRAY", "GRAY", dataOrder, 0, align,
                                      width, height, nullptr, nullptr, this, &info_);
        plain_ = kroCreateImageHeader(nChannels, 0, depth, "GRAY", "GRAY", dataOrder, 0, align,
                                      width, height, nullptr, nullptr, nullptr, nullptr);
        kroSetTileInfo(&info_, &TiledImage::serve, 0, tileWidth, tileHeight);
        bytes_ = static_cast<size_t>(plain_->imageSize);
        pixels_ = new unsigned char[bytes_];
        memset(pixels_, 0, bytes_);
        plain_->imageData = pixels_;
        int32_t bits = depth & 0x7FFFFFFF;
        unitBits_ = bits * (dataOrder == KRO_DATA_ORDER_PIXEL ? nChannels : 1);
        planes_ = dataOrder == KRO_DATA_ORDER_PIXEL ? 1 : nChannels;
        int64_t a = 8 * static_cast<int64_t>(align);
        tileRowBytes_ = static_cast<int32_t>((tileWidth * static_cast<int64_t>(unitBits_) + a - 1) /
                                             a * a / 8);
    }
    TiledImage(const TiledImage&) = delete;
    TiledImage& operator=(const TiledImage&) = delete;
    ~TiledImage() {
        for (auto& t : held_) delete[] t.second.data;
        delete[] pixels_;
        kroDeallocate(tiled_, KRO_FREE_HEADER);
        kroDeallocate(plain_, KRO_FREE_HEADER);
    }

    ImageHeader* tiled() { return tiled_; }
    ImageHeader* plain() { return plain_; }
    unsigned char* pixels() { return pixels_; }
    size_t bytes() const { return bytes_; }
    int32_t widthStep() const { return plain_->widthStep; }
    int32_t tileRowBytes() const { return tileRowBytes_; }
    int32_t tileColumns() const { return (plain_->width + tileWidth_ - 1) / tileWidth_; }
    int32_t tileRows() const { return (plain_->height + tileHeight_ - 1) / tileHeight_; }

    // Writes the same raw border words (no clamping) into both headers.
    void setBorders(const int32_t modes[4], const int32_t constants[4]) {
        for (int s = 0; s < 4; ++s) {
            tiled_->borderMode[s] = plain_->borderMode[s] = modes[s];
            tiled_->borderConst[s] = plain_->borderConst[s] = constants[s];
        }
    }

    // From now on, obtains of this tile come back null.
    void failTile(int32_t column, int32_t row) { failing_.insert({column, row}); }

    const std::vector<TileCall>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    const std::vector<std::string>& faults() const { return faults_; }
    size_t held() const { return held_.size(); }
    // Empty when every obtained tile was given back once and no fault was seen.
    std::string protocolProblems() const {
        std::ostringstream os;
        for (const std::string& f : faults_) os << f << "; ";
        for (const auto& t : held_)
            os << "tile (" << t.first.first << ", " << t.first.second << ") still held; ";
        return os.str();
    }

private:
    struct Held {
        unsigned char* data;
        int32_t mode;
    };

    static void serve(ImageHeader* image, int32_t column, int32_t row, int32_t mode) {
        static_cast<TiledImage*>(image->imageId)->handle(image, column, row, mode);
    }

    void fault(const std::string& what, int32_t column, int32_t row) {
        std::ostringstream os;
        os << what << " at tile (" << column << ", " << row << ")";
        faults_.push_back(os.str());
    }

    void handle(ImageHeader* image, int32_t column, int32_t row, int32_t mode) {
        calls_.push_back({column, row, mode});
        if (image != tiled_) fault("callback given another header than the caller's", column, row);
        std::pair<int32_t, int32_t> key(column, row);
        if (mode == KRO_TILE_RELEASE) {
            auto it = held_.find(key);
            if (it == held_.end()) {
                fault("give-back of a tile that is not held", column, row);
                return;
            }
            if (info_.tileData != it->second.data)
                fault("tileData not restored before the give-back", column, row);
            if (it->second.mode == KRO_TILE_WRITE) transfer(it->second.data, column, row, false);
            delete[] it->second.data;
            held_.erase(it);
            return;
        }
        if (mode != KRO_TILE_READ && mode != KRO_TILE_WRITE) {
            fault("unknown callback mode", column, row);
            info_.tileData = nullptr;
            return;
        }
        if (column < 0 || row < 0 || column >= tileColumns() || row >= tileRows()) {
            fault("tile outside the grid", column, row);
            info_.tileData = nullptr;
            return;
        }
        if (held_.count(key)) {
            fault("second obtain of a held tile", column, row);
            info_.tileData = held_[key].data;
            return;
        }
        if (failing_.count(key)) {
            info_.tileData = nullptr;
            return;
        }
        size_t size = static_cast<size_t>(tileRowBytes_) * tileHeight_ * planes_;
        unsigned char* data = new unsigned char[size];
        memset(data, 0xA5, size);
        transfer(data, column, row, true);
        held_[key] = {data, mode};
        info_.tileData = data;
    }

    // Copies the tile's pixels inside the image from the plain buffer (toTile) or back.
    void transfer(unsigned char* tile, int32_t column, int32_t row, bool toTile) {
        int32_t columns = plain_->width - column * tileWidth_;
        if (columns > tileWidth_) columns = tileWidth_;
        int64_t rowBits = static_cast<int64_t>(columns) * unitBits_;
        size_t wholeBytes = static_cast<size_t>(rowBits / 8);
        int32_t tailBits = static_cast<int32_t>(rowBits % 8);
        // Tiles are multiples of 8 pixels wide, so a tile column starts on a byte.
        size_t start = static_cast<size_t>(static_cast<int64_t>(column) * tileWidth_ * unitBits_ / 8);
        for (int32_t p = 0; p < planes_; ++p) {
            for (int32_t r = 0; r < tileHeight_; ++r) {
                int32_t imageRow = row * tileHeight_ + r;
                if (imageRow >= plain_->height) break;
                unsigned char* t = tile + (static_cast<size_t>(p) * tileHeight_ + r) * tileRowBytes_;
                unsigned char* s = pixels_ +
                                   (static_cast<size_t>(p) * plain_->height + imageRow) *
                                       plain_->widthStep +
                                   start;
                unsigned char* from = toTile ? s : t;
                unsigned char* to = toTile ? t : s;
                memcpy(to, from, wholeBytes);
                if (tailBits) {
                    unsigned char mask = static_cast<unsigned char>(0xFF00u >> tailBits);
                    to[wholeBytes] = static_cast<unsigned char>((to[wholeBytes] & ~mask) |
                                                                (from[wholeBytes] & mask));
                }
            }
        }
    }

    int32_t tileWidth_, tileHeight_;
    int32_t unitBits_ = 0, planes_ = 1, tileRowBytes_ = 0;
    TileInfo info_{};
    ImageHeader* tiled_ = nullptr;
    ImageHeader* plain_ = nullptr;
    unsigned char* pixels_ = nullptr;
    size_t bytes_ = 0;
    std::map<std::pair<int32_t, int32_t>, Held> held_;
    std::set<std::pair<int32_t, int32_t>> failing_;
    std::vector<TileCall> calls_;
    std::vector<std::string> faults_;
};
