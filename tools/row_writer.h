// PNG and netpbm files written from the top down, one band of rows at a time: the whole image at
// once, or a streamed result whose tiles are full-width bands released in order.
#pragma once

#include <png.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "chunk_sink.h"
#include "image_io.h"
#include "png_errors.h"

namespace kro_tools {

class RowWriter : public ChunkSink {
public:
    RowWriter() = default;
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;
    ~RowWriter() override;

    // Starts a PNG or netpbm file (Pbm, Pgm, Ppm or Pnm) of width x height pixels of `channels`
    // `sample`s, taking bands of `bandRows` rows. The caller has checked with formatCanHold.
    bool open(FILE* file, const std::string& path, FileFormat format, int32_t width,
              int32_t height, int32_t channels, Sample sample, const Metadata& meta,
              int32_t bandRows, Progress* progress, std::string& error);

    // The zlib level of a PNG (0 to 9), set before open.
    void setPngLevel(int32_t level) { pngLevel_ = level; }

    int32_t chunkWidth() const override { return width_; }
    int32_t chunkHeight() const override { return bands_.rows; }
    // Bands come in order from the top, column 0.
    bool writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                    size_t rowStep, size_t planeStep) override;
    const std::string& lastError() const override { return error_; }
    // Ends the file (all bands written).
    bool finish(std::string& error) override;

private:
    bool startPng(const Metadata& meta);
    bool pngRows(Sample from, const unsigned char* data, size_t rowStep, int32_t rows);
    const unsigned char* convertRow(const unsigned char* row, Sample from);

    FILE* file_ = nullptr;
    std::string path_, error_;
    FileFormat format_ = FileFormat::Unknown;
    int32_t width_ = 0, height_ = 0, channels_ = 0;
    BandOrder bands_;
    int32_t pngLevel_ = kDefaultPngLevel;
    Sample sample_ = Sample::U8, out_ = Sample::U8;
    Progress* progress_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngError pngError_ = {{0}, nullptr, "writing", 1};
    std::vector<png_text> texts_;
    std::vector<unsigned char> row_;
};

}  // namespace kro_tools
