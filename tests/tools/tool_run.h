// Running kro-resize as a program from the tool tests, and the files they share.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../tools/image_io.h"

namespace tool_tests {

// A directory of this test process's own, made fresh by mkdtemp: a name from the process id
// alone meets the files of an earlier run whose process had the same id (ids are reused), and
// a test that expects a file not to exist, or makes a link, would then fail.
inline std::string dir() {
    static const std::string d = [] {
        std::string name = testing::TempDir() + "kro_resize_XXXXXX";
        if (!mkdtemp(&name[0])) {
            perror("mkdtemp");
            abort();
        }
        return name + "/";
    }();
    return d;
}
inline std::string path(const std::string& name) { return dir() + name; }

struct ToolRun {
    int exitCode;  // -1 when the program did not exit normally
    std::string output;
};

// Runs a shell command line (stdout and stderr captured together).
inline ToolRun runShell(const std::string& command) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    ToolRun run{-1, ""};
    if (!p) return run;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
    int status = pclose(p);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline ToolRun runTool(const std::string& args) {
    return runShell(std::string(KRO_RESIZE_PATH) + " " + args);
}

inline std::string readFile(const std::string& name) {
    std::string bytes;
    FILE* f = fopen(name.c_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

inline void writeFile(const std::string& name, const std::string& bytes) {
    FILE* f = fopen(name.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Pictures in the test folder, by name.
inline void save(const std::string& name, const kro_tools::Picture& picture) {
    std::string error;
    ASSERT_TRUE(kro_tools::writePicture(path(name), picture, error)) << error;
}

inline kro_tools::Picture load(const std::string& name) {
    kro_tools::Picture picture;
    std::string error;
    EXPECT_TRUE(kro_tools::readPicture(path(name), picture, error)) << error;
    return picture;
}

inline void expectSame(const kro_tools::Picture& a, const kro_tools::Picture& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_TRUE(a.values == b.values) << "the values differ";
}

// A picture of pseudo-random values from `seed`.
inline kro_tools::Picture noise(int32_t w, int32_t h, int32_t channels, int32_t bits,
                                uint32_t seed) {
    kro_tools::Picture p(w, h, channels, bits);
    for (uint16_t& v : p.values) {
        seed = seed * 1664525u + 1013904223u;
        v = uint16_t((seed >> 8) % (p.maxValue() + 1));
    }
    return p;
}

// Peak resident memory of a run of kro-resize, in KiB; -1 when it did not exit with 0, unless
// `exitCode` is given to take the code (-1 for a run ended by a signal).
inline long peakKib(const std::vector<std::string>& args, int* exitCode = nullptr) {
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(KRO_RESIZE_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KRO_RESIZE_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return -1;
    if (exitCode) {
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return usage.ru_maxrss;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

}  // namespace tool_tests
