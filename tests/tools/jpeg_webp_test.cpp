// kro-resize reads and writes JPEG and WebP files: pixels as libjpeg-turbo and libwebp give
// them, the resampling the same as from any other file, the EXIF orientation of a JPEG applied,
// ICC profiles and resolution carried over, and the quality and compression options.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <stdio.h>
#include <webp/demux.h>

#include <jpeglib.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../tools/image_io.h"
#include "../../tools/kro_image.h"
#include "../../tools/safe_output.h"
#include "tool_run.h"

using namespace kro_tools;
using namespace tool_tests;

namespace {

// Six 16 x 16 blocks, three across and two down, each of one gray level (flat blocks survive
// JPEG compression almost unchanged).
const int kLevels[2][3] = {{20, 60, 100}, {140, 180, 220}};

Picture blocks() {
    Picture p(48, 32, 1, 8);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 48; ++x) p.at(x, y, 0) = uint16_t(kLevels[y / 16][x / 16]);
    return p;
}

// A JPEG written with libjpeg directly, with an EXIF block holding `orientation` (none for 0):
// "Exif\0\0", a little-endian TIFF header and one directory entry, tag 0x0112 SHORT.
void writeJpeg(const std::string& file, const Picture& p, int orientation) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(p.width);
    info.image_height = JDIMENSION(p.height);
    info.input_components = p.channels;
    info.in_color_space = p.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (orientation) {
        const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                      1, 0,                       // one entry
                                      0x12, 0x01, 3, 0, 1, 0, 0, 0,  // orientation, SHORT, 1
                                      (unsigned char)orientation, 0, 0, 0,
                                      0, 0, 0, 0};                // no next directory
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<unsigned char> row(size_t(p.width) * p.channels);
    for (int32_t y = 0; y < p.height; ++y) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = (unsigned char)p.values[y * row.size() + i];
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    fclose(f);
}

// The ICC profile and density of a JPEG, read with libjpeg directly.
struct JpegMeta {
    std::string icc;
    int unit = 0, xDensity = 0, yDensity = 0;
};

JpegMeta jpegMeta(const std::string& file) {
    JpegMeta m;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    FILE* f = fopen(file.c_str(), "rb");
    if (!f) return m;
    jpeg_stdio_src(&info, f);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    JOCTET* icc = nullptr;
    unsigned int bytes = 0;
    if (jpeg_read_icc_profile(&info, &icc, &bytes)) {
        m.icc.assign(reinterpret_cast<char*>(icc), bytes);
        free(icc);
    }
    m.unit = info.density_unit;
    m.xDensity = info.X_density;
    m.yDensity = info.Y_density;
    jpeg_destroy_decompress(&info);
    fclose(f);
    return m;
}

std::string webpIcc(const std::string& file) {
    const std::string bytes = readFile(file);
    WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    std::string icc;
    if (WebPDemuxer* demux = WebPDemux(&data)) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
            icc.assign(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        WebPDemuxDelete(demux);
    }
    return icc;
}

int worstDifference(const Picture& a, const Picture& b) {
    int worst = 0;
    for (size_t i = 0; i < a.values.size() && i < b.values.size(); ++i)
        worst = std::max(worst, std::abs(int(a.values[i]) - int(b.values[i])));
    return worst;
}

Picture ramp(int32_t w, int32_t h, int32_t channels) {
    Picture p(w, h, channels, 8);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < channels; ++c)
                p.at(x, y, c) = uint16_t(x * 2 + y + c * 30);  // at most 255
    return p;
}

}  // namespace

