// The fast zoom kernels against the plain ones: for every path this machine has, random calls
// (depths from 1-bit to float, orders, channel counts and channel selections, sizes, phases and
// steps of the position mapping, region offsets, masks) must leave destinations identical to
// the byte, including the values the call does not write. Source and destination buffers are exactly
// as large as the call's reach plus a random margin, so the sanitizer build sees any read
// beyond what the plain kernel reads. The row primitives are also checked at the edges of
// their conversions.
#include <gtest/gtest.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "zoom/kernels/cubic.h"
#include "zoom/kernels/kernels.h"
#include "zoom/kernels/linear.h"
#include "zoom/kernels/simd.h"
#include "support/simd_levels.h"
#include "zoom/plan/tables.h"

namespace {

// The levels with primitives of their own (a level above the widest table runs that table).
std::vector<SimdLevel> fastPaths() {
    std::vector<SimdLevel> paths;
    for (SimdLevel level : kroTestLevels())
        if (kroZoomPathLevel(level) == level) paths.push_back(level);
    return paths;
}

// Bytes per element (1-bit images: bytes of packed bits).
int32_t elementSize(int32_t depth) {
    return depth == KRO_DEPTH_8U || depth == KRO_DEPTH_1U ? 1 : depth == KRO_DEPTH_16U ? 2 : 4;
}

// Random element values of a depth: uniform, or runs of one value (exact integer sums), or
// for floats a wide range of magnitudes, or a few magnitudes more than 53 bits apart (sums
// whose double rounding depends on the order of the operations).
void fillElements(std::mt19937& rng, int32_t depth, uint8_t* data, size_t count) {
    const int32_t style = static_cast<int32_t>(rng() % 4);
    uint32_t runValue = rng();
    for (size_t n = 0; n < count; ++n) {
        if (style == 1 && rng() % 8 == 0) runValue = rng();
        const uint32_t r = style == 1 ? runValue : static_cast<uint32_t>(rng());
        if (depth == KRO_DEPTH_8U || depth == KRO_DEPTH_1U) {
            data[n] = static_cast<uint8_t>(r);
        } else if (depth == KRO_DEPTH_16U) {
            const uint16_t v = static_cast<uint16_t>(r);
            memcpy(data + 2 * n, &v, 2);
        } else {
            float v = static_cast<float>(static_cast<int32_t>(r % 2001) - 1000) / 7.0f;
            if (style == 2) v = std::ldexp(v, static_cast<int32_t>(r >> 24) % 60 - 30);
            if (style == 3) {
                // Small whole numbers and multiples of 2^56: the large parts of a difference
                // cancel exactly, and whether a small part survives depends on the order.
                v = static_cast<float>(static_cast<int32_t>((r >> 8) % 7) - 3);
                if (r & 1) v = std::ldexp(v, 56);
            }
            memcpy(data + 4 * n, &v, 4);
        }
    }
}

struct FastCase {
    int32_t interpolate, depth, order;
    int32_t srcWidth, srcHeight, srcChannels, srcPlanes;
    int32_t x0, y0, first;  // source region and first processed channel (plane)
    int32_t channels;       // processed values per pixel, or planes
    int32_t dstChannels, dstFirst;
    int32_t outW, outH;
    double xStart, yStart, xStep, yStep;
    bool mask;
    int32_t maskBit;
    int32_t dstBit;  // 1-bit images: the destination region's first bit in a row

