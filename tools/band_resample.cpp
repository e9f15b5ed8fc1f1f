// Banded resampling through the window calls.
#include "band_resample.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "kro_image.h"
#include "progress.h"

namespace kro_tools {
namespace {

constexpr int32_t kAlign = KRO_ALIGN_4BYTES;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A plain header of width x 1 made by the library, whose fields the parts copy: the row step
// follows the alignment rule.
ImageHeader* makeHeader(int32_t width, int32_t channels, int32_t depth) {
    const bool gray = channels < 3;
    return kroCreateImageHeader(channels, 0, depth, gray ? "GRAY" : "RGB",
                                gray ? "GRAY" : channels == 3 ? "RGB" : "RGBA",
                                KRO_DATA_ORDER_PIXEL, KRO_ORIGIN_TL, kAlign, width, 1, nullptr,
                                nullptr, nullptr, nullptr);
}

struct HeaderRelease {
    ImageHeader* header;
    ~HeaderRelease() {
        if (header) kroDeallocate(header, KRO_FREE_HEADER);
    }
};

// The source rows [first, first + count) of the whole image, full width, in the working depth.
class SourceRows {
public:
    SourceRows(RowReader& reader, int32_t depth, const AlphaRule& alpha, size_t step,
               BandCounts& counts)
        : reader_(reader), depth_(depth), alpha_(alpha), step_(step), counts_(counts),
          rows_(step), file_(reader.rowBytes()) {}

    // Makes the buffer hold rows [y, y + rows); false with the reader's error.
    bool hold(int32_t y, int32_t rows) {
        if (y < first_) {
            // Before what is held: from the top again (the windows move down, so only a
            // window that reaches further up than the last one does this).
            if (!reader_.restart()) return false;
            first_ = 0;
            count_ = 0;
            next_ = 0;
        }
        // Rows above y are dropped, the rest moved to the front.
        const int32_t keep = std::max(0, first_ + count_ - y);
        if (keep > 0 && y > first_)
            memmove(rows_.data(), rows_.data() + size_t(y - first_) * step_, size_t(keep) * step_);
        first_ = y;
        count_ = keep;  // rows past the wanted ones stay held: the reader is past them
        if (rows_.size() < size_t(std::max(rows, keep)) * step_)
            rows_.resize(size_t(std::max(rows, keep)) * step_);
        const auto start = std::chrono::steady_clock::now();
        const Sample from = reader_.info().sample, to = sampleOf(depth_);
        const int32_t channels = reader_.info().channels, width = reader_.info().width;
        while (count_ < rows) {
            unsigned char* row = rows_.data() + size_t(count_) * step_;
            // Rows between the last one read and the first wanted are read and dropped.
            const bool wanted = next_ >= first_;
            unsigned char* into = from == to && wanted ? row : file_.data();
            if (!reader_.readRow(into)) return false;
            ++counts_.rowsRead;
            ++next_;
            if (!wanted) continue;
            if (into != row)
                convertSamples(into, from, row, to, size_t(width) * channels, false);
            if (alpha_.premultiply)
                premultiplyRows(row, to, channels, false, width, 1, step_, 0, alpha_.top, false);
            ++count_;
        }
        counts_.heldRowsAtMost = std::max<int64_t>(counts_.heldRowsAtMost, count_);
        counts_.readSeconds += secondsSince(start);
        return true;
    }

