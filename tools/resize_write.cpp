// Writing and committing a kro-resize result.
#include "resize_write.h"

#include <stdio.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "progress.h"
#include "tool_exit.h"
#include "tiff_file.h"

namespace kro_tools {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether the TIFF written has 64-bit offsets: asked for, or chosen by its size.
bool bigTiff(const Plan& plan) {
    // The short circuit spares working out the layout when BigTIFF was asked for. Otherwise the
    // layout is derived again from the plan, so the answer does not depend on a writer still being
    // open.
    return plan.output.tiff.bigTiff || needsBigTiff(tiffLayout(outputImage(plan), plan.output.tiff));
}

}  // namespace

int writeResult(Plan& plan, Input& input, SafeOutput& out, Progress& progress, Run& run) {
    const Options& o = plan.options;
    std::string error;
    // A streamed result had its rows written while the library resampled, so no separate writing
    // stage is announced for it.
    if (!plan.streamOut) progress.update("writing", 0);
    const auto writeStart = std::chrono::steady_clock::now();
    bool written;
    if (plan.streamOut) {
        written = run.writer->finish(error);
    } else {
        // The order matters: writeImage reads run.result, so the tiles are gathered there first,
        // and the premultiplication is then undone on that plain copy.
        if (plan.request.tileWidth) run.tiledResult.copyToPlain(run.result);
        if (o.premultiply) premultiplyWhole(run.result, plan.alpha.top, true);
        written = writeImage(out.file(), o.output, plan.outFormat, run.result, plan.outSample,
                             plan.meta, plan.output, error, &progress);
    }
    // The commit is tried only after a complete write, so a failed one never replaces the target,
    // and `error` keeps the first reason.
    written = written && out.commit(error);
    // Added, not assigned: runResize has already stored here the file time spent while resampling.
    run.writeSeconds += secondsSince(writeStart);
    progress.finish();
    if (!written) return stop(3, "%s", error.c_str());
    if (!o.verbose) return 0;
    // Tested first because runBands uses neither streamed image, so the tile counts below would
    // say nothing about a banded run.
    if (plan.banded) {
        const BandCounts& b = run.bands;
        printf("bands   %lld result bands, %lld window calls, %lld source rows read, at most "
               "%lld held\n",
               (long long)b.bands, (long long)b.windows, (long long)b.rowsRead,
               (long long)b.heldRowsAtMost);
    } else if (plan.streamOut) {
        const StreamCounts& s = run.streamedSource.counts();
        const StreamCounts& d = run.streamedResult.counts();
        printf("stream  source tiles %lld read (%lld TIFF chunks decoded, at most %lld held), "
               "result tiles %lld written\n",
               (long long)s.obtained, (long long)input.reader.chunksDecoded(),
               (long long)s.heldAtMost, (long long)d.released);
    }
    printf("output  %s: %dx%d, %d channel%s, %s%s\n", o.output.c_str(), plan.outWidth,
           plan.outHeight, plan.outChannels, plan.outChannels == 1 ? "" : "s",
           sampleName(plan.outSample), plan.tiffOut && bigTiff(plan) ? ", BigTIFF" : "");
    // The three times do not overlap: runResize took the file time out of runSeconds and booked it
    // as reading or writing.
    printf("time    read %.1f ms, resample %.1f ms, write %.1f ms\n", 1000 * plan.readSeconds,
           1000 * run.runSeconds, 1000 * run.writeSeconds);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so 524288 prints as 512.0 MiB.
    printf("memory  peak %.1f MiB resident\n", usage.ru_maxrss / 1024.0);
    return 0;
}

}  // namespace kro_tools
