// kro-resize streams TIFF files through the library's tile callback: the results equal those of
// the same tiled calls on images held in memory, and memory stays small for large images.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <string.h>

#include "../../tools/image_io.h"
#include "../../tools/kro_image.h"
#include "../../tools/safe_output.h"
#include "tool_run.h"

using kro_tools::Picture;
using namespace tool_tests;

namespace {

class Streaming : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // 75 x 53 leaves part tiles on both axes; each source in a netpbm file and in a tiled
        // and a striped TIFF made from it by a copy (factor 1, nearest).
        save("s8.ppm", noise(75, 53, 3, 8, 1));
        save("s16.pgm", noise(75, 53, 1, 16, 2));
        save("s1.pbm", noise(75, 53, 1, 1, 3));
        // A strip taller than 256 rows is read row by row.
        save("tall.pgm", noise(48, 300, 1, 8, 4));
        ASSERT_EQ(runTool(path("tall.pgm") + " " + path("tall.tif") +
                          " --scale 1 --method nearest --strips --tile 16x304 --compression "
                          "deflate")
                      .exitCode,
                  0);
        for (const char* in : {"s8.ppm", "s16.pgm", "s1.pbm"}) {
            const std::string stem = std::string(in).substr(0, std::string(in).find('.'));
            ASSERT_EQ(runTool(path(in) + " " + path(stem + "t.tif") +
                              " --scale 1 --method nearest --tile 32x32 --compression lzw")
                          .exitCode,
                      0);
            ASSERT_EQ(runTool(path(in) + " " + path(stem + "s.tif") +
                              " --scale 1 --method nearest --strips --tile 16x16")
                          .exitCode,
                      0);
        }
    }
};

}  // namespace

TEST_F(Streaming, TiffResultsEqualTheSameTiledCallsInMemory) {
    // The source served from a tiled TIFF (tiles 32 x 32) or a striped one (served as tiles of
    // 80 x 64: the width rounded up to 8, 64 rows; the tall one from a single strip read row by
    // row) and the result written to a TIFF in tiles of the same size, against the netpbm
    // images held in memory in tiles of that size.
    struct Case {
        const char* args;
    } cases[] = {
        {"--zoom --scale 5/3x7/4 --method linear"},
        {"--zoom --scale 2 --method cubic"},
        {"--zoom --scale 3/2 --method nearest"},
        {"--decimate --scale 2/3 --method linear"},
        {"--decimate --scale 1/3x2/5 --method cubic"},
        {"--decimate --scale 3/7 --method super"},
        {"--decimate --scale 1/2 --method nearest"},
        {"--scale 3/2x2/3 --method linear"},
        {"--scale 5/4 --method linear --roi 5,7,40,30 --coi 2"},
        {"--scale 7/5 --method cubic --float"},
    };
    struct Source {
        const char *netpbm, *tiff, *tile;
        bool colour;
    } sources[] = {
        {"s8.ppm", "s8t.tif", "32x32", true},  {"s8.ppm", "s8s.tif", "80x64", true},
        {"s16.pgm", "s16t.tif", "32x32", false}, {"s1.pbm", "s1t.tif", "32x32", false},
        {"s1.pbm", "s1s.tif", "80x64", false}, {"tall.pgm", "tall.tif", "48x64", false},
    };
    for (const Source& s : sources)
        for (const Case& c : cases) {
            const std::string args = c.args;
            if (!s.colour && args.find("--coi 2") != std::string::npos) continue;
            SCOPED_TRACE(std::string(s.tiff) + " " + args);
            ToolRun streamed = runTool(path(s.tiff) + " " + path("streamed.tif") + " --tile " +
                                       s.tile + " " + args + " --verbose");
            ASSERT_EQ(streamed.exitCode, 0) << streamed.output;
            EXPECT_NE(streamed.output.find("streamed"), std::string::npos) << streamed.output;
            ToolRun memory = runTool(path(s.netpbm) + " " + path("memory.pnm") + " --tile " +
                                     s.tile + " " + args);
            ASSERT_EQ(memory.exitCode, 0) << memory.output;
            expectSame(load("streamed.tif"), load("memory.pnm"));
        }
}

TEST_F(Streaming, PngAndNetpbmResultsOfATiffSourceAreWrittenInBandsOfRows) {
    // From a TIFF source the result goes to a PNG or netpbm file in bands of 64 rows: the same
    // tiled calls as for a TIFF result in strips of 64 rows.
    for (const char* args : {"--zoom --scale 5/3 --method cubic", "--decimate --scale 2/5 --method linear",
                             "--scale 3/4x5/4 --method linear --float"}) {
        SCOPED_TRACE(args);
        ASSERT_EQ(runTool(path("s8t.tif") + " " + path("strips.tif") + " --strips --tile 16x64 " +
                          args)
                      .exitCode,
                  0);
        const Picture strips = load("strips.tif");
        for (const char* out : {"bands.png", "bands.ppm"}) {
            SCOPED_TRACE(out);
            ToolRun run = runTool(path("s8t.tif") + " " + path(out) + " --verbose " + args);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find("result tiles"), std::string::npos) << run.output;
            expectSame(load(out), strips);
        }
    }
}

