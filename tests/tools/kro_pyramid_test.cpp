// kro-pyramid run as a program: every level it writes (TIFF pages read back with libtiff, Deep
// Zoom tiles with the tools' readers) holds the bytes of the plain kroDecimate chain of the
// input, the pages and folders are laid out as documented, the bytes do not depend on the
// thread count, and bad requests are refused with exit code 2.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../tools/image_io.h"
#include "../../tools/kro_image.h"
#include "tool_run.h"

using namespace kro_tools;
using namespace tool_tests;

namespace {

ToolRun runPyramid(const std::string& args) {
    return runShell(std::string(KRO_PYRAMID_PATH) + " --quiet " + args);
}

// The levels by the plain library calls: each the kroDecimate of the level above by q/p.
std::vector<Picture> decimateChain(const Picture& base, int32_t p, int32_t q, int32_t method,
                                   const std::vector<std::pair<int32_t, int32_t>>& sizes) {
    std::vector<Picture> levels{base};
    const int32_t depth = base.bits == 8 ? KRO_DEPTH_8U : KRO_DEPTH_16U;
    std::unique_ptr<KroImage> above(new KroImage);
    EXPECT_TRUE(above->create(base.width, base.height, base.channels, depth, 0, 0));
    above->load(base);
    for (size_t k = 1; k < sizes.size(); ++k) {
        std::unique_ptr<KroImage> level(new KroImage);
        EXPECT_TRUE(level->create(sizes[k].first, sizes[k].second, base.channels, depth, 0, 0));
        kroDecimate(above->header(), level->header(), q, p, q, p, method);
        EXPECT_EQ(kroGetErrStatus(), 0);
        levels.push_back(level->toPicture(base.bits));
        above = std::move(level);
    }
    return levels;
}

// The w x h pixels of `level` from (x, y).
Picture crop(const Picture& level, int32_t x, int32_t y, int32_t w, int32_t h) {
    Picture part(w, h, level.channels, level.bits);
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            for (int32_t s = 0; s < level.channels; ++s)
                part.at(c, r, s) = level.at(x + c, y + r, s);
    return part;
}

struct Page {
    Picture picture;
    uint32_t subfileType = 0;
    uint32_t tileWidth = 0;
};

// One directory of an open TIFF, its tiles assembled into a picture.
Page readPage(TIFF* tif) {
    uint32_t w = 0, h = 0, tw = 0, th = 0;
    uint16_t spp = 1, bps = 8;
    Page page;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &page.subfileType);
    EXPECT_TRUE(TIFFIsTiled(tif));
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    page.tileWidth = tw;
    page.picture = Picture(int32_t(w), int32_t(h), spp, bps);
    std::vector<unsigned char> tile(size_t(TIFFTileSize(tif)));
    for (uint32_t y = 0; y < h; y += th)
        for (uint32_t x = 0; x < w; x += tw) {
            EXPECT_GE(TIFFReadTile(tif, tile.data(), x, y, 0, 0), 0);
            for (uint32_t r = 0; r < th && y + r < h; ++r)
                for (uint32_t c = 0; c < tw && x + c < w; ++c)
                    for (uint16_t s = 0; s < spp; ++s) {
                        const size_t i = (size_t(r) * tw + c) * spp + s;
                        page.picture.at(int32_t(x + c), int32_t(y + r), s) =
                            bps == 8 ? tile[i] : reinterpret_cast<uint16_t*>(tile.data())[i];
                    }
        }
    return page;
}

std::vector<Page> readPages(const std::string& file, bool subIfds) {
    std::vector<Page> pages;
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    EXPECT_TRUE(tif) << file;
    if (!tif) return pages;
    if (!subIfds) {
        do pages.push_back(readPage(tif));
        while (TIFFReadDirectory(tif));
    } else {
        pages.push_back(readPage(tif));
        EXPECT_FALSE(TIFFReadDirectory(tif)) << "the levels are SubIFDs, not pages";
        TIFFSetDirectory(tif, 0);
        uint16_t count = 0;
        uint64_t* offsets = nullptr;
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_SUBIFD, &count, &offsets));
        const std::vector<uint64_t> at(offsets, offsets + count);
        for (uint64_t offset : at) {
            EXPECT_TRUE(TIFFSetSubDirectory(tif, offset));
            pages.push_back(readPage(tif));
        }
    }
    TIFFClose(tif);
    return pages;
}

struct Case {
    const char* name;
    int32_t width, height, channels, bits;
    const char* input;  // file name: its extension picks the format
    const char* args;
    int32_t p, q, method;
    std::vector<std::pair<int32_t, int32_t>> sizes;  // level sizes, worked by hand
    bool subIfds;
};

}  // namespace

