// kro-resize as a program: every bad argument is refused with a one-line message and exit code 2
// before the library is called; good requests produce the pixels the library's resampling gives.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tools/image_io.h"
#include "tool_run.h"

using kro_tools::Picture;
using namespace tool_tests;

namespace {

// Gray picture with value 10 y + x + 1 (distinct, non-zero).
Picture grayRamp(int32_t w, int32_t h, int32_t bits = 8) {
    // Values stay distinct only up to a width of 10: pixel (10, 0) would equal pixel (0, 1), both
    // 11.
    Picture p(w, h, 1, bits);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) p.at(x, y, 0) = uint16_t(10 * y + x + 1);
    return p;
}

class KroResize : public testing::Test {
protected:
    // Runs once for the suite, so these inputs are shared and tests write their results under
    // other names.
    static void SetUpTestSuite() {
        save("gray.pgm", grayRamp(6, 4));
        Picture rgb(5, 5, 3, 8);
        // The 75 samples run from 1 to 223 and fit into 8 bits. Their formula is repeated in the
        // channel-of-interest test.
        for (size_t i = 0; i < rgb.values.size(); ++i) rgb.values[i] = uint16_t(3 * i + 1);
        save("rgb.png", rgb);
        Picture mask(6, 4, 1, 1);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 3; ++x) mask.at(x, y, 0) = 1;  // left half white
        save("mask.pbm", mask);
        // Half as wide as gray.pgm, for the case where mask and image sizes differ.
        save("mask-small.pbm", Picture(3, 4, 1, 1));
        // The name says PNG but the content is text, so the refusal has to come from the bytes.
        FILE* f = fopen(path("text.png").c_str(), "w");
        fputs("not an image\n", f);
        fclose(f);
    }
};

}  // namespace

TEST_F(KroResize, RefusesBadInputsWithOneLineAndExitCode2) {
    const std::string g = path("gray.pgm"), out = path("refused.png");
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"", "give an input and an output"},
        {g + " " + out + " " + out, "too many file names"},
        {path("missing.png") + " " + out + " --scale 2", "cannot open"},
        {path("text.png") + " " + out + " --scale 2", "is not a PNG, netpbm (PBM, PGM, PPM), TIFF, JPEG or WebP image"},
        {g + " " + out, "no size change"},
        {g + " " + out + " --scale 2 --size 4x4", "not both"},
        {g + " " + out + " --scale 0/1", "bad factor"},
        {g + " " + out + " --scale 3/", "bad factor"},
        {g + " " + out + " --scale 2/1x-1/2", "bad factor"},
        {g + " " + out + " --scale 99999999999", "bad factor"},
        {g + " " + out + " --size 0x4", "bad size"},
        {g + " " + out + " --zoom --scale 1/2", "--zoom enlarges, but factor 1/2 across reduces"},
        {g + " " + out + " --zoom --scale 1x1/2", "factor 1/2 down reduces"},
        {g + " " + out + " --decimate --scale 3/2", "--decimate reduces, but factor 3/2"},
        {g + " " + out + " --zoom --decimate --scale 1", "at most one of --zoom and --decimate"},
        {g + " " + out + " --zoom --scale 2 --method super", "super-sampling only reduces"},
        {g + " " + out + " --scale 2x1/2 --method super", "super-sampling reduces, but factor 2/1"},
        {g + " " + out + " --scale 2 --method bilinear", "unknown method 'bilinear'"},
        {g + " " + out + " --decimate --scale 1/8", "leaves no pixel across"},
        {g + " " + out + " --scale 1000000000", "too large"},
        {g + " " + path("refused.jpg") + " --scale 20000", "a JPEG holds at most 65500 x 65500"},
        {g + " " + out + " --scale 1 --roi 4,0,3,2", "ROI 4,0,3,2 lies outside the 6x4 image"},
        {g + " " + out + " --scale 1 --roi -1,0,2,2", "lies outside"},
        {g + " " + out + " --scale 1 --roi 0,0,0,2", "at least 1"},
        {g + " " + out + " --scale 1 --roi 1,2,3", "bad ROI"},
        {g + " " + out + " --scale 1 --coi 2", "channel of interest 2 does not exist"},
        {g + " " + out + " --scale 1 --coi 0", "bad channel of interest"},
        {g + " " + out + " --scale 2 --mask " + g, "not a 1-bit image"},
        {g + " " + out + " --scale 2 --mask " + path("mask-small.pbm"), "the mask is 3x4"},
        {g + " " + out + " --decimate --scale 1/2 --mask " + path("mask.pbm"),
         "decimation does not use masks"},
        {g + " " + out + " --scale 1/2 --method super --mask " + path("mask.pbm"),
         "super-sampling does not use masks"},
        {g + " " + out + " --scale 2 --mask " + path("missing.pbm"), "mask: cannot open"},
        {g + " " + out + " --scale 2 --tile 12x8", "bad tile size '12x8'"},
        {g + " " + out + " --scale 2 --tile 0x8", "bad tile size"},
        {g + " " + out + " --scale 2 --tile 65536x65536", "tiles of 65536x65536 are too large"},
        {g + " " + out + " --scale 2 --frobnicate", "unknown option '--frobnicate'"},
        {g + " " + out + " --scale", "--scale needs a value"},
        {g + " " + out + " --float=yes --scale 2", "--float takes no value"},
        {g + " " + path("refused.gif") + " --scale 2", "cannot tell the output format"},
        {path("rgb.png") + " " + path("refused.jpg") + " --scale 2 --coi 2 --quality 0",
         "bad quality '0'"},
        {g + " " + path("refused.ppm") + " --scale 2", "a PPM file holds RGB images"},
        {path("rgb.png") + " " + path("refused.pgm") + " --scale 2", "a PGM file holds one gray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line: " << run.output;
        EXPECT_EQ(run.output.rfind("kro-resize: ", 0), 0u) << run.output;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing is written";
    }
}

