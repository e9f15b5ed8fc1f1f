// Extreme but valid inputs: images near 2^31 pixels wide or high (over lazily mapped memory,
// of which only the region is touched), factors of 1 and 2^31 - 1, ROIs far outside the image
// and channels of interest that do not agree. Each is either refused with its status or done
// safely: the expected pixels below follow from the mapping rules, and nothing outside the
// written region changes.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "reliability/pictures.h"
#include "support/recording.h"
#include "support/tiled_image.h"

namespace {

// Memory the system hands out page by page as it is touched; null when the address space has
// no room for it (32-bit builds), and the test that needs it is skipped.
class LazyMemory {
public:
    explicit LazyMemory(size_t bytes) : bytes_(bytes) {
#if defined(_WIN32)
        data_ = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
#endif
    }
    ~LazyMemory() {
#if defined(_WIN32)
        if (data_) VirtualFree(data_, 0, MEM_RELEASE);
#else
        if (data_) munmap(data_, bytes_);
#endif
    }
    unsigned char* data() const { return data_; }

private:
    size_t bytes_;
    unsigned char* data_;
};

void header(ImageHeader* h, int32_t depth, int32_t width, int32_t height, int32_t widthStep,
            unsigned char* data) {
    memset(h, 0, sizeof *h);
    h->headerSize = sizeof(ImageHeader);
    memcpy(h->colorModel, "GRAY", 4);
    memcpy(h->channelSeq, "GRAY", 4);
    h->nChannels = 1;
    h->depth = depth;
    h->align = 4;
    h->width = width;
    h->height = height;
    h->widthStep = widthStep;
    // The rows' bytes, as the header check wants them held (at most what the field can hold).
    const int64_t size = static_cast<int64_t>(widthStep) * height;
    h->imageSize = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    h->imageData = data;
}

// A small plain 8U image with values 16 * y + x + 1, over an exactly sized buffer.
struct Small {
    Small(int32_t w, int32_t h, int32_t channels = 1) : pixels(static_cast<size_t>(w * h * channels)) {
        header(&image, KRO_DEPTH_8U, w, h, w * channels, pixels.data());
        image.nChannels = channels;
        image.imageSize = w * h * channels;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w * channels; ++x)
                pixels[y * w * channels + x] = static_cast<unsigned char>(16 * y + x + 1);
    }
    unsigned char at(int32_t x, int32_t y) const { return pixels[y * image.widthStep + x]; }
    ImageHeader image;
    std::vector<unsigned char> pixels;
};

// Runs a call that must succeed (no report) and returns nothing else.
void expectDone(Operation op, ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                int32_t yDst, int32_t ySrc, int32_t interpolate) {
    RecordingHandler rec;
    runOperation(op, src, dst, xDst, xSrc, yDst, ySrc, interpolate);
    for (const Report& r : RecordingHandler::reports())
        ADD_FAILURE() << r.func << " reported " << r.status << " " << r.context;
    EXPECT_EQ(kroGetErrStatus(), 0);
}

