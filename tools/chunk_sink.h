// Where the tiles of a streamed result go: a file that takes the image chunk by chunk (TIFF
// tiles or strips, or bands of rows of a PNG or netpbm file).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>

#include "sample_rows.h"

namespace kro_tools {

class ChunkSink {
public:
    virtual ~ChunkSink() = default;
    // The size of one chunk.
    virtual int32_t chunkWidth() const = 0;
    virtual int32_t chunkHeight() const = 0;
    // Writes chunk (column, row) from `data`, whose first byte is the chunk's top-left pixel, in
    // `from` samples: rows `rowStep` bytes apart, planes `planeStep` apart. Only pixels inside
    // the image are read.
    virtual bool writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                            size_t rowStep, size_t planeStep) = 0;
    // Ends the file once every chunk is written; false with a one-line reason.
    virtual bool finish(std::string& error) = 0;
    virtual const std::string& lastError() const = 0;
};

// The bands of a writer that takes full-width bands of `rows` rows in order from the top.
struct BandOrder {
    int32_t height = 0, rows = 0, next = 0;
    // The rows of band (column, row), or -1 when it is not the next one.
    int32_t take(int32_t column, int32_t row) {
        if (column != 0 || row != next) return -1;
        ++next;
        return std::min(rows, height - row * rows);
    }
    // The first row of band `row`.
    int32_t top(int32_t row) const { return row * rows; }
    bool complete() const { return int64_t(next) * rows >= height; }
};

}  // namespace kro_tools