    unsigned char* data() { return rows_.data(); }
    int32_t first() const { return first_; }
    int32_t count() const { return count_; }

private:
    RowReader& reader_;
    int32_t depth_;
    AlphaRule alpha_;
    size_t step_;
    BandCounts& counts_;
    std::vector<unsigned char> rows_, file_;
    int32_t first_ = 0, count_ = 0;
    int32_t next_ = 0;  // the row the reader gives next
};

void callWindow(Operation op, ImageHeader* src, ImageHeader* dst, const Factors& f,
                int32_t method, const KroWindow& window) {
    switch (op) {
        case Operation::Zoom:
            kroZoomWindow(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, method, &window);
            break;
        case Operation::Decimate:
            kroDecimateWindow(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, method, &window);
            break;
        case Operation::Resize:
            kroResizeWindow(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, method, &window);
            break;
    }
}

int32_t windowSource(Operation op, ImageHeader* src, ImageHeader* dst, const Factors& f,
                     int32_t method, const KroWindow& window, KroRect& rect) {
    switch (op) {
        case Operation::Zoom:
            return kroZoomWindowSource(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, method, &window,
                                       &rect);
        case Operation::Decimate:
            return kroDecimateWindowSource(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, method,
                                           &window, &rect);
        case Operation::Resize:
            break;
    }
    return kroResizeWindowSource(src, dst, f.xDst, f.xSrc, f.yDst, f.ySrc, method, &window,
                                 &rect);
}

std::string libraryFailure(Operation op) {
    const int32_t status = kroGetErrStatus();
    return std::string(operationName(op)) + " failed: " + statusText(status) + " (status " +
           std::to_string(status) + ")";
}

// Result pixels below which a window is not shared among threads.
constexpr int64_t kPixelsPerThread = int64_t(1) << 16;

// Computes result rows [y0, y1) into `dst` (a header over those rows) from the held part: one
// window call, or, with several threads, windows of fewer rows side by side on threads of
// their own. Every window writes only its rows, each the whole call's bytes, so the cut changes
// nothing; each thread's status is its own. Returns the calls made; `error` is set on a
// failure.
int64_t callWindows(const BandJob& job, const ImageHeader& src, const ImageHeader& dst,
                    const KroImagePart& srcPart, int32_t y0, int32_t y1, size_t dstStep,
                    std::string& error) {
    const int32_t rows = y1 - y0;
    const int64_t pixels = int64_t(rows) * job.width;
    const int32_t parts = int32_t(std::max<int64_t>(
        1, std::min<int64_t>({int64_t(kroGetNumThreads()), rows, pixels / kPixelsPerThread})));
    std::vector<std::string> failures(static_cast<size_t>(parts));
    auto run = [&](int32_t k) {
        const int32_t a = y0 + int32_t(int64_t(rows) * k / parts);
        const int32_t b = y0 + int32_t(int64_t(rows) * (k + 1) / parts);
        ImageHeader from = src, to = dst;
        to.height = b - a;
        to.imageSize = int32_t(dstStep) * to.height;
        to.imageData = dst.imageData + size_t(a - y0) * dstStep;
        const KroImagePart toPart{0, a, job.width, job.height};
        const KroWindow window{0, a, job.width, b, &srcPart, &toPart};
        callWindow(job.op, &from, &to, job.factors, job.method, window);
        if (kroGetErrStatus() < 0) failures[size_t(k)] = libraryFailure(job.op);
    };
    if (parts == 1) {
        run(0);
    } else {
        std::vector<std::thread> threads;
        for (int32_t k = 1; k < parts; ++k) threads.emplace_back(run, k);
        run(0);
        for (std::thread& t : threads) t.join();
    }
    for (const std::string& f : failures)
        if (!f.empty() && error.empty()) error = f;
    return parts;
}

// The bands on their way to the sink: written on the calling thread, or each on a thread of
// its own while the caller resamples the next one (the caller then owns the time it waits).
class BandOutput {
public:
    BandOutput(const BandJob& job, ChunkSink& sink, size_t step, bool overlapped)
        : job_(job), sink_(sink), step_(step), overlapped_(overlapped) {}
    ~BandOutput() {
        if (writer_.joinable()) writer_.join();
    }
    bool overlapped() const { return overlapped_; }

    // Hands band `index` (its `rows` rows in `data`) on, after the band before it is written;
    // false with `error` set when that band or this one failed. With overlapping, `data` stays
    // untouched until the next call or wait.
    bool write(unsigned char* data, int32_t index, int32_t rows, std::string& error) {
        if (!overlapped_) return writeBand(data, index, rows, error);
        if (!wait(error)) return false;
        writer_ = std::thread([this, data, index, rows] {
            ok_ = writeBand(data, index, rows, failure_);
        });
        return true;
    }
    // Waits for the band under way; false with `error` set when it failed.
    bool wait(std::string& error) {
        if (writer_.joinable()) writer_.join();
        if (!ok_) error = failure_;
        return ok_;
    }

private:
    bool writeBand(unsigned char* data, int32_t index, int32_t rows, std::string& error) {
        const Sample sample = sampleOf(job_.depth);
        if (job_.alpha.premultiply)
            premultiplyRows(data, sample, job_.channels, false, job_.width, rows, step_, 0,
                            job_.alpha.top, true);
        for (int32_t x = 0, column = 0; x < job_.width; x += sink_.chunkWidth(), ++column)
            if (!sink_.writeChunk(column, index, sample,
                                  data + bytesFor(sample, size_t(x) * job_.channels), step_, 0)) {
                error = sink_.lastError();
                return false;
            }
        return true;
    }

