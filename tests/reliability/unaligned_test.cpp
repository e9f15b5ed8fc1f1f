// Pixel data at any address: a caller's buffer may start anywhere, so every operation over
// imageData one byte past an 8-byte boundary must give the bytes it gives over the same data
// on the boundary, at every depth, order and method, with and without a destination mask. The
// sanitizer build reports any load or store of a multi-byte sample that assumes an alignment;
// scripts/test runs it at every instruction level (KRO_SIMD).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "kro.h"
#include "support/recording.h"

namespace {

struct Image {
    ImageHeader* header;
    std::vector<unsigned char> storage;
    Image(int32_t channels, int32_t depth, int32_t order, int32_t width, int32_t height,
          size_t offset, uint32_t seed) {
        header = kroCreateImageHeader(channels, 0, depth, "GRAY", "GRAY", order, KRO_ORIGIN_TL,
                                      KRO_ALIGN_4BYTES, width, height, nullptr, nullptr, nullptr,
                                      nullptr);
        // std::vector's storage is aligned for any fundamental type, so offset 0 is aligned.
        storage.assign(static_cast<size_t>(header->imageSize) + 8, 0);
        header->imageData = storage.data() + offset;
        // Floats of few significant bits, the same pattern at either address.
        uint32_t s = seed;
        for (int32_t i = 0; i < header->imageSize; ++i) {
            s = s * 1664525u + 1013904223u;
            header->imageData[i] = static_cast<unsigned char>(s >> 24);
        }
        if (depth == KRO_DEPTH_32F)
            for (int32_t i = 0; i + 4 <= header->imageSize; i += 4) {
                const float v = static_cast<float>(header->imageData[i] - 128) / 8.0f;
                memcpy(header->imageData + i, &v, 4);
            }
    }
    ~Image() { kroDeallocate(header, KRO_FREE_HEADER); }
    std::vector<unsigned char> pixels() const {
        return std::vector<unsigned char>(header->imageData,
                                          header->imageData + header->imageSize);
    }
};

struct Operation {
    const char* name;
    void (*call)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t, int32_t);
    int32_t srcWidth, srcHeight, dstWidth, dstHeight, xDst, xSrc, yDst, ySrc;
    int32_t firstMethod, lastMethod;
    bool masks;  // zoom: also under a destination mask
};

struct Format {
    int32_t channels, depth, order;
};

// The destination's bytes after the call with both images' data at `offset` from an aligned
// address; empty when the call reported a failure or left the destination as it was.
std::vector<unsigned char> resultAt(const Operation& op, const Format& f, int32_t method,
                                    bool masked, size_t offset) {
    Image src(f.channels, f.depth, f.order, op.srcWidth, op.srcHeight, offset, 11);
    Image dst(f.channels, f.depth, f.order, op.dstWidth, op.dstHeight, offset, 5);
    Image mask(1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL, op.dstWidth, op.dstHeight, 0, 3);
    const std::vector<unsigned char> before = dst.pixels();
    if (masked) dst.header->maskRoi = mask.header;
    RecordingHandler recording;
    op.call(src.header, dst.header, op.xDst, op.xSrc, op.yDst, op.ySrc, method);
    dst.header->maskRoi = nullptr;
    if (!RecordingHandler::reports().empty() || dst.pixels() == before) return {};
    return dst.pixels();
}

TEST(UnalignedData, EveryDepthGivesTheSameBytesAtAnOddAddress) {
    // Rows long enough for the vector loops, and a whole-number ratio for their 2 x 2 paths.
    const Operation operations[] = {
        {"zoom", kroZoom, 37, 9, 90, 20, 5, 2, 7, 3, KRO_INTER_NN, KRO_INTER_CUBIC, true},
        {"zoom2", kroZoom, 40, 8, 80, 16, 2, 1, 2, 1, KRO_INTER_NN, KRO_INTER_CUBIC, false},
        {"decimate", kroDecimate, 90, 21, 36, 9, 2, 5, 3, 7, KRO_INTER_NN, KRO_INTER_SUPER, false},
        {"decimate2", kroDecimate, 96, 16, 48, 8, 1, 2, 1, 2, KRO_INTER_NN, KRO_INTER_SUPER, false},
    };
    const Format formats[] = {
        {1, KRO_DEPTH_1U, KRO_DATA_ORDER_PIXEL},  {1, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL},
        {3, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL},  {4, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL},
        {1, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL}, {3, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL},
        {2, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE}, {1, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL},
        {3, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL}, {2, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE},
    };
    for (const Operation& op : operations)
        for (const Format& f : formats)
            for (int32_t method = op.firstMethod; method <= op.lastMethod; ++method)
                for (bool masked : {false, op.masks}) {
                    const std::vector<unsigned char> aligned = resultAt(op, f, method, masked, 0);
                    SCOPED_TRACE(std::string(op.name) + " depth " + std::to_string(f.depth) +
                                 " channels " + std::to_string(f.channels) + " method " +
                                 std::to_string(method) + (masked ? " masked" : ""));
                    ASSERT_FALSE(aligned.empty());
                    EXPECT_EQ(resultAt(op, f, method, masked, 1), aligned);
                }
}

}  // namespace