bool bitAt(const unsigned char* row, int64_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

TEST(Extremes, OneBitImageNearlyTwoToTheThirtyOnePixelsWide) {
    // The widest 1-bit row whose bit count, rounded up to the alignment, still fits 32 bits.
    const int32_t width = INT32_MAX - 31;
    const int32_t step = 268435452;  // (width + 31) / 32 * 4
    LazyMemory memory(static_cast<size_t>(step) * 2);
    if (!memory.data()) GTEST_SKIP() << "no room in the address space";
    ImageHeader src;
    header(&src, KRO_DEPTH_1U, width, 2, step, memory.data());
    const int32_t x0 = width - 16;
    ImageRoi roi{0, x0, 0, 16, 2};
    src.roi = &roi;
    for (int32_t y = 0; y < 2; ++y)
        for (int64_t x = x0; x < width; ++x)
            if ((x * 7 + y * 3) % 5 < 2) memory.data()[y * int64_t(step) + x / 8] |= 0x80 >> (x % 8);

    // Nearest zoom by 2: Wd = 32, step 15/31 across; rows 0, 0, 1, 1.
    std::vector<unsigned char> zoomed(4 * 4);
    ImageHeader dst;
    header(&dst, KRO_DEPTH_1U, 32, 4, 4, zoomed.data());
    dst.imageSize = 16;
    expectDone(kZoom, &src, &dst, 2, 1, 2, 1, KRO_INTER_NN);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 32; ++j) {
            const int32_t sx = static_cast<int32_t>(j * (15.0 / 31.0) + 0.5 + 0.0000001);
            const unsigned char* row = memory.data() + (i / 2) * int64_t(step);
            EXPECT_EQ(bitAt(zoomed.data() + 4 * i, j), bitAt(row, int64_t(x0) + sx)) << j << "," << i;
        }

    // Nearest decimation by 1/2 across (whole factors, phases 0) of the first row: source
    // columns x0 + 2j.
    std::vector<unsigned char> reduced(4, 0);
    header(&dst, KRO_DEPTH_1U, 8, 1, 4, reduced.data());
    src.height = 1;
    roi.height = 1;
    expectDone(kDecimate, &src, &dst, 1, 2, 1, 1, KRO_INTER_NN);
    for (int32_t j = 0; j < 8; ++j)
        EXPECT_EQ(bitAt(reduced.data(), j), bitAt(memory.data(), int64_t(x0) + 2 * j)) << j;

    // Two such rows hold more bits than the decimation kernels can address: refused, nothing
    // written.
    src.height = 2;
    roi.height = 2;
    std::fill(reduced.begin(), reduced.end(), 0x5A);
    {
        RecordingHandler rec;
        kroDecimate(&src, &dst, 1, 2, 1, 2, KRO_INTER_NN);
        ASSERT_EQ(RecordingHandler::reports().size(), 1u);
        EXPECT_EQ(RecordingHandler::reports()[0].status, KRO_STATUS_BAD_IMAGE_SIZE);
        EXPECT_EQ(RecordingHandler::reports()[0].context, "1-bit image over 2^31 bits");
    }
    EXPECT_EQ(reduced, std::vector<unsigned char>(4, 0x5A));
}

TEST(Extremes, RowsTooLongForTheStepFieldAreRefused) {
    // 2^31 - 1 bytes rounded up to a multiple of 4 do not fit widthStep.
    LazyMemory memory(size_t(1) << 31);
    if (!memory.data()) GTEST_SKIP() << "no room in the address space";
    ImageHeader wide, small;
    header(&wide, KRO_DEPTH_8U, INT32_MAX, 1, INT32_MAX, memory.data());
    std::vector<unsigned char> pixels(64, 7);
    header(&small, KRO_DEPTH_8U, 8, 8, 8, pixels.data());
    small.imageSize = 64;
    for (Operation op : {kZoom, kDecimate}) {
        for (int side = 0; side < 2; ++side) {
            RecordingHandler rec;
            runOperation(op, side ? &small : &wide, side ? &wide : &small, 1, 1, 1, 1,
                         KRO_INTER_NN);
            EXPECT_EQ(RecordingHandler::firstStatus(), KRO_STATUS_BAD_IMAGE_SIZE);
            EXPECT_EQ(RecordingHandler::firstContext(), "Incorrect Image");
        }
    }
    EXPECT_EQ(pixels, std::vector<unsigned char>(64, 7));
}

TEST(Extremes, PlainImageWithTheMostRowsItsSizeFieldAllows) {
    // 4-byte rows: 2^29 - 1 of them make the largest imageSize that fits 32 bits.
    const int32_t height = (INT32_MAX - 3) / 4;
    LazyMemory memory(static_cast<size_t>(height) * 4);
    if (!memory.data()) GTEST_SKIP() << "no room in the address space";
    ImageHeader src;
    header(&src, KRO_DEPTH_8U, 4, height, 4, memory.data());
    src.imageSize = height * 4;
    const int32_t y0 = height - 4;
    ImageRoi roi{0, 0, y0, 4, 4};
    src.roi = &roi;
    for (int64_t y = y0; y < height; ++y)
        for (int32_t x = 0; x < 4; ++x) memory.data()[y * 4 + x] = static_cast<unsigned char>(y * 5 + x);

    // Factor 1 copies the region, by zoom and by decimation.
    for (Operation op : {kZoom, kDecimate}) {
        std::vector<unsigned char> copy(16, 0);
        ImageHeader dst;
        header(&dst, KRO_DEPTH_8U, 4, 4, 4, copy.data());
        dst.imageSize = 16;
        expectDone(op, &src, &dst, 1, 1, 1, 1, KRO_INTER_NN);
        EXPECT_EQ(0, memcmp(copy.data(), memory.data() + int64_t(y0) * 4, 16)) << "operation " << op;
    }
}