    std::string describe() const {
        char text[400];
        snprintf(text, sizeof text,
                 "interp %d depth %d order %d src %dx%d c%d p%d region (%d,%d) first %d "
                 "channels %d dst c%d first %d bit %d out %dx%d start (%g,%g) step (%g,%g) "
                 "mask %d bit %d",
                 interpolate, depth, order, srcWidth, srcHeight, srcChannels, srcPlanes, x0, y0,
                 first, channels, dstChannels, dstFirst, dstBit, outW, outH, xStart, yStart, xStep,
                 yStep, mask ? 1 : 0, maskBit);
        return text;
    }
};

double randomStep(std::mt19937& rng, int32_t source, int32_t out) {
    switch (rng() % 4) {
        case 0:  // the driver's step for an enlargement or reduction onto out samples
            return out > 1 ? static_cast<double>(source - 1) / (out - 1) : 0.0;
        case 1:
            return 1.0;
        case 2:
            return 0.5;
        default:
            return std::uniform_real_distribution<double>(0.02, 2.5)(rng);
    }
}

FastCase randomCase(std::mt19937& rng) {
    FastCase c{};
    const int32_t interps[] = {KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC};
    const int32_t depths[] = {KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F};
    c.interpolate = interps[rng() % 3];
    c.depth = depths[rng() % 3];
    c.order = rng() % 3 == 0 ? KRO_DATA_ORDER_PLANE : KRO_DATA_ORDER_PIXEL;
    c.srcWidth = 4 + static_cast<int32_t>(rng() % 60);
    c.srcHeight = 4 + static_cast<int32_t>(rng() % 12);
    c.x0 = static_cast<int32_t>(rng() % (c.srcWidth - 3));
    c.y0 = static_cast<int32_t>(rng() % (c.srcHeight - 3));
    if (rng() % 6 == 0) {
        // 1-bit images, zoomed by nearest neighbour only.
        c.interpolate = KRO_INTER_NN;
        c.depth = KRO_DEPTH_1U;
        c.order = KRO_DATA_ORDER_PIXEL;
        c.srcChannels = c.srcPlanes = c.channels = c.dstChannels = 1;
        c.dstBit = static_cast<int32_t>(rng() % 19);
    } else if (c.order == KRO_DATA_ORDER_PIXEL) {
        c.srcChannels = 1 + static_cast<int32_t>(rng() % 4);
        c.srcPlanes = 1;
        c.channels = 1 + static_cast<int32_t>(rng() % c.srcChannels);
        if (rng() % 2) c.channels = c.srcChannels;
        c.first = static_cast<int32_t>(rng() % (c.srcChannels - c.channels + 1));
        c.dstChannels = c.channels + (rng() % 3 == 0 ? 1 : 0);
        c.dstFirst = static_cast<int32_t>(rng() % (c.dstChannels - c.channels + 1));
    } else {
        c.srcChannels = 1;
        c.srcPlanes = 1 + static_cast<int32_t>(rng() % 3);
        c.channels = 1 + static_cast<int32_t>(rng() % c.srcPlanes);
        c.first = static_cast<int32_t>(rng() % (c.srcPlanes - c.channels + 1));
        c.dstChannels = 1;
        c.dstFirst = 0;
    }
    // Widths around the vector lengths and their tails, and wider rows.
    c.outW = rng() % 4 == 0 ? 1 + static_cast<int32_t>(rng() % 9)
                            : 1 + static_cast<int32_t>(rng() % 90);
    c.outH = 1 + static_cast<int32_t>(rng() % 16);
    const int32_t regionW = c.srcWidth - c.x0, regionH = c.srcHeight - c.y0;
    c.xStep = randomStep(rng, regionW, c.outW);
    c.yStep = randomStep(rng, regionH, c.outH);
    c.xStart = rng() % 2 ? 0.0 : std::uniform_real_distribution<double>(0.0, 1.5)(rng);
    c.yStart = rng() % 2 ? 0.0 : std::uniform_real_distribution<double>(0.0, 1.5)(rng);
    c.mask = rng() % 4 == 0;
    c.maskBit = static_cast<int32_t>(rng() % 11);
    return c;
}

// One call's memory: the source, a destination in two copies, the mask and the tables.
struct FastCall {
    std::vector<uint8_t> source, dstPlain, dstFast, mask;
    std::vector<int32_t> rowOffsets, colOffsets;
    std::vector<float> rowWeights, colWeights;
    std::vector<std::vector<float>> buffers;
    ZoomCall call{};

