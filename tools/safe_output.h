// Output files that appear whole or not at all: the data goes to a temporary file in the target's
// directory, which replaces the target only after a complete, checked and synced write.
#pragma once

#include <stdio.h>

#include <string>

namespace kro_tools {

// Whether two paths name one existing file (same device and inode once links are followed), so
// that "a.png", "./a.png", a hard link and a symbolic link to it all count as the same file.
bool sameFile(const std::string& a, const std::string& b);

class SafeOutput {
public:
    SafeOutput() = default;
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;
    ~SafeOutput();  // removes the temporary file unless committed

    // Creates the temporary file beside `path` (beside the file a symbolic link points at).
    bool open(const std::string& path, std::string& error);
    FILE* file() const { return file_; }
    int descriptor() const;
    const std::string& temporaryPath() const { return temp_; }

    // Flushes, checks for write errors, syncs and closes the temporary file, then renames it over
    // the target and syncs the directory. On failure the temporary file is removed and the
    // target is left as it was.
    bool commit(std::string& error);
    // Removes the temporary file.
    void discard();

private:
    FILE* file_ = nullptr;
    std::string target_, temp_;
};

}  // namespace kro_tools
