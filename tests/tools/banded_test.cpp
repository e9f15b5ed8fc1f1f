// Sources that are not TIFF are read row by row and resampled by bands of result rows through
// the library's window calls: the bytes are those of the whole call, however the bands and
// windows cut the work, and memory stays at a band and the source rows it needs.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../tools/band_resample.h"
#include "../../tools/image_io.h"
#include "../../tools/kro_image.h"
#include "../../tools/resample.h"
#include "../../tools/row_reader.h"
#include "tool_run.h"

using namespace kro_tools;
using namespace tool_tests;

namespace {

// The library's whole call on the picture held in memory.
Picture wholeCall(const Picture& in, const Request& r) {
    // The checks are EXPECT, not ASSERT, because ASSERT returns without a value and so needs a
    // void function. After a failed call the picture comes back as it stands, and the comparison
    // in the test then fails too.
    Picture out;
    TileReport tiles;
    std::string error;
    EXPECT_TRUE(resamplePicture(in, r, out, tiles, error)) << error;
    return out;
}

// Gathers the bands a banded run writes.
class Gather : public ChunkSink {
public:
    // `rows` is the height of a band in result rows. The picture has 8 bits a value, which goes
    // with the U8 check in writeChunk.
    Gather(int32_t width, int32_t height, int32_t channels, int32_t rows)
        : picture(width, height, channels, 8), rows_(rows) {}
    int32_t chunkWidth() const override { return picture.width; }
    int32_t chunkHeight() const override { return rows_; }
    // `row` counts bands, not pixel rows: band `row` starts at result row row * rows_. A band
    // spans the full width, so the column is 0.
    bool writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                    size_t rowStep, size_t) override {
        EXPECT_EQ(column, 0);
        // Bands must come in order, without gaps or repeats; next_ is the number of the band due.
        EXPECT_EQ(row, next_++);
        EXPECT_EQ(from, Sample::U8);
        // The second condition cuts the last band at the picture's end. With 16 rows a band and a
        // height of 25, band 1 gives rows 16 to 24 and its other 7 rows are not read.
        for (int32_t r = 0; r < rows_ && row * rows_ + r < picture.height; ++r)
            for (int32_t i = 0; i < picture.width * picture.channels; ++i)
                picture.values[size_t(row * rows_ + r) * picture.width * picture.channels + i] =
                    data[size_t(r) * rowStep + i];
        // Mismatches are reported through the EXPECTs above, so the run goes on to its end and
        // error_ stays empty.
        return true;
    }
    bool finish(std::string&) override { return true; }
    const std::string& lastError() const override { return error_; }
    Picture picture;

private:
    int32_t rows_, next_ = 0;
    std::string error_;
};

// An Adam7-interlaced RGB PNG of the picture, written with libpng directly.
void writeInterlaced(const std::string& file, const Picture& p) {
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Values are narrowed to one byte each, so the picture must be 8 bits deep, and the row step
    // of width * 3 below needs three channels.
    std::vector<unsigned char> bytes(p.values.begin(), p.values.end());
    std::vector<png_bytep> rows(size_t(p.height));
    // The row pointers point into `bytes`, which must stay alive and unchanged until
    // png_write_image returns.
    for (int32_t y = 0; y < p.height; ++y) rows[size_t(y)] = &bytes[size_t(y) * p.width * 3];
    // Adam7 spreads the pixels over seven passes, so libpng goes over the rows repeatedly.
    // png_write_image does that by itself when it is given all the rows at once.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

}  // namespace

TEST(Banded, InterlacedPngIsDecodedWholeWithTheSameResult) {
    const Picture rgb = noise(70, 90, 3, 8, 6);
    writeInterlaced(path("adam7.png"), rgb);
    save("plain.png", rgb);
    ToolRun run = runTool(path("adam7.png") + " " + path("i.ppm") +
                          " --scale 5/3 --method cubic --verbose");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Equal bytes alone would not tell which way the file was read, so the verbose output has to
    // name it.
    EXPECT_NE(run.output.find("decoded whole"), std::string::npos) << run.output;
    ASSERT_EQ(runTool(path("plain.png") + " " + path("p.ppm") + " --scale 5/3 --method cubic")
                  .exitCode,
              0);
    // Both outputs are PPM, so equal files mean equal headers and equal pixels.
    EXPECT_EQ(readFile(path("i.ppm")), readFile(path("p.ppm")));
}

