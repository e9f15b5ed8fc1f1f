// kro_bench_threads: throughput against the number of threads, kro (kroSetNumThreads) beside
// OpenCV (cv::setNumThreads) with the same count, on a 4000 x 3000 8U C3 image and at 64
// megapixels. Each figure is the median wall time of repeated calls; every kro result is
// checked to hold the bytes of the one-thread call. Prints a Markdown table and writes the
// plot of megapixels per second against threads as a PNG; exits 1 when a count's bytes differ.
//   kro_bench_threads [--quick | --smoke] [--plot FILE]
//   --quick  short measurements (a few calls per figure)
//   --smoke  every row at a quarter of its size each way, at 1 and 2 threads, one timed call
//            each: a check that the table runs end to end and that the bytes agree (CI), not a
//            measurement
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>
#include <thread>

#include "../images.h"
#include "kro.h"
#include "plot.h"
#ifdef KRO_BENCH_PEER
#include "../peer.h"
#endif

namespace {

using Operator = void (*)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t);

struct Row {
    const char* group;  // the panel of the plot
    const char* name;
    Operator op;
    int32_t interpolate;
    int32_t srcWidth, srcHeight;
    int32_t xDst, xSrc, yDst, ySrc;
    int32_t dstWidth() const { return srcWidth * xDst / xSrc; }
    int32_t dstHeight() const { return srcHeight * yDst / ySrc; }
};

const Format kRgb = {"8u_c3", KRO_DEPTH_8U, 3, KRO_DATA_ORDER_PIXEL};