TEST_F(KroResize, HelpDocumentsEveryOption) {
    ToolRun run = runTool("--help");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--zoom", "--decimate", "--scale", "--size", "--method", "--roi",
                               "--coi", "--mask", "--float", "--premultiply", "--tile",
                               "--strips", "--compression", "--bigtiff", "--quiet", "--verbose",
                               "--version", "--help", "--width", "--height", "--threads",
                               "--quality", "--raw-orientation", "Streaming: no image is held"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
}

TEST_F(KroResize, ManPageIsMadeFromTheHelpText) {
    // The page kept with the sources is the one the build makes from the --help text, and it
    // names every option --help does (hyphens escaped for roff).
#ifndef KRO_RESIZE_MAN
    GTEST_SKIP() << "this build makes no man page (no Python)";
#else
    std::string sources = __FILE__;  // .../tests/tools/kro_resize_test.cpp
    for (int i = 0; i < 3; ++i) sources = sources.substr(0, sources.find_last_of('/'));
    const std::string made = readFile(KRO_RESIZE_MAN);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(readFile(sources + "/tools/kro-resize.1"), made)
        << "tools/kro-resize.1 is out of date: copy it from " << KRO_RESIZE_MAN;
    const std::string help = runTool("--help").output;
    size_t options = 0;
    for (size_t at = help.find("  --"); at != std::string::npos; at = help.find("  --", at + 1)) {
        const size_t end = help.find_first_of(" ,\n", at + 2);
        std::string option = help.substr(at + 2, end - at - 2);
        if (option == "--") continue;
        std::string escaped;
        for (char ch : option) escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
        EXPECT_NE(made.find(".B " + escaped), std::string::npos) << option;
        ++options;
    }
    EXPECT_GE(options, 20u);
#endif
}