TEST(JpegWebp, RoundTripsAndTheResamplingOfAnyOtherFile) {
    // Written and read again through the tool at factor 1: JPEG at quality 100 stays within a
    // few levels of a smooth ramp, lossless WebP is exact (with alpha), lossy WebP close.
    save("ramp3.png", ramp(64, 40, 3));
    save("ramp4.png", ramp(64, 40, 4));
    save("ramp1.pgm", ramp(64, 40, 1));
    struct Case {
        const char *in, *out, *args;
        int tolerance;
    } cases[] = {
        {"ramp3.png", "r.jpg", "-q 100", 6},   {"ramp1.pgm", "r1.jpg", "--quality 100", 3},
        {"ramp3.png", "r.webp", "--compression lossless", 0},
        {"ramp4.png", "r4.webp", "--compression lossless", 0},
        {"ramp1.pgm", "r1.webp", "--compression lossless", 0},
        {"ramp3.png", "rl.webp", "-q 95", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ToolRun run = runTool(path(c.in) + " " + path(c.out) + " --scale 1 --method nearest " +
                              c.args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_EQ(runTool(path(c.out) + " " + path("back.png") + " --scale 1 --method nearest")
                      .exitCode,
                  0);
        Picture in = load(c.in), back = load("back.png");
        ASSERT_EQ(back.width, in.width);
        ASSERT_EQ(back.height, in.height);
        // WebP holds gray as RGB.
        const bool grayAsRgb = in.channels == 1 && back.channels == 3;
        ASSERT_EQ(back.channels, grayAsRgb ? 3 : in.channels);
        if (grayAsRgb)
            for (int32_t y = 0; y < in.height; ++y)
                for (int32_t x = 0; x < in.width; ++x)
                    for (int32_t k = 0; k < 3; ++k)
                        EXPECT_EQ(back.at(x, y, k), in.at(x, y, 0)) << x << "," << y;
        else
            EXPECT_LE(worstDifference(in, back), c.tolerance);
    }
    // From a JPEG the library resamples the decoded pixels as from any file: the same bytes as
    // from the PNG of those pixels.
    ASSERT_EQ(runTool(path("r.jpg") + " " + path("decoded.png") + " --scale 1 --method nearest")
                  .exitCode,
              0);
    for (const char* args : {"--scale 5/3 --method cubic", "--size 30x --method super",
                             "--scale 2/3x3/2 --method linear"}) {
        SCOPED_TRACE(args);
        ASSERT_EQ(runTool(path("r.jpg") + " " + path("from-jpeg.png") + " " + args).exitCode, 0);
        ASSERT_EQ(runTool(path("decoded.png") + " " + path("from-png.png") + " " + args).exitCode,
                  0);
        expectSame(load("from-jpeg.png"), load("from-png.png"));
    }
}

TEST(JpegWebp, ExifOrientationIsAppliedUnlessKeptRaw) {
    // The 48 x 32 blocks stored with each orientation; the shown block at (column, row) of the
    // shown grid comes from the stored block the orientation maps it to (by its definition:
    // 2 mirrored, 3 half turn, 4 flipped, 5 transposed, 6 quarter turn clockwise, 7
    // transversed, 8 quarter turn counter-clockwise).
    const Picture stored = blocks();
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string jpeg = path("turned" + std::to_string(orientation) + ".jpg");
        writeJpeg(jpeg, stored, orientation);
        ToolRun run = runTool(jpeg + " " + path("shown.pgm") + " --scale 1 --method nearest");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Picture shown = load("shown.pgm");
        const bool across = orientation >= 5;
        ASSERT_EQ(shown.width, across ? 32 : 48);
        ASSERT_EQ(shown.height, across ? 48 : 32);
        const int columns = shown.width / 16, rows = shown.height / 16;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                int sc = c, sr = r;  // the stored block (3 x 2 grid)
                switch (orientation) {
                    case 2: sc = 2 - c; break;
                    case 3: sc = 2 - c; sr = 1 - r; break;
                    case 4: sr = 1 - r; break;
                    case 5: sc = r; sr = c; break;
                    case 6: sc = r; sr = 1 - c; break;
                    case 7: sc = 2 - r; sr = 1 - c; break;
                    case 8: sc = 2 - r; sr = c; break;
                }
                EXPECT_NEAR(shown.at(c * 16 + 8, r * 16 + 8, 0), kLevels[sr][sc], 3)
                    << "block " << c << "," << r;
            }
        ToolRun raw = runTool(jpeg + " " + path("raw.pgm") +
                              " --scale 1 --method nearest --raw-orientation");
        ASSERT_EQ(raw.exitCode, 0) << raw.output;
        Picture p = load("raw.pgm");
        ASSERT_EQ(p.width, 48);
        EXPECT_LE(worstDifference(p, stored), 3);
    }
}

TEST(JpegWebp, ProfileAndResolutionTravel) {
    // A PNG of 300 dpi with a profile (any bytes travel in JPEG and WebP), doubled across and
    // tripled down: 600 x 900 dpi in the JPEG's JFIF density, the profile in both; from the
    // JPEG halved back into a PNG, 300 x 450 dpi (11811 and 17717 pixels per metre).
    KroImage image;
    ASSERT_TRUE(image.create(8, 6, 3, KRO_DEPTH_8U, 0, 0));
    Metadata meta;
    meta.xDpi = meta.yDpi = 300;
    meta.icc = std::string("a profile's bytes \0 of any kind", 31);
    std::string error;
    {
        SafeOutput out;
        ASSERT_TRUE(out.open(path("meta.tif"), error) &&
                    writeImage(out.file(), path("meta.tif"), FileFormat::Tiff, image, Sample::U8,
                               meta, TiffOptions(), error) &&
                    out.commit(error))
            << error;
    }
    ASSERT_EQ(runTool(path("meta.tif") + " " + path("meta.jpg") + " --scale 2x3").exitCode, 0);
    JpegMeta j = jpegMeta(path("meta.jpg"));
    EXPECT_EQ(j.icc, meta.icc);
    EXPECT_EQ(j.unit, 1);
    EXPECT_EQ(j.xDensity, 600);
    EXPECT_EQ(j.yDensity, 900);
    ASSERT_EQ(runTool(path("meta.tif") + " " + path("meta.webp") + " --scale 2x3").exitCode, 0);
    EXPECT_EQ(webpIcc(path("meta.webp")), meta.icc);
    ASSERT_EQ(runTool(path("meta.webp") + " " + path("meta-w.tif") + " --scale 1").exitCode, 0);
    FileImage info;
    KroImage fromWebp, fromJpeg;
    ASSERT_TRUE(readImage(path("meta-w.tif"), fromWebp, info, error)) << error;
    EXPECT_EQ(info.meta.icc, meta.icc);
    ASSERT_EQ(runTool(path("meta.jpg") + " " + path("meta3.tif") + " --scale 1/2").exitCode, 0);
    ASSERT_TRUE(readImage(path("meta3.tif"), fromJpeg, info, error)) << error;
    EXPECT_EQ(info.meta.icc, meta.icc);
    EXPECT_NEAR(info.meta.xDpi, 300, 0.01);
    EXPECT_NEAR(info.meta.yDpi, 450, 0.01);
}

