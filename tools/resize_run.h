// Running a planned kro-resize job: the source and result images are made (streamed from and to
// files, or held whole), the result's writer is opened on the output, and the library resamples.
#pragma once

#include <memory>

#include "band_resample.h"
#include "chunk_sink.h"
#include "kro_image.h"
#include "resize_plan.h"
#include "safe_output.h"
#include "streamed_image.h"
#include "tiff_file.h"

namespace kro_tools {

class Progress;

// The images and writers of one run.
struct Run {
    StreamedImage streamedSource, streamedResult;
    KroImage working, tiledSource, tiledResult, result;
    std::unique_ptr<ChunkSink> writer;  // a streamed result's file
    BandCounts bands;                   // of a banded run
    ImageRoi roi = {0, 0, 0, 0, 0}, maskRoi = {0, 0, 0, 0, 0};
    double runSeconds = 0;  // resampling alone (file time in the callbacks taken out)
    double writeSeconds = 0;
};

// Premultiplies a whole image's colours by alpha (whose opaque value is `top`), or undoes it.
void premultiplyWhole(KroImage& image, double top, bool undo);

// Opens the result's writer on `out`, makes the images and calls the library. Returns 0, or the
// exit code of a failure (already reported).
int runResize(Plan& plan, Input& input, SafeOutput& out, Progress& progress, Run& run);

}  // namespace kro_tools
