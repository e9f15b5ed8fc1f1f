// The plan of a kro-resize run: the options checked against the input, and everything the run
// needs settled before the output is opened (formats, factors, the result's size, metadata).
#pragma once

#include <stdint.h>

#include <string>

#include "image_io.h"
#include <memory>

#include "kro_image.h"
#include "row_reader.h"
#include "output_file.h"
#include "resample.h"
#include "resize_parse.h"
#include "size_request.h"
#include "streamed_image.h"
#include "tiff_file.h"

namespace kro_tools {

class Progress;

// The input as the plan opened it: a TIFF served by pieces, or an image held whole; the mask.
struct Input {
    TiffReader reader;                // a TIFF, served by tiles
    std::unique_ptr<RowReader> rows;  // another file, read row by row
    KroImage whole;                   // an input held whole (for --tile)
    FileImage info;
    KroImage mask;
    FileImage maskInfo;
};

struct Plan {
    Options options;
    Request request;
    bool sizeGiven = false;  // by --size, --width or --height (else --scale)
    SizeRequest size;
    FileFormat inFormat = FileFormat::Unknown, outFormat = FileFormat::Unknown;
    bool tiffOut = false;
    bool streamIn = false;   // the source is read by pieces as the library asks
    bool streamOut = false;  // the result is written by pieces as the library finishes them
    bool banded = false;     // streamed by bands of rows through the window calls
    OutputOptions output;  // the TIFF, PNG, JPEG and WebP settings
    int32_t depth = 0;  // the depth the library resamples in
    int32_t outWidth = 0, outHeight = 0, outChannels = 0;
    Sample outSample = Sample::U8;
    bool planes = false;  // the result keeps one plane per channel
    AlphaRule alpha;
    Metadata meta;  // the output's: resolution scaled with the image
    int32_t threads = 0;  // the library's threads: --threads, else KRO_NUM_THREADS, else all cores
    double readSeconds = 0;
};

// Checks the options, opens or reads the input and the mask, and settles the run. A refusal ends
// the process with exit code 2 before anything is written.
void makePlan(const Options& options, Input& input, Progress& progress, Plan& plan);

// The output file's image.
OutputImage outputImage(const Plan& plan);

// The --verbose lines of the plan.
void printPlan(const Plan& plan, const Input& input);

const char* sampleName(Sample s);

}  // namespace kro_tools