    explicit FastCall(const FastCase& c, std::mt19937& rng) {
        const int32_t e = elementSize(c.depth);
        const bool bits = c.depth == KRO_DEPTH_1U;
        const bool pixel = c.order == KRO_DATA_ORDER_PIXEL;
        const int32_t srcStep = (bits ? (c.srcWidth + 7) / 8 : c.srcWidth * c.srcChannels) +
                                static_cast<int32_t>(rng() % 3);
        const int32_t srcPlaneStep = srcStep * c.srcHeight;
        source.resize(static_cast<size_t>(srcPlaneStep) * c.srcPlanes * e);
        fillElements(rng, c.depth, source.data(), source.size() / e);

        const int32_t dstStep = (bits ? (c.dstBit + c.outW + 7) / 8 : c.outW * c.dstChannels) +
                                static_cast<int32_t>(rng() % 3);
        const int32_t dstPlaneStep = dstStep * c.outH;
        dstPlain.resize(static_cast<size_t>(dstPlaneStep) * (pixel ? 1 : c.channels) * e);
        fillElements(rng, c.depth, dstPlain.data(), dstPlain.size() / e);
        dstFast = dstPlain;

        const int32_t maskStep = (c.maskBit + c.outW + 7) / 8 + static_cast<int32_t>(rng() % 2);
        if (c.mask) {
            mask.resize(static_cast<size_t>(maskStep) * c.outH);
            for (uint8_t& b : mask) b = static_cast<uint8_t>(rng());
        }

        rowOffsets.resize(c.outH);
        colOffsets.resize(c.outW);
        rowWeights.resize(c.outH);
        colWeights.resize(c.outW);
        const ZoomAxis rows{c.yStart, c.yStep, c.outH, c.srcHeight - c.y0 - 1, c.y0,
                            c.srcHeight, srcStep};
        const ZoomAxis cols{c.xStart, c.xStep, c.outW, c.srcWidth - c.x0 - 1, c.x0,
                            c.srcWidth, pixel && !bits ? c.srcChannels : 1};
        if (c.interpolate == KRO_INTER_NN) {
            kroZoomNearestTable(rows, rowOffsets.data());
            kroZoomNearestTable(cols, colOffsets.data());
        } else if (c.interpolate == KRO_INTER_LINEAR) {
            kroZoomLinearTable(rows, rowOffsets.data(), rowWeights.data());
            kroZoomLinearTable(cols, colOffsets.data(), colWeights.data());
        } else {
            kroZoomCubicTable(rows, rowOffsets.data(), rowWeights.data());
            kroZoomCubicTable(cols, colOffsets.data(), colWeights.data());
        }
        const size_t bufferValues = static_cast<size_t>(c.outW) * (pixel ? c.channels : 1);
        buffers.assign(4, std::vector<float>(bufferValues));

        const size_t srcStart =
            static_cast<size_t>(c.y0) * srcStep +
            (bits    ? 0
             : pixel ? static_cast<size_t>(c.x0) * c.srcChannels + c.first
                     : c.x0 + static_cast<size_t>(c.first) * srcPlaneStep);
        call.srcBit = c.x0;
        call.dstBit = c.dstBit;
        call.src = source.data() + srcStart * e;
        call.srcStep = srcStep;
        call.dstStep = dstStep;
        call.width = c.outW;
        call.height = c.outH;
        call.channels = c.channels;
        call.srcChannels = c.srcChannels;
        call.dstChannels = c.dstChannels;
        call.srcPlaneStep = srcPlaneStep;
        call.dstPlaneStep = dstPlaneStep;
        call.rowOffsets = rowOffsets.data();
        call.colOffsets = colOffsets.data();
        call.rowWeights = rowWeights.data();
        call.colWeights = colWeights.data();
        call.mask = c.mask ? mask.data() : nullptr;
        call.maskStep = maskStep;
        call.maskBit = c.maskBit;
    }

