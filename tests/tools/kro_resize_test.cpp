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

using kro_tools::Picture;

namespace {

std::string dir() {
    // Built once and used as a name prefix, not as a directory of its own, so nothing has to be
    // created. It ends in an underscore, which lets path() append the name directly.
    static const std::string d = testing::TempDir() + "kro_resize_" + std::to_string(getpid()) + "_";
    return d;
}
std::string path(const std::string& name) { return dir() + name; }

struct ToolRun {
    // -1 means that the program could not be started or did not end by a normal exit.
    int exitCode;
    std::string output;
};

ToolRun runTool(const std::string& args) {
    // The shell splits the arguments, so file names must hold no spaces. 2>&1 joins error messages
    // to the normal output, where the tests look for them.
    std::string command = std::string(KRO_RESIZE_PATH) + " " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ToolRun run{-1, ""};
    if (!p) return run;
    // The output is read to its end before pclose, so the program cannot stay blocked on a full
    // pipe while the test waits for it.
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
    int status = pclose(p);
    // pclose returns a wait status, not the exit code. WEXITSTATUS has a meaning only after a
    // normal exit.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void save(const std::string& name, const Picture& picture) {
    std::string error;
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not
    // the calling test.
    ASSERT_TRUE(kro_tools::writePicture(path(name), picture, error)) << error;
}

Picture load(const std::string& name) {
    Picture picture;
    std::string error;
    // EXPECT rather than ASSERT, because this function returns a value. After a failed read the
    // caller gets whatever the picture holds, so tests assert the sizes before they index it.
    EXPECT_TRUE(kro_tools::readPicture(path(name), picture, error)) << error;
    return picture;
}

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
    // No case may create this output; the last check in the loop looks for it.
    const std::string g = path("gray.pgm"), out = path("refused.png");
    struct Case {
        // Most cases have one thing wrong, so the message shows which check refused it. For
        // example, ROI 4,0,3,2 ends at column 7 of 6, and a factor of 1/8 leaves 6 / 8 = 0
        // columns.
        std::string args;
        const char* message;
    } cases[] = {
        {"", "give an input and an output"},
        {g + " " + out + " " + out, "too many file names"},
        {path("missing.png") + " " + out + " --scale 2", "cannot open"},
        {path("text.png") + " " + out + " --scale 2", "is not a PNG or netpbm"},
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
        {g + " " + out + " --scale 1000000", "too large"},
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
        {g + " " + path("refused.jpg") + " --scale 2", "cannot tell the output format"},
        {g + " " + path("refused.ppm") + " --scale 2", "a PPM file holds RGB images"},
        {path("rgb.png") + " " + path("refused.pgm") + " --scale 2", "a PGM file holds one gray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // The first newline must be the last character, so a second line fails and so does a
        // missing line end.
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line: " << run.output;
        // rfind from position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(run.output.rfind("kro-resize: ", 0), 0u) << run.output;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing is written";
    }
}

TEST_F(KroResize, HelpDocumentsEveryOption) {
    ToolRun run = runTool("--help");
    EXPECT_EQ(run.exitCode, 0);
    // This list is kept by hand, so a new option has to be added here to be checked.
    for (const char* option : {"--zoom", "--decimate", "--scale", "--size", "--method", "--roi",
                               "--coi", "--mask", "--float", "--tile", "--verbose", "--help"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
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
