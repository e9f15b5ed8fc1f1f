// The levels and the output files of a kro-pyramid run.
#include "pyramid_write.h"

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "deep_zoom.h"
#include "progress.h"
#include "pyramid_mask.h"
#include "safe_output.h"
#include "streamed_image.h"
#include "tile_regrid.h"
#include "tile_spool.h"
#include "tool_exit.h"

namespace kro_tools {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Hands a base held whole to `sink` chunk by chunk.
bool copyBase(const PyramidPlan& plan, PyramidInput& input, ChunkSink& sink,
              std::string& error) {
    const int32_t cw = sink.chunkWidth(), ch = sink.chunkHeight();
    const size_t step = size_t(input.whole.widthStep());
    const Sample sample = sampleOf(plan.depth);
    for (int32_t row = 0; row * ch < plan.heights[0]; ++row)
        for (int32_t column = 0; column * cw < plan.widths[0]; ++column) {
            const unsigned char* data = input.whole.data() + size_t(row * ch) * step +
                                        bytesFor(sample, size_t(column * cw) * size_t(plan.channels));
            if (!sink.writeChunk(column, row, sample, data, step, 0)) {
                error = sink.lastError();
                return false;
            }
        }
    return true;
}

// Makes levels 1 to count with kroPyramidBuild, each level's tiles handed to sinks[k - 1] as
// the library completes them, and the base's own tiles to `baseSink`. A TIFF base is read from
// its file once: the tiles the library reads are passed on to baseSink as they come (and any it
// does not read are read for it). Returns 0 or an exit code.
int buildLevels(const PyramidPlan& plan, PyramidInput& input, ChunkSink& baseSink,
                const std::vector<ChunkSink*>& sinks, Progress& progress) {
    std::string error;
    if (!input.streamed && !copyBase(plan, input, baseSink, error))
        return stop(3, "%s", error.c_str());
    TiffReader& reader = input.reader;
    const Sample sample = sampleOf(plan.depth);
    std::unique_ptr<TileRegrid> regrid;
    if (input.streamed)
        regrid.reset(new TileRegrid(
            plan.widths[0], plan.heights[0], plan.channels, sample, reader.serveWidth(),
            reader.serveHeight(), baseSink,
            [&reader, sample](int32_t x, int32_t y, int32_t w, int32_t h, unsigned char* dst,
                              size_t rowStep, std::string& why) {
                if (reader.readRect(x, y, w, h, sample, dst, rowStep, 0)) return true;
                why = "input: " + reader.lastError();
                return false;
            }));
    auto baseDone = [&]() {
        if (!regrid || regrid->finish(error)) return 0;
        return stop(error.compare(0, 6, "input:") == 0 ? 1 : 3, "%s", error.c_str());
    };
    if (plan.count == 0) return baseDone();
    StreamedImage source;
    ImageHeader* base = input.whole.header();
    if (input.streamed) {
        // One tile row of the first level reads about tile * factor base rows, with the
        // kernels' margins.
        const KroRatio& f = plan.factor;
        input.reader.reserveRows(int32_t(std::min<int64_t>(
            plan.heights[0], (int64_t(plan.tile) * f.ySrc + f.yDst - 1) / f.yDst + 8)));
        // The library reads each of the base's tiles once, in order.
        input.reader.readInOrder();
        if (!source.createSource(input.reader, plan.depth, AlphaRule(), &progress, error))
            fail(error);
        source.copyReadsTo(regrid.get());
        base = source.header();
    }
    std::vector<std::unique_ptr<StreamedImage>> levels;
    std::vector<ImageHeader*> headers;
    for (int32_t k = 1; k <= plan.count; ++k) {
        levels.emplace_back(new StreamedImage);
        if (!levels.back()->createResult(*sinks[size_t(k - 1)], plan.widths[size_t(k)],
                                         plan.heights[size_t(k)], plan.channels, plan.depth,
                                         KRO_DATA_ORDER_PIXEL, AlphaRule(), nullptr, error))
            return stop(3, "%s", error.c_str());
        headers.push_back(levels.back()->header());
    }
    const KroPyramidPlan pyramid = pyramidPlanOf(plan);
    progress.update("building the levels", 0);
    kroSetErrMode(KRO_ERRMODE_RETURN);
    kroPyramidBuild(&pyramid, base, headers.data());
    const int32_t status = kroGetErrStatus();
    if (status < 0)
        return stop(1, "kroPyramidBuild failed: %s (status %d)", statusText(status), status);
    if (!source.failure().empty()) return stop(1, "input: %s", source.failure().c_str());
    for (const auto& level : levels)
        if (!level->failure().empty()) return stop(3, "%s", level->failure().c_str());
    return baseDone();
}

// The --verbose lines of the run: the input's reading and the times.
void printTimes(const PyramidInput& input, double buildSeconds, double allSeconds) {
    if (input.streamed)
        printf("read    %lld chunks of the input decoded\n",
               (long long)input.reader.chunksDecoded());
    printf("time    %.3f s levels, %.3f s in all\n", buildSeconds, allSeconds);
}

TiffLayout pageLayout(const PyramidPlan& plan, int32_t level) {
    TiffLayout layout;
    layout.width = plan.widths[size_t(level)];
    layout.height = plan.heights[size_t(level)];
    layout.channels = plan.channels;
    layout.sample = plan.sample;
    layout.options = plan.output.tiff;
    return layout;
}

int writeTiff(const PyramidPlan& plan, PyramidInput& input, Progress& progress) {
    std::string error;
    SafeOutput out;
    if (!out.open(plan.options.output, error)) return stop(3, "%s", error.c_str());
    std::vector<std::unique_ptr<TileSpool>> spools;
    std::vector<ChunkSink*> sinks;
    std::vector<TiffLayout> pages;
    for (int32_t k = 0; k <= plan.count; ++k) pages.push_back(pageLayout(plan, k));
    for (int32_t k = 1; k <= plan.count; ++k) {
        spools.emplace_back(new TileSpool);
        if (!spools.back()->open(plan.widths[size_t(k)], plan.heights[size_t(k)], plan.channels,
                                 sampleOf(plan.depth), plan.tile, error))
            return stop(3, "%s", error.c_str());
        sinks.push_back(spools.back().get());
    }
    TiffLayout first = pages[0];
    first.options.bigTiff = needsBigTiff(pages);
    TiffWriter writer;
    // libtiff closes the descriptor it is given: a copy of the file's own.
    if (!writer.open(dup(out.descriptor()), plan.options.output, first, input.info.meta, error,
                     plan.options.subIfd ? plan.count : 0))
        return stop(3, "%s", error.c_str());
    // The base's page takes its tiles as the base is read; the levels wait in their spools.
    // With a mask, the tiles it does not select are not handed to the writer, which writes
    // them black (zeros) when it ends the page.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<ChunkSink>> masked;
    auto pageSink = [&](int32_t k) -> ChunkSink& {
        if (plan.masked.empty()) return writer;
        masked.emplace_back(new MaskedSink(writer, plan.masked[size_t(k)]));
        return *masked.back();
    };
    if (int code = buildLevels(plan, input, pageSink(0), sinks, progress)) return code;
    const double buildSeconds = secondsSince(start);
    progress.update("writing the pages", 1);
    for (int32_t k = 1; k <= plan.count; ++k) {
        TiffLayout page = pages[size_t(k)];
        page.options.bigTiff = first.options.bigTiff;
        if (!writer.nextPage(page, error) || !spools[size_t(k - 1)]->copyTo(pageSink(k), error))
            return stop(3, "%s", error.c_str());
    }
    if (!writer.finish(error) || !out.commit(error)) return stop(3, "%s", error.c_str());
    progress.finish();
    if (plan.options.verbose) printTimes(input, buildSeconds, secondsSince(start));
    return 0;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void removeTree(const std::string& path) {
    nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// The tile folders are made in a temporary folder beside the target, which replaces it once
// every tile is written.
struct TileFolder {
    std::string path;
    bool kept = false;
    ~TileFolder() {
        if (!path.empty() && !kept) removeTree(path);
    }
};

int writeDeepZoom(const PyramidPlan& plan, PyramidInput& input, Progress& progress) {
    std::string error;
    const std::string& dzi = plan.options.output;
    const std::string target = dzi.substr(0, dzi.size() - 4) + "_files";
    SafeOutput out;
    if (!out.open(dzi, error)) return stop(3, "%s", error.c_str());
    TileFolder folder;
    std::string made = target + ".tmpXXXXXX";
    if (!mkdtemp(&made[0]))
        return stop(3, "cannot make '%s': %s", made.c_str(), strerror(errno));
    folder.path = made;
    const int32_t top = deepZoomTopLevel(plan.widths[0], plan.heights[0]);
    std::vector<std::unique_ptr<DeepZoomTiles>> tiles;
    for (int32_t k = 0; k <= plan.count; ++k) {
        const std::string level = made + "/" + std::to_string(top - k);
        if (mkdir(level.c_str(), 0777) != 0)
            return stop(3, "cannot make '%s': %s", level.c_str(), strerror(errno));
        tiles.emplace_back(new DeepZoomTiles(level, plan.widths[size_t(k)],
                                             plan.heights[size_t(k)], plan.channels,
                                             plan.sample, plan.tile, plan.tileFormat,
                                             plan.tileExt, plan.output));
    }
    // With a mask, the tiles it does not select are dropped: their files are not made.
    std::vector<std::unique_ptr<ChunkSink>> masked;
    std::vector<ChunkSink*> sinks;
    for (size_t k = 0; k < tiles.size(); ++k) {
        sinks.push_back(tiles[k].get());
        if (plan.masked.empty()) continue;
        masked.emplace_back(new MaskedSink(*tiles[k], plan.masked[k]));
        sinks.back() = masked.back().get();
    }
    ChunkSink& baseSink = *sinks.front();
    sinks.erase(sinks.begin());
    const auto start = std::chrono::steady_clock::now();
    if (int code = buildLevels(plan, input, baseSink, sinks, progress)) return code;
    const double buildSeconds = secondsSince(start);
    const std::string xml =
        deepZoomDescription(plan.widths[0], plan.heights[0], plan.tile, plan.tileExt);
    if (fwrite(xml.data(), 1, xml.size(), out.file()) != xml.size())
        return stop(3, "cannot write '%s': %s", dzi.c_str(), strerror(errno));
    // The old tile folder goes, the new one takes its name, then the description is put in place.
    removeTree(target);
    if (rename(made.c_str(), target.c_str()) != 0)
        return stop(3, "cannot rename '%s' to '%s': %s", made.c_str(), target.c_str(),
                    strerror(errno));
    folder.kept = true;
    if (!out.commit(error)) return stop(3, "%s", error.c_str());
    progress.finish();
    if (plan.options.verbose) printTimes(input, buildSeconds, secondsSince(start));
    return 0;
}

}  // namespace

int writePyramid(const PyramidPlan& plan, PyramidInput& input, Progress& progress) {
    return plan.deepZoom ? writeDeepZoom(plan, input, progress)
                         : writeTiff(plan, input, progress);
}

}  // namespace kro_tools
