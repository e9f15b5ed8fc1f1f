// kro_bench: every matrix row measured for kro, for the peer resampler on the same buffers
// and for the row's memory-traffic bound, then summed up in one table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bound.h"
#include "images.h"
#include "kro.h"
#include "matrix.h"
#include "table.h"
#ifdef KRO_BENCH_PEER
#include "peer.h"
#endif

namespace {

using Operator = void (*)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t);

// Resize shares the default branch, so each path returns a kro function and the result is never
// null.
Operator kroOperator(Operation operation) {
    switch (operation) {
        case Operation::Zoom:
            return kroZoom;
        case Operation::Decimate:
            return kroDecimate;
        default:
            return kroResize;
    }
}

void countOutput(benchmark::State& state, const Row& row) {
    // The rate counts destination pixels, whichever way the size changes. The invariant-rate flag
    // multiplies the per-pass figure by the iterations and divides by the measured time: 960 x 540
    // zoomed by 2 gives 2.0736 Mpix a pass, so 100 passes in 0.2 s report 1036.8.
    double megapixels = static_cast<double>(row.dstWidth()) * row.dstHeight() / 1e6;
    state.counters[kRateCounter] =
        benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// The row's own images; the peer's differ from kro's only where its format does.
struct RowImages {
    Image& src;
    Image& dst;
};

RowImages rowImages(const Row& row, ImagePool* pool, const Format& format) {
    // The columns of a row pass the same key, so they share buffers wherever their formats agree.
    // The references stay valid until a request with another key makes the pool free these images.
    std::string owner = row.key();
    return {pool->get(owner, "src", format, row.srcWidth, row.srcHeight),
            pool->get(owner, "dst", format, row.dstWidth(), row.dstHeight())};
}

// Cold rows start every pass with both images out of the caches; the flush is not timed.
void evictIfCold(benchmark::State& state, const Row& row, const RowImages& images) {
    if (!row.size.cold) return;
    state.PauseTiming();
    images.src.evictFromCaches();
    images.dst.evictFromCaches();
    state.ResumeTiming();
}

void runKro(benchmark::State& state, const Row& row, ImagePool* pool) {
    // The library may call this function several times while it settles the iteration count. The
    // pool then hands back the existing images, and this setup stays outside the timed loop.
    RowImages images = rowImages(row, pool, row.format);
    ImageHeader* src = images.src.header();
    ImageHeader* dst = images.dst.header();
    Operator op = kroOperator(row.operation);
    const Factor& f = row.factor;
    for (auto _ : state) {
        evictIfCold(state, row, images);
        op(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, row.interpolate);
        benchmark::ClobberMemory();
    }
    countOutput(state, row);
}

#ifdef KRO_BENCH_PEER
void runPeer(benchmark::State& state, const Row& row, ImagePool* pool) {
    // For a 1u_c1 row this asks for 8u_c1 images. The pool's slots include the format name, so
    // they sit beside kro's 1-bit pair under the same owner.
    RowImages images = rowImages(row, pool, peerFormat(row.format));
    for (auto _ : state) {
        evictIfCold(state, row, images);
        peerResize(images.src, images.dst, row.interpolate);
        benchmark::ClobberMemory();
    }
    countOutput(state, row);
}
#endif

void runBound(benchmark::State& state, const Row& row, ImagePool* pool) {
    RowImages images = rowImages(row, pool, row.format);
    // boundPass copies as many bytes as the destination holds, so the scratch buffer must be that
    // large. It is filled before timing starts.
    std::vector<unsigned char> scratch(images.dst.bytes(), 1);
    for (auto _ : state) {
        evictIfCold(state, row, images);
        boundPass(images.src, images.dst, scratch.data());
    }
    countOutput(state, row);
}

// The columns of one row, registered next to each other so that they run back to back.
void registerRow(const Row& row, ImagePool& pool) {
    std::string stem = row.key() + "/";
    // The row is copied into the registration, but the pool is passed by address and must outlive
    // the run.
    benchmark::RegisterBenchmark((stem + kKroColumn).c_str(), runKro, row, &pool)
        ->Unit(benchmark::kMillisecond);
#ifdef KRO_BENCH_PEER
    benchmark::RegisterBenchmark((stem + kPeerColumn).c_str(), runPeer, row, &pool)
        ->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark((stem + kBoundColumn).c_str(), runBound, row, &pool)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the library's own flags, so whatever remains is an unknown
    // argument.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifdef KRO_BENCH_PEER
    peerInit();
#endif
    // Starts empty: images are made only when a benchmark runs, so rows left out by a filter
    // allocate nothing.
    ImagePool pool;
    std::vector<Row> rows = benchMatrix();
    std::vector<std::string> keys;
    for (const Row& row : rows) {
        registerRow(row, pool);
        keys.push_back(row.key());
    }
    std::vector<std::string> notes;
#ifdef KRO_BENCH_PEER
    notes = peerNotes();
    notes.push_back(peerDescription() + ".");
#else
    notes.push_back("built without OpenCV: no peer column.");
#endif
    TableReporter reporter(keys, notes, isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