TEST_F(Streaming, ExactMappingsEqualTheWholeImageCall) {
    // Nearest zoom by 2 and decimation by 1/2 sample the same pixels however the work is cut.
    for (const char* args : {"--zoom --scale 2 --method nearest",
                             "--decimate --scale 1/2 --method nearest"}) {
        SCOPED_TRACE(args);
        ASSERT_EQ(runTool(path("s8t.tif") + " " + path("streamed.tif") + " " + args).exitCode, 0);
        ASSERT_EQ(runTool(path("s8.ppm") + " " + path("whole.ppm") + " " + args).exitCode, 0);
        expectSame(load("streamed.tif"), load("whole.ppm"));
    }
}

TEST_F(Streaming, EveryThreadCountGivesTheSameBytes) {
    // Large enough for the work to be split: bands of rows read from netpbm files (their
    // windows shared among threads), tiles held in memory, a tiled
    // TIFF streamed in and out (the pool fills several result tiles at once; its tiles are
    // decoded and compressed on the threads), a plain source into a streamed TIFF; the output
    // files' bytes are compared, not only their pixels.
    save("big.ppm", noise(613, 411, 3, 8, 7));
    // Wide enough that a band of 64 result rows is shared among threads (2^16 pixels each).
    save("wide.ppm", noise(1500, 90, 3, 8, 8));
    ASSERT_EQ(runTool(path("big.ppm") + " " + path("bigt.tif") +
                      " --scale 1 --method nearest --tile 64x32")
                  .exitCode,
              0);
    struct Case {
        const char *in, *out, *args;
    } cases[] = {
        {"big.ppm", "t.png", "--scale 5/7 --method cubic"},
        {"wide.ppm", "t.ppm", "--zoom --scale 7/3 --method cubic"},
        {"wide.ppm", "t.png", "--scale 5/3x2/3 --method linear"},
        {"big.ppm", "t.ppm", "--zoom --scale 7/3 --method linear"},
        {"big.ppm", "t.ppm", "--decimate --scale 2/5 --method super"},
        {"big.ppm", "t.ppm", "--scale 3/2 --method cubic --tile 64x64"},
        {"big.ppm", "t.ppm", "--decimate --scale 1/3 --method linear --tile 32x16"},
        {"big.ppm", "t.tif", "--decimate --scale 2/3 --method cubic --tile 32x32"},
        {"bigt.tif", "t.tif", "--decimate --scale 3/7 --method super --tile 32x32"},
        {"bigt.tif", "t.tif", "--zoom --scale 3/2 --method cubic"},
        {"bigt.tif", "t.png", "--scale 4/5 --method linear"},
        // Chunks compressed on the threads and written in order, tiles and strips.
        {"bigt.tif", "t.tif", "--scale 1/2 --method super --compression lzw --tile 32x16"},
        {"bigt.tif", "t.tif", "--scale 2/3 --method linear --compression packbits"},
        {"big.ppm", "t.tif", "--scale 5/7 --method linear --compression lzw --strips --tile 64x16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " " + c.out + " " + c.args);
        std::string first;
        for (const char* threads : {"1", "3", "8"}) {
            SCOPED_TRACE(threads);
            ToolRun run = runTool(path(c.in) + " " + path(c.out) + " " + c.args + " --threads " +
                                  threads + " --verbose");
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find(std::string("threads ") + threads + "\n"), std::string::npos)
                << run.output;
            const std::string bytes = readFile(path(c.out));
            if (first.empty()) first = bytes;
            EXPECT_TRUE(bytes == first) << "the output differs from the one-thread output";
        }
    }
    EXPECT_EQ(runTool(path("big.ppm") + " " + path("t.ppm") + " --scale 2 --threads 257").exitCode,
              2);
}

TEST_F(Streaming, MemoryStaysAtAFewTileRows) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in quarantine: resident memory then tells nothing.
    GTEST_SKIP() << "resident memory is not the tool's under AddressSanitizer";
