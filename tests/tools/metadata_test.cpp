// kro-resize carries the resolution (scaled with the image), the ICC profile and the texts of
// its input over to PNG and TIFF outputs; the outputs are checked through libpng and libtiff.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "../../tools/image_io.h"
#include "../../tools/kro_image.h"
#include "../../tools/safe_output.h"
#include "tool_run.h"

using namespace kro_tools;
using namespace tool_tests;

namespace {

// A small ICC profile that libpng accepts for RGB: a 128-byte header ('acsp', RGB data, XYZ
// connection space, D50 illuminant) and one tag, the media white point.
std::string iccProfile() {
    std::string p(164, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[at + i] = char(v >> (24 - 8 * i));
    };
    put32(0, 164);
    put32(8, 0x02100000);
    p.replace(12, 4, "mntr");
    p.replace(16, 4, "RGB ");
    p.replace(20, 4, "XYZ ");
    p.replace(36, 4, "acsp");
    put32(68, 0x0000F6D6);
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    put32(128, 1);  // tag count
    p.replace(132, 4, "wtpt");
    put32(136, 144);
    put32(140, 20);
    p.replace(144, 4, "XYZ ");
    put32(152, 0x0000F6D6);
    put32(156, 0x00010000);
    put32(160, 0x0000D32D);
    return p;
}

struct PngMeta {
    png_uint_32 xppm = 0, yppm = 0;
    std::string icc, title, comment;
};

PngMeta pngMeta(const std::string& file) {
    PngMeta m;
    FILE* f = fopen(file.c_str(), "rb");
    if (!f) return m;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr,
                                             [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        int unit = 0;
        png_get_pHYs(png, info, &m.xppm, &m.yppm, &unit);
        png_textp texts;
        int count = 0;
        png_get_text(png, info, &texts, &count);
        for (int i = 0; i < count; ++i) {
            if (std::string(texts[i].key) == "Title") m.title = texts[i].text;
            if (std::string(texts[i].key) == "Comment") m.comment = texts[i].text;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    // The profile from the file's iCCP chunk, by hand (libpng refuses this small profile on
    // reading): after the 8-byte signature, chunks of length, type, data and CRC.
    const std::string bytes = readFile(file);
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const unsigned char* c = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        const size_t length = size_t(c[0]) << 24 | size_t(c[1]) << 16 | size_t(c[2]) << 8 | c[3];
        if (bytes.compare(at + 4, 4, "iCCP") == 0) {
            const size_t name = bytes.find('\0', at + 8);
            std::vector<unsigned char> profile(1 << 16);
            uLongf size = uLongf(profile.size());
            if (uncompress(profile.data(), &size, c + (name - at) + 2,
                           uLong(length - (name - at - 8) - 2)) == Z_OK)
                m.icc.assign(reinterpret_cast<char*>(profile.data()), size);
        }
        at += length + 12;
    }
    return m;
}

}  // namespace

TEST(Metadata, ResolutionProfileAndTextsReachPngAndTiffOutputs) {
    KroImage image;
    ASSERT_TRUE(image.create(8, 6, 3, KRO_DEPTH_8U, 0, 0));
    Metadata meta;
    meta.xDpi = meta.yDpi = 300;
    meta.icc = iccProfile();
    meta.texts = {{"Title", "Harbour map"}, {"Comment", "kept in PNG"}};
    std::string error;
    {
        SafeOutput out;
        ASSERT_TRUE(out.open(path("meta.png"), error) &&
                    writeImage(out.file(), path("meta.png"), FileFormat::Png, image, Sample::U8,
                               meta, TiffOptions(), error) &&
                    out.commit(error))
            << error;
    }
    // 300 dpi is stored as 11811 pixels per metre; by 2 across and 3 down it becomes 600 and
    // 900 dpi: 23622 and 35433 pixels per metre.
    ToolRun run = runTool(path("meta.png") + " " + path("meta2.png") + " --scale 2x3");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    PngMeta m = pngMeta(path("meta2.png"));
    EXPECT_EQ(m.xppm, 23622u);
    EXPECT_EQ(m.yppm, 35433u);
    EXPECT_EQ(m.icc, meta.icc);
    EXPECT_EQ(m.title, "Harbour map");
    EXPECT_EQ(m.comment, "kept in PNG");

    run = runTool(path("meta.png") + " " + path("meta2.tif") + " --scale 2x3");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    TIFF* tif = TIFFOpen(path("meta2.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    float xr = 0, yr = 0;
    uint16_t unit = 0;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr));
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    EXPECT_EQ(unit, RESUNIT_INCH);
    EXPECT_NEAR(xr, 600, 0.01);
    EXPECT_NEAR(yr, 900, 0.01);
    uint32_t length = 0;
    void* profile = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &profile));
    EXPECT_EQ(std::string(static_cast<char*>(profile), length), meta.icc);
    char* title = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_DOCUMENTNAME, &title));
    EXPECT_STREQ(title, "Harbour map");
    TIFFClose(tif);

    // And from the TIFF (streamed) back to a PNG, halved: 300 by 450 dpi.
    run = runTool(path("meta2.tif") + " " + path("meta3.png") + " --scale 1/2");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    m = pngMeta(path("meta3.png"));
    EXPECT_NEAR(m.xppm, 11811, 1);
    EXPECT_NEAR(m.yppm, 17717, 1);
    EXPECT_EQ(m.icc, meta.icc);
    EXPECT_EQ(m.title, "Harbour map");
}
