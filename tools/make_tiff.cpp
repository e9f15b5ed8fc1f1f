// Writes a generated RGB 8-bit tiled TIFF of any size, tile by tile, for the streaming benchmark:
// smooth gradients with a little noise, like a scanned map.
// Usage: kro-make-tiff WIDTH HEIGHT OUTPUT.tif
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "safe_output.h"
#include "tiff_file.h"

using namespace kro_tools;

// Generates an RGB test image one tile at a time and writes it as an LZW-compressed TIFF, so
// memory holds a single tile whatever the size. Tiles go out row by row through the writer, which
// must finish before the output is committed. The fixed seed makes runs with the same arguments
// produce the same pixels.
int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: kro-make-tiff WIDTH HEIGHT OUTPUT.tif\n");
        return 2;
    }
    TiffLayout layout;
    layout.width = atoi(argv[1]);
    layout.height = atoi(argv[2]);
    layout.channels = 3;
    layout.sample = Sample::U8;
    layout.options.compression = COMPRESSION_LZW;
    // atoi gives 0 for text that is not a number, so such arguments end here too.
    if (layout.width < 1 || layout.height < 1) return 2;
    SafeOutput out;
    TiffWriter writer;
    std::string error;
    if (!out.open(argv[3], error) || !writer.open(dup(out.descriptor()), argv[3], layout, Metadata(), error)) {
        fprintf(stderr, "kro-make-tiff: %s\n", error.c_str());
        return 1;
    }
    const int32_t tw = writer.chunkWidth(), th = writer.chunkHeight();
    std::vector<unsigned char> tile(size_t(tw) * th * 3);
    uint32_t seed = 1;
    for (int32_t row = 0; row * th < layout.height; ++row)
        for (int32_t col = 0; col * tw < layout.width; ++col) {
            // Tiles at the right and bottom edges are filled completely, even past the image's
            // border.
            for (int32_t y = 0; y < th; ++y)
                for (int32_t x = 0; x < tw; ++x) {
                    const int64_t gx = int64_t(col) * tw + x, gy = int64_t(row) * th + y;
                    seed = seed * 1664525u + 1013904223u;
                    unsigned char* p = &tile[(size_t(y) * tw + x) * 3];
                    // The gradient rises by 1 every 64 pixels and wraps after 255; the top two
                    // bits of seed add 0 to 3, so column 6400 gets 100 to 103.
                    p[0] = (unsigned char)(gx / 64 + (seed >> 30));
                    p[1] = (unsigned char)(gy / 64 + (seed >> 30));
                    p[2] = (unsigned char)((gx + gy) / 128);
                }
            if (!writer.writeChunk(col, row, Sample::U8, tile.data(), size_t(tw) * 3,
                                   tile.size())) {
                fprintf(stderr, "kro-make-tiff: %s\n", writer.lastError().c_str());
                return 1;
            }
        }
    if (!writer.finish(error) || !out.commit(error)) {
        fprintf(stderr, "kro-make-tiff: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