// A tiled 8U image of any size whose pixels are a function of their position; tiles are made
// when obtained and checked for balance.
class EndlessTiles {
public:
    EndlessTiles(int32_t width, int32_t height, int32_t tile) : tile_(tile) {
        header(&image, KRO_DEPTH_8U, width, height, 4, nullptr);
        info_.callBack = &EndlessTiles::serve;
        info_.width = info_.height = tile;
        image.tileInfo = &info_;
        image.imageId = this;
    }
    ~EndlessTiles() {
        for (unsigned char* t : live_) delete[] t;
    }
    static unsigned char value(int64_t x, int64_t y) { return static_cast<unsigned char>(x * 7 + y * 13); }
    size_t held() const { return live_.size(); }
    int32_t faults() const { return faults_; }
    ImageHeader image;

private:
    static void serve(ImageHeader* h, int32_t column, int32_t row, int32_t mode) {
        static_cast<EndlessTiles*>(h->imageId)->handle(column, row, mode);
    }
    void handle(int32_t column, int32_t row, int32_t mode) {
        if (mode == KRO_TILE_RELEASE) {
            auto it = std::find(live_.begin(), live_.end(), info_.tileData);
            if (it == live_.end()) {
                ++faults_;
                return;
            }
            delete[] *it;
            live_.erase(it);
            return;
        }
        const int64_t x0 = int64_t(column) * tile_, y0 = int64_t(row) * tile_;
        if (column < 0 || row < 0 || x0 >= image.width || y0 >= image.height) {
            ++faults_;
            info_.tileData = nullptr;
            return;
        }
        unsigned char* t = new unsigned char[static_cast<size_t>(tile_) * tile_];
        for (int32_t y = 0; y < tile_; ++y)
            for (int32_t x = 0; x < tile_; ++x)
                t[y * tile_ + x] = x0 + x < image.width && y0 + y < image.height
                                       ? value(x0 + x, y0 + y)
                                       : 0xA5;
        live_.push_back(t);
        info_.tileData = t;
    }
    int32_t tile_;
    TileInfo info_{};
    std::vector<unsigned char*> live_;
    int32_t faults_ = 0;
};

// Zoom from a region at the far edge of a tiled image 2^31 - 1 pixels high, or as wide as an 8U
// row may be (its bit count, rounded to the alignment, fits 32 bits).
TEST(Extremes, TiledSourceAtTheFarEdgeOfAHugeImage) {
    for (int across = 0; across < 2; ++across) {
        for (int32_t interpolate : {KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC}) {
            SCOPED_TRACE(std::string(across ? "wide" : "high") + ", interpolation " +
                         std::to_string(interpolate));
            const int32_t width = across ? (INT32_MAX - 31) / 8 : 40, height = across ? 40 : INT32_MAX;
            EndlessTiles tiles(width, height, 16);
            const int32_t x0 = width - 8, y0 = height - 8;
            ImageRoi roi{0, x0, y0, 8, 8};
            tiles.image.roi = &roi;
            std::vector<unsigned char> out(64, 0);
            ImageHeader dst;
            header(&dst, KRO_DEPTH_8U, 8, 8, 8, out.data());
            dst.imageSize = 64;
            RecordingHandler rec;
            kroZoom(&tiles.image, &dst, 1, 1, 1, 1, interpolate);
            if (RecordingHandler::firstStatus() == KRO_STATUS_UNSUPPORTED) GTEST_SKIP();
            EXPECT_EQ(RecordingHandler::firstStatus(), 0) << RecordingHandler::firstContext();
            // Factor 1: steps of exactly 1, every method copies the region.
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    EXPECT_EQ(out[y * 8 + x], EndlessTiles::value(int64_t(x0) + x, int64_t(y0) + y))
                        << x << "," << y;
            EXPECT_EQ(tiles.held(), 0u);
            EXPECT_EQ(tiles.faults(), 0);
        }
    }
}