TEST_F(KroResize, FactorOneNearestCopiesTheRegion) {
    // Zoom and resize by 1 with nearest neighbour copy the ROI pixel for pixel.
    for (const char* op : {"--zoom", ""}) {
        // An empty op stands for a resize without --zoom; the extra space it leaves in the command
        // is dropped by the shell.
        SCOPED_TRACE(op);
        ToolRun run = runTool(path("gray.pgm") + " " + path("crop.pgm") + " " + op +
                          " --scale 1 --method nearest --roi 1,1,3,2");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Picture p = load("crop.pgm");
        ASSERT_EQ(p.width, 3);
        ASSERT_EQ(p.height, 2);
        // The ROI starts at (1, 1), whose value is 10 + 1 + 1 = 12, and the second row starts 10
        // higher.
        EXPECT_EQ(p.values, (std::vector<uint16_t>{12, 13, 14, 22, 23, 24}));
    }
}

TEST_F(KroResize, WholeFactorDecimationTakesEverySecondPixel) {
    // Linear and cubic by whole factors are carried out as nearest neighbour from phase 0:
    // result (i, j) is source (2i, 2j); the same through the tile callback.
    save("ramp8.pgm", grayRamp(8, 8));
    for (const char* extra : {"--method nearest", "--method linear", "--method cubic",
                              "--method linear --tile 8x8", "--method nearest --float"}) {
        SCOPED_TRACE(extra);
        ToolRun run = runTool(path("ramp8.pgm") + " " + path("half.pgm") + " --decimate --scale 1/2 " +
                          extra);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Picture p = load("half.pgm");
        ASSERT_EQ(p.width, 4);
        ASSERT_EQ(p.height, 4);
        // Result (1, 1) must be source (2, 2) = 23. Averaging would show at once: the first block
        // 1, 2, 11, 12 has the mean 6.5, while the expected value is 1.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(p.at(x, y, 0), 10 * 2 * y + 2 * x + 1);
    }
}

TEST_F(KroResize, SuperSamplingAveragesBlocks) {
    // 16-bit: each result pixel is the mean of a 2 x 2 block, rounded (+0.5, truncated).
    Picture src(8, 8, 1, 16);
    // The largest value is 7000 + 343 = 7343, well within 16 bits.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) src.at(x, y, 0) = uint16_t(1000 * x + 7 * y * y);
    save("super.png", src);
    // The plain, tiled and float routes must give the same means.
    for (const char* extra : {"", " --tile 16x8", " --float"}) {
        SCOPED_TRACE(extra);
        ToolRun run = runTool(path("super.png") + " " + path("super-out.png") +
                          " --method super --scale 1/2" + extra);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Picture p = load("super-out.png");
        ASSERT_EQ(p.bits, 16);
        ASSERT_EQ(p.width, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                double sum = 0;
                for (int32_t dy = 0; dy < 2; ++dy)
                    for (int32_t dx = 0; dx < 2; ++dx) sum += src.at(2 * x + dx, 2 * y + dy, 0);
                // The first block is 0, 1000, 7, 1007 with the sum 2014 and the mean 503.5, which
                // becomes 504. With this source every block mean ends in .5, so a result that only
                // truncates would be wrong everywhere.
                EXPECT_EQ(p.at(x, y, 0), uint16_t(sum / 4 + 0.5)) << x << "," << y;
            }
    }
}

TEST_F(KroResize, LanczosHalvingSamplesBetweenPixelPairs) {
    // A ramp of 100 per column: Lanczos maps centres to centres, so result column j sits
    // midway between source columns 2j and 2j + 1 and, with the whole kernel inside the image
    // (j from 3 to 16), its symmetric weights give the ramp there: 100 (2j + 1/2).
    Picture src(40, 12, 1, 16);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 40; ++x) src.at(x, y, 0) = uint16_t(100 * x);
    save("ramp.png", src);
    for (const char* extra : {"", " --tile 16x8", " --decimate"}) {
        SCOPED_TRACE(extra);
        ToolRun run = runTool(path("ramp.png") + " " + path("ramp-out.png") +
                              " --method lanczos --scale 1/2" + extra);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Picture p = load("ramp-out.png");
        ASSERT_EQ(p.width, 20);
        ASSERT_EQ(p.height, 6);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 3; x <= 16; ++x) EXPECT_EQ(p.at(x, y, 0), 200 * x + 50) << x << "," << y;
    }
}

