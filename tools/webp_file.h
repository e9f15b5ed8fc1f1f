// WebP files through libwebp: read whole (a WebP is at most 16383 x 16383 pixels and its
// decoder produces the whole picture) and served row by row; written from a result's bands,
// gathered and encoded at the end. The ICC profile travels in the file's ICCP chunk.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "chunk_sink.h"
#include "image_io.h"
#include "row_reader.h"

namespace kro_tools {

class Progress;

// The largest side a WebP holds.
constexpr int32_t kWebpMaxSide = 16383;

class WebpReader : public HeldRows {
public:
    // Reads and decodes the file: RGB, or RGBA when it has alpha. Animated files are refused.
    bool open(const std::string& path, std::string& error);
};

// WebP output settings.
struct WebpOptions {
    int32_t quality = 90;   // 0 to 100
    bool lossless = false;
};

class WebpWriter : public ChunkSink {
public:
    // Takes an image of width x height pixels of 1 to 4 channels (gray is written as RGB, gray
    // and alpha as RGBA) of 8-bit or 1-bit samples, in bands of `bandRows` rows.
    bool open(FILE* file, const std::string& path, int32_t width, int32_t height,
              int32_t channels, const Metadata& meta, int32_t bandRows,
              const WebpOptions& options, Progress* progress, std::string& error);
    int32_t chunkWidth() const override { return width_; }
    int32_t chunkHeight() const override { return bands_.rows; }
    bool writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                    size_t rowStep, size_t planeStep) override;
    // Encodes the gathered image and writes the file.
    bool finish(std::string& error) override;
    const std::string& lastError() const override { return error_; }

private:
    FILE* file_ = nullptr;
    std::string path_, error_, icc_;
    int32_t width_ = 0, height_ = 0, channels_ = 0;
    BandOrder bands_;
    WebpOptions options_;
    Progress* progress_ = nullptr;
    std::vector<unsigned char> pixels_, row_;  // RGB or RGBA rows
};

// The libwebp version, for --version.
std::string webpVersion();

}  // namespace kro_tools
