// Where the tiles of a streamed result go: a file that takes the image chunk by chunk (TIFF
// tiles or strips, or bands of rows of a PNG or netpbm file).
#pragma once

#include <stddef.h>
#include <stdint.h>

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
    virtual const std::string& lastError() const = 0;
};

}  // namespace kro_tools
