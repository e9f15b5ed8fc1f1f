// kro-resize never leaves a partial output and never overwrites its input: a write that fails or
// is killed leaves the old output as it was, and an output that is the input is refused.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../tools/image_io.h"
#include "tool_run.h"

using kro_tools::Picture;
using namespace tool_tests;

namespace {

// A fresh directory per test, so that left-over temporary files can be counted.
class SafeWrite : public testing::Test {
protected:
    void SetUp() override {
        folder = path(testing::UnitTest::GetInstance()->current_test_info()->name());
        mkdir(folder.c_str(), 0755);
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    // Names in the folder that start with '.', as the temporary files do.
    std::vector<std::string> hidden() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != ".." && n[0] == '.') names.push_back(n);
            }
            closedir(d);
        }
        return names;
    }
    void saveNoise(const std::string& name, int32_t w, int32_t h) const {
        Picture p(w, h, 3, 8);
        uint32_t s = 12345;
        for (uint16_t& v : p.values) {
            s = s * 1664525u + 1013904223u;
            v = uint16_t(s >> 24);
        }
        std::string error;
        ASSERT_TRUE(kro_tools::writePicture(file(name), p, error)) << error;
    }
    std::string folder;
};

}  // namespace

TEST_F(SafeWrite, OutputThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
    saveNoise("in.png", 8, 8);
    saveNoise("mask-src.ppm", 8, 8);
    const std::string original = readFile(file("in.png"));
    ASSERT_EQ(link(file("in.png").c_str(), file("hard.png").c_str()), 0);
    ASSERT_EQ(symlink(file("in.png").c_str(), file("soft.png").c_str()), 0);
    struct Case {
        const char* name;
        std::string output;
    } cases[] = {
        {"same name", file("in.png")},
        {"through ./", folder + "/./in.png"},
        {"through ..", folder + "/../" + folder.substr(folder.find_last_of('/') + 1) + "/in.png"},
        {"hard link", file("hard.png")},
        {"symbolic link", file("soft.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = runTool(file("in.png") + " " + c.output + " --scale 2");
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("is the input"), std::string::npos) << run.output;
        EXPECT_EQ(readFile(file("in.png")), original);
    }
    // The mask is an input too.
    Picture mask(8, 8, 1, 1);
    std::string error;
    ASSERT_TRUE(kro_tools::writePicture(file("mask.pbm"), mask, error)) << error;
    const std::string maskBytes = readFile(file("mask.pbm"));
    ToolRun run = runTool(file("in.png") + " " + file("mask.pbm") + " --scale 2 --mask " +
                          file("mask.pbm"));
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_EQ(readFile(file("mask.pbm")), maskBytes);
    EXPECT_TRUE(hidden().empty());
}

TEST_F(SafeWrite, FailedWriteLeavesTheOldOutputAndNoTemporaryFile) {
    // A file-size limit makes the write fail part way, as a full disk does.
    saveNoise("in.ppm", 64, 64);
    writeFile(file("out.png"), "old output");
    writeFile(file("out.ppm"), "old output");
    writeFile(file("out.tif"), "old output");
    for (const char* out : {"out.png", "out.ppm", "out.tif"}) {
        SCOPED_TRACE(out);
        ToolRun run = runShell("bash -c 'ulimit -f 8; exec " + std::string(KRO_RESIZE_PATH) +
                               " " + file("in.ppm") + " " + file(out) + " --scale 2'");
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find("cannot write"), std::string::npos) << run.output;
        EXPECT_EQ(readFile(file(out)), "old output");
        EXPECT_TRUE(hidden().empty());
    }
    // Without the limit the same run replaces the output.
    ToolRun run = runTool(file("in.ppm") + " " + file("out.ppm") + " --scale 2");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(readFile(file("out.ppm")).size(), 15u + 128 * 128 * 3);  // "P6\n128 128\n255\n"
}