TEST(JpegWebp, QualityAndCompressionOptions) {
    save("noise.ppm", [] {
        Picture p(96, 64, 3, 8);
        uint32_t s = 9;
        for (uint16_t& v : p.values) v = uint16_t((s = s * 1664525u + 1013904223u) >> 24);
        return p;
    }());
    const std::string in = path("noise.ppm");
    auto size = [&](const std::string& out, const std::string& args) {
        ToolRun run = runTool(in + " " + path(out) + " --scale 1 " + args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return readFile(path(out)).size();
    };
    EXPECT_LT(size("q20.jpg", "-q 20"), size("q95.jpg", "-q 95"));
    EXPECT_LT(size("q20.webp", "-q 20"), size("q95.webp", "-q 95"));
    // The PNG's zlib stream says its level in the FLEVEL bits (the top two of its second byte):
    // 0 for levels 0 and 1, 1 for 2 to 5, 2 for 6, 3 for 7 to 9. The default is a fast level.
    auto flevel = [&](const std::string& out, const std::string& args) {
        size(out, args);
        const std::string bytes = readFile(path(out));
        const size_t idat = bytes.find("IDAT");
        return idat == std::string::npos ? -1 : (unsigned char)bytes[idat + 5] >> 6;
    };
    EXPECT_EQ(flevel("default.png", ""), 0);
    EXPECT_EQ(flevel("nine.png", "--compression 9"), 3);
    EXPECT_EQ(flevel("six.png", "--compression 6"), 2);
    // Each row of a PNG's inflated data starts with its filter type. At the fast levels every
    // row is filtered Up (2), level 0 (stored) is not filtered (0); from level 3 libpng chooses
    // per row, which on noise is not Up throughout.
    auto filters = [&](const std::string& out, const std::string& args) {
        size(out, args);
        const std::string bytes = readFile(path(out));
        std::string zdata;
        for (size_t at = 8; at + 12 <= bytes.size();) {
            const uint32_t length = uint32_t((unsigned char)bytes[at]) << 24 |
                                    uint32_t((unsigned char)bytes[at + 1]) << 16 |
                                    uint32_t((unsigned char)bytes[at + 2]) << 8 |
                                    uint32_t((unsigned char)bytes[at + 3]);
            if (bytes.compare(at + 4, 4, "IDAT") == 0) zdata += bytes.substr(at + 8, length);
            at += 12 + length;
        }
        const size_t rowBytes = 1 + 96 * 3;
        std::vector<unsigned char> raw(rowBytes * 64);
        uLongf rawSize = uLongf(raw.size());
        EXPECT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(zdata.data()),
                             uLong(zdata.size())),
                  Z_OK);
        EXPECT_EQ(rawSize, raw.size());
        std::string types;
        for (size_t r = 0; r < 64; ++r) types += char('0' + raw[r * rowBytes]);
        return types;
    };
    EXPECT_EQ(filters("f1.png", ""), std::string(64, '2'));
    EXPECT_EQ(filters("f2.png", "--compression 2"), std::string(64, '2'));
    EXPECT_EQ(filters("f0.png", "--compression 0"), std::string(64, '0'));
    EXPECT_NE(filters("f3.png", "--compression 3"), std::string(64, '2'));
    struct Refused {
        const char *out, *args, *message;
    } refused[] = {
        {"x.jpg", "-q 0", "bad quality '0'"},
        {"x.webp", "-q 101", "bad quality"},
        {"x.png", "-q 50", "--quality sets a JPEG or WebP output's quality"},
        {"x.png", "--compression 10", "bad PNG compression '10'"},
        {"x.webp", "--compression lzw", "unknown WebP compression"},
        {"x.jpg", "--compression 3", "--compression sets a TIFF, PNG or WebP output's"},
        {"x.webp", "--scale 200", "a WebP holds at most 16383 x 16383 pixels"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.args);
        ToolRun run = runTool(in + " " + path(r.out) + " " + r.args +
                              (std::string(r.args).find("--scale") == std::string::npos
                                   ? " --scale 1"
                                   : ""));
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(r.message), std::string::npos) << run.output;
    }
    // What JPEG cannot hold is refused before anything is written.
    save("a.png", ramp(8, 8, 4));
    ToolRun alpha = runTool(path("a.png") + " " + path("a.jpg") + " --scale 1");
    EXPECT_EQ(alpha.exitCode, 2);
    EXPECT_NE(alpha.output.find("a JPEG file holds 8-bit gray or RGB images"), std::string::npos)
        << alpha.output;
}
