// The resampling of a kro-resize run.
#include "resize_run.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "output_file.h"
#include "progress.h"
#include "tool_exit.h"

namespace kro_tools {
namespace {

// Rows of the bands in which a streamed result goes to a PNG or netpbm file.
constexpr int32_t kBandRows = 64;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A whole image in another depth, row by row.
bool convertWhole(const KroImage& from, KroImage& to, int32_t depth) {
    if (!to.create(from.width(), from.height(), from.channels(), depth, 0, 0, from.dataOrder(),
                   false))
        return false;
    const bool planes = from.dataOrder() == KRO_DATA_ORDER_PLANE;
    const int32_t rows = from.height() * (planes ? from.channels() : 1);
    const size_t count = size_t(from.width()) * (planes ? 1 : from.channels());
    for (int32_t r = 0; r < rows; ++r)
        convertSamples(from.data() + size_t(r) * from.widthStep(), sampleOf(from.depth()),
                       to.data() + size_t(r) * to.widthStep(), sampleOf(depth), count, false);
    return true;
}

// The window call running (or null), for the exit hook.
const char* g_bandedOperation = nullptr;

// The library's default error handler ends the process; this says what failed.
void reportLibraryExit() {
    const char* op = runningOperation() ? runningOperation() : g_bandedOperation;
    if (op) {
        int32_t status = kroGetErrStatus();
        stop(1, "%s failed: %s (status %d)", op, statusText(status), status);
    }
}

// A source read row by row: resampled by bands of result rows through the window calls.
int runBands(Plan& plan, Input& input, SafeOutput& out, Progress& progress, Run& run) {
    const Options& o = plan.options;
    std::string error;
    run.writer = openOutput(out.file(), o.output, outputImage(plan), plan.meta, plan.output,
                            kBandRows, &progress, error);
    if (!run.writer) return stop(3, "%s", error.c_str());
    BandJob job;
    job.op = o.op;
    job.method = o.method;
    job.factors = plan.request.factors;
    job.depth = plan.depth;
    job.roi = o.roiGiven || plan.request.coi ? &run.roi : nullptr;
    job.mask = o.maskGiven ? input.mask.header() : nullptr;
    job.alpha = plan.alpha;
    job.width = plan.outWidth;
    job.height = plan.outHeight;
    job.channels = plan.outChannels;
    atexit(reportLibraryExit);
    g_bandedOperation = operationName(o.op);
    const auto start = std::chrono::steady_clock::now();
    const int code = runBanded(job, *input.rows, *run.writer, &progress, run.bands, error);
    g_bandedOperation = nullptr;
    run.runSeconds = secondsSince(start) - run.bands.readSeconds - run.bands.writeSeconds;
    plan.readSeconds += run.bands.readSeconds;
    run.writeSeconds = run.bands.writeSeconds;
    return code ? stop(code, "%s", error.c_str()) : 0;
}

}  // namespace

// Premultiplies a whole image's colours by alpha, or undoes it.
void premultiplyWhole(KroImage& image, double top, bool undo) {
    const size_t step = size_t(image.widthStep());
    premultiplyRows(image.data(), sampleOf(image.depth()), image.channels(),
                    image.dataOrder() == KRO_DATA_ORDER_PLANE, image.width(), image.height(),
                    step, step * size_t(image.height()), top, undo);
}

int runResize(Plan& plan, Input& input, SafeOutput& out, Progress& progress, Run& run) {
    const Options& o = plan.options;
    const Request& request = plan.request;
    const Factors& f = request.factors;
    const FileImage& info = input.info;
    const int32_t depth = plan.depth;
    std::string error;

    run.roi = ImageRoi{request.coi, request.roiX, request.roiY,
                       o.roiGiven ? request.roiWidth : info.width,
                       o.roiGiven ? request.roiHeight : info.height};
    run.maskRoi = ImageRoi{0, request.roiX, request.roiY, run.roi.width, run.roi.height};
    if (o.maskGiven && o.roiGiven) input.mask.header()->roi = &run.maskRoi;
    if (plan.banded) return runBands(plan, input, out, progress, run);

    // The source: streamed from the TIFF, or the whole image (in the working depth, alpha
    // premultiplied, in memory tiles when asked for).
    ImageHeader* src = nullptr;
    if (plan.streamIn) {
        // A file read row by row keeps the source rows of one row of destination tiles (or
        // of the 64-row cells of a zoom into memory), with room for the kernels' margins.
        const int64_t cellRows = plan.tiffOut ? plan.output.tiff.tileHeight : kBandRows;
        input.reader.reserveRows(int32_t(std::min<int64_t>(
            info.height, (cellRows * f.ySrc + f.yDst - 1) / f.yDst + 8)));
        if (!run.streamedSource.createSource(input.reader, depth, plan.alpha, nullptr, error))
            fail(error);
        src = run.streamedSource.header();
    } else {
        KroImage* plain = &input.whole;
        if (depth != input.whole.depth()) {
            if (!convertWhole(input.whole, run.working, depth)) fail("out of memory");
            plain = &run.working;
        }
        if (o.premultiply) premultiplyWhole(*plain, plan.alpha.top, false);
        if (request.tileWidth) {
            if (!run.tiledSource.create(info.width, info.height, info.channels, depth,
                                        request.tileWidth, request.tileHeight))
                fail("out of memory");
            run.tiledSource.copyFromPlain(*plain);
            src = run.tiledSource.header();
        } else {
            src = plain->header();
        }
    }
    if (o.roiGiven || request.coi) src->roi = &run.roi;
    if (o.maskGiven) src->maskRoi = input.mask.header();

    // The result: streamed to a TIFF, or from a streamed source to a PNG or netpbm file in
    // bands of rows, or whole in memory.
    ImageHeader* dst = nullptr;
    // The library takes source and result in one data order; with one channel both orders lay
    // the rows out alike.
    const int32_t order = info.planes ? KRO_DATA_ORDER_PLANE : KRO_DATA_ORDER_PIXEL;
    const int32_t outW = plan.outWidth, outH = plan.outHeight, outChannels = plan.outChannels;
    if (plan.streamOut) {
        run.writer = openOutput(out.file(), o.output, outputImage(plan), plan.meta, plan.output, kBandRows,
                                nullptr, error);
        if (!run.writer ||
            !run.streamedResult.createResult(*run.writer, outW, outH, outChannels, depth, order,
                                             plan.alpha, &progress, error))
            return stop(3, "%s", error.c_str());
        dst = run.streamedResult.header();
    } else {
        // Pixels outside a mask stay black; without one the library writes every pixel.
        if (!run.result.create(outW, outH, outChannels, depth, 0, 0, order, o.maskGiven))
            fail("out of memory");
        if (request.tileWidth) {
            if (!run.tiledResult.create(outW, outH, outChannels, depth, request.tileWidth,
                                        request.tileHeight))
                fail("out of memory");
            dst = run.tiledResult.header();
        } else {
            dst = run.result.header();
        }
    }

    atexit(reportLibraryExit);
    progress.update("resampling", 0);
    const auto runStart = std::chrono::steady_clock::now();
    runOperation(o.op, src, dst, f, o.method);
    run.runSeconds = secondsSince(runStart);
    const int32_t status = kroGetErrStatus();
    if (status < 0)
        return stop(1, "%s failed: %s (status %d)", operationName(o.op), statusText(status),
                    status);
    // File time inside the tile callbacks is reading or writing, not resampling.
    run.runSeconds -= run.streamedSource.counts().seconds + run.streamedResult.counts().seconds;
    plan.readSeconds += run.streamedSource.counts().seconds;
    run.writeSeconds = run.streamedResult.counts().seconds;
    if (!run.streamedSource.failure().empty())
        return stop(1, "input: %s", run.streamedSource.failure().c_str());
    if (!run.streamedResult.failure().empty())
        return stop(3, "%s", run.streamedResult.failure().c_str());
    if (o.verbose && request.tileWidth) {
        const KroImage::TileTraffic& s = run.tiledSource.traffic();
        const KroImage::TileTraffic& d = run.tiledResult.traffic();
        printf("tiles   source %lld obtained and released, result %lld\n",
               (long long)(s.reads + s.writes), (long long)(d.reads + d.writes));
    }
    return 0;
}

}  // namespace kro_tools
