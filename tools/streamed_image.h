// Tiled kro images whose tiles live in files: a source whose tiles the tile callback reads from a
// TIFF on demand, and a result whose tiles are written to a TIFF as the library releases them.
// Only the tiles the library holds are in memory (beside the reader's cache of decoded chunks).
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "kro.h"
#include "sample_rows.h"
#include "chunk_sink.h"
#include "tiff_file.h"

namespace kro_tools {

class Progress;

// What streaming did during one run.
struct StreamCounts {
    int64_t obtained = 0, released = 0;  // tile callback traffic
    int64_t heldAtMost = 0;              // tiles out at once
    double seconds = 0;                  // time spent reading or writing files
};

// The alpha handling of streamed tiles: premultiplied on reading, undone before writing.
struct AlphaRule {
    bool premultiply = false;
    double top = 0;  // alpha of an opaque pixel
};

class StreamedImage {
public:
    StreamedImage() = default;
    StreamedImage(const StreamedImage&) = delete;
    StreamedImage& operator=(const StreamedImage&) = delete;
    ~StreamedImage();

    // A source over `reader`, served in its tile size, converted to `depth`.
    bool createSource(TiffReader& reader, int32_t depth, const AlphaRule& alpha,
                      Progress* progress, std::string& error);
    // A result of width x height written through `sink` in its chunk size; `depth` is the
    // depth the library writes, converted to the sink's samples.
    bool createResult(ChunkSink& sink, int32_t width, int32_t height, int32_t channels,
                      int32_t depth, int32_t dataOrder, const AlphaRule& alpha,
                      Progress* progress, std::string& error);

    // Each tile a source reads from its file is handed to `sink` too, as read (the sink keeps
    // any error of its own).
    void copyReadsTo(ChunkSink* sink) { copy_ = sink; }

    ImageHeader* header() { return header_; }
    void setRoi(int32_t coi, int32_t x, int32_t y, int32_t width, int32_t height);
    void setMask(ImageHeader* mask) { header_->maskRoi = mask; }

    const StreamCounts& counts() const { return counts_; }
    // A file error met by the callback (the library then saw a black tile), or empty.
    const std::string& failure() const { return failure_; }

private:
    bool create(int32_t width, int32_t height, int32_t channels, int32_t depth,
                int32_t dataOrder, int32_t tileWidth, int32_t tileHeight, std::string& error);
    static void tileCallback(ImageHeader* image, int32_t tileColumn, int32_t tileRow,
                             int32_t mode);
    unsigned char* obtain(int32_t column, int32_t row, bool read);
    void release(int32_t column, int32_t row, unsigned char* data);

    TiffReader* reader_ = nullptr;
    ChunkSink* writer_ = nullptr;
    ChunkSink* copy_ = nullptr;
    Progress* progress_ = nullptr;
    AlphaRule alpha_;
    ImageHeader* header_ = nullptr;
    TileInfo tileInfo_ = {nullptr, 0, nullptr, 0, 0};
    ImageRoi roi_ = {0, 0, 0, 0, 0};
    int32_t columns_ = 0, rows_ = 0, planes_ = 1;
    size_t tileRowBytes_ = 0, planeBytes_ = 0;
    std::vector<unsigned char*> spare_;  // released tile buffers, used again
    std::unordered_map<unsigned char*, int32_t> lent_;  // the reader's tiles out, and how often
    int64_t held_ = 0;
    StreamCounts counts_;
    std::string failure_;
};

}  // namespace kro_tools
