// TIFF files through libtiff, read and written by pieces: a reader that serves any rectangle of
// the image from the file's tiles or strips (kept in a small cache of recently decoded ones), and
// a writer that takes the image tile by tile (or strip by strip).
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

#include "chunk_sink.h"
#include "image_io.h"

typedef struct tiff TIFF;

namespace kro_tools {

class TiffReader {
public:
    TiffReader() = default;
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;
    ~TiffReader();

    // The memory the cache of decoded chunks may take (at least 8 chunks are kept), set before
    // open.
    void setCacheBudget(size_t bytes) { cacheBudget_ = bytes; }

    // Opens the file and reads its first image's description; refuses layouts it cannot serve.
    bool open(const std::string& path, FileImage& info, std::string& error);
    const FileImage& info() const { return info_; }

    // The tile size the image is best served in (multiples of 8): the file's own tiles, or
    // bands of 256 columns over the strips.
    int32_t serveWidth() const { return serveWidth_; }
    int32_t serveHeight() const { return serveHeight_; }

    // Keeps at least `rows` decoded rows of a striped file read row by row (see open): the
    // source rows one destination tile row of the caller's request spans.
    void reserveRows(int32_t rows);
    // The caller reads each served tile once, one row of them after another: when the served
    // tiles are the file's own, the cache keeps only the tiles decoded ahead on the threads.
    void readInOrder();

    // Copies the rectangle (x, y, w, h), which lies inside the image and starts at a column that
    // is a multiple of 8, into `dst` as `to` samples: rows `rowStep` bytes apart, and for an
    // image in planes one plane per channel, `planeStep` bytes apart. False on a decoding error
    // (see lastError).
    bool readRect(int32_t x, int32_t y, int32_t w, int32_t h, Sample to, unsigned char* dst,
                  size_t rowStep, size_t planeStep);
    const std::string& lastError() const { return error_; }
    int64_t chunksDecoded() const { return decoded_; }

    // Whether readRect of this rectangle would copy one whole tile of the file unchanged: then
    // lendTile hands out the decoded tile itself, which stays in the cache until giveBack.
    bool canLend(int32_t x, int32_t y, int32_t w, int32_t h, Sample to, size_t rowStep) const;
    // The decoded tile at (x, y), or null on a decoding error (see lastError). A tile lent
    // twice is given back twice.
    const unsigned char* lendTile(int32_t x, int32_t y);
    void giveBack(int32_t x, int32_t y);

private:
    const unsigned char* chunk(uint64_t index);
    struct Cached {
        uint64_t index;
        std::vector<unsigned char> data;
        int32_t lent;  // times handed out by lendTile and not given back
    };
    uint64_t tileIndex(int32_t x, int32_t y) const;
    void noteRequest(uint64_t index);        // follows the sweeps of a tiled source
    std::list<Cached>::iterator victim();    // the cached chunk to drop for a new one
    bool decode(uint64_t index);  // decodes a chunk into the front of the cache
    // With several threads, decodes tile `index` and the next ones of its tile row on them into
    // the cache, `index` at the front. False when there is nothing to share out or `index`
    // failed (then decoded alone, which reports the error).
    bool decodeAhead(uint64_t index);
    TIFF* openHandle() const;

    TIFF* tif_ = nullptr;
    FileImage info_;
    std::string path_, error_;
    int32_t serveWidth_ = 0, serveHeight_ = 0;
    size_t chunkBytes_ = 0, chunkRowBytes_ = 0;
    int32_t rowHeight_ = 0;  // rows per decoded chunk: the tile's or strip's, or 1 (row by row)
    uint32_t nextRow_[4] = {0, 0, 0, 0};  // row by row: the row each plane's decoder is at
    // Decoded chunks, most recently used first, at most cacheChunks_ of them.
    std::list<Cached> cache_;
    std::unordered_map<uint64_t, std::list<Cached>::iterator> where_;
    size_t cacheChunks_ = 8;
    size_t cacheBudget_ = size_t(64) << 20;
    bool inOrder_ = false;  // each served tile read once (readInOrder)
    // Buffers of chunks dropped from the cache, taken again for the next ones decoded ahead.
    std::vector<std::vector<unsigned char>> spare_;
    int64_t decoded_ = 0;
    // Tiles across and in one plane; the sweep under way: its rightmost tile column so far
    // (-1 before the first request) and its highest tile row.
    int64_t tilesAcross_ = 1;
    uint64_t tilesPerPlane_ = 1;
    int64_t sweepColumn_ = -1, sweepTop_ = 0;
    int32_t threads_ = 0;  // the library's thread count, read at the first decoded tile
    bool rgbFromYcbcr_ = false;
    std::vector<TIFF*> workers_;  // handles of the helper threads on the same file
};

// The image a TiffWriter writes.
struct TiffLayout {
    int32_t width = 0, height = 0, channels = 0;
    Sample sample = Sample::U8;
    bool planes = false;  // one plane per channel
    TiffOptions options;
};

// Whether an image of this layout needs 64-bit offsets: its uncompressed pixel data, with room
// for the directory and offsets, would not stay below 4 GiB.
bool needsBigTiff(const TiffLayout& layout);
// The same for a file of several pages.
bool needsBigTiff(const std::vector<TiffLayout>& pages);

class TiffWriter : public ChunkSink {
public:
    TiffWriter();
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;
    ~TiffWriter() override;

