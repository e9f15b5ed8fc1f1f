// Every input of the fuzzer's seed corpus and every regression input found by fuzzing, run
// through the fuzz case in the ordinary (and sanitizer) test builds.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reliability/fuzz_harness.h"

namespace {

std::string fuzzFolder() {
    std::string here = __FILE__;  // .../tests/reliability/fuzz_corpus_test.cpp
    for (int i = 0; i < 3; ++i) here = here.substr(0, here.find_last_of('/'));
    return here + "/fuzz/";
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(folder + "/" + e->d_name);
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The folders are found through this file's path; a Windows build run elsewhere may not see
// them.
#if defined(_WIN32)
#define SKIP_WITHOUT(found) \
    if (!(found)) GTEST_SKIP() << "the fuzz folder is not reachable from here"
#else
#define SKIP_WITHOUT(found)
#endif

void runAll(const std::string& folder, size_t atLeast) {
    const std::vector<std::string> files = filesIn(folder);
    SKIP_WITHOUT(!filesIn(fuzzFolder() + "corpus").empty());
    ASSERT_GE(files.size(), atLeast) << folder;
    for (const std::string& path : files) {
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        EXPECT_EQ(kro_fuzz::kroFuzzCase(bytes.data(), bytes.size()), "") << path;
    }
}

}  // namespace

TEST(FuzzCorpus, SeedsHold) { runAll(fuzzFolder() + "corpus", 1); }

TEST(FuzzCorpus, RegressionsHold) { runAll(fuzzFolder() + "regressions", 0); }

// The harness itself must notice a broken invariant, or a clean run means nothing.
TEST(FuzzCorpus, HarnessSeesAWriteOutsideTheRegion) {
    const std::string seed = fuzzFolder() + "corpus/zoom-roi-coi";
    std::ifstream file(seed, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    SKIP_WITHOUT(!bytes.empty());
    ASSERT_FALSE(bytes.empty());
    kro_fuzz::Case c = kro_fuzz::decodeCase(bytes.data(), bytes.size());
    kro_fuzz::FuzzImage dst;
    dst.build(c.dst);
    dst.snapshot();
    // Channel 1 of pixel (0, 0) lies outside the region (COI 3, ROI from column 4).
    std::string problems;
    {
        std::ostringstream out;
        dst.pixels.data[1] ^= 0xFF;
        kro_fuzz::compareDestination(out, dst, true, false);
        problems = out.str();
    }
    EXPECT_NE(problems.find("outside the region"), std::string::npos) << problems;
    {
        std::ostringstream out;
        dst.pixels.data[1] ^= 0xFF;
        // Channel 2 (COI 3) of pixel (4, 1) is inside.
        dst.pixels.data[1 * dst.image->widthStep + 4 * 3 + 2] ^= 0x01;
        kro_fuzz::compareDestination(out, dst, true, false);
        EXPECT_EQ(out.str(), "");
    }
}

// What the harness compares between paths: tiled with plain only for decimations whose tiled
// bytes are defined equal to the plain ones (nearest by whole numbers, super-sampling by whole
// numbers up to the source tile's size: 1/1 x 1/19 super-sampling over 8 x 8 tiles is not), and
// levels and thread counts only for destinations whose rows do not overlap.
TEST(FuzzCorpus, HarnessComparesOnlyWhatIsDefinedEqual) {
    kro_fuzz::Case c;
    c.op = 1;
    c.xDst = c.xSrc = c.yDst = 1;
    c.src.tiled = true;
    c.src.depth = c.dst.depth = KRO_DEPTH_1U;
    c.src.width = c.src.height = 41;
    c.src.widthStep = 8;
    c.src.imageSize = 8 * 41;
    c.dst.width = 41;
    c.dst.height = 3;
    c.dst.widthStep = 8;
    c.dst.imageSize = 8 * 3;
    const struct {
        int32_t interpolate, ySrc;
        bool equal;
    } rows[] = {
        {KRO_INTER_SUPER, 19, false}, {KRO_INTER_SUPER, 9, false}, {KRO_INTER_SUPER, 8, true},
        {KRO_INTER_SUPER, 5, true},   {KRO_INTER_NN, 19, true},    {KRO_INTER_LINEAR, 4, false},
    };
    for (const auto& r : rows) {
        c.interpolate = r.interpolate;
        c.ySrc = r.ySrc;
        kro_fuzz::FuzzImage src, dst;
        src.build(c.src);
        dst.build(c.dst);
        EXPECT_EQ(kro_fuzz::tiledMustEqualPlain(c, src, dst), r.equal)
            << r.interpolate << " 1/" << r.ySrc;
        EXPECT_TRUE(kro_fuzz::writeOrderFree(dst));
    }
    kro_fuzz::ImagePlan overlapping = c.dst;
    overlapping.depth = KRO_DEPTH_8U;
    overlapping.width = 8;
    overlapping.widthStep = 4;
    kro_fuzz::FuzzImage dst;
    dst.build(overlapping);
    EXPECT_FALSE(kro_fuzz::writeOrderFree(dst));
}