    void run(ZoomKernelRun kernel, std::vector<uint8_t>* dst, int32_t dstFirst, int32_t e) {
        for (int32_t b = 0; b < 4; ++b) call.buffers[b] = buffers[b].data();
        call.dst = dst->data() + static_cast<size_t>(dstFirst) * e;
        kernel(call);
    }
};

size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t n = 0; n < a.size(); ++n)
        if (a[n] != b[n]) return n;
    return a.size();
}

TEST(ZoomFastPath, RandomCallsMatchThePlainKernelsOnEveryPath) {
    const std::vector<SimdLevel> paths = fastPaths();
    ASSERT_FALSE(paths.empty());
    std::mt19937 rng(20240607);
    for (int32_t iteration = 0; iteration < 3000; ++iteration) {
        const FastCase c = randomCase(rng);
        const uint32_t seed = static_cast<uint32_t>(rng());
        const int32_t e = elementSize(c.depth);
        std::mt19937 callRng(seed);
        FastCall plain(c, callRng);
        plain.run(kroZoomPlainKernelFor(c.interpolate, c.depth, c.order),
                  &plain.dstPlain, c.dstFirst, e);
        for (SimdLevel path : paths) {
            std::mt19937 fastRng(seed);
            FastCall fast(c, fastRng);  // the same memory contents, built again
            ZoomKernelRun kernel = kroZoomKernelFor(c.interpolate, c.depth, c.order, path);
            ASSERT_NE(kernel, nullptr);
            fast.run(kernel, &fast.dstFast, c.dstFirst, e);
            const size_t at = firstDifference(plain.dstPlain, fast.dstFast);
            ASSERT_EQ(at, plain.dstPlain.size())
                << kroSimdName(path) << ": " << c.describe() << " first difference at byte " << at;
        }
    }
}

