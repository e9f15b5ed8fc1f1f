// Deep Zoom output: the description file (OUTPUT.dzi) and one image file per tile,
// NAME_files/LEVEL/COLUMN_ROW.EXT. Deep Zoom numbers its levels from 0, a level of one pixel,
// up to the base, each level halving the one above it; tiles do not overlap here.
#pragma once

#include <stdint.h>

#include <string>

#include "chunk_sink.h"
#include "image_io.h"

namespace kro_tools {

// The Deep Zoom level of the base: the number of halvings that bring its longer side to one
// pixel, ceil(log2(max(width, height))).
int32_t deepZoomTopLevel(int32_t width, int32_t height);

// The description of an image of width x height in tiles of `tile` pixels of format `ext`.
std::string deepZoomDescription(int32_t width, int32_t height, int32_t tile,
                                const std::string& ext);

// The tiles of one level, each written as its own file in `folder` as the level's tiles come.
class DeepZoomTiles : public ChunkSink {
public:
    DeepZoomTiles(const std::string& folder, int32_t width, int32_t height, int32_t channels,
                  Sample sample, int32_t tile, FileFormat format, const std::string& ext,
                  const OutputOptions& options)
        : folder_(folder), ext_(ext), width_(width), height_(height), channels_(channels),
          tile_(tile), sample_(sample), format_(format), options_(options) {}
    int32_t chunkWidth() const override { return tile_; }
    int32_t chunkHeight() const override { return tile_; }
    bool writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                    size_t rowStep, size_t planeStep) override;
    bool finish(std::string&) override { return true; }
    const std::string& lastError() const override { return error_; }

private:
    std::string folder_, ext_, error_;
    int32_t width_, height_, channels_, tile_;
    Sample sample_;
    FileFormat format_;
    OutputOptions options_;
};

}  // namespace kro_tools