const Row kRows[] = {
    {"4000x3000 8U C3", "zoom x2 linear", kroZoom, KRO_INTER_LINEAR, 4000, 3000, 2, 1, 2, 1},
    {"4000x3000 8U C3", "zoom x2 cubic", kroZoom, KRO_INTER_CUBIC, 4000, 3000, 2, 1, 2, 1},
    {"4000x3000 8U C3", "zoom x2 nearest", kroZoom, KRO_INTER_NN, 4000, 3000, 2, 1, 2, 1},
    {"4000x3000 8U C3", "resize x1:2 linear", kroResize, KRO_INTER_LINEAR, 4000, 3000, 1, 2, 1, 2},
    {"4000x3000 8U C3", "decimate x1:2 super", kroDecimate, KRO_INTER_SUPER, 4000, 3000, 1, 2, 1, 2},
    {"64 Mpix 8U C3", "zoom x2 linear to 8000x8000", kroZoom, KRO_INTER_LINEAR, 4000, 4000, 2, 1, 2, 1},
    {"64 Mpix 8U C3", "decimate x1:2 super from 8000x8000", kroDecimate, KRO_INTER_SUPER, 8000, 8000, 1, 2, 1, 2},
};

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Median wall time of `work` over at least `least` runs and about `budget` seconds, after one
// run that warms caches and starts threads.
template <typename Work>
double medianTime(Work work, double budget, size_t least) {
    work();
    std::vector<double> times;
    const double start = seconds();
    while (times.size() < least || (seconds() - start < budget && times.size() < 25)) {
        const double t0 = seconds();
        work();
        times.push_back(seconds() - t0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

uint64_t digest(const Image& image) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < image.bytes(); ++i) h = (h ^ image.data()[i]) * 1099511628211ull;
    return h;
}

const uint32_t kColours[] = {0x1F77B4, 0xD62728, 0x2CA02C, 0x9467BD, 0xFF7F0E, 0x8C564B};

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, smoke = false;
    std::string plotPath = "threads.png";
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--quick")) quick = true;
        else if (!strcmp(argv[i], "--smoke")) smoke = true;
        else if (!strcmp(argv[i], "--plot") && i + 1 < argc) plotPath = argv[++i];
        else {
            fprintf(stderr, "usage: kro_bench_threads [--quick | --smoke] [--plot FILE]\n");
            return 2;
        }
    }
    const double budget = smoke ? 0.0 : quick ? 0.05 : 0.6;
    const size_t least = smoke ? 1 : 3;
    const int32_t shrink = smoke ? 4 : 1;  // the sources' sides are divided by it
    kroSetNumThreads(0);
    const int32_t all = kroGetNumThreads();
    std::vector<int32_t> counts;
    for (int32_t t : {1, 2, 4, 8})
        if (t < all) counts.push_back(t);
    counts.push_back(all);
    if (smoke) counts = {1, 2};  // one count besides the single thread

    if (smoke) printf("smoke pass: every source a quarter of the size named, one call per figure\n\n");
    printf("| row | threads | kro Mpix/s | OpenCV Mpix/s | kro ÷ OpenCV | kro speed-up | "
           "OpenCV speed-up | same bytes as 1 thread |\n");
    printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | --- |\n");
    std::vector<PlotPanel> panels;
    int32_t colour = 0;
    bool allSame = true;
    for (Row row : kRows) {
        row.srcWidth /= shrink;
        row.srcHeight /= shrink;
        if (panels.empty() || panels.back().title != row.group) {
            panels.push_back(PlotPanel{row.group, {}});
            colour = 0;
        }
        const uint32_t rgb = kColours[colour++ % 6];
        PlotSeries kroLine{std::string("KRO ") + row.name, rgb, false, {}, {}};
        PlotSeries peerLine{std::string("OPENCV ") + row.name, rgb, true, {}, {}};
        Image src(kRgb, row.srcWidth, row.srcHeight);
        Image dst(kRgb, row.dstWidth(), row.dstHeight());
        const double megapixels = static_cast<double>(row.dstWidth()) * row.dstHeight() / 1e6;
        // All kro counts first, then the peer's: a peer pool that spins on after its work
        // would otherwise take processors from kro's next measurement.
        std::vector<double> kroRates, peerRates;
        std::vector<bool> same;
        uint64_t oneThread = 0;
        for (int32_t threads : counts) {
            kroSetNumThreads(threads);
            const double time = medianTime(
                [&] {
                    row.op(src.header(), dst.header(), row.xDst, row.xSrc, row.yDst, row.ySrc,
                           row.interpolate);
                },
                budget, least);
            const uint64_t bytes = digest(dst);
            if (threads == 1) oneThread = bytes;
            same.push_back(bytes == oneThread);
            allSame = allSame && bytes == oneThread;
            kroRates.push_back(megapixels / time);
        }
        for (int32_t threads : counts) {
            double time = 0;
#ifdef KRO_BENCH_PEER
            peerSetThreads(threads);
            time = medianTime([&] { peerResize(src, dst, row.interpolate); }, budget, least);
#endif
            peerRates.push_back(time > 0 ? megapixels / time : 0);
            (void)threads;
        }
        if (!smoke) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (size_t i = 0; i < counts.size(); ++i) {
            const double k = kroRates[i], p = peerRates[i];
            printf("| %s %s | %d | %.0f | %.0f | %.2f | %.2f | %.2f | %s |\n", row.group,
                   row.name, counts[i], k, p, p > 0 ? k / p : 0, k / kroRates[0],
                   peerRates[0] > 0 ? p / peerRates[0] : 0, same[i] ? "yes" : "NO");
            kroLine.x.push_back(counts[i]);
            kroLine.y.push_back(k);
            peerLine.x.push_back(counts[i]);
            peerLine.y.push_back(p);
        }
        fflush(stdout);
        panels.back().series.push_back(kroLine);
#ifdef KRO_BENCH_PEER
        panels.back().series.push_back(peerLine);
#endif
    }
    kroSetNumThreads(1);
    // Below the throughput panels, the same lines as speed-ups over one thread.
    const size_t groups = panels.size();
    for (size_t g = 0; g < groups; ++g) {
        PlotPanel speedUp{panels[g].title + " speed-up", panels[g].series};
        for (PlotSeries& s : speedUp.series) {
            const double one = s.y.front();
            for (double& y : s.y) y = one > 0 ? y / one : 0;
        }
        panels.push_back(speedUp);
    }
    if (!writePlot(plotPath, panels, static_cast<int32_t>(groups), "threads",
                   {"Mpix/s (output)", "times 1 thread"})) {
        fprintf(stderr, "cannot write %s\n", plotPath.c_str());
        return 1;
    }
    printf("\nplot written to %s\n", plotPath.c_str());
    if (!allSame) {
        fprintf(stderr, "kro_bench_threads: a thread count gave other bytes than one thread\n");
        return 1;
    }
    return 0;
}