TEST_F(SafeWrite, FullDiskSaysSoAndKeepsTheOldOutput) {
    // A 256 KiB file system of its own (a tmpfs in a mount namespace) fills up part way through
    // a result of 768 x 768 pixels of noise (in every format over 256 KiB): the message gives the system's reason, the old output stays, and no
    // temporary file is left. Where mount namespaces are not allowed the test cannot run.
    if (runShell("unshare -m true").exitCode != 0) GTEST_SKIP() << "no mount namespaces here";
    saveNoise("in.ppm", 512, 512);
    const std::string disk = file("disk");
    mkdir(disk.c_str(), 0755);
    for (const char* out : {"out.png", "out.ppm", "out.tif", "out.jpg", "out.webp"}) {
        SCOPED_TRACE(out);
        const std::string target = disk + "/" + out;
        ToolRun run = runShell(
            "unshare -m sh -c 'mount -t tmpfs -o size=256k none " + disk + " || exit 99; " +
            "printf \"old output\" > " + target + "; " + KRO_RESIZE_PATH + " " + file("in.ppm") +
            " " + target + " --scale 3/2; code=$?; cat " + target + "; echo; ls -A " +
            disk + "; exit $code'");
        if (run.exitCode == 99) GTEST_SKIP() << "tmpfs cannot be mounted here: " << run.output;
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find("cannot write '" + target + "': No space left on device"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Write Error"), std::string::npos) << run.output;
        // What the shell printed after the message: the old output, then the folder's only file.
        const std::string tail = run.output.substr(run.output.find('\n') + 1);
        EXPECT_EQ(tail, std::string("old output\n") + out + "\n");
    }
}

TEST_F(SafeWrite, KilledWriteLeavesTheOldOutput) {
    // A large noisy PNG takes seconds to compress: the run is stopped while the temporary file is
    // being written. SIGTERM is caught and removes it; SIGKILL leaves it, but not the target.
    saveNoise("in.ppm", 1500, 1500);
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        writeFile(file("out.png"), "old output");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(KRO_RESIZE_PATH, KRO_RESIZE_PATH, file("in.ppm").c_str(),
                  file("out.png").c_str(), "--scale", "3", "--method", "nearest", (char*)nullptr);
            _exit(127);
        }
        bool seen = false;
        for (int i = 0; i < 20000 && !seen; ++i) {
            seen = !hidden().empty();
            if (!seen) usleep(500);
        }
        ASSERT_TRUE(seen) << "no temporary file appeared";
        kill(child, sig);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was stopped";
        EXPECT_EQ(readFile(file("out.png")), "old output");
        if (sig == SIGTERM) {
            EXPECT_TRUE(hidden().empty());
        }
        for (const std::string& n : hidden()) unlink(file(n).c_str());
    }
}

TEST_F(SafeWrite, DamagedInputTileLeavesTheOldOutput) {
    // A TIFF whose compressed tile data is damaged half way fails while it streams into a TIFF
    // result that is already being written: exit code 1, the old output as it was, no
    // temporary file left.
    saveNoise("in.ppm", 64, 64);
    ToolRun made = runTool(file("in.ppm") + " " + file("in.tif") +
                           " --scale 1 --method nearest --tile 16x16 --compression lzw");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::string bytes = readFile(file("in.tif"));
    ASSERT_EQ(bytes.substr(0, 2), "II");
    // libtiff writes the tiles first and the directory (whose offset is in bytes 4 to 7) last.
    const size_t directory = size_t((unsigned char)bytes[4]) | size_t((unsigned char)bytes[5]) << 8 |
                             size_t((unsigned char)bytes[6]) << 16 |
                             size_t((unsigned char)bytes[7]) << 24;
    ASSERT_GT(directory, 1000u);
    for (size_t i = directory / 2; i < directory / 2 + 400; ++i) bytes[i] = char(0xFF);
    writeFile(file("in.tif"), bytes);
    writeFile(file("out.tif"), "old output");
    ToolRun run = runTool(file("in.tif") + " " + file("out.tif") + " --scale 2");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot be decoded"), std::string::npos) << run.output;
    EXPECT_EQ(readFile(file("out.tif")), "old output");
    EXPECT_TRUE(hidden().empty());
}
