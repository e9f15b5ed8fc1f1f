// Round trips and format rules of the tools' image files.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../tools/image_io.h"
#include "tool_run.h"

using kro_tools::FileFormat;
using kro_tools::Picture;
using tool_tests::readFile;
using tool_tests::writeFile;
using tool_tests::expectSame;

namespace {

// The process number keeps test processes that run at the same time from writing each other's
// files.
std::string tempPath(const std::string& name) {
    return testing::TempDir() + "kro_io_" + std::to_string(getpid()) + "_" + name;
}

// A picture whose values use the whole range of its bits.
Picture pattern(int32_t w, int32_t h, int32_t channels, int32_t bits) {
    Picture p(w, h, channels, bits);
    // The product is taken before the shift, and the remainder keeps the value within the
    // picture's bits. For i = 1, 2654435761 >> 7 is 20737779, which gives 243 at 8 bits (maximum
    // 255) and 1 at 1 bit. The result depends on i alone, so a failure repeats exactly.
    for (size_t i = 0; i < p.values.size(); ++i)
        p.values[i] = uint16_t((i * 2654435761u >> 7) % (p.maxValue() + 1));
    return p;
}

}  // namespace

TEST(ImageIo, RoundTripsEveryLayout) {
    // `ext` picks the format through the file name. "pnm" appears with a 1-bit and with a 16-bit
    // RGB picture, since that name is not tied to one netpbm kind.
    struct Case {
        const char* ext;
        int32_t channels, bits;
    } cases[] = {
        {"png", 1, 1}, {"png", 1, 8},  {"png", 2, 8},  {"png", 3, 8},  {"png", 4, 8},
        {"png", 1, 16}, {"png", 2, 16}, {"png", 3, 16}, {"png", 4, 16}, {"pbm", 1, 1},
        {"pgm", 1, 8}, {"pgm", 1, 16}, {"ppm", 3, 8},  {"ppm", 3, 16}, {"pnm", 1, 1},
        {"pnm", 3, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.channels) + "x" +
                     std::to_string(c.bits));
        // Width 13 leaves a partial byte in 1-bit rows.
        Picture p = pattern(13, 5, c.channels, c.bits);
        std::string path = tempPath(std::string("rt.") + c.ext), error;
        // ASSERT ends the test here, because reading back a file that was not written would only
        // add misleading failures.
        ASSERT_TRUE(kro_tools::writePicture(path, p, error)) << error;
        Picture back;
        ASSERT_TRUE(kro_tools::readPicture(path, back, error)) << error;
        expectSame(p, back);
        unlink(path.c_str());
    }
}

TEST(ImageIo, NetpbmBytesFollowTheFormat) {
    // PBM: a set bit is black; white pixels (value 1) are clear bits.
    Picture bits(10, 1, 1, 1);
    // Inverted, the first eight pixels are 01000000 = 0x40. The last two are 10, and six clear
    // padding bits fill the byte to 0x80.
    bits.values = {1, 0, 1, 1, 1, 1, 1, 1, 0, 1};
    std::string path = tempPath("b.pbm"), error;
    ASSERT_TRUE(kro_tools::writePicture(path, bits, error)) << error;
    EXPECT_EQ(readFile(path), std::string("P4\n10 1\n") + char(0x40) + char(0x80));
    // 16-bit PGM values are stored most significant byte first.
    Picture gray(2, 1, 1, 16);
    // The two bytes of each value differ, so a swapped order would show: 0x1234 must be stored as
    // 12 34.
    gray.values = {0x1234, 0xFF01};
    path = tempPath("g.pgm");
    ASSERT_TRUE(kro_tools::writePicture(path, gray, error)) << error;
    EXPECT_EQ(readFile(path), std::string("P5\n2 1\n65535\n\x12\x34\xFF\x01"));
    // A 1-bit picture written as PGM becomes 0/255 gray.
    path = tempPath("b.pgm");
    Picture two(2, 1, 1, 1);
    two.values = {0, 1};
    ASSERT_TRUE(kro_tools::writePicture(path, two, error)) << error;
    // The length 13 is needed because the pixels hold a zero byte, at which a plain literal would
    // end: 11 bytes of header and 2 of pixels.
    EXPECT_EQ(readFile(path), std::string("P5\n2 1\n255\n\x00\xFF", 13));
    unlink(path.c_str());
}

TEST(ImageIo, ReadsPlainNetpbmAndRescalesOddMaxima) {
    std::string path = tempPath("plain.pbm"), error;
    // The second row has no spaces between its digits, which plain PBM allows. Digits are inverted
    // as in the packed form, so 1 0 1 reads as 0, 1, 0.
    writeFile(path, "P1\n# comment\n3 2\n1 0 1\n001\n");
    Picture p;
    ASSERT_TRUE(kro_tools::readPicture(path, p, error)) << error;
    EXPECT_EQ(p.bits, 1);
    EXPECT_EQ(p.values, (std::vector<uint16_t>{0, 1, 0, 1, 1, 0}));

    path = tempPath("odd.pgm");
    writeFile(path, "P2\n3 1\n15\n0 8 15\n");
    ASSERT_TRUE(kro_tools::readPicture(path, p, error)) << error;
    // A maximum of up to 255 gives an 8-bit picture, and the values are stretched so that the
    // file's maximum becomes 255.
    EXPECT_EQ(p.bits, 8);
    // v * 255 / 15 rounded: 8 -> 136.
    EXPECT_EQ(p.values, (std::vector<uint16_t>{0, 136, 255}));

    path = tempPath("odd16.ppm");
    // A maximum above 255 means two bytes a value: 03 E8 is 1000, 00 00 is 0 and 01 F4 is 500. The
    // explicit length, 12 bytes of header and 6 of pixels, keeps the zero bytes.
    writeFile(path, std::string("P6\n1 1\n1000\n\x03\xE8\x00\x00\x01\xF4", 18));
    ASSERT_TRUE(kro_tools::readPicture(path, p, error)) << error;
    EXPECT_EQ(p.bits, 16);
    // 500 * 65535 / 1000 = 32767.5, rounded up.
    EXPECT_EQ(p.values, (std::vector<uint16_t>{65535, 0, 32768}));
    unlink(path.c_str());
}