    // Starts the file on a descriptor of its own (closed by the writer). With `subIfds`, the
    // first page keeps that many SubIFDs, which the next pages fill.
    bool open(int fd, const std::string& path, const TiffLayout& layout, const Metadata& meta,
              std::string& error, int32_t subIfds = 0);
    // Ends the current page (its chunks not written are black) and starts the next one, a
    // reduced-resolution image (NewSubfileType 1) of `layout` without metadata; the file's
    // offsets stay those chosen at open.
    bool nextPage(const TiffLayout& layout, std::string& error);
    // The size of one chunk: the tile, or the full width by the rows of a strip.
    int32_t chunkWidth() const override { return chunkWidth_; }
    int32_t chunkHeight() const override { return chunkHeight_; }
    bool bigTiff() const { return big_; }

    // Each chunk is written once; a null `data` writes black.
    bool writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                    size_t rowStep, size_t planeStep) override;
    // Writes the chunks not written yet (black) and the directory, and closes the file.
    bool finish(std::string& error) override;
    const std::string& lastError() const override { return error_; }

private:
    // A chunk (one plane of it) on its way to the file: packed samples, compressed on a
    // helper thread, written in the order the chunks came.
    struct Job {
        uint32_t index = 0;
        int64_t bytes = 0;  // of the packed samples libtiff takes
        std::vector<unsigned char> raw, packed;
        bool done = false, failed = false;
    };
    struct Encoder;  // a helper thread's TIFF handle, which writes into memory

    // Sets a page's tags (the metadata on the first page) and its chunk grid.
    void startPage(const TiffLayout& layout, const Metadata* meta);
    // The tags that decide how a chunk is stored, on `tif`.
    void setStorageTags(TIFF* tif, const TiffLayout& layout) const;
    // Hands the packed chunk in `job` to the helpers (started on the first), then writes the
    // compressed chunks that are ready, in order, waiting while too many are under way.
    bool queue(std::unique_ptr<Job> job);
    // Writes the chunks done at the front of the queue; with `all`, waits for every one.
    bool writeReady(bool all);
    bool writeCompressed(const Job& job);
    // Compresses the first chunk no thread has taken with `encoder` and marks it done (failed
    // when libtiff fails); `lock` holds the mutex before and after, not while compressing.
    void compressNext(std::unique_lock<std::mutex>& lock, Encoder* encoder);
    void stopHelpers();
    void helperLoop(Encoder* encoder);
    void setMetadata(const Metadata& meta);
    bool writeRest(std::string& error);  // the current page's chunks not written yet, black

    TIFF* tif_ = nullptr;
    TiffLayout layout_;
    std::string path_, error_;
    int32_t chunkWidth_ = 0, chunkHeight_ = 0, columns_ = 0, rows_ = 0;
    bool big_ = false;
    std::vector<bool> written_;
    std::vector<unsigned char> scratch_;
    // Compression on threads-1 helper threads and on the writing thread while the first chunk
    // under way is not done (several library threads, a compressing codec).
    int32_t threads_ = 0;
    size_t queueMost_ = 0;
    std::vector<std::unique_ptr<Encoder>> encoders_;
    Encoder* own_ = nullptr;  // the writing thread's, once the helpers are started
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable work_, ready_;
    std::deque<std::unique_ptr<Job>> jobs_;  // in file order
    std::vector<std::unique_ptr<Job>> spareJobs_;  // written, for the next chunks (writing thread)
    size_t nextJob_ = 0;                     // the first job no helper has taken
    bool stopping_ = false;
};

}  // namespace kro_tools