    const BandJob& job_;
    ChunkSink& sink_;
    size_t step_;
    bool overlapped_;
    std::thread writer_;
    bool ok_ = true;
    std::string failure_;
};

}  // namespace

int runBanded(const BandJob& job, RowReader& reader, ChunkSink& sink, Progress* progress,
              BandCounts& counts, std::string& error) {
    const FileImage& in = reader.info();
    ImageHeader* srcModel = makeHeader(in.width, in.channels, job.depth);
    ImageHeader* dstModel = makeHeader(job.width, job.channels, job.depth);
    HeaderRelease releaseSrc{srcModel}, releaseDst{dstModel};
    if (!srcModel || !dstModel) {
        error = "out of memory";
        return 1;
    }
    const size_t srcStep = size_t(srcModel->widthStep), dstStep = size_t(dstModel->widthStep);
    SourceRows source(reader, job.depth, job.alpha, srcStep, counts);
    const int32_t bandRows = std::min(sink.chunkHeight(), job.height);
    // With several threads a band is written on a thread of its own while the next one is
    // resampled into the other buffer; the sink is used by one thread at a time, in band order.
    std::vector<unsigned char> buffers[2];
    buffers[0].resize(dstStep * size_t(bandRows));
    BandOutput output(job, sink, dstStep, kroGetNumThreads() > 1);
    if (output.overlapped()) buffers[1].resize(buffers[0].size());
    const KroImagePart srcWhole{0, 0, in.width, in.height};
    const int32_t maxWindowRows = std::max<int32_t>(1, int32_t(std::min<size_t>(INT32_MAX, job.sourceBudget / srcStep)));

    for (int32_t y0 = 0, bandIndex = 0; y0 < job.height; y0 += bandRows, ++bandIndex) {
        const int32_t y1 = std::min(job.height, y0 + bandRows);
        std::vector<unsigned char>& band = buffers[output.overlapped() ? bandIndex % 2 : 0];
        // Pixels a mask leaves alone stay black.
        std::fill(band.begin(), band.end(), 0);
        for (int32_t wy0 = y0; wy0 < y1;) {
            // The window [wy0, wy1): the rest of the band, halved while its source rows exceed
            // the budget.
            int32_t wy1 = y1;
            KroRect rect{0, 0, 0, 0};
            ImageHeader src = *srcModel, dst = *dstModel;
            src.roi = const_cast<ImageRoi*>(job.roi);
            src.maskRoi = job.mask;
            for (;;) {
                dst.height = wy1 - wy0;
                dst.imageSize = int32_t(dstStep) * dst.height;
                dst.imageData = band.data() + size_t(wy0 - y0) * dstStep;
                const KroImagePart dstPart{0, wy0, job.width, job.height};
                const KroWindow window{0, wy0, job.width, wy1, &srcWhole, &dstPart};
                // The companion reads no pixel: a one-row part stands for the whole source.
                src.height = 1;
                src.imageSize = int32_t(srcStep);
                src.imageData = source.data();
                const int32_t found =
                    windowSource(job.op, &src, &dst, job.factors, job.method, window, rect);
                if (kroGetErrStatus() < 0) {
                    error = libraryFailure(job.op);
                    return 1;
                }
                if (!found || rect.height <= maxWindowRows || wy1 - wy0 == 1) break;
                wy1 = wy0 + (wy1 - wy0) / 2;
            }
            dst.height = wy1 - wy0;
            dst.imageSize = int32_t(dstStep) * dst.height;
            dst.imageData = band.data() + size_t(wy0 - y0) * dstStep;
            if (rect.height > 0) {
                if (!source.hold(rect.y, rect.height)) {
                    error = "input: " + reader.lastError();
                    return 1;
                }
                // The part: the held rows, full width.
                src.height = source.count();
                src.imageSize = int32_t(srcStep) * src.height;
                src.imageData = source.data();
                const KroImagePart srcPart{0, source.first(), in.width, in.height};
                if (progress) progress->update("resampling", double(wy0) / job.height);
                counts.windows += callWindows(job, src, dst, srcPart, wy0, wy1, dstStep, error);
                if (!error.empty()) return 1;
            }
            wy0 = wy1;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool written = output.write(band.data(), bandIndex, y1 - y0, error);
        counts.writeSeconds += secondsSince(start);
        if (!written) return 3;
        ++counts.bands;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool written = output.wait(error);
    counts.writeSeconds += secondsSince(start);
    return written ? 0 : 3;
}

}  // namespace kro_tools
