// TIFF files of every layout the tools read and write: a table of round trips through the
// writer and the reader, with the stored layout checked through libtiff itself.
#include <gtest/gtest.h>
#include <string.h>
#include <tiffio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../tools/image_io.h"
#include "../../tools/kro_image.h"
#include "../../tools/safe_output.h"
#include "../../tools/tiff_file.h"
#include "tool_run.h"

using namespace kro_tools;

namespace {

// The process id keeps test runs going on side by side apart, while within one process a name
// gives the same path again, so a case that reuses a name writes over the file of the case before.
std::string tempPath(const std::string& name) {
    return testing::TempDir() + "kro_tiff_" + std::to_string(getpid()) + "_" + name;
}

// Fills a plain image with a pattern that uses every bit of its samples (floats get fractions).
void fillPattern(KroImage& image, uint32_t seed) {
    // Separate planes lie one below another in the buffer, so they are walked as extra rows: 37 x
    // 21 with 3 channels is 63 rows of 37 samples in planes, but 21 rows of 111 samples
    // interleaved.
    const bool planes = image.dataOrder() == KRO_DATA_ORDER_PLANE;
    const int32_t rows = image.height() * (planes ? image.channels() : 1);
    const size_t count = size_t(image.width()) * (planes ? 1 : image.channels());
    const Sample s = sampleOf(image.depth());
    for (int32_t r = 0; r < rows; ++r) {
        unsigned char* row = image.data() + size_t(r) * image.widthStep();
        // The seed's upper 24 bits fit a float exactly, and the scaling gives finite values from
        // -1000 to just under 3096 in steps of 1/4096. Random bytes would also produce NaNs and
        // infinities.
        if (s == Sample::F32) {
            for (size_t i = 0; i < count; ++i) {
                seed = seed * 1664525u + 1013904223u;
                float v = float(seed >> 8) / 4096.0f - 1000.0f;
                memcpy(row + 4 * i, &v, 4);
            }
        } else {
            // Integer samples are filled byte by byte, so both halves of a 16-bit sample vary. The
            // top byte of the seed is taken because the low bits of such a generator repeat after
            // short periods.
            for (size_t i = 0; i < bytesFor(s, count); ++i) {
                seed = seed * 1664525u + 1013904223u;
                row[i] = (unsigned char)(seed >> 24);
            }
        }
    }
}

// Whether two plain images of one geometry hold the same samples (padding bits aside).
bool samePixels(const KroImage& a, const KroImage& b) {
    // The geometry comes from a alone, so b must have the same size, channels, depth and order, or
    // the loop would read the wrong bytes of it. The steps may differ: rows are compared up to
    // their last sample, not into their padding.
    const bool planes = a.dataOrder() == KRO_DATA_ORDER_PLANE;
    const int32_t rows = a.height() * (planes ? a.channels() : 1);
    const size_t count = size_t(a.width()) * (planes ? 1 : a.channels());
    const Sample s = sampleOf(a.depth());
    // For bits this counts full bytes and leaves the remainder to the masked test below: 37 pixels
    // are 4 bytes and 5 bits.
    const size_t whole = s == Sample::Bit ? count / 8 : bytesFor(s, count);
    for (int32_t r = 0; r < rows; ++r) {
        const unsigned char* x = a.data() + size_t(r) * a.widthStep();
        const unsigned char* y = b.data() + size_t(r) * b.widthStep();
        if (memcmp(x, y, whole) != 0) return false;
        if (s == Sample::Bit && count % 8) {
            // Keeps the leading count % 8 bits, the leftmost pixels: for 5 bits 0xFF00 >> 5 is
            // 0x7F8, whose low byte is 0xF8. The bits above that byte do no harm, as the samples
            // are single bytes.
            const unsigned mask = 0xFF00u >> (count % 8);
            if ((x[whole] & mask) != (y[whole] & mask)) return false;
        }
    }
    return true;
}

// Writes the image in its own sample type, so no conversion can hide or cause a difference. The
// steps are chained with &&: a failed open or write skips the commit, and error is left as that
// step set it.
bool writeTiffFile(const std::string& path, const KroImage& image, const TiffOptions& options,
                   const Metadata& meta, std::string& error) {
    SafeOutput out;
    return out.open(path, error) &&
           writeImage(out.file(), path, FileFormat::Tiff, image, sampleOf(image.depth()), meta,
                      options, error) &&
           out.commit(error);
}

}  // namespace

