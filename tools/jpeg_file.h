// JPEG files through libjpeg-turbo: read row by row (8-bit gray or RGB; the EXIF orientation
// applied unless asked not to) and written row by row from the bands of a result.
#pragma once

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "chunk_sink.h"
#include "image_io.h"
#include "row_reader.h"

namespace kro_tools {

class Progress;

// The largest side a JPEG holds.
constexpr int32_t kJpegMaxSide = 65500;

class JpegReader : public RowReader {
public:
    JpegReader();
    ~JpegReader() override;
    // Reads the header (size, colour space, ICC profile, resolution, EXIF orientation) and
    // starts decoding. Turned images (orientations 3 to 8) are decoded whole here.
    bool open(const std::string& path, const ReadOptions& options, std::string& error);
    bool readRow(unsigned char* row) override;
    bool restart() override;
    bool heldWhole() const override { return !stored_.empty(); }
    // The EXIF orientation found (1 when none), whether or not it is applied.
    int orientation() const { return orientation_; }

private:
    struct Decoder;
    bool start(bool first);
    bool decodeRow(unsigned char* row);

    std::unique_ptr<Decoder> d_;
    std::string path_;
    ReadOptions options_;
    int orientation_ = 1;
    int32_t storedWidth_ = 0, storedHeight_ = 0, next_ = 0;
    std::vector<unsigned char> stored_;  // a turned image, as stored
};

class JpegWriter : public ChunkSink {
public:
    JpegWriter();
    ~JpegWriter() override;
    // Starts a JPEG of width x height pixels of 1 (gray) or 3 (RGB) channels of 8-bit or
    // 1-bit samples (1-bit as 0/255), taking bands of `bandRows` rows; `quality` 1 to 100.
    bool open(FILE* file, const std::string& path, int32_t width, int32_t height,
              int32_t channels, Sample sample, const Metadata& meta, int32_t bandRows,
              int32_t quality, Progress* progress, std::string& error);
    int32_t chunkWidth() const override { return width_; }
    int32_t chunkHeight() const override { return bands_.rows; }
    bool writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                    size_t rowStep, size_t planeStep) override;
    bool finish(std::string& error) override;
    const std::string& lastError() const override { return error_; }

private:
    struct Encoder;
    std::unique_ptr<Encoder> e_;
    std::string path_, error_;
    int32_t width_ = 0, height_ = 0, channels_ = 0;
    BandOrder bands_;
    Progress* progress_ = nullptr;
    std::vector<unsigned char> row_;
};

// The libjpeg-turbo version, for --version.
const char* jpegVersion();

}  // namespace kro_tools
