// kro_bench: every matrix row measured for kro, for the peer resampler on the same buffers
// and for the row's memory-traffic bound, then summed up in one table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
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

// The benchmark also runs against a library that lacks some operations (rows of an operation
// the library does not export are left out), so the operations are bound weakly.
#pragma weak kroZoom
#pragma weak kroDecimate
#pragma weak kroResize

namespace {

using Operator = void (*)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t);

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
    double megapixels = static_cast<double>(row.dstWidth()) * row.dstHeight() / 1e6;
    state.counters[kRateCounter] =
        benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void registerRow(const Row& row, ImagePool& pool) {
    std::string stem = row.key() + "/";
    if (Operator op = kroOperator(row.operation)) {
        benchmark::RegisterBenchmark((stem + kKroColumn).c_str(), [&pool, row,
                                                                   op](benchmark::State& state) {
            ImageHeader* src = pool.get(row.format, row.srcWidth, row.srcHeight).header();
            ImageHeader* dst = pool.get(row.format, row.dstWidth(), row.dstHeight()).header();
            const Factor& f = row.factor;
            for (auto _ : state) {
                op(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, row.interpolate);
                benchmark::ClobberMemory();
            }
            countOutput(state, row);
        })->Unit(benchmark::kMillisecond);
    }
#ifdef KRO_BENCH_PEER
    benchmark::RegisterBenchmark((stem + kPeerColumn).c_str(), [&pool,
                                                                row](benchmark::State& state) {
        Format format = peerFormat(row.format);
        const Image& src = pool.get(format, row.srcWidth, row.srcHeight);
        const Image& dst = pool.get(format, row.dstWidth(), row.dstHeight());
        for (auto _ : state) {
            peerResize(src, dst, row.interpolate);
            benchmark::ClobberMemory();
        }
        countOutput(state, row);
    })->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark((stem + kBoundColumn).c_str(), [&pool,
                                                                 row](benchmark::State& state) {
        const Image& src = pool.get(row.format, row.srcWidth, row.srcHeight);
        const Image& dst = pool.get(row.format, row.dstWidth(), row.dstHeight());
        std::vector<unsigned char> scratch(dst.bytes(), 1);
        for (auto _ : state) boundPass(src, dst, scratch.data());
        countOutput(state, row);
    })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifdef KRO_BENCH_PEER
    peerInit();
#endif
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
#else
    notes.push_back("built without OpenCV: no peer column.");
#endif
    for (Operation op : {Operation::Zoom, Operation::Decimate, Operation::Resize})
        if (!kroOperator(op))
            notes.push_back(std::string("this library has no ") +
                            (op == Operation::Zoom       ? "kroZoom"
                             : op == Operation::Decimate ? "kroDecimate"
                                                         : "kroResize") +
                            ": its kro cells are empty.");
    TableReporter reporter(keys, notes, isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