TEST(Banded, EveryFormatGivesTheWholeCallsBytes) {
    // 83 x 211 leaves a part band at the end (211 = 3 x 64 + 19 rows at factor 1); factors
    // whose positions are not sums of powers of two, where tiles would change the rounding.
    const Picture rgb = noise(83, 211, 3, 8, 1), gray16 = noise(83, 211, 1, 16, 2),
                  bits = noise(83, 211, 1, 1, 3);
    Picture disc(83, 211, 1, 1);
    // The disc has radius 70 about (41, 105) and is wider than the picture. Rows 0 to 35 and 175
    // to 210 are wholly clear (70 * 70 is not below 4900), rows 49 to 161 wholly set (41 * 41 + 56
    // * 56 = 4817), and those between are mixed, so the mask changes from band to band.
    for (int32_t y = 0; y < 211; ++y)
        for (int32_t x = 0; x < 83; ++x)
            disc.at(x, y, 0) = (x - 41) * (x - 41) + (y - 105) * (y - 105) < 70 * 70;
    save("b.ppm", rgb);
    save("b.png", rgb);
    save("b16.png", gray16);
    save("b1.pbm", bits);
    save("disc.pbm", disc);
    // Each case goes two ways: `file` is what the tool reads, `picture` the same pixels in memory
    // for the whole call. `extra` holds further options as text, which are turned into Request
    // fields below.
    struct Case {
        const char* file;
        const Picture* picture;
        Operation op;
        int32_t method;
        Factors f;
        const char* extra;
    } cases[] = {
        {"b.ppm", &rgb, Operation::Zoom, KRO_INTER_LINEAR, {5, 3, 7, 4}, ""},
        {"b.png", &rgb, Operation::Zoom, KRO_INTER_CUBIC, {7, 3, 9, 5}, ""},
        {"b.ppm", &rgb, Operation::Decimate, KRO_INTER_SUPER, {3, 7, 2, 9}, ""},
        {"b.ppm", &rgb, Operation::Decimate, KRO_INTER_CUBIC, {2, 3, 5, 11}, ""},
        {"b.png", &rgb, Operation::Resize, KRO_INTER_LINEAR, {3, 2, 2, 3}, ""},
        {"b.png", &rgb, Operation::Resize, KRO_INTER_CUBIC, {5, 4, 5, 4}, " --roi 5,7,40,150"},
        {"b.png", &rgb, Operation::Zoom, KRO_INTER_NN, {3, 2, 3, 2}, " --coi 2"},
        {"b16.png", &gray16, Operation::Resize, KRO_INTER_CUBIC, {4, 7, 9, 5}, ""},
        {"b16.png", &gray16, Operation::Zoom, KRO_INTER_LINEAR, {7, 5, 7, 5}, " --float"},
        {"b1.pbm", &bits, Operation::Zoom, KRO_INTER_NN, {5, 3, 5, 3}, ""},
        {"b1.pbm", &bits, Operation::Decimate, KRO_INTER_NN, {2, 5, 3, 7}, ""},
        {"b.ppm", &rgb, Operation::Zoom, KRO_INTER_CUBIC, {5, 2, 5, 2}, " --mask DISC"},
    };
    for (const Case& c : cases) {
        // Factors are written as result over source, across before down: {5, 3, 5, 3} becomes
        // "5/3x5/3".
        const std::string f = std::to_string(c.f.xDst) + "/" + std::to_string(c.f.xSrc) + "x" +
                              std::to_string(c.f.yDst) + "/" + std::to_string(c.f.ySrc);
        std::string extra = c.extra;
        // DISC stands in the table for a path that is known only at run time.
        if (extra == " --mask DISC") extra = " --mask " + path("disc.pbm");
        // A Resize case passes no operation switch, so the tool's default is held to the bytes of
        // Operation::Resize.
        const std::string args = std::string(c.op == Operation::Zoom       ? "--zoom"
                                             : c.op == Operation::Decimate ? "--decimate"
                                                                           : "") +
                                 " --scale " + f + " --method " + methodName(c.method) + extra;
        SCOPED_TRACE(std::string(c.file) + " " + args);
        const bool oneChannel = std::string(c.extra).find("--coi") != std::string::npos;
        // The output type must hold the result unchanged: PNG for 16 bits, PBM for 1 bit, PGM when
        // --coi leaves one channel, and PPM for the rest.
        const std::string out = c.picture->bits == 16 ? "out.png"
                                : c.picture->bits == 1 ? "out.pbm"
                                : oneChannel           ? "out.pgm"
                                                       : "out.ppm";
        ToolRun run = runTool(path(c.file) + " " + path(out) + " " + args + " --verbose");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // Without this a run that decoded the file whole would pass as well, and the bands would
        // go untested.
        EXPECT_NE(run.output.find("streamed by bands"), std::string::npos) << run.output;
        Request r;
        r.op = c.op;
        r.method = c.method;
        r.factors = c.f;
        // The request must say the same as the command line. Only the presence of --roi is looked
        // up; the numbers repeat those of the table's one such case, so another rectangle there
        // needs a change here. The same holds for --coi 2.
        if (std::string(c.extra).find("--roi") != std::string::npos) {
            r.hasRoi = true;
            r.roiX = 5;
            r.roiY = 7;
            r.roiWidth = 40;
            r.roiHeight = 150;
        }
        if (std::string(c.extra).find("--coi") != std::string::npos) r.coi = 2;
        r.toFloat = std::string(c.extra).find("--float") != std::string::npos;
        if (std::string(c.extra).find("--mask") != std::string::npos) r.mask = &disc;
        // (A float result is rounded back to the input's depth by both.)
        expectSame(load(out), wholeCall(*c.picture, r));
    }
}