// The loops make 184 files: 8 for each of the two bit variants (strips or tiles, four
// compressions) and 56 for each of the other three depths, where one channel gives 8 and two to
// four channels give 16 each.
TEST(Tiff, RoundTripsEveryLayoutDepthAndCompression) {
    struct Depth {
        int32_t depth;
        bool minIsWhite;
    } depths[] = {{KRO_DEPTH_1U, false}, {KRO_DEPTH_1U, true}, {KRO_DEPTH_8U, false},
                  {KRO_DEPTH_16U, false}, {KRO_DEPTH_32F, false}};
    const int32_t compressions[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                                    COMPRESSION_PACKBITS};
    uint32_t seed = 7;
    for (const Depth& d : depths)
        for (int32_t channels = 1; channels <= (d.depth == KRO_DEPTH_1U ? 1 : 4); ++channels)
            for (int32_t order : {KRO_DATA_ORDER_PIXEL, KRO_DATA_ORDER_PLANE})
                for (bool strips : {false, true})
                    for (int32_t compression : compressions) {
                        // With one channel both orders describe the same samples, so the
                        // interleaved case stands for the two.
                        if (order == KRO_DATA_ORDER_PLANE && channels == 1) continue;
                        const std::string what =
                            "depth " + std::to_string(d.depth) + (d.minIsWhite ? " white0" : "") +
                            ", " + std::to_string(channels) + " ch, " +
                            (order ? "planes" : "pixels") + (strips ? ", strips" : ", tiles") +
                            ", compression " + std::to_string(compression);
                        SCOPED_TRACE(what);
                        // 37 x 21 leaves part tiles and strips and a partial byte of bits.
                        KroImage image;
                        ASSERT_TRUE(image.create(37, 21, channels, d.depth, 0, 0, order));
                        // A new seed per case matters because the cases share one file name:
                        // pixels left over from the case before would not compare equal.
                        fillPattern(image, ++seed);
                        TiffOptions options;
                        options.strips = strips;
                        options.tileWidth = 16;
                        // For strips this is the number of rows in one: 21 rows make four strips
                        // of 5 and a last one of 1. As tiles the image takes 3 x 2 of them, the
                        // last column 5 pixels wide and the last row 5 high.
                        options.tileHeight = strips ? 5 : 16;
                        options.compression = compression;
                        options.minIsWhite = d.minIsWhite;
                        const std::string file = tempPath("rt.tif");
                        std::string error;
                        ASSERT_TRUE(writeTiffFile(file, image, options, Metadata(), error)) << error;
                        KroImage back;
                        FileImage info;
                        ASSERT_TRUE(readImage(file, back, info, error)) << error;
                        EXPECT_EQ(info.format, FileFormat::Tiff);
                        EXPECT_EQ(info.width, 37);
                        EXPECT_EQ(info.height, 21);
                        EXPECT_EQ(info.channels, channels);
                        EXPECT_EQ(back.depth(), d.depth);
                        EXPECT_EQ(info.planes, order == KRO_DATA_ORDER_PLANE);
                        EXPECT_EQ(info.tiled, !strips);
                        // A strip spans the image, so its chunk width is read back as 37 and the
                        // tile width of 16 set above has no effect on it.
                        EXPECT_EQ(info.chunkWidth, strips ? 37 : 16);
                        EXPECT_EQ(info.chunkHeight, strips ? 5 : 16);
                        EXPECT_EQ(info.compression, compression);
                        EXPECT_EQ(info.minIsWhite, d.minIsWhite);
                        // Fatal, unlike the checks above, because samePixels walks both buffers by
                        // the first image's order.
                        ASSERT_EQ(back.dataOrder(), order);
                        EXPECT_TRUE(samePixels(image, back));
                        unlink(file.c_str());
                    }
}