TEST_F(KroResize, ChannelOfInterestGivesOneChannel) {
    // Channels count from 1, so 2 is the middle one of RGB. A single channel comes out, which is
    // why a PGM can hold the result of a colour input.
    ToolRun run = runTool(path("rgb.png") + " " + path("green.pgm") +
                      " --coi 2 --scale 1 --method nearest --roi 1,2,4,3");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Picture p = load("green.pgm");
    ASSERT_EQ(p.channels, 1);
    ASSERT_EQ(p.width, 4);
    ASSERT_EQ(p.height, 3);
    // Repeats the fixture's formula 3 * i + 1 for sample i. The ROI offset gives source pixel (x +
    // 1, y + 2), 5 is the source width and the inner + 1 selects the second channel. Result (0, 0)
    // is sample 34, so 103.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(p.at(x, y, 0), 3 * (((y + 2) * 5 + x + 1) * 3 + 1) + 1);
}

TEST_F(KroResize, DoublingByNearestRepeatsEachPixel) {
    // Factor 2 by nearest neighbour: result (x, y) is source (x / 2, y / 2), for 1-bit PBM,
    // 8-bit and float, plain and tiled.
    Picture bits(5, 3, 1, 1);
    // Sets every third pixel. The row length 5 is not a multiple of 3, so neighbouring rows differ
    // and a row mix-up shows.
    for (size_t i = 0; i < bits.values.size(); ++i) bits.values[i] = uint16_t(i * 7 % 3 == 0);
    save("bits.pbm", bits);
    save("gray.png", grayRamp(6, 4));
    struct Case {
        const char* in;
        const char* out;
        const char* extra;
        // Null stands for the gray ramp, which is rebuilt below with the same arguments as the
        // saved file.
        const Picture* src;
    } cases[] = {
        {"bits.pbm", "bits2.pbm", "", &bits},
        {"bits.pbm", "bits2t.pbm", " --tile 8x8", &bits},
        {"bits.pbm", "bits2f.pbm", " --float", &bits},
        {"gray.png", "gray2.png", "", nullptr},
        {"gray.png", "gray2t.png", " --tile 8x16 --zoom", nullptr},
        {"gray.png", "gray2f.png", " --float", nullptr},
    };
    const Picture gray = grayRamp(6, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.out) + c.extra);
        ToolRun run = runTool(path(c.in) + " " + path(c.out) + " --scale 2 --method nearest" + c.extra);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const Picture& src = c.src ? *c.src : gray;
        Picture p = load(c.out);
        // The result keeps the input's depth, even when the work is done in float.
        ASSERT_EQ(p.bits, src.bits);
        ASSERT_EQ(p.width, 2 * src.width);
        ASSERT_EQ(p.height, 2 * src.height);
        // Integer division pairs the pixels: columns 0 and 1 come from source column 0, columns 2
        // and 3 from column 1.
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                EXPECT_EQ(p.at(x, y, 0), src.at(x / 2, y / 2, 0)) << x << "," << y;
    }
}

TEST_F(KroResize, MaskLimitsTheWrittenPixels) {
    // The source mask's left half is white: only the left half of the doubled result is
    // written, the rest stays black.
    for (const char* extra : {"", " --tile 8x8"}) {
        SCOPED_TRACE(extra);
        // The mask has the size of the source, 6 x 4, and not that of the 12 x 8 result.
        ToolRun run = runTool(path("gray.pgm") + " " + path("masked.pgm") +
                          " --zoom --scale 2 --method nearest --mask " + path("mask.pbm") + extra);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Picture p = load("masked.pgm");
        Picture src = grayRamp(6, 4);
        ASSERT_EQ(p.width, 12);
        // Columns 0 to 5 come from source columns 0 to 2, where the mask is set. The ramp has no
        // zeros, so a 0 can only be a pixel left unwritten.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x)
                EXPECT_EQ(p.at(x, y, 0), x < 6 ? src.at(x / 2, y / 2, 0) : 0) << x << "," << y;
    }
}