// A copy of `bytes` bytes that ends where an unreadable page begins: a read past its end
// faults.
class GuardedCopy {
public:
    GuardedCopy(const uint8_t* from, size_t bytes) {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const size_t page = info.dwPageSize;
        pages_ = (bytes + page - 1) / page + 1;
        void* map = VirtualAlloc(nullptr, pages_ * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!map) return;
        map_ = static_cast<uint8_t*>(map);
        DWORD old;
        VirtualProtect(map_ + (pages_ - 1) * page, page, PAGE_NOACCESS, &old);
#else
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        pages_ = (bytes + page - 1) / page + 1;
        void* map = mmap(nullptr, pages_ * page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        map_ = static_cast<uint8_t*>(map);
        mprotect(map_ + (pages_ - 1) * page, page, PROT_NONE);
#endif
        data_ = map_ + (pages_ - 1) * page - bytes;
        memcpy(data_, from, bytes);
        page_ = page;
    }
    ~GuardedCopy() {
#if defined(_WIN32)
        if (map_) VirtualFree(map_, 0, MEM_RELEASE);
#else
        if (map_) munmap(map_, pages_ * page_);
#endif
    }
    uint8_t* data() const { return data_; }

private:
    uint8_t* map_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t pages_ = 0, page_ = 0;
};

TEST(ZoomFastPath, StrongReductionsMatchThePlainKernelsWithinTheSourceSpan) {
    // Reductions by 3 to 9 along x, whose row passes take the samples of the columns rather
    // than records of every element between them; the last column reads the last source
    // element, and the source ends at an unreadable page, so a pass that reads past the
    // elements the plain kernel reads faults. Widths around the eight-value steps and their
    // tails, every depth, one to four channels and planes.
    const std::vector<SimdLevel> paths = fastPaths();
    std::mt19937 rng(7);
    const int32_t depths[] = {KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F};
    const int32_t layouts[][4] = {  // order, source channels or planes, processed, first
        {KRO_DATA_ORDER_PIXEL, 1, 1, 0}, {KRO_DATA_ORDER_PIXEL, 3, 3, 0},
        {KRO_DATA_ORDER_PIXEL, 4, 4, 0}, {KRO_DATA_ORDER_PIXEL, 4, 2, 2},
        {KRO_DATA_ORDER_PLANE, 3, 3, 0}};
    for (int32_t interpolate : {KRO_INTER_LINEAR, KRO_INTER_CUBIC})
        for (int32_t depth : depths)
            for (const auto& layout : layouts)
                for (int32_t outW : {9, 16, 17, 23, 31, 40}) {
                    FastCase c{};
                    c.interpolate = interpolate;
                    c.depth = depth;
                    c.order = layout[0];
                    const bool pixel = c.order == KRO_DATA_ORDER_PIXEL;
                    c.srcChannels = pixel ? layout[1] : 1;
                    c.srcPlanes = pixel ? 1 : layout[1];
                    c.channels = layout[2];
                    c.first = layout[3];
                    c.dstChannels = pixel ? c.channels : 1;
                    c.srcWidth = 3 * outW + static_cast<int32_t>(rng() % (6 * outW));
                    c.srcHeight = 9;
                    c.outW = outW;
                    c.outH = 4;
                    c.xStep = static_cast<double>(c.srcWidth - 1) / (outW - 1);
                    c.yStep = static_cast<double>(c.srcHeight - 1) / (c.outH - 1);
                    const uint32_t seed = static_cast<uint32_t>(rng());
                    const int32_t e = elementSize(depth);
                    std::mt19937 plainRng(seed);
                    FastCall plain(c, plainRng);
                    plain.run(kroZoomPlainKernelFor(interpolate, depth, c.order), &plain.dstPlain,
                              0, e);
                    for (SimdLevel path : paths) {
                        std::mt19937 fastRng(seed);
                        FastCall fast(c, fastRng);
                        // The source up to the last element of its last row.
                        const size_t srcBegin = static_cast<size_t>(fast.call.src - fast.source.data());
                        const size_t reach =
                            (static_cast<size_t>(fast.call.srcPlaneStep) * (c.srcPlanes - 1) +
                             static_cast<size_t>(fast.call.srcStep) * (c.srcHeight - 1) +
                             static_cast<size_t>(c.srcWidth) * c.srcChannels) * e;
                        GuardedCopy guarded(fast.source.data(), reach);
                        ASSERT_NE(guarded.data(), nullptr);
                        fast.call.src = guarded.data() + srcBegin;
                        fast.run(kroZoomKernelFor(interpolate, depth, c.order, path),
                                 &fast.dstFast, 0, e);
                        const size_t at = firstDifference(plain.dstPlain, fast.dstFast);
                        ASSERT_EQ(at, plain.dstPlain.size())
                            << kroSimdName(path) << ": " << c.describe()
                            << " first difference at byte " << at;
                    }
                }
}

// The blends at the edges of their conversions. With B0 = 0 and t = 0 the cubic is B1 exactly
// (u = 1, w = 0, z = -0), so B1 sets the value before conversion.
template <typename T>
void expectBlendsAgree(const std::vector<float>& values) {
    const int32_t count = static_cast<int32_t>(values.size());
    const std::vector<float> zero(count, 0.0f);
    std::vector<float> noise(count);
    for (int32_t n = 0; n < count; ++n) noise[n] = static_cast<float>((n * 37) % 11) - 5.0f;
    const float* const B[4] = {zero.data(), values.data(), noise.data(), noise.data()};
    std::vector<T> cubicPlain(count), linearPlain(count);
    kroCubicBlend<T>(cubicPlain.data(), count, 0.0f, B[0], B[1], B[2], B[3]);
    kroLinearBlend<T>(linearPlain.data(), count, 0.0f, values.data(), noise.data());
    const KroCubicCoeffs k(0.0f);
    const float coeffs[3] = {k.u, k.w, k.z};
    for (SimdLevel path : fastPaths()) {
        const ZoomSimdRows<T>& rows = kroZoomSimdOps(path)->rows<T>();
        std::vector<T> cubic(count), linear(count);
        rows.cubicBlend(cubic.data(), count, coeffs, B);
        rows.linearBlend(linear.data(), count, 0.0f, values.data(), noise.data());
        EXPECT_EQ(cubic, cubicPlain) << kroSimdName(path);
        EXPECT_EQ(linear, linearPlain) << kroSimdName(path);
    }
}

TEST(ZoomFastPath, BlendConversionsAtTheirEdges) {
    // Cubic results are clamped after truncation: values from below -1 to above the maximum,
    // each just below, at and above a whole number. Linear results keep the low bits of the
    // truncated value (out-of-range buffers only arise here, but the rule is the same).
    const std::vector<float> bytes = {-300.0f, -1.5f,     -1.0f,    -0.99999f, -1e-8f, 0.0f,
                                      0.5f,    0.99999f,  1.0f,     127.5f,    254.99998f,
                                      255.0f,  255.00002f, 255.5f,  255.99998f, 256.0f,
                                      256.5f,  300.0f,    1e9f,     -1e9f};
    std::vector<float> words = bytes;
    for (float v : {65534.996f, 65535.0f, 65535.004f, 65535.5f, 65535.996f, 65536.0f, 70000.0f})
        words.push_back(v);
    expectBlendsAgree<uint8_t>(bytes);
    expectBlendsAgree<uint16_t>(words);
    expectBlendsAgree<float>(words);

    // Worked by hand: the plain conversions, and so every path's.
    std::vector<uint8_t> out(bytes.size());
    const std::vector<float> zero(bytes.size(), 0.0f);
    const float* const B[4] = {zero.data(), bytes.data(), zero.data(), zero.data()};
    kroCubicBlend<uint8_t>(out.data(), static_cast<int32_t>(bytes.size()), 0.0f, B[0], B[1],
                           B[2], B[3]);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 127, 254, 255, 255, 255,
                                         255, 255, 255, 255, 255, 0}));
}

