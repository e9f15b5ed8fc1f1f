// kro-pyramid's --mask: which tiles of each level are written. A tile is written when its source
// footprint in the base, the rectangle of the base its pixels are made from, holds a set pixel
// of the mask (a 1-bit image of the base's size); the others are skipped, and the mask never
// changes the pixels of a tile that is written.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "chunk_sink.h"
#include "kro.h"

namespace kro_tools {

class KroImage;

// The tiles of one level to write, row-major over its tile grid.
struct TileSelection {
    int32_t columns = 0;
    std::vector<bool> written;
    bool has(int32_t column, int32_t row) const {
        return written[size_t(row) * size_t(columns) + size_t(column)];
    }
};

// The selections of levels 0 (the base) to plan.count (which may be 0: the base alone) in
// tiles of tile x tile, from `mask` (1-bit, of the base's size). False after a report of the
// planner (with its status).
bool selectMaskedTiles(const KroPyramidPlan& plan, int32_t tile, const KroImage& mask,
                       std::vector<TileSelection>& levels, int32_t& status);

// A sink that passes on to `to` only the chunks (the tiles) `selection` holds; the others are
// dropped, which leaves a TIFF writer to write them black.
class MaskedSink : public ChunkSink {
public:
    MaskedSink(ChunkSink& to, const TileSelection& selection) : to_(to), selection_(selection) {}
    int32_t chunkWidth() const override { return to_.chunkWidth(); }
    int32_t chunkHeight() const override { return to_.chunkHeight(); }
    bool writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                    size_t rowStep, size_t planeStep) override {
        return !selection_.has(column, row) ||
               to_.writeChunk(column, row, from, data, rowStep, planeStep);
    }
    bool finish(std::string& error) override { return to_.finish(error); }
    const std::string& lastError() const override { return to_.lastError(); }

private:
    ChunkSink& to_;
    const TileSelection& selection_;
};

}  // namespace kro_tools