// A round trip alone could not show this: a writer that left the bits unflipped and a reader that
// did not flip them either would still agree with each other.
TEST(Tiff, MinIsWhiteStoresWhiteAsZeroBits) {
    // Read back by libtiff itself: the first strip's bytes are the image's bits flipped.
    KroImage image;
    ASSERT_TRUE(image.create(16, 2, 1, KRO_DEPTH_1U, 0, 0));
    const unsigned char bits[4] = {0xF0, 0x0F, 0x81, 0x00};
    // Rows are copied one at a time because widthStep may exceed the 2 bytes that 16 pixels take,
    // while the strip read back below holds its rows packed.
    memcpy(image.data(), bits, 2);
    memcpy(image.data() + image.widthStep(), bits + 2, 2);
    for (bool white : {false, true}) {
        SCOPED_TRACE(white);
        TiffOptions options;
        options.strips = true;
        // More rows than the image has, so both rows land in strip 0 and its decoded size is 2 x 2
        // = 4 bytes.
        options.tileHeight = 16;
        options.minIsWhite = white;
        const std::string file = tempPath("bits.tif");
        std::string error;
        ASSERT_TRUE(writeTiffFile(file, image, options, Metadata(), error)) << error;
        TIFF* tif = TIFFOpen(file.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint16_t photometric = 0;
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(photometric, white ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        unsigned char raw[4] = {0};
        ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, raw, 4), 4);
        // The cast is needed because ~ works on int: ~0xF0 is -241, and cut to a byte it is the
        // 0x0F expected in the file.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(raw[i], white ? (unsigned char)~bits[i] : bits[i]) << i;
        TIFFClose(tif);
        unlink(file.c_str());
    }
}

TEST(Tiff, JpegTilesAreReadAsRgb) {
    if (!TIFFIsCODECConfigured(COMPRESSION_JPEG)) GTEST_SKIP() << "libtiff without JPEG";
    // Flat 16 x 16 blocks survive JPEG within a few levels.
    const std::string file = tempPath("jpeg.tif");
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 32u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 32u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    // This setting belongs to the JPEG codec, so it has to follow the compression tag. It lets RGB
    // samples be handed over for YCbCr storage and is not saved in the file, so the reader has to
    // arrange its own conversion back.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    const unsigned char colours[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {128, 128, 128}};
    // Tiles are numbered along the rows, two to a row here, and each is filled with one colour.
    for (uint32_t t = 0; t < 4; ++t) {
        std::vector<unsigned char> tile(16 * 16 * 3);
        for (size_t i = 0; i < tile.size(); ++i) tile[i] = colours[t][i % 3];
        ASSERT_GT(TIFFWriteEncodedTile(tif, t, tile.data(), tmsize_t(tile.size())), 0);
    }
    TIFFClose(tif);
    KroImage image;
    FileImage info;
    std::string error;
    ASSERT_TRUE(readImage(file, image, info, error)) << error;
    // Fatal because the loop below steps through the rows by 3 bytes a pixel.
    ASSERT_EQ(info.channels, 3);
    EXPECT_EQ(info.compression, COMPRESSION_JPEG);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                // Finds the tile's colour from the pixel: x = 5, y = 20 gives 1 * 2 + 0 = 2, the
                // blue one.
                const int expected = colours[(y / 16) * 2 + x / 16][c];
                const int got = image.data()[size_t(y) * image.widthStep() + 3 * x + c];
                EXPECT_NEAR(got, expected, 6) << x << "," << y << "," << c;
            }
    unlink(file.c_str());
}

