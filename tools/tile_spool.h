// A level's tiles kept in a temporary file until the file they go to is ready for them: a TIFF
// writes its pages one after another, while the pyramid's levels are all made in one pass.
// Each tile is stored uncompressed, in the library's samples, at its own place in the file.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "chunk_sink.h"

namespace kro_tools {

class TileSpool : public ChunkSink {
public:
    TileSpool() = default;
    TileSpool(const TileSpool&) = delete;
    TileSpool& operator=(const TileSpool&) = delete;
    ~TileSpool() override;

    // A spool for an image of width x height, `channels` interleaved samples of `sample`, in
    // tiles of tile x tile, in a temporary file of TMPDIR (removed when closed).
    bool open(int32_t width, int32_t height, int32_t channels, Sample sample, int32_t tile,
              std::string& error);
    int32_t chunkWidth() const override { return tile_; }
    int32_t chunkHeight() const override { return tile_; }
    bool writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                    size_t rowStep, size_t planeStep) override;
    bool finish(std::string&) override { return true; }
    const std::string& lastError() const override { return error_; }

    // Hands every tile, in row-major order, to `to`, whose chunks are tiles of the same size.
    bool copyTo(ChunkSink& to, std::string& error);

private:
    FILE* file_ = nullptr;
    int32_t width_ = 0, height_ = 0, channels_ = 0, tile_ = 0, columns_ = 0, rows_ = 0;
    Sample sample_ = Sample::U8;
    size_t rowBytes_ = 0, tileBytes_ = 0;
    std::vector<unsigned char> buffer_;
    std::string error_;
};

}  // namespace kro_tools