TEST(Extremes, FactorsOfOneAndTwoToTheThirtyOneMinusOne) {
    const int32_t kMax = INT32_MAX;
    Small src(8, 8);
    // xDst = xSrc = 2^31 - 1 is factor 1: a copy, by zoom, decimation and resize alike.
    for (Operation op : {kZoom, kDecimate, kResize}) {
        Small dst(8, 8);
        memset(dst.pixels.data(), 0, dst.pixels.size());
        expectDone(op, &src.image, &dst.image, kMax, kMax, kMax, kMax, KRO_INTER_NN);
        EXPECT_EQ(dst.pixels, src.pixels) << "operation " << op;
    }
    // Just above 1: the step is a hair below 1, and nearest neighbour still copies.
    {
        Small dst(8, 8);
        memset(dst.pixels.data(), 0, dst.pixels.size());
        expectDone(kZoom, &src.image, &dst.image, kMax, kMax - 1, kMax, kMax - 1, KRO_INTER_NN);
        EXPECT_EQ(dst.pixels, src.pixels);
    }
    // Reduction by 2^31 - 1 through the zoom machinery: one pixel, the region's first.
    {
        Small dst(4, 4);
        std::vector<unsigned char> before = dst.pixels;
        expectDone(kResize, &src.image, &dst.image, 1, kMax, 1, kMax, KRO_INTER_LINEAR);
        EXPECT_EQ(dst.pixels[0], src.at(0, 0));
        EXPECT_TRUE(std::equal(dst.pixels.begin() + 1, dst.pixels.end(), before.begin() + 1));
    }
    // Enlargement by 2^31 - 1: the scaled extent passes the 32-bit range and is cut to the
    // destination; the step is below 1e-9, so every destination pixel takes source (0, 0).
    for (bool tiled : {false, true}) {
        TiledImage dst(1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, 4, 24, 20, 8, 8);
        memset(dst.plain()->imageData, 0, dst.plain()->imageSize);
        expectDone(kZoom, &src.image, tiled ? dst.tiled() : dst.plain(), kMax, 1, kMax, 1,
                   KRO_INTER_NN);
        const ImageHeader* out = dst.plain();
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 24; ++x)
                EXPECT_EQ(out->imageData[y * out->widthStep + x], src.at(0, 0))
                    << (tiled ? "tiled " : "plain ") << x << "," << y;
        EXPECT_EQ(dst.held(), 0u);
        EXPECT_TRUE(dst.faults().empty());
    }
    // Decimation by 1 / (2^31 - 1): the scaled size is 0, so nothing is written.
    for (int32_t interpolate : {KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_SUPER}) {
        Small dst(4, 4);
        std::vector<unsigned char> before = dst.pixels;
        expectDone(kDecimate, &src.image, &dst.image, 1, kMax, 1, kMax, interpolate);
        EXPECT_EQ(dst.pixels, before) << interpolate;
    }
}

TEST(Extremes, RegionsReachingFarOutsideTheImage) {
    Small src(8, 8);
    // A source ROI that starts inside but reaches far past the image is clipped to it.
    for (Operation op : {kZoom, kDecimate}) {
        Small dst(8, 8);
        std::vector<unsigned char> before = dst.pixels;
        ImageRoi roi{0, 2, 3, INT32_MAX, INT32_MAX};
        src.image.roi = &roi;
        expectDone(op, &src.image, &dst.image, 1, 1, 1, 1, KRO_INTER_NN);
        src.image.roi = nullptr;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = x < 6 && y < 5;
                EXPECT_EQ(dst.at(x, y), inside ? src.at(x + 2, y + 3) : before[y * 8 + x])
                    << "operation " << op << " at " << x << "," << y;
            }
    }
    // A zoom whose source or destination ROI starts past the image writes nothing.
    for (int32_t offset : {16, 1000, INT32_MAX}) {
        for (int side = 0; side < 2; ++side) {
            Small dst(16, 16);
            std::vector<unsigned char> before = dst.pixels;
            ImageRoi roi{0, offset, side ? 0 : offset, 4, 4};
            (side ? dst.image : src.image).roi = &roi;
            expectDone(kZoom, &src.image, &dst.image, 2, 1, 2, 1, KRO_INTER_LINEAR);
            src.image.roi = dst.image.roi = nullptr;
            EXPECT_EQ(dst.pixels, before) << "offset " << offset << " side " << side;
        }
    }
}

TEST(Extremes, ChannelsOfInterestThatDoNotAgree) {
    Small src(4, 4, 3), dst(4, 4, 3);
    ImageRoi roi{2, 0, 0, 4, 4};
    dst.image.roi = &roi;
    const std::vector<unsigned char> before = dst.pixels;
    {
        // Zoom: all channels of the source into one channel of the destination.
        RecordingHandler rec;
        kroZoom(&src.image, &dst.image, 1, 1, 1, 1, KRO_INTER_NN);
        EXPECT_EQ(RecordingHandler::firstStatus(), KRO_STATUS_ERROR);
        EXPECT_EQ(RecordingHandler::firstContext(), "srcImage COI != dstImage COI");
    }
    {
        RecordingHandler rec;
        kroDecimate(&src.image, &dst.image, 1, 1, 1, 1, KRO_INTER_NN);
        EXPECT_EQ(RecordingHandler::firstStatus(), KRO_STATUS_BAD_COI);
        EXPECT_EQ(RecordingHandler::firstContext(),
                  "dstImage->roi->coi > 0 && srcImage->roi->coi == 0");
    }
    EXPECT_EQ(dst.pixels, before);
}

}  // namespace
