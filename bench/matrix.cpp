#include "matrix.h"

namespace {

// The first entry must stay the 8-bit single-channel format, because peerFormat picks it by
// position.
const Format kFormats[] = {
    {"8u_c1", KRO_DEPTH_8U, 1, KRO_DATA_ORDER_PIXEL},
    {"8u_c3", KRO_DEPTH_8U, 3, KRO_DATA_ORDER_PIXEL},
    {"8u_c4", KRO_DEPTH_8U, 4, KRO_DATA_ORDER_PIXEL},
    {"16u_c1", KRO_DEPTH_16U, 1, KRO_DATA_ORDER_PIXEL},
    {"32f_c1", KRO_DEPTH_32F, 1, KRO_DATA_ORDER_PIXEL},
    {"32f_c3", KRO_DEPTH_32F, 3, KRO_DATA_ORDER_PIXEL},
    {"8u_c3_plane", KRO_DEPTH_8U, 3, KRO_DATA_ORDER_PLANE},
};
const Format kBitFormat = {"1u_c1", KRO_DEPTH_1U, 1, KRO_DATA_ORDER_PIXEL};

const char* interpolationName(int32_t interpolate) {
    switch (interpolate) {
        case KRO_INTER_NN:
            return "nearest";
        case KRO_INTER_LINEAR:
            return "linear";
        case KRO_INTER_CUBIC:
            return "cubic";
        case KRO_INTER_LANCZOS:
            return "lanczos";
        default:
            return "super";
    }
}

const char* operationName(Operation operation) {
    switch (operation) {
        case Operation::Zoom:
            return "zoom";
        case Operation::Decimate:
            return "decimate";
        default:
            return "resize";
    }
}

const Size kWarm = {"2M", false};
// Not marked cold: the images are meant to exceed the caches by their size alone, so no flush is
// needed between passes.
const Size kFromMemory = {"64M", false};
const Size kCold = {"2M-cold", true};

// Source sizes of a block: the warm one makes the larger of source and destination about
// 2 Mpix, the large one about 64 Mpix (the same picture, 5.67 times wider and taller).
struct Block {
    Operation operation;
    int32_t srcWidth, srcHeight;
    int32_t largeWidth, largeHeight;
    std::vector<Factor> factors;
    std::vector<int32_t> interpolations;
};

}  // namespace

// The key has to be unique for each row. Two rows with the same key would share images in the pool
// and overwrite each other's rates in the table.
std::string Row::key() const {
    return std::string(operationName(operation)) + "/" + factor.name + "/" +
           interpolationName(interpolate) + "/" + format.name + "/" + size.name;
}

std::vector<Row> benchMatrix() {
    const Block blocks[] = {
        {Operation::Zoom,
         960,
         540,
         5440,
         3060,
         {{"x2", 2, 1, 2, 1}, {"x7:3", 7, 3, 7, 3}},
         {KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC}},
        {Operation::Decimate,
         1920,
         1080,
         10880,
         6120,
         {{"x1:2", 1, 2, 1, 2}, {"x3:7", 3, 7, 3, 7}},
         {KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC, KRO_INTER_SUPER}},
        {Operation::Resize,
         1920,
         1080,
         10880,
         6120,
         {{"x3:2,1:2", 3, 2, 1, 2}},
         {KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC}},
    };
    std::vector<Row> rows;
    // Every row warm and from memory; decimation rows also cold at the warm size, where the
    // source would fit in the last-level cache but is read from memory.
    auto addSizes = [&rows](const Block& block, const Factor& factor, int32_t interpolate,
                            const Format& format) {
        rows.push_back({block.operation, factor, interpolate, format, block.srcWidth,
                        block.srcHeight, kWarm});
        rows.push_back({block.operation, factor, interpolate, format, block.largeWidth,
                        block.largeHeight, kFromMemory});
        if (block.operation == Operation::Decimate)
            rows.push_back({block.operation, factor, interpolate, format, block.srcWidth,
                            block.srcHeight, kCold});
    };
    for (const Block& block : blocks) {
        for (const Factor& factor : block.factors) {
            for (int32_t interpolate : block.interpolations) {
                for (const Format& format : kFormats) addSizes(block, factor, interpolate, format);
                // 1-bit images are only ever zoomed by nearest neighbour.
                if (block.operation == Operation::Zoom && factor.xDst == 2 &&
                    interpolate == KRO_INTER_NN)
                    addSizes(block, factor, interpolate, kBitFormat);
            }
        }
    }
    // Lanczos against OpenCV's INTER_LANCZOS4 (8 x 8 taps at every factor, where kro widens
    // its 6 taps by the factor when reducing), 8-bit RGB, warm and from memory.
    const Block lanczos[] = {
        {Operation::Zoom, 960, 540, 5440, 3060, {{"x2", 2, 1, 2, 1}, {"x7:3", 7, 3, 7, 3}},
         {KRO_INTER_LANCZOS}},
        {Operation::Resize,
         1920,
         1080,
         10880,
         6120,
         {{"x1:2", 1, 2, 1, 2}, {"x1:3", 1, 3, 1, 3}, {"x3:7", 3, 7, 3, 7}},
         {KRO_INTER_LANCZOS}},
    };
    for (const Block& block : lanczos)
        for (const Factor& factor : block.factors)
            addSizes(block, factor, KRO_INTER_LANCZOS, kFormats[1]);
    // A large photograph onto a 1080p screen, 8000 x 8000 to 1920 x 1080 (6/25 across, 27/200
    // down): far stronger reductions than the blocks', from memory only.
    const Factor toScreen = {"x6:25,27:200", 6, 25, 27, 200};
    for (int32_t interpolate : {KRO_INTER_LINEAR, KRO_INTER_CUBIC, KRO_INTER_SUPER})
        for (const Format& format : kFormats)
            rows.push_back({Operation::Resize, toScreen, interpolate, format, 8000, 8000,
                            kFromMemory});
    return rows;
}

// Only the format changes; the caller keeps the row's width and height.
Format peerFormat(const Format& format) {
    return format.depth == KRO_DEPTH_1U ? kFormats[0] : format;
}

std::vector<std::string> peerNotes() {
    return {"1u_c1: the OpenCV column runs 8-bit single-channel images of the same size.",
            "8u_c3_plane: the OpenCV column runs three single-channel calls, one per plane."};
}