TEST(KroPyramid, TiffLevelsAreTheDecimateChain) {
    const Case cases[] = {
        // 700 x 500 halved: 350 x 250, 175 x 125, then 87 x 62 fits in a 128-pixel tile.
        {"rgb8_png", 700, 500, 3, 8, "rgb8.png", "--tile 128", 2, 1, KRO_INTER_SUPER,
         {{700, 500}, {350, 250}, {175, 125}, {87, 62}}, false},
        // A streamed 16-bit TIFF by 3/2, cubic, three levels: floor(side * 2 / 3) each time.
        {"gray16_tif", 301, 205, 1, 16, "gray16.tif",
         "--factor 3/2 --method cubic --levels 3 --tile 64", 3, 2, KRO_INTER_CUBIC,
         {{301, 205}, {200, 136}, {133, 90}, {88, 60}}, false},
        // A streamed TIFF by 4, nearest: 130 x 75, then 32 x 18 fits in a 32-pixel tile.
        {"rgb8_nearest_tif", 520, 300, 3, 8, "rgb8n.tif", "--factor 4 --method nearest --tile 32",
         4, 1, KRO_INTER_NN, {{520, 300}, {130, 75}, {32, 18}}, false},
        // A streamed TIFF in tiles of the output's size (256), whose tiles go straight on to
        // the base's page: 300 x 150, then 150 x 75 fits in one tile.
        {"rgb8_same_tiles_tif", 600, 300, 3, 8, "rgb8s.tif", "--tile 256", 2, 1, KRO_INTER_SUPER,
         {{600, 300}, {300, 150}, {150, 75}}, false},
        // A TIFF already in one tile: no level, the base's tile read for its page alone.
        {"gray8_one_tile_tif", 200, 100, 1, 8, "gray8s.tif", "--tile 256", 2, 1, KRO_INTER_SUPER,
         {{200, 100}}, false},
        // Factor 3 by linear into SubIFDs, down to 40 pixels: 200 x 120, 66 x 40, 22 x 13.
        {"rgba8_subifd", 200, 120, 4, 8, "rgba8.png",
         "--factor 3 --method linear --min-size 40 --subifd --tile 16", 3, 1, KRO_INTER_LINEAR,
         {{200, 120}, {66, 40}, {22, 13}}, true},
        // Lanczos, 240 x 150 halved three times: 120 x 75, 60 x 37, 30 x 18.
        {"rgb8_lanczos", 240, 150, 3, 8, "rgb8l.png", "--method lanczos --levels 3 --tile 64", 2,
         1, KRO_INTER_LANCZOS, {{240, 150}, {120, 75}, {60, 37}, {30, 18}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture base = noise(c.width, c.height, c.channels, c.bits, 7);
        save(c.input, base);
        const std::string out = path(std::string(c.name) + ".tif");
        const ToolRun run = runPyramid(std::string(c.args) + " " + path(c.input) + " " + out);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<Picture> want = decimateChain(base, c.p, c.q, c.method, c.sizes);
        const std::vector<Page> pages = readPages(out, c.subIfds);
        ASSERT_EQ(pages.size(), c.sizes.size());
        for (size_t k = 0; k < pages.size(); ++k) {
            SCOPED_TRACE("level " + std::to_string(k));
            EXPECT_EQ(pages[k].subfileType, k ? uint32_t(FILETYPE_REDUCEDIMAGE) : 0u);
            expectSame(pages[k].picture, want[k]);
        }
    }
}

TEST(KroPyramid, TiffInputIsDecodedOnce) {
    // 1000 x 600 in the writer's 256-pixel tiles: 4 x 3 = 12 tiles, each decoded once for the
    // levels and the base's own page or tiles.
    save("once.tif", noise(1000, 600, 3, 8, 9));
    for (const char* out : {"once_out.tif", "once_out.dzi"}) {
        const ToolRun run = runPyramid("-v --tile 128 " + path("once.tif") + " " + path(out));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("read    12 chunks of the input decoded"), std::string::npos)
            << run.output;
    }
}

TEST(KroPyramid, DeepZoomTilesAndDescription) {
    // 300 x 200 in 128-pixel tiles: the base is Deep Zoom level 9 (2^9 = 512 >= 300 > 256),
    // then 150 x 100 (level 8) and 75 x 50 (level 7), which fits in one tile.
    const Picture base = noise(300, 200, 3, 8, 11);
    save("dz.png", base);
    const ToolRun run = runPyramid("--tile 128 " + path("dz.png") + " " + path("dz.dzi"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(readFile(path("dz.dzi")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Image xmlns=\"http://schemas.microsoft.com/deepzoom/2008\" Format=\"png\" "
              "Overlap=\"0\" TileSize=\"128\">\n  <Size Width=\"300\" Height=\"200\"/>\n"
              "</Image>\n");
    const std::vector<Picture> want =
        decimateChain(base, 2, 1, KRO_INTER_SUPER, {{300, 200}, {150, 100}, {75, 50}});
    const struct {
        int32_t folder, columns, rows;
    } levels[] = {{9, 3, 2}, {8, 2, 1}, {7, 1, 1}};
    for (size_t k = 0; k < 3; ++k) {
        const Picture& level = want[k];
        for (int32_t row = 0; row < levels[k].rows; ++row)
            for (int32_t col = 0; col < levels[k].columns; ++col) {
                const std::string name = "dz_files/" + std::to_string(levels[k].folder) + "/" +
                                         std::to_string(col) + "_" + std::to_string(row) + ".png";
                SCOPED_TRACE(name);
                expectSame(load(name), crop(level, col * 128, row * 128,
                                            std::min(128, level.width - col * 128),
                                            std::min(128, level.height - row * 128)));
            }
    }
    struct stat st;
    EXPECT_NE(stat(path("dz_files/9/3_0.png").c_str(), &st), 0);  // no tile past the edge
    EXPECT_NE(stat(path("dz_files/6").c_str(), &st), 0);          // no level past the last
}

TEST(KroPyramid, SameBytesAtAnyThreadCount) {
    save("threads.png", noise(1000, 600, 3, 8, 5));
    save("threads.tif", noise(1000, 600, 3, 8, 5));
    for (const char* input : {"threads.png", "threads.tif"}) {
        SCOPED_TRACE(input);
        std::string first, firstTile;
        for (const char* threads : {"1", "2", "5"}) {
            const std::string tif = path(std::string("t") + threads + ".tif");
            const std::string dzi = path(std::string("t") + threads + ".dzi");
            const std::string args = std::string("--tile 64 --threads ") + threads + " " +
                                     path(input) + " ";
            ASSERT_EQ(runPyramid(args + tif).exitCode, 0);
            ASSERT_EQ(runPyramid(args + dzi).exitCode, 0);
            const std::string bytes = readFile(tif);
            // A tile of Deep Zoom level 8 (250 x 150, the base at level 10).
            const std::string tile = readFile(path(std::string("t") + threads + "_files/8/1_1.png"));
            ASSERT_FALSE(tile.empty());
            if (first.empty()) {
                first = bytes;
                firstTile = tile;
            }
            EXPECT_TRUE(bytes == first) << threads << " threads";
            EXPECT_TRUE(tile == firstTile) << threads << " threads";
        }
    }
}

TEST(KroPyramid, MaskSelectsTheTilesWritten) {
    // 512 x 384 in 64-pixel tiles, halved by super-sampling: 256 x 192, 128 x 96, then 64 x 48
    // fits in one tile. Tile (c, r) of level k covers the base pixels (x, y) with
    // x / (64 * 2^k) = c and y / (64 * 2^k) = r, and its footprint adds a margin of a few
    // pixels of each level (MaskFootprintEdges); the set pixels below lie at least 19 base
    // pixels from every tile edge they do not straddle, so that only the tiles covering them
    // are written.
    const Picture base = noise(512, 384, 3, 8, 13);
    save("mbase.png", base);
    save("mbase.tif", base);
    Picture mask(512, 384, 1, 1);
    const int32_t set[][2] = {
        {70, 10},                                        // one pixel
        {300, 200}, {301, 200}, {300, 203}, {301, 203},  // a small block
        {127, 383}, {128, 383},                          // across a tile edge, last row
    };
    for (const auto& p : set) mask.at(p[0], p[1], 0) = 1;
    save("mask.pbm", mask);
    // The tiles (column, row) of each level, from the rule above:
    // (70, 10): base (1, 0), level 1 (0, 0), level 2 (0, 0);
    // (300..301, 200..203): base (4, 3), level 1 (2, 1), level 2 (1, 0);
    // (127, 383), (128, 383): base (1, 5) and (2, 5), level 1 (0, 2) and (1, 2), level 2 (0, 1).
    // Level 3 is one tile, which holds them all.
    const std::vector<std::set<std::pair<int32_t, int32_t>>> written = {
        {{1, 0}, {4, 3}, {1, 5}, {2, 5}},
        {{0, 0}, {2, 1}, {0, 2}, {1, 2}},
        {{0, 0}, {1, 0}, {0, 1}},
        {{0, 0}},
    };
    const std::vector<Picture> want = decimateChain(
        base, 2, 1, KRO_INTER_SUPER, {{512, 384}, {256, 192}, {128, 96}, {64, 48}});
    const std::string args = "--tile 64 --mask " + path("mask.pbm") + " ";

    // Deep Zoom: the base is level 9 (2^9 = 512); exactly the selected tiles' files exist.
    ASSERT_EQ(runPyramid(args + path("mbase.png") + " " + path("masked.dzi")).exitCode, 0);
    for (size_t k = 0; k < written.size(); ++k) {
        const std::string folder = path("masked_files/" + std::to_string(9 - int32_t(k)));
        SCOPED_TRACE(folder);
        std::set<std::string> files, expected;
        DIR* listing = opendir(folder.c_str());
        ASSERT_TRUE(listing);
        while (const dirent* entry = readdir(listing))
            if (entry->d_name[0] != '.') files.insert(entry->d_name);
        closedir(listing);
        for (const auto& tile : written[k]) {
            const std::string name =
                std::to_string(tile.first) + "_" + std::to_string(tile.second) + ".png";
            expected.insert(name);
            expectSame(load(folder.substr(dir().size()) + "/" + name),
                       crop(want[k], tile.first * 64, tile.second * 64,
                            std::min(64, want[k].width - tile.first * 64),
                            std::min(64, want[k].height - tile.second * 64)));
        }
        EXPECT_EQ(files, expected);
    }

    // TIFF, from a streamed TIFF and from a PNG held whole: the selected tiles hold the
    // chain's pixels, the others zeros.
    for (const char* input : {"mbase.tif", "mbase.png"}) {
        SCOPED_TRACE(input);
        const std::string out = path("masked.tif");
        ASSERT_EQ(runPyramid(args + path(input) + " " + out).exitCode, 0);
        const std::vector<Page> pages = readPages(out, false);
        ASSERT_EQ(pages.size(), want.size());
        for (size_t k = 0; k < pages.size(); ++k) {
            Picture expected(want[k].width, want[k].height, 3, 8);
            for (const auto& tile : written[k]) {
                const int32_t x0 = tile.first * 64, y0 = tile.second * 64;
                for (int32_t y = y0; y < std::min(want[k].height, y0 + 64); ++y)
                    for (int32_t x = x0; x < std::min(want[k].width, x0 + 64); ++x)
                        for (int32_t c = 0; c < 3; ++c) expected.at(x, y, c) = want[k].at(x, y, c);
            }
            SCOPED_TRACE("level " + std::to_string(k));
            expectSame(pages[k].picture, expected);
        }
    }
}

TEST(KroPyramid, MaskOfABaseInOneTile) {
    // 40 x 30 fits in one tile: the base is the only level, its one tile written when the mask
    // holds a set pixel.
    save("lone.png", noise(40, 30, 3, 8, 19));
    Picture empty(40, 30, 1, 1), one(40, 30, 1, 1);
    one.at(39, 29, 0) = 1;
    save("lone-empty.pbm", empty);
    save("lone-one.pbm", one);
    for (const char* mask : {"lone-empty.pbm", "lone-one.pbm"}) {
        SCOPED_TRACE(mask);
        const ToolRun run = runPyramid("--mask " + path(mask) + " " + path("lone.png") + " " +
                                       path("lone.dzi"));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        struct stat st;
        // The base is Deep Zoom level 6 (2^6 = 64 >= 40 > 32).
        EXPECT_EQ(stat(path("lone_files/6/0_0.png").c_str(), &st) == 0, mask[5] == 'o');
    }
}

TEST(KroPyramid, MaskFootprintEdges) {
    // A tile is written when a set mask pixel lies in its footprint: the rectangle of the
    // level above it reads, taken on level by level down to the base. One set pixel just
    // inside each side of the footprint of an inner tile writes it; one just outside does not.
    // 1024 x 768 in 64-pixel tiles, halved: tile (1, 1) of levels 1 and 2 is inside each level.
    const Picture base = noise(1024, 768, 1, 8, 17);
    save("edges.png", base);
    const KroRatio half = {1, 2, 1, 2};
    const std::vector<KroRatio> factors(4, half);
    const KroPyramidPlan plan = {1024, 768, KRO_DEPTH_8U, KRO_INTER_SUPER,
                                 KRO_PYRAMID_FROM_ABOVE, 4, factors.data()};
    for (int32_t level = 1; level <= 2; ++level) {
        KroRect r = {64, 64, 64, 64};
        for (int32_t j = level; j >= 1; --j) {
            KroRect source;
            ASSERT_TRUE(kroPyramidTileSource(&plan, j, &r, &source));
            r = source;
        }
        // The footprint holds the base pixels the tile covers, 64 * 2^level from 64 * 2^level.
        const int32_t side = 64 << level;
        ASSERT_LE(r.x, side);
        ASSERT_GE(r.x + r.width, 2 * side);
        const int32_t cx = r.x + r.width / 2, cy = r.y + r.height / 2;
        const struct {
            int32_t x, y;
            bool written;
        } pixels[] = {
            {r.x, cy, true}, {r.x - 1, cy, false},                          // left
            {r.x + r.width - 1, cy, true}, {r.x + r.width, cy, false},      // right
            {cx, r.y, true}, {cx, r.y - 1, false},                          // top
            {cx, r.y + r.height - 1, true}, {cx, r.y + r.height, false},    // bottom
        };
        for (const auto& p : pixels) {
            SCOPED_TRACE("level " + std::to_string(level) + ", pixel " + std::to_string(p.x) +
                         "," + std::to_string(p.y));
            Picture mask(1024, 768, 1, 1);
            mask.at(p.x, p.y, 0) = 1;
            save("edge.pbm", mask);
            ASSERT_EQ(runPyramid("--tile 64 --mask " + path("edge.pbm") + " " +
                                 path("edges.png") + " " + path("edges.dzi"))
                          .exitCode,
                      0);
            // The base is Deep Zoom level 10 (2^10 = 1024); each run replaces the tile folder.
            struct stat st;
            const std::string tile =
                path("edges_files/" + std::to_string(10 - level) + "/1_1.png");
            EXPECT_EQ(stat(tile.c_str(), &st) == 0, p.written);
        }
    }
}

TEST(KroPyramid, RefusalsExitWithTwo) {
    save("small.png", noise(40, 30, 3, 8, 3));
    save("small-mask.pbm", Picture(40, 29, 1, 1));
    const std::string in = path("small.png");
    const struct {
        std::string args, message;
    } cases[] = {
        {"--factor 3 " + in + " " + path("a.dzi"), "Deep Zoom pyramid halves each level"},
        {"--factor 3/2 " + in + " " + path("a.dzi"), "Deep Zoom pyramid halves each level"},
        {"--factor 1 " + in + " " + path("a.tif"), "bad factor '1'"},
        {"--factor 2/3 " + in + " " + path("a.tif"), "bad factor '2/3'"},
        {"--factor x " + in + " " + path("a.tif"), "bad factor 'x'"},
        {"--levels 0 " + in + " " + path("a.tif"), "bad level count '0'"},
        {"--levels 6 " + in + " " + path("a.tif"), "level 5 of a 40x30 base would be smaller"},
        {"--levels 2 --min-size 9 " + in + " " + path("a.tif"), "at most one of --levels"},
        {"--tile 100 " + in + " " + path("a.tif"), "bad tile size '100'"},
        {"--method box " + in + " " + path("a.tif"), "unknown method 'box'"},
        {"--subifd " + in + " " + path("a.dzi"), "--subifd is for TIFF outputs"},
        {"--tile-format jpg " + in + " " + path("a.tif"), "--tile-format is for Deep Zoom"},
        {in + " " + path("a.png"), "cannot tell the output format"},
        {path("missing.png") + " " + path("a.tif"), "input:"},
        {"--mask " + path("small-mask.pbm") + " " + in + " " + path("a.tif"),
         "is 40x29, the input is 40x30"},
        {"--mask " + in + " " + in + " " + path("a.dzi"), "is not a 1-bit image"},
        {"--mask " + path("missing.pbm") + " " + in + " " + path("a.tif"), "mask: cannot open"},
        {in + " " + in.substr(0, in.size() - 3) + "tif --levels 1 --levels 2", "given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = runPyramid(c.args);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("kro-pyramid: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    struct stat st;
    EXPECT_NE(stat(path("a.tif").c_str(), &st), 0);
    EXPECT_NE(stat(path("a.dzi").c_str(), &st), 0);
}

TEST(KroPyramid, ManPageIsMadeFromTheHelpText) {
#ifndef KRO_PYRAMID_MAN
    GTEST_SKIP() << "no Python to make the man page";
#else
    std::string sources = __FILE__;
    sources = sources.substr(0, sources.rfind("/tests/"));
    EXPECT_EQ(readFile(sources + "/tools/kro-pyramid.1"), readFile(KRO_PYRAMID_MAN))
        << "tools/kro-pyramid.1 is out of date: copy it from " << KRO_PYRAMID_MAN;
    const ToolRun help = runPyramid("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output, readFile(sources + "/tools/kro_pyramid_help.txt"));
#endif
}
