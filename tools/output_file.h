// The writer of an output file in any format, taking the image chunk by chunk: a TIFF in its
// tiles or strips, the other formats in bands of rows from the top.
#pragma once

#include <stdio.h>

#include <memory>
#include <string>

#include "chunk_sink.h"
#include "image_io.h"

namespace kro_tools {

class Progress;

// The image an output file holds.
struct OutputImage {
    FileFormat format = FileFormat::Unknown;
    int32_t width = 0, height = 0, channels = 0;
    Sample sample = Sample::U8;
    bool planes = false;  // TIFF: one plane per channel
};

struct TiffLayout;
// The layout of a TIFF output.
TiffLayout tiffLayout(const OutputImage& image, const TiffOptions& options);

// Opens the writer on `file` (the caller has checked the format with formatCanHold); the bands
// of the formats other than TIFF are `bandRows` rows. Null with a one-line reason.
std::unique_ptr<ChunkSink> openOutput(FILE* file, const std::string& path,
                                      const OutputImage& image, const Metadata& meta,
                                      const OutputOptions& options, int32_t bandRows,
                                      Progress* progress, std::string& error);

}  // namespace kro_tools