TEST_F(KroResize, TiledZoomMatchesPlainZoom) {
    // Cells continue one mapping: a linear and a cubic zoom through tiles agree with the plain
    // zoom up to the rounding of each cell's start position.
    Picture src(37, 29, 3, 8);
    // Neighbouring samples differ strongly, so a misplaced cell would exceed the tolerance below.
    // The values stay within 0 to 250.
    for (size_t i = 0; i < src.values.size(); ++i) src.values[i] = uint16_t(i * 37 % 251);
    save("noise.ppm", src);
    for (const char* method : {"linear", "cubic"}) {
        SCOPED_TRACE(method);
        // The trailing space lets the output path be appended directly. The factors differ across
        // and down, so mixing up the axes would change the size.
        std::string base = path("noise.ppm") + " --scale 5/3x7/4 --method " + method + " ";
        ASSERT_EQ(runTool(base + path("plain.ppm")).exitCode, 0);
        ToolRun tiled = runTool(base + path("tiled.ppm") + " --tile 16x24 --verbose");
        ASSERT_EQ(tiled.exitCode, 0) << tiled.output;
        // This line of the verbose output shows that the run really went through tiles; otherwise
        // the comparison would prove nothing.
        EXPECT_NE(tiled.output.find("obtained and released"), std::string::npos);
        Picture a = load("plain.ppm"), b = load("tiled.ppm");
        ASSERT_EQ(a.width, 61);  // trunc(37 * 5 / 3)
        ASSERT_EQ(a.height, 50); // trunc(29 * 7 / 4)
        // Equal sizes are required before the loop below, which uses one index for both pictures.
        ASSERT_EQ(b.width, a.width);
        ASSERT_EQ(b.height, a.height);
        // The largest difference over all samples is kept, so a failure reports how far apart the
        // two results are.
        int32_t worst = 0;
        for (size_t i = 0; i < a.values.size(); ++i)
            worst = std::max(worst, std::abs(int32_t(a.values[i]) - int32_t(b.values[i])));
        EXPECT_LE(worst, 1);
    }
}

TEST_F(KroResize, TiledZoomThroughAMaskGivesTheUntiledPicture) {
    // A disc mask over a 43 x 43 picture zoomed by 3: the steps are 42/128, sums of powers of
    // two, so every cell of the tiled zoom starts exactly where the plain zoom is, and the mask
    // zoomed once over the whole result decides the written pixels in both.
    Picture src(43, 43, 1, 8), disc(43, 43, 1, 1);
    for (int32_t y = 0; y < 43; ++y)
        for (int32_t x = 0; x < 43; ++x) {
            src.at(x, y, 0) = uint16_t((x * 7 + y * 13) % 251 + 1);
            disc.at(x, y, 0) = (x - 21) * (x - 21) + (y - 21) * (y - 21) <= 18 * 18;
        }
    save("photo.pgm", src);
    save("disc.pbm", disc);
    for (const char* method : {"nearest", "linear", "cubic"}) {
        SCOPED_TRACE(method);
        const std::string base = path("photo.pgm") + " --zoom --scale 3 --method " + method +
                                 " --mask " + path("disc.pbm") + " ";
        ASSERT_EQ(runTool(base + path("disc-plain.pgm")).exitCode, 0);
        ASSERT_EQ(runTool(base + path("disc-tiled.pgm") + " --tile 64x64").exitCode, 0);
        Picture a = load("disc-plain.pgm"), b = load("disc-tiled.pgm");
        ASSERT_EQ(a.width, 129);
        ASSERT_EQ(b.width, 129);
        EXPECT_EQ(a.values, b.values);
        // The disc's edge: written inside, black outside.
        EXPECT_NE(a.at(64, 64, 0), 0);
        EXPECT_EQ(a.at(2, 2, 0), 0);
    }
}

