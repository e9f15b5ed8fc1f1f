// An image's pieces handed on in another tile size: chunks of one size come in row-major order
// (a row of them before the next), and chunks of the target's size go out to the target as soon
// as the rows they cover are in. Only the rows between are held: at most one target chunk row
// and one incoming chunk row, across the image; chunks already of the target's size go straight
// on, and nothing is held. A chunk that does not come before its row is passed is read through
// `fill`.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "chunk_sink.h"

namespace kro_tools {

class TileRegrid : public ChunkSink {
public:
    // Reads the rectangle (x, y, w, h) into `dst`, rows `rowStep` bytes apart.
    using Fill = std::function<bool(int32_t x, int32_t y, int32_t w, int32_t h,
                                    unsigned char* dst, size_t rowStep, std::string& error)>;

    // An image of width x height, `channels` interleaved samples of `sample`, coming in chunks
    // of inWidth x inHeight, going to `to`.
    TileRegrid(int32_t width, int32_t height, int32_t channels, Sample sample, int32_t inWidth,
               int32_t inHeight, ChunkSink& to, Fill fill);
    int32_t chunkWidth() const override { return inWidth_; }
    int32_t chunkHeight() const override { return inHeight_; }
    bool writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                    size_t rowStep, size_t planeStep) override;
    // Reads the chunks that did not come and hands the rest of the image on.
    bool finish(std::string& error) override;
    const std::string& lastError() const override { return error_; }

private:
    bool closeRow();  // the current incoming row complete: fill its gaps, pass on what is ready
    bool fillGaps();  // the same when chunks go straight on: the ones that did not come

    int32_t width_, height_, inWidth_, inHeight_, inColumns_, outWidth_, outHeight_;
    Sample sample_;
    ChunkSink& to_;
    Fill fill_;
    size_t pixelBytes_, rowBytes_;
    bool straight_;  // the chunks come in the target's size
    std::vector<unsigned char> band_;  // image rows from top_ on, or one chunk when straight
    int32_t top_ = 0, current_ = 0, outRow_ = 0;
    std::vector<bool> received_;  // the current incoming row's chunks
    std::string error_;
};

}  // namespace kro_tools