TEST(Tiff, TilesDecodedOnSeveralThreadsMatchOneThreadAndReportDamage) {
    // Tiles of one tile row are decoded together on the threads; the pixels are those of one
    // thread, and a damaged tile in the middle of a row is reported by its number at any count.
    const std::string file = tempPath("threads.tif");
    const uint32_t width = 80, height = 48, tile = 16;
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    // i * 7 alone would repeat every 256 bytes. The slow term i / 251 shifts the pattern along the
    // image, so that a tile or row put in the wrong place is more likely to show.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (unsigned char)(i * 7 + i / 251);
    // Writes the file with libtiff directly, independent of the tools' own writer. 80 x 48 is
    // exactly 5 x 3 tiles, so the copies need no clipping at the edges.
    auto write = [&]() {
        TIFF* tif = TIFFOpen(file.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        std::vector<unsigned char> t(tile * tile * 3);
        for (uint32_t ty = 0; ty < height; ty += tile)
            for (uint32_t tx = 0; tx < width; tx += tile) {
                // Gathers a tile from the packed image row by row: for tx = 32, ty = 16 the first
                // row starts at byte (16 * 80 + 32) * 3 = 3936.
                for (uint32_t r = 0; r < tile; ++r)
                    memcpy(&t[r * tile * 3], &pixels[((ty + r) * width + tx) * 3], tile * 3);
                ASSERT_GT(TIFFWriteTile(tif, t.data(), tx, ty, 0, 0), 0);
            }
        TIFFClose(tif);
    };
    write();
    // Kept so that the count changed in the loops below can be put back at the end.
    const int32_t threadsBefore = kroGetNumThreads();
    for (int32_t threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        kroSetNumThreads(threads);
        KroImage image;
        FileImage info;
        std::string error;
        ASSERT_TRUE(readImage(file, image, info, error)) << error;
        for (uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(memcmp(image.data() + size_t(y) * image.widthStep(), &pixels[y * width * 3],
                             width * 3),
                      0)
                << "row " << y;
    }
    // Tile 7 (the third of the second tile row) gets a stream zlib refuses.
    {
        // With 5 tiles to a row, tile 7 is 1 * 5 + 2, the one at x = 32, y = 16. Its neighbours on
        // both sides stay intact, so the error has to come from the middle of a group decoded
        // together.
        TIFF* tif = TIFFOpen(file.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint64_t* offsets = nullptr;
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_TILEOFFSETS, &offsets));
        // The offsets array belongs to libtiff and goes away with the handle, so the value is
        // copied out before the close.
        const uint64_t at = offsets[7];
        TIFFClose(tif);
        // Mode r+b overwrites in place: the file keeps its length and the directory its offsets
        // and byte counts, so the file still opens and the fault appears on decoding the tile.
        FILE* f = fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        fseek(f, long(at), SEEK_SET);
        // A zlib stream starts with a header byte whose low four bits are 8 for deflate; 0xFF has
        // 15 there, so inflating fails at once.
        const unsigned char junk[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        fwrite(junk, 1, 4, f);
        fclose(f);
    }
    for (int32_t threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        kroSetNumThreads(threads);
        KroImage image;
        FileImage info;
        std::string error;
        EXPECT_FALSE(readImage(file, image, info, error));
        EXPECT_NE(error.find("tile 7 cannot be decoded"), std::string::npos) << error;
    }
    kroSetNumThreads(threadsBefore);
    unlink(file.c_str());
}

// Classic TIFF holds 32-bit offsets, which end at 4 GiB = 4294967296 bytes. The cases lie on both
// sides of that, and 65536 x 65536 bytes reaches it exactly.
TEST(Tiff, BigTiffOffsetsForOutputsNearFourGigabytes) {
    struct Case {
        int32_t width, height, channels;
        Sample sample;
        bool big;
    } cases[] = {
        {40000, 40000, 3, Sample::U8, true},    // 4.8 GB
        {30000, 30000, 3, Sample::U8, false},   // 2.7 GB
        {65536, 65536, 1, Sample::U8, true},    // 4 GiB exactly
        {65536, 65536, 1, Sample::Bit, false},  // 512 MiB of bits
        {20000, 20000, 3, Sample::F32, true},   // 4.8 GB of floats
        {16384, 16384, 4, Sample::U16, false},  // 2 GiB of 16-bit RGBA
        {32768, 16384, 4, Sample::U16, true},   // 4 GiB of it
        {100, 100, 4, Sample::F32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The layout alone is judged: no pixels are allocated, which is what makes sizes of
        // several gigabytes possible in a test.
        TiffLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.channels = c.channels;
        layout.sample = c.sample;
        EXPECT_EQ(needsBigTiff(layout), c.big);
    }
    // Forced for a small image: the BigTIFF header (version 43) and the same pixels back.
    KroImage image;
    ASSERT_TRUE(image.create(40, 30, 3, KRO_DEPTH_16U, 0, 0));
    fillPattern(image, 99);
    TiffOptions options;
    // The 40 x 30 x 3 samples of 2 bytes are 7200 bytes, so size would not call for BigTIFF here.
    options.bigTiff = true;
    options.compression = COMPRESSION_LZW;
    const std::string file = tempPath("big.tif");
    std::string error;
    ASSERT_TRUE(writeTiffFile(file, image, options, Metadata(), error)) << error;
    const std::string bytes = tool_tests::readFile(file);
    ASSERT_GE(bytes.size(), 4u);
    // The version is a 16-bit number after the two byte-order letters. Its low byte comes first,
    // at index 2, in an "II" file and second, at index 3, in an "MM" file. A classic file has 42
    // there.
    EXPECT_EQ(bytes[bytes[0] == 'I' ? 2 : 3], 43);
    KroImage back;
    FileImage info;
    ASSERT_TRUE(readImage(file, back, info, error)) << error;
    EXPECT_TRUE(samePixels(image, back));
    unlink(file.c_str());
}

// Each file is written by libtiff as one strip of 8 x 8 pixels, and the read must fail with a
// message naming the property at fault, not just fail.
TEST(Tiff, RefusesLayoutsItCannotServe) {
    struct Case {
        const char* name;
        uint16_t spp, bps, format, photometric;
        const char* message;
    } cases[] = {
        {"palette", 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, "photometric interpretation"},
        {"5 channels", 5, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, "5 channels"},
        {"signed", 1, 16, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK, "16-bit samples of format 2"},
        {"4-bit", 1, 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, "4-bit samples"},
        {"CMYK", 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, "photometric interpretation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = tempPath("odd.tif");
        TIFF* tif = TIFFOpen(file.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8u);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.spp);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bps);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, c.format);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            // A palette image needs a colour map with one entry per sample value, 2^8 = 256 for
            // each of red, green and blue; one table of zeros serves for all three.
            std::vector<uint16_t> map(256, 0);
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
        }
        // The data take 8 * 8 * spp * bps / 8 bytes: 32 for the 4-bit case and 320 for five
        // channels. The 8 extra bytes are slack in the buffer and are not written.
        std::vector<unsigned char> strip(8 * 8 * c.spp * c.bps / 8 + 8, 0);
        TIFFWriteEncodedStrip(tif, 0, strip.data(), tmsize_t(8 * 8 * c.spp * c.bps / 8));
        TIFFClose(tif);
        KroImage image;
        FileImage info;
        std::string error;
        EXPECT_FALSE(readImage(file, image, info, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        unlink(file.c_str());
    }
}

TEST(Tiff, SweepsDownATiledFileDecodeEachTileOnce) {
    // A reduction by 2 over tiles reads, for each destination tile, the 2 x 2 source tiles
    // under it, each with a one-pixel margin into the tiles to the right and below: every
    // sweep along a row of destination tiles reads three rows of source tiles, the last of
    // which the next sweep reads again. The cache holds two and a half rows of tiles, so
    // keeping the most recently used ones would drop the shared row's left tiles before the
    // next sweep comes back for them; every tile must be decoded only once.
    const std::string file = tempPath("sweeps.tif");
    const int32_t tile = 16, across = 20, down = 6;
    const int32_t width = tile * across, height = tile * down;
    // The pixel value is computed from its position, so any rectangle can be checked without a
    // second image. The x >> 4 and y >> 4 terms are tile numbers (16 = 2^4): a tile differs from
    // its right neighbour by 16 * 3 + 7 = 55 and from the one below by 93, so a mixed-up tile
    // shows.
    auto value = [](int32_t x, int32_t y, int32_t c) {
        return (unsigned char)(x * 3 + y * 5 + c * 11 + (x >> 4) * 7 + (y >> 4) * 13);
    };
    {
        TiffLayout layout;
        layout.width = width;
        layout.height = height;
        layout.channels = 3;
        layout.options.tileWidth = layout.options.tileHeight = tile;
        SafeOutput out;
        TiffWriter writer;
        std::string error;
        ASSERT_TRUE(out.open(file, error)) << error;
        // The writer gets a duplicate descriptor, so closing one of the two leaves the other open
        // for the commit.
        ASSERT_TRUE(writer.open(dup(out.descriptor()), file, layout, Metadata(), error)) << error;
        std::vector<unsigned char> t(size_t(tile) * tile * 3);
        for (int32_t row = 0; row < down; ++row)
            for (int32_t col = 0; col < across; ++col) {
                for (int32_t y = 0; y < tile; ++y)
                    for (int32_t x = 0; x < tile; ++x)
                        for (int32_t c = 0; c < 3; ++c)
                            t[(size_t(y) * tile + x) * 3 + c] =
                                value(col * tile + x, row * tile + y, c);
                ASSERT_TRUE(writer.writeChunk(col, row, Sample::U8, t.data(), size_t(tile) * 3,
                                              t.size()));
            }
        // The writer finishes before the commit, so the file is complete when it is put in place.
        // The block then ends both objects before the reader opens the file.
        ASSERT_TRUE(writer.finish(error) && out.commit(error)) << error;
    }
    const int32_t threadsBefore = kroGetNumThreads();
    // One thread keeps the order of the tile requests, and with it what the cache holds at each
    // step, the same from run to run.
    kroSetNumThreads(1);
    TiffReader reader;
    // A decoded tile is 16 * 16 * 3 = 768 bytes and the budget is 20 * 5 / 2 = 50 of them, 38400
    // bytes, against 120 tiles in the file.
    reader.setCacheBudget(size_t(tile) * tile * 3 * (across * 5 / 2));
    FileImage info;
    std::string error;
    ASSERT_TRUE(reader.open(file, info, error)) << error;
    const int32_t piece = tile + 1;
    std::vector<unsigned char> rect(size_t(piece) * piece * 3);
    // Three sweeps of 10 destination tiles with 4 rectangles each. The first touches tile rows 0
    // to 2, the second 2 to 4 and the last 4 and 5, so rows 2 and 4 are the ones needed twice.
    for (int32_t r = 0; r < down / 2; ++r)
        for (int32_t j = 0; j < across / 2; ++j)
            for (int32_t b = 2 * r; b < 2 * r + 2; ++b)
                for (int32_t a = 2 * j; a < 2 * j + 2; ++a) {
                    const int32_t x = a * tile, y = b * tile;
                    // The margin is cut at the right and bottom edges: at x = 304 the width is
                    // min(17, 16) = 16.
                    const int32_t w = std::min(piece, width - x), h = std::min(piece, height - y);
                    // The row step stays at 17 * 3 = 51 bytes even for a cut rectangle, which is
                    // why the check below indexes by piece and not by w.
                    ASSERT_TRUE(reader.readRect(x, y, w, h, Sample::U8, rect.data(),
                                                size_t(piece) * 3, 0))
                        << reader.lastError();
                    for (int32_t v = 0; v < h; ++v)
                        for (int32_t u = 0; u < w; ++u)
                            for (int32_t c = 0; c < 3; ++c)
                                ASSERT_EQ(rect[(size_t(v) * piece + u) * 3 + c],
                                          value(x + u, y + v, c))
                                    << "at " << x + u << "," << y + v;
                }
    // The sweeps touch all 20 * 6 = 120 tiles, so a higher count means that a tile was dropped
    // from the cache and decoded again.
    EXPECT_EQ(reader.chunksDecoded(), int64_t(across) * down);
    kroSetNumThreads(threadsBefore);
    unlink(file.c_str());
}