TEST(ZoomFastPath, WholeNumberLinearRowPassAroundItsExactWeights) {
    // Records of whole numbers take a shortcut where the double arithmetic is exact (weights 0
    // and from 2^-13 to 1); the weights around those bounds must give the plain values too.
    const float bound = std::ldexp(1.0f, -13);
    const std::vector<float> weights = {0.0f,
                                        -0.0f,
                                        bound,
                                        std::nextafter(bound, 0.0f),
                                        std::nextafter(bound, 1.0f),
                                        std::ldexp(1.0f, -24),
                                        1e-9f,
                                        -1e-9f,
                                        -bound,
                                        0.1f,
                                        1.0f / 3.0f,
                                        std::nextafter(1.0f, 0.0f),
                                        1.0f};
    const float ends[] = {0.0f, 1.0f, 254.0f, 255.0f, 65534.0f, 65535.0f};
    std::vector<float> records;
    for (float a : ends)
        for (float b : ends) records.insert(records.end(), {a, b});
    const int32_t pairs = static_cast<int32_t>(records.size() / 2);
    // Every record with every weight, in groups that mix good and bad weights and in groups of
    // one weight only.
    std::vector<int32_t> index;
    std::vector<float> t;
    for (int32_t w = 0; w < static_cast<int32_t>(weights.size()); ++w)
        for (int32_t r = 0; r < pairs; ++r) {
            index.push_back(r);
            t.push_back(weights[w]);
        }
    for (int32_t r = 0; r < pairs; ++r)
        for (int32_t w = 0; w < static_cast<int32_t>(weights.size()); ++w) {
            index.push_back(r);
            t.push_back(weights[w]);
        }
    // Below the bound a fused multiply-add can differ: a = 1, b = 178, t = 3033169 * 2^-53 make
    // a + t (b - a) = 1 + 2^-24 + 2^-53 exactly, which double rounds to 1 + 2^-24, a float
    // midpoint that then rounds to 1; a single rounding would give 1 + 2^-23.
    records.insert(records.end(), {1.0f, 178.0f});
    const float residue = std::ldexp(3033169.0f, -53);
    for (int32_t k = 0; k < 8; ++k) {
        index.push_back(pairs);
        t.push_back(residue);
    }
    EXPECT_EQ(kroLinearInterpolate(1.0f, 178.0f, residue), 1.0f);
    const int32_t count = static_cast<int32_t>(index.size());
    std::vector<float> expected(count);
    for (int32_t n = 0; n < count; ++n)
        expected[n] = kroLinearInterpolate(records[2 * index[n]], records[2 * index[n] + 1], t[n]);
    for (SimdLevel path : fastPaths()) {
        std::vector<float> out(count);
        kroZoomSimdOps(path)->linearGatherWhole(records.data(), index.data(), t.data(), count,
                                                out.data());
        for (int32_t n = 0; n < count; ++n)
            ASSERT_EQ(memcmp(&out[n], &expected[n], 4), 0)
                << kroSimdName(path) << " record " << index[n] << " weight " << t[n];
    }
}