TEST(ImageIo, ReadsPngsWrittenByLibpng) {
    // 8-bit RGBA and 16-bit gray written by libpng's own writer.
    png_image image = {};
    // libpng's simplified interface needs the structure zeroed and its version set before use.
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    const unsigned char rgba[] = {1, 2, 3, 4, 250, 251, 252, 253};
    std::string path = tempPath("rgba.png"), error;
    // The zeros ask for no conversion to 8 bits and for tightly packed rows; the null pointer
    // means no colour map.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr));
    Picture p;
    ASSERT_TRUE(kro_tools::readPicture(path, p, error)) << error;
    EXPECT_EQ(p.channels, 4);
    EXPECT_EQ(p.bits, 8);
    // The first pixel is nearly transparent (alpha 4), so a reader that multiplied colours by
    // alpha would turn 1, 2, 3 into zeros.
    EXPECT_EQ(p.values, (std::vector<uint16_t>{1, 2, 3, 4, 250, 251, 252, 253}));

    // The structure is cleared so that nothing from the first write carries over into the second.
    image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 1;
    image.format = PNG_FORMAT_LINEAR_Y;  // 16-bit gray, stored as given
    const uint16_t gray[] = {0x0102, 0x8000, 0xFFFF};
    path = tempPath("gray16.png");
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, gray, 0, nullptr));
    ASSERT_TRUE(kro_tools::readPicture(path, p, error)) << error;
    EXPECT_EQ(p.channels, 1);
    EXPECT_EQ(p.bits, 16);
    // The values must come back with no gamma applied and their bytes in order; swapped, 0x0102
    // would read as 0x0201.
    EXPECT_EQ(p.values, (std::vector<uint16_t>{0x0102, 0x8000, 0xFFFF}));
    unlink(path.c_str());
}

TEST(ImageIo, RefusesWhatItCannotReadOrHold) {
    Picture p;
    std::string error;
    EXPECT_FALSE(kro_tools::readPicture(tempPath("missing.png"), p, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;

    // `bytes` is a std::string with a length of its own, since the cut PNG holds zero bytes. That
    // PNG has the full 8-byte signature, then the length and name of IHDR but none of its data, so
    // it is recognised as a PNG and fails later than text.png does.
    struct Bad {
        const char* name;
        std::string bytes;
        const char* message;
    } bad[] = {
        {"text.png", "hello, world\n", "is not a PNG, netpbm (PBM, PGM, PPM), TIFF, JPEG or WebP image"},
        {"short.pgm", "P5\n4 4\n255\nab", "truncated"},
        {"header.pgm", "P5\n4\n", "damaged netpbm header"},
        {"zero.pgm", "P5\n0 4\n255\n", "no pixels"},
        {"max.pgm", "P2\n1 1\n70000\n1\n", "invalid maximum value"},
        {"value.pgm", "P2\n1 1\n10\n11\n", "bad value"},
        {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a readable PNG"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        std::string path = tempPath(b.name);
        writeFile(path, b.bytes);
        EXPECT_FALSE(kro_tools::readPicture(path, p, error));
        // Only part of the message is compared, so the wording around it may change. Each file has
        // to fail for its own reason, not just fail.
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
        unlink(path.c_str());
    }

    // The extension is matched without regard to case and taken from the last part of the path:
    // the dots in "b.c" and "a.pgm" belong to folders.
    EXPECT_EQ(kro_tools::formatFromName("a/b.c/IMG.PNG"), FileFormat::Png);
    EXPECT_EQ(kro_tools::formatFromName("a.pgm/noext"), FileFormat::Unknown);
    // Depth and channels both count: PBM is refused 8 bits, PGM three channels, PPM a fourth, and
    // PNM two channels, which neither gray nor RGB can take.
    EXPECT_FALSE(kro_tools::formatCanHold(FileFormat::Pbm, 1, 8, error));
    EXPECT_FALSE(kro_tools::formatCanHold(FileFormat::Pgm, 3, 8, error));
    EXPECT_FALSE(kro_tools::formatCanHold(FileFormat::Ppm, 4, 8, error));
    EXPECT_FALSE(kro_tools::formatCanHold(FileFormat::Pnm, 2, 16, error));
    EXPECT_TRUE(kro_tools::formatCanHold(FileFormat::Png, 2, 16, error));
    EXPECT_FALSE(kro_tools::formatCanHold(FileFormat::Jpeg, 4, 8, error));
    EXPECT_FALSE(kro_tools::formatCanHold(FileFormat::Jpeg, 3, 16, error));
    EXPECT_TRUE(kro_tools::formatCanHold(FileFormat::Webp, 4, 8, error));
    EXPECT_FALSE(kro_tools::formatCanHold(FileFormat::Webp, 1, 16, error));
    EXPECT_EQ(kro_tools::formatFromName("photo.JPEG"), FileFormat::Jpeg);
    EXPECT_EQ(kro_tools::formatFromName("photo.webp"), FileFormat::Webp);
    // The picture is an ordinary 8-bit gray one, so the refusal comes from the file name's
    // extension.
    EXPECT_FALSE(kro_tools::writePicture(tempPath("x.gif"), pattern(2, 2, 1, 8), error));
}
