// A resampling streamed by bands of destination rows through the library's window calls: for each
// band the source rows it reads (the companion call tells which) are read from a row reader into
// a part of the source, the window call computes the band, and the band goes to the output.
// Every byte is the one the whole call writes; memory holds a band of the result and the source
// rows it needs, whatever the image size.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "chunk_sink.h"
#include "kro.h"
#include "resample.h"
#include "row_reader.h"
#include "streamed_image.h"

namespace kro_tools {

class Progress;

// What a banded run did.
struct BandCounts {
    int64_t bands = 0, windows = 0;    // output bands, window calls
    int64_t rowsRead = 0;              // source rows decoded (again after a restart)
    int64_t heldRowsAtMost = 0;        // source rows held at once
    double readSeconds = 0, writeSeconds = 0;
};

struct BandJob {
    Operation op = Operation::Resize;
    int32_t method = KRO_INTER_LINEAR;
    Factors factors;
    int32_t depth = 0;                 // the depth the library works in
    const ImageRoi* roi = nullptr;     // region and channel of interest, or null
    ImageHeader* mask = nullptr;       // the source mask, whole, or null
    AlphaRule alpha;
    int32_t width = 0, height = 0, channels = 0;  // the result
    // Source bytes held for one window call at most: a band whose source rows need more is cut
    // into windows of fewer rows (down to one, which takes what it needs).
    size_t sourceBudget = size_t(64) << 20;
};

// Runs the job from `reader` into `sink` (whose chunks are full-width bands, or a TIFF's tiles:
// every column of a row of them is written from one band). Returns 0; on a failure 1 (the
// library or the input) or 3 (the output), with `error` set.
int runBanded(const BandJob& job, RowReader& reader, ChunkSink& sink, Progress* progress,
              BandCounts& counts, std::string& error);

}  // namespace kro_tools