TEST(ZoomFastPath, ByteLinearRowPassByPairsAroundItsExactWeights) {
    // Groups of eight pairs straight from the source bytes take the fused multiply-add where
    // the weights allow it; at the weights around its bounds (and the residue that breaks it)
    // every value must be the plain row pass's.
    const float bound = std::ldexp(1.0f, -13);
    const float weights[] = {0.0f,  -0.0f, bound, std::nextafter(bound, 0.0f),
                             std::nextafter(bound, 1.0f), std::ldexp(1.0f, -24), 1e-9f, -1e-9f,
                             0.1f,  1.0f / 3.0f, std::nextafter(1.0f, 0.0f), 1.0f,
                             std::ldexp(3033169.0f, -53)};
    const uint8_t pairs[][2] = {{0, 0}, {0, 255}, {255, 0}, {1, 178}, {254, 255}, {255, 254}};
    // Group g: sixteen bytes, pair q at bytes 2q and 2q + 1 read as (a, b) in value q.
    std::vector<uint8_t> row;
    std::vector<ZoomPairGroup> groups;
    std::vector<float> t, expected;
    for (float w : weights)
        for (const auto& p : pairs)
            for (int32_t mix = 0; mix < 2; ++mix) {  // all lanes this weight, or alternating
                ZoomPairGroup group{static_cast<int32_t>(row.size()), {}};
                for (int32_t q = 0; q < 8; ++q) {
                    row.insert(row.end(), {p[0], p[1]});
                    group.control[q] = static_cast<uint8_t>(2 * q);
                    group.control[8 + q] = static_cast<uint8_t>(2 * q + 1);
                    const float weight = mix && q % 2 ? 0.5f : w;
                    t.push_back(weight);
                    expected.push_back(kroLinearInterpolate(p[0], p[1], weight));
                }
                groups.push_back(group);
            }
    bool ran = false;
    for (SimdLevel path : fastPaths()) {
        const ZoomSimdOps* ops = kroZoomSimdOps(path);
        if (!ops->linearPairs8u) continue;
        ran = true;
        std::vector<float> out(expected.size());
        ops->linearPairs8u(row.data(), groups.data(), static_cast<int32_t>(groups.size()),
                           t.data(), out.data());
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_EQ(memcmp(&out[n], &expected[n], 4), 0)
                << kroSimdName(path) << " value " << n << " weight " << t[n];
    }
    if (!ran) GTEST_SKIP() << "no level with the byte pair pass";
}

}  // namespace
