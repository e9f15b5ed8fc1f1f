// Deep Zoom descriptions and tiles.
#include "deep_zoom.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "kro_image.h"

namespace kro_tools {

// Names the levels of a Deep Zoom pyramid, writes its XML description and stores a level's tiles
// as separate image files. The level is found by doubling 1 until it reaches the longer side, so
// 1000 x 600 gives 10 because 512 is too small and 1024 is enough. Tiles arrive through
// writeChunk, which copies the pixels into an image of its own and passes that to writeImage.
int32_t deepZoomTopLevel(int32_t width, int32_t height) {
    const int64_t side = std::max(width, height);
    int32_t level = 0;
    while ((int64_t(1) << level) < side) ++level;
    return level;
}

std::string deepZoomDescription(int32_t width, int32_t height, int32_t tile,
                                const std::string& ext) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Image xmlns=\"http://schemas.microsoft.com/deepzoom/2008\" Format=\"" +
           ext + "\" Overlap=\"0\" TileSize=\"" + std::to_string(tile) + "\">\n  <Size Width=\"" +
           std::to_string(width) + "\" Height=\"" + std::to_string(height) + "\"/>\n</Image>\n";
}

bool DeepZoomTiles::writeChunk(int32_t column, int32_t row, Sample from,
                               const unsigned char* data, size_t rowStep, size_t) {
    // A tile at the right or bottom edge holds only the pixels inside the level.
    const int32_t w = std::min(tile_, width_ - column * tile_);
    // With 256-pixel tiles and a height of 600, row 2 starts at 512 and keeps 88 rows.
    const int32_t h = std::min(tile_, height_ - row * tile_);
    KroImage image;
    if (!image.create(w, h, channels_, depthOf(from), 0, 0)) {
        error_ = "out of memory";
        return false;
    }
    const size_t bytes = bytesFor(from, size_t(w) * size_t(channels_));
    for (int32_t r = 0; r < h && data; ++r)
        memcpy(image.data() + size_t(r) * size_t(image.widthStep()), data + size_t(r) * rowStep,
               bytes);
    const std::string path =
        folder_ + "/" + std::to_string(column) + "_" + std::to_string(row) + "." + ext_;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        error_ = "cannot write '" + path + "': " + strerror(errno);
        return false;
    }
    const bool written =
        writeImage(file, path, format_, image, sample_, Metadata(), options_, error_);
    // Closing flushes buffered bytes and can itself fail, so it counts towards success. It runs
    // even after a failed write, whose own message is then kept.
    const bool closed = fclose(file) == 0;
    if (written && !closed) error_ = "cannot write '" + path + "': " + strerror(errno);
    return written && closed;
}

}  // namespace kro_tools
