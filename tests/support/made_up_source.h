// Test support: a tiled 8U gray source of any size whose tiles are made up when obtained, so
// that reductions of images far larger than memory can be checked; the plain reduction of the
// same pixels row by row through the window calls, which need only the rows each destination
// row reads; and a sweep of allocation failures over a reduction of the made-up source.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "kro.h"
#include "support/recording.h"

// A tiled 8U gray source of any size whose tiles a callback makes up when they are obtained
// (each a fresh allocation, freed at its give-back), sample (x * 7 + y * 13 + x * y) mod 256.
// It counts the tiles obtained, the most held at once and the tile rows visited.
class MadeUpSource {
public:
    MadeUpSource(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight)
        : tw_(tileWidth), th_(tileHeight) {
        kroSetTileInfo(&info_, &MadeUpSource::serve, 0, tileWidth, tileHeight);
        header_ = kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY", KRO_DATA_ORDER_PIXEL, 0,
                                       4, width, height, nullptr, nullptr, this, &info_);
    }
    ~MadeUpSource() { kroDeallocate(header_, KRO_FREE_HEADER); }
    static uint8_t sample(int64_t x, int64_t y) {
        return static_cast<uint8_t>((x * 7 + y * 13 + x * y) & 0xFF);
    }
    ImageHeader* header() { return header_; }
    int64_t obtained = 0, held = 0, heldAtMost = 0;
    std::vector<int32_t> rows;  // the tile row of every tile obtained

private:
    static void serve(ImageHeader* image, int32_t column, int32_t row, int32_t mode) {
        MadeUpSource* self = static_cast<MadeUpSource*>(image->imageId);
        if (mode == KRO_TILE_RELEASE) {
            delete[] image->tileInfo->tileData;
            --self->held;
            return;
        }
        const int32_t step = (self->tw_ + 3) / 4 * 4;
        unsigned char* tile = new unsigned char[static_cast<size_t>(step) * self->th_];
        for (int32_t y = 0; y < self->th_; ++y)
            for (int32_t x = 0; x < self->tw_; ++x)
                tile[y * step + x] =
                    sample(int64_t(column) * self->tw_ + x, int64_t(row) * self->th_ + y);
        image->tileInfo->tileData = tile;
        ++self->obtained;
        self->heldAtMost = std::max(self->heldAtMost, ++self->held);
        self->rows.push_back(row);
    }
    TileInfo info_;
    ImageHeader* header_;
    int32_t tw_, th_;
};

// The plain reduction of the made-up image by dw/width x dh/height, destination row by
// destination row through a window call and its companion (kroResizeWindow or
// kroDecimateWindow) with a source part that holds just what the companion reports: the rows
// each destination row reads. Adds the source rows read to `sourceRows`.
typedef void (*RowsCall)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t,
                         const KroWindow*);
typedef int32_t (*RowsSource)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                              int32_t, const KroWindow*, KroRect*);
inline std::vector<uint8_t> windowedRows(RowsCall call, RowsSource source, int32_t width,
                                         int32_t height, int32_t dw, int32_t dh,
                                         int32_t interpolate, std::vector<int32_t>* sourceRows) {
    std::vector<uint8_t> out(static_cast<size_t>(dh) * dw);
    ImageHeader* part = kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY", 0, 0, 4, 1, 1,
                                             nullptr, nullptr, nullptr, nullptr);
    uint8_t none[4] = {0, 0, 0, 0};
    part->imageData = none;  // the companion reads no pixel
    ImageHeader* row = kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY", 0, 0, 4, dw, 1,
                                            nullptr, nullptr, nullptr, nullptr);
    std::vector<uint8_t> rowData(static_cast<size_t>(row->imageSize));
    row->imageData = rowData.data();
    for (int32_t j = 0; j < dh; ++j) {
        const KroImagePart srcWhole{0, 0, width, height};
        const KroImagePart dstWhole{0, j, dw, dh};
        KroWindow window{0, j, dw, j + 1, &srcWhole, &dstWhole};
        KroRect r{0, 0, 0, 0};
        EXPECT_EQ(source(part, row, dw, width, dh, height, interpolate, &window, &r), 1);
        ImageHeader* held =
            kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY", 0, 0, 4, r.width, r.height,
                                 nullptr, nullptr, nullptr, nullptr);
        std::vector<uint8_t> data(static_cast<size_t>(held->imageSize));
        for (int32_t y = 0; y < r.height; ++y) {
            sourceRows->push_back(r.y + y);
            for (int32_t x = 0; x < r.width; ++x)
                data[static_cast<size_t>(y) * held->widthStep + x] =
                    MadeUpSource::sample(r.x + x, r.y + y);
        }
        held->imageData = data.data();
        const KroImagePart srcPart{r.x, r.y, width, height};
        window.srcPart = &srcPart;
        call(held, row, dw, width, dh, height, interpolate, &window);
        std::copy(rowData.begin(), rowData.begin() + dw,
                  out.begin() + static_cast<ptrdiff_t>(j) * dw);
        kroDeallocate(held, KRO_FREE_HEADER);
    }
    kroDeallocate(part, KRO_FREE_HEADER);
    kroDeallocate(row, KRO_FREE_HEADER);
    return out;
}

// Reduces a made-up size x size source (tiles of tw x th) into a plain 8U dw x dh destination
// with `reduce` (kroDecimate or kroResize) and the n-th allocation failing, for n = 1, 2, ...
// until a call meets no injected failure. Every call gives each tile back; a call that reports
// makes -4 its first report (the others only trace it, -1), one that does not writes `want`
// (no failure, or one of a block the call can do without). Returns how many calls reported.
typedef void (*ReduceCall)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t);
inline int32_t sweepAllocationFailures(ReduceCall reduce, int32_t interpolate, int32_t size,
                                       int32_t tw, int32_t th, int32_t dw, int32_t dh,
                                       const std::vector<uint8_t>& want) {
    int32_t failed = 0;
    for (int32_t n = 1; n < 5000; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
        MadeUpSource src(size, size, tw, th);
        ImageHeader* dst = kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY", 0, 0, 4, dw, dh,
                                                nullptr, nullptr, nullptr, nullptr);
        std::vector<uint8_t> pixels(static_cast<size_t>(dst->imageSize));
        dst->imageData = pixels.data();
        bool injected;
        {
            RecordingHandler handler;
            kroTestFailAllocationAfter(n);
            reduce(src.header(), dst, dw, size, dh, size, interpolate);
            injected = kroFailAllocationCountdown(kroThreadContext()) == 0;
            kroTestFailAllocationAfter(0);
            EXPECT_EQ(src.held, 0);
            const std::vector<Report>& reports = RecordingHandler::reports();
            if (!reports.empty()) {
                ++failed;
                EXPECT_EQ(reports[0].status, KRO_STATUS_NO_MEMORY) << reports[0].context;
                for (size_t k = 1; k < reports.size(); ++k)
                    EXPECT_EQ(reports[k].status, KRO_STATUS_BACKTRACE);
            } else {
                for (int32_t j = 0; j < dh; ++j)
                    for (int32_t i = 0; i < dw; ++i)
                        EXPECT_EQ(pixels[static_cast<size_t>(j) * dst->widthStep + i],
                                  want[static_cast<size_t>(j) * dw + i]);
            }
        }
        kroDeallocate(dst, KRO_FREE_HEADER);
        if (!injected || testing::Test::HasFailure()) break;
    }
    return failed;
}