#endif
    // A 4000 x 4000 RGB tiled TIFF enlarged by 2 into a TIFF: held whole, the two images would
    // take 48 MB + 192 MB; streamed, the tool holds a few rows of 256 x 256 tiles.
    const int32_t w = 4000, h = 4000;
    std::string ppm = "P6\n4000 4000\n255\n";
    ppm.reserve(ppm.size() + size_t(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            ppm.push_back(char(x));
            ppm.push_back(char(y));
            ppm.push_back(char(x ^ y));
        }
    writeFile(path("big.ppm"), ppm);
    ppm.clear();
    ppm.shrink_to_fit();
    // Uncompressed, so that a reader that maps the whole file shows in the resident memory.
    ASSERT_EQ(runTool(path("big.ppm") + " " + path("big.tif") +
                      " --scale 1 --method nearest --compression none")
                  .exitCode,
              0);
    unlink(path("big.ppm").c_str());
    const long zoom = peakKib({path("big.tif"), path("big2.tif"), "--zoom", "--scale", "2",
                               "--compression", "none"});
    const long decimate = peakKib({path("big.tif"), path("big3.tif"), "--decimate", "--scale",
                                   "1/3", "--method", "super"});
    // And into a netpbm file, written in bands of rows.
    const long bands = peakKib({path("big.tif"), path("big4.ppm"), "--zoom", "--scale", "2"});
    unlink(path("big4.ppm").c_str());
    unlink(path("big.tif").c_str());
    unlink(path("big2.tif").c_str());
    unlink(path("big3.tif").c_str());
    ASSERT_GT(zoom, 0);
    ASSERT_GT(decimate, 0);
    ASSERT_GT(bands, 0);
    RecordProperty("zoom_peak_kib", std::to_string(zoom));
    RecordProperty("decimate_peak_kib", std::to_string(decimate));
    EXPECT_LT(zoom, 64 * 1024) << "KiB";
    EXPECT_LT(decimate, 64 * 1024) << "KiB";
    EXPECT_LT(bands, 64 * 1024) << "KiB";
}

TEST_F(Streaming, PlanesGiveTheSamePixelsAsInterleavedChannels) {
    // One RGB picture as an interleaved and as a separate-planes TIFF, both streamed through
    // the same requests: the results hold the same values (the planes one again in planes).
    using namespace kro_tools;
    const Picture p = noise(75, 53, 3, 16, 9);
    KroImage pixels, planes;
    ASSERT_TRUE(pixels.create(75, 53, 3, KRO_DEPTH_16U, 0, 0));
    ASSERT_TRUE(planes.create(75, 53, 3, KRO_DEPTH_16U, 0, 0, KRO_DATA_ORDER_PLANE));
    pixels.load(p);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t y = 0; y < 53; ++y)
            for (int32_t x = 0; x < 75; ++x) {
                uint16_t v = p.at(x, y, c);
                memcpy(planes.data() + (size_t(c) * 53 + y) * planes.widthStep() + 2 * x, &v, 2);
            }
    for (auto& [image, name] : {std::pair<KroImage*, const char*>{&pixels, "pix.tif"},
                                {&planes, "pln.tif"}}) {
        SafeOutput out;
        std::string error;
        TiffOptions options;
        options.tileWidth = options.tileHeight = 32;
        ASSERT_TRUE(out.open(path(name), error) &&
                    writeImage(out.file(), path(name), FileFormat::Tiff, *image, Sample::U16,
                               Metadata(), options, error) &&
                    out.commit(error))
            << error;
    }
    for (const char* args : {"--zoom --scale 5/3 --method cubic", "--decimate --scale 2/5 --method super",
                             "--scale 3/2 --method linear --coi 3"}) {
        SCOPED_TRACE(args);
        ASSERT_EQ(runTool(path("pix.tif") + " " + path("pix2.tif") + " " + args).exitCode, 0);
        ASSERT_EQ(runTool(path("pln.tif") + " " + path("pln2.tif") + " " + args).exitCode, 0);
        KroImage a, b;
        FileImage ia, ib;
        std::string error;
        ASSERT_TRUE(readImage(path("pix2.tif"), a, ia, error)) << error;
        ASSERT_TRUE(readImage(path("pln2.tif"), b, ib, error)) << error;
        ASSERT_EQ(a.width(), b.width());
        ASSERT_EQ(a.height(), b.height());
        ASSERT_EQ(a.channels(), b.channels());
        EXPECT_EQ(ib.planes, b.channels() > 1);
        const int32_t n = a.channels();
        size_t differing = 0;
        for (int32_t c = 0; c < n; ++c)
            for (int32_t y = 0; y < a.height(); ++y)
                for (int32_t x = 0; x < a.width(); ++x) {
                    uint16_t va, vb;
                    memcpy(&va, a.data() + size_t(y) * a.widthStep() + 2 * (size_t(x) * n + c), 2);
                    const size_t at = n > 1 ? (size_t(c) * b.height() + y) * b.widthStep() + 2 * x
                                            : size_t(y) * b.widthStep() + 2 * x;
                    memcpy(&vb, b.data() + at, 2);
                    differing += va != vb;
                }
        EXPECT_EQ(differing, 0u);
    }
}