TEST(Banded, WindowsCutSmallGiveTheSameBytes) {
    // With a budget of a few source rows every band is cut into windows of a row or two; the
    // result is still the whole call's.
    const Picture rgb = noise(57, 173, 3, 8, 4);
    save("w.ppm", rgb);
    struct Case {
        Operation op;
        int32_t method;
        Factors f;
    } cases[] = {
        {Operation::Decimate, KRO_INTER_SUPER, {1, 9, 1, 7}},
        {Operation::Zoom, KRO_INTER_CUBIC, {9, 4, 11, 5}},
        {Operation::Resize, KRO_INTER_LINEAR, {3, 5, 8, 3}},
    };
    for (const Case& c : cases)
        for (size_t budget : {size_t(1), size_t(57 * 3 * 5), size_t(1) << 20}) {
            SCOPED_TRACE(std::string(methodName(c.method)) + " budget " + std::to_string(budget));
            Request r;
            r.op = c.op;
            r.method = c.method;
            r.factors = c.f;
            const Picture expected = wholeCall(rgb, r);
            std::string error;
            std::unique_ptr<RowReader> reader =
                openRowReader(path("w.ppm"), FileFormat::Ppm, ReadOptions(), error);
            ASSERT_TRUE(reader) << error;
            BandJob job;
            job.op = c.op;
            job.method = c.method;
            job.factors = c.f;
            job.depth = KRO_DEPTH_8U;
            // The size comes from the whole call's result, so the banded run has no rounding of
            // its own to get wrong here.
            job.width = expected.width;
            job.height = expected.height;
            job.channels = 3;
            job.sourceBudget = budget;
            // Bands of 16 result rows; the run can learn this height from chunkHeight().
            Gather gather(expected.width, expected.height, 3, 16);
            BandCounts counts;
            ASSERT_EQ(runBanded(job, *reader, gather, nullptr, counts, error), 0) << error;
            expectSame(gather.picture, expected);
            // Only the two small budgets have to split bands into several windows. At 1 MiB the
            // source fits, so nothing is asked of the counts.
            if (budget < (size_t(1) << 20)) {
                EXPECT_GT(counts.windows, counts.bands);
            }
            // Neighbouring windows may share source rows, so some are read twice. The limit of 346
            // is two full passes over the 173 rows.
            EXPECT_LE(counts.rowsRead, 173 * 2) << "rows read again and again";
        }
}

TEST(Banded, MemoryStaysAtABandOfRows) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "resident memory is not the tool's under AddressSanitizer";
#endif
    // A 6000 x 4000 RGB image (72 MB of pixels) in PNG, JPEG and PPM, halved and enlarged by
    // 3/2 (162 MB): held whole either side would pass 64 MiB; by bands the tool holds rows.
    // Made from a 60 x 40 picture enlarged 100 times by nearest neighbour (itself by bands).
    save("seed.ppm", noise(60, 40, 3, 8, 5));
    std::vector<std::string> made;
    for (const char* big : {"big.png", "big.jpg", "big.ppm"}) {
        ASSERT_EQ(runTool(path("seed.ppm") + " " + path(big) + " --scale 100 --method nearest")
                      .exitCode,
                  0);
        made.push_back(path(big));
    }
    for (const std::string& big : made) {
        SCOPED_TRACE(big);
        const long halve = peakKib({big, path("half.png"), "--scale", "1/2"});
        const long enlarge = peakKib({big, path("more.jpg"), "--scale", "3/2", "--method", "cubic"});
        // A measurement of zero or less would pass the upper limits below, so it is ruled out
        // first.
        ASSERT_GT(halve, 0);
        ASSERT_GT(enlarge, 0);
        // The halved result is only 3000 x 2000 x 3 = 18 MB and would fit under 40 MiB. It is
        // holding the 72 MB source that would break this limit; when enlarging, either side would.
        EXPECT_LT(halve, 40 * 1024) << "KiB";
        EXPECT_LT(enlarge, 40 * 1024) << "KiB";
        // The large inputs go as soon as they are measured. The two outputs are overwritten in
        // each round and removed once at the end.
        unlink(big.c_str());
    }
    unlink(path("half.png").c_str());
    unlink(path("more.jpg").c_str());
}
