// Netpbm files (PBM, PGM, PPM; binary and plain) read row by row. Values whose maximum is not 1,
// 255 or 65535 are rescaled to 8 or 16 bits; PBM bits come out with 1 for white.
#pragma once

#include <stdio.h>

#include <string>

#include "row_reader.h"

namespace kro_tools {

class PnmReader : public RowReader {
public:
    ~PnmReader() override;
    bool open(const std::string& path, std::string& error);
    bool readRow(unsigned char* row) override;
    bool restart() override;

private:
    std::string path_;
    FILE* file_ = nullptr;
    int kind_ = 0;        // 1 to 6 from the magic number P1 to P6
    int64_t maxval_ = 1;
    long raster_ = 0;     // where the first row starts
};

}  // namespace kro_tools
