// The hostile files of fuzz/files (made by fuzz/make_tool_files.py) through kro-resize: a file
// that claims a size the tool cannot serve ("size-...") is refused with exit code 2 from its
// header, before memory is taken for its pixels (a 68-byte PNG of 2147483647 x 1 RGBA 16-bit
// pixels, a PBM of 2147483647 x 1, a TIFF of that width, ...); damaged data ("damaged-...") ends the run with
// exit code 1 or 2. Never a crash, never an output left behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tool_run.h"

using namespace tool_tests;

namespace {

std::string filesFolder() {
    std::string here = __FILE__;  // .../tests/tools/hostile_files_test.cpp
    for (int i = 0; i < 3; ++i) here = here.substr(0, here.find_last_of('/'));
    return here + "/fuzz/files/";
}

}  // namespace

TEST(HostileFiles, RefusedWithAnExitCodeInLittleMemory) {
    // A size refused from the header costs next to nothing; damaged data may be read until
    // the damage, with the rows and bands a 65500-pixel-wide image needs.
#if defined(__SANITIZE_ADDRESS__)
    const bool measured = false;  // the sanitizer's own memory tells nothing
#else
    const bool measured = true;
#endif
    std::vector<std::string> names;
    if (DIR* d = opendir(filesFolder().c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 10u) << filesFolder();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const bool size = name.rfind("size-", 0) == 0;
        ASSERT_TRUE(size || name.rfind("damaged-", 0) == 0) << "unknown kind of file";
        for (const char* out : {"hostile.png", "hostile.tif"}) {
            SCOPED_TRACE(out);
            int code = 0;
            const long kib =
                peakKib({filesFolder() + name, path(out), "--scale", "1/2"}, &code);
            if (size) {
                EXPECT_EQ(code, 2);
            } else {
                EXPECT_TRUE(code == 1 || code == 2) << "exit code " << code;
            }
            if (measured) {
                EXPECT_LT(kib, (size ? 32 : 160) * 1024) << "KiB";
            }
            EXPECT_NE(access(path(out).c_str(), F_OK), 0) << "an output was left";
        }
    }
}