TEST_F(KroResize, OptionRules) {
    const std::string g = path("gray.pgm"), out = path("rules.pgm");
    struct Case {
        std::string args;
        int exitCode;
        const char* message;
    } cases[] = {
        {g + " " + out + " --scale 2 --scale 3", 2, "option --scale is given twice"},
        {g + " " + out + " --scale 2 --verbose -v", 2, "option --verbose is given twice"},
        {g + " " + out + " --zoom --zoom --scale 2", 2, "option --zoom is given twice"},
        {g + " " + out + " --scale 2 --compression lzw", 2,
         "--compression sets a TIFF, PNG or WebP output's compression"},
        {g + " " + path("rules.tif") + " --scale 2 --compression zip", 2, "unknown compression"},
        {g + " " + path("rules.tif") + " --scale 2 --tile 24x24", 2, "multiples of 16"},
        {g + " " + out + " --scale 2 --premultiply", 2, "--premultiply needs an alpha channel"},
        {g + " " + out + " --size x", 2, "bad size"},
        {"--version", 0, "kro-resize "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    // After "--" a name that starts with '-' is a file.
    const std::string folder = testing::TempDir();
    const std::string dash = "-kro_" + std::to_string(getpid()) + ".pgm";
    writeFile(folder + dash, readFile(g));
    ToolRun refused = runShell("cd " + folder + " && " + KRO_RESIZE_PATH + " --scale 2 " + dash +
                               " out" + dash);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.output.find("unknown option '" + dash + "'"), std::string::npos);
    ToolRun run = runShell("cd " + folder + " && " + KRO_RESIZE_PATH + " --scale 2 -- " + dash +
                           " -out" + dash);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(readFile(folder + "-out" + dash).substr(0, 8), "P5\n12 8\n");
    unlink((folder + dash).c_str());
    unlink((folder + "-out" + dash).c_str());
}

TEST_F(KroResize, SizesAsPeopleWriteThem) {
    // The 6 x 4 source. A box WxH is fitted inside with one factor: 12x3 is limited by its
    // height (3/4 < 12/6), so 6 x 3/4 = 4.5 gives 4 columns; "!" takes each side as given; "^"
    // fills the box with the larger factor 2; "%" scales; ">" leaves an image that fits the box
    // alone and "<" one that covers it. --width and --height are the sides of the box.
    struct Case {
        std::string args;
        int32_t width, height;
        const char* said;
    } cases[] = {
        {"--size 12x", 12, 8, "width 12, aspect ratio kept"},
        {"--size x2", 3, 2, "height 2, aspect ratio kept"},
        {"--size 9x", 9, 6, "width 9"},
        {"--size 12x3", 4, 3, "fits inside 12x3"},
        {"--size 3x12", 3, 2, "fits inside 3x12"},
        {"--size 12x3!", 12, 3, "exactly 12x3"},
        {"--size 12x3^", 12, 8, "fills 12x3"},
        {"--size 3x3^", 4, 3, "fills 3x3"},
        {"--size 50%", 3, 2, "50%"},
        {"--size 250%", 15, 10, "250%"},
        {"--size '12x12>'", 6, 4, "shrink only"},
        {"--size '3x3>'", 3, 2, "fits inside 3x3, shrink only"},
        {"--size '3x3<'", 6, 4, "enlarge only"},
        {"--size '12x12<'", 12, 8, "fits inside 12x12, enlarge only"},
        {"--size '200%>'", 6, 4, "200%, shrink only"},
        {"--width 9", 9, 6, "width 9"},
        {"--height 2", 3, 2, "height 2"},
        {"--width 12 --height 3", 4, 3, "fits inside 12x3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun run = runTool(path("gray.pgm") + " " + path("aspect.pgm") + " --verbose " + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Picture p = load("aspect.pgm");
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        const std::string line = "size    " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height) + " (";
        EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
    for (const char* bad : {"--size 12x3!!", "--size x3!", "--size 0%", "--size 12", "--width 0",
                            "--height x", "--width 3 --size 3x3"}) {
        SCOPED_TRACE(bad);
        ToolRun run = runTool(path("gray.pgm") + " " + path("aspect.pgm") + " " + bad);
        EXPECT_EQ(run.exitCode, 2) << run.output;
    }
}

TEST_F(KroResize, PremultipliedAlphaLeavesNoDarkFringe) {
    // An opaque colour beside transparent black (two equal rows: a source 1 pixel high would be
    // zoomed by nearest neighbour), enlarged from 2 to 3 columns: the middle pixel samples half
    // way. Straight: half the colour and half the alpha, truncated: (100, 50, 25, 127).
    // Premultiplied: the same sums divided by alpha 127 again: 100 x 255 / 127 = 200.8 -> 201,
    // 50 x 255 / 127 = 100.4 -> 100, 25 x 255 / 127 = 50.2 -> 50. In float the alpha is 127.5:
    // the colour comes back exactly and the alpha rounds to 128.
    Picture rgba(2, 2, 4, 8);
    rgba.values = {200, 100, 50, 255, 0, 0, 0, 0, 200, 100, 50, 255, 0, 0, 0, 0};
    save("rgba.png", rgba);
    struct Case {
        const char* extra;
        std::vector<uint16_t> row;
    } cases[] = {
        {"", {200, 100, 50, 255, 100, 50, 25, 127, 0, 0, 0, 0}},
        {" --premultiply", {200, 100, 50, 255, 201, 100, 50, 127, 0, 0, 0, 0}},
        {" --premultiply --float", {200, 100, 50, 255, 200, 100, 50, 128, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        std::vector<uint16_t> both = c.row;
        both.insert(both.end(), c.row.begin(), c.row.end());
        for (const char* out : {"rgba3.png", "rgba3.tif"}) {
            SCOPED_TRACE(out);
            ToolRun run = runTool(path("rgba.png") + " " + path(out) + " --size 3x2!" + c.extra);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(load(out).values, both);
        }
    }
}

TEST_F(KroResize, ProgressBarOnlyOnATerminalUnlessQuiet) {
    // The bar waits one second; KRO_RESIZE_PROGRESS_AFTER=0 draws it from the start, so a run
    // of a fraction of a second shows it on a terminal (script gives the tool one), and never
    // with --quiet nor into a pipe. Without the variable the same quick run shows none.
    Picture small(200, 150, 3, 8);
    uint32_t s = 5;
    for (uint16_t& v : small.values) {
        s = s * 1664525u + 1013904223u;
        v = uint16_t(s >> 24);
    }
    save("quick.ppm", small);
    const std::string args = path("quick.ppm") + " " + path("quick.png") + " --scale 2";
    const std::string tty = "script -qec '" + std::string(KRO_RESIZE_PATH) + " " + args;
    const std::string now = "KRO_RESIZE_PROGRESS_AFTER=0 ";
    ToolRun shown = runShell(now + tty + "' /dev/null");
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_NE(shown.output.find("\r["), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("% writing"), std::string::npos) << shown.output;
    ToolRun quiet = runShell(now + tty + " --quiet' /dev/null");
    ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
    EXPECT_EQ(quiet.output.find('\r'), std::string::npos) << quiet.output;
    ToolRun piped = runShell(now + std::string(KRO_RESIZE_PATH) + " " + args);
    ASSERT_EQ(piped.exitCode, 0) << piped.output;
    EXPECT_EQ(piped.output, "");
    ToolRun waited = runShell("env -u KRO_RESIZE_PROGRESS_AFTER " + tty + "' /dev/null");
    ASSERT_EQ(waited.exitCode, 0) << waited.output;
    EXPECT_EQ(waited.output.find('\r'), std::string::npos) << waited.output;
    unlink(path("quick.ppm").c_str());
    unlink(path("quick.png").c_str());
}
