// PNG files read row by row through libpng; an interlaced file is decoded whole on opening.
#pragma once

#include <png.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "png_errors.h"
#include "row_reader.h"

namespace kro_tools {

class PngReader : public HeldRows {
public:
    ~PngReader() override;
    // Reads the header and the chunks before the pixels (resolution, ICC profile, texts); the
    // size is checked before libpng allocates any row.
    bool open(const std::string& path, std::string& error);
    bool readRow(unsigned char* row) override;
    bool restart() override;
    bool heldWhole() const override { return interlaced_; }

private:
    bool start(bool first);
    void close();

    std::string path_;
    FILE* file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop pngInfo_ = nullptr;
    std::vector<png_bytep> rowPointers_;  // an interlaced image's rows
    PngError pngError_ = {{0}, nullptr, "reading", 1};
    bool interlaced_ = false;
};

}  // namespace kro_tools
