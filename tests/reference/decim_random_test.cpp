// Randomized comparison of kroDecimate with the reference: every method, depth, order, ROI and
// COI, plain and tiled sources and destinations, border words, threads, and now and then a
// refused call; some super-sampling cases go through kroResize, which hands them on. Each case
// is drawn from its own seed; a failure prints the case and the environment that replays it
// alone.
//
//   KRO_REF_DECIM_CASES=n   run n cases (default 4000, a few seconds) - for long runs
//   KRO_REF_DECIM_SEED=s    the first case's seed (default fixed)
//   KRO_REF_DECIM_CASE=s    run only the case of seed s (as printed by a failure)
//   KRO_REF_DECIM_FAILURES=n  stop after n failing cases (default 5)
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <iomanip>
#include <string>
#include <vector>

#include "reference/decim_rules.h"
#include "reference/reference.h"
#include "support/tiled_image.h"

namespace {

// Scrambles a 64-bit value so that neighbouring inputs give unrelated outputs. The additions, odd
// multiplications and xor-shifts can each be undone, so two different inputs never give the same
// result and consecutive case numbers never share a seed.
uint64_t mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Falls back when the variable is unset or empty. Base 0 lets strtoull take decimal as well as the
// 0x form that a failure prints; text that is no number gives 0.
uint64_t envNumber(const char* name, uint64_t fallback) {
    const char* v = getenv(name);
    return v && *v ? strtoull(v, nullptr, 0) : fallback;
}

// One image of a case: its geometry, ROI and tiles (tile width 0: plain).
struct Shape {
    int32_t width = 1, height = 1, align = 4;
    bool hasRoi = false;
    ImageRoi roi{};
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t borderMode[4] = {0, 0, 0, 0}, borderConst[4] = {0, 0, 0, 0};
};

// Everything that decides one call. Source and destination keep separate channels, alpha, depth,
// order and origin, because some cases make the two sides disagree on purpose. An alpha of 0 means
// none, otherwise it is the channel's number counted from 1.
struct Case {
    uint64_t seed = 0;
    int32_t depth = KRO_DEPTH_8U, channels = 1, order = 0, origin = 0;
    int32_t srcChannels = 1, srcAlpha = 0, dstChannels = 1, dstAlpha = 0;
    int32_t dstDepth = KRO_DEPTH_8U, dstOrder = 0, dstOrigin = 0;
    Shape src, dst;
    int32_t xDst = 1, xSrc = 1, yDst = 1, ySrc = 1, interpolate = 0;
    int32_t threads = 1;
    bool tileParallel = false;
    bool resize = false;  // through kroResize
    int32_t values = 0;  // how the source is filled: 0 random, 1 smooth, 2 few levels

    // The last line printed is the replay command. It needs nothing but the seed, since drawCase
    // derives the other fields from it.
    std::string describe() const {
        std::ostringstream os;
        auto shape = [&](const char* name, const Shape& s, int32_t n, int32_t alpha, int32_t d,
                         int32_t order, int32_t origin) {
            os << "  " << name << ": " << s.width << " x " << s.height << ", " << n
               << " channel(s)" << (alpha ? " with alpha" : "") << ", depth " << d
               << (order ? ", plane order" : ", pixel order") << (origin ? ", bottom-left" : "")
               << ", align " << s.align;
            if (s.hasRoi)
                os << ", ROI coi " << s.roi.coi << " at (" << s.roi.xOffset << ", "
                   << s.roi.yOffset << ") " << s.roi.width << " x " << s.roi.height;
            if (s.tileWidth)
                os << ", tiled " << s.tileWidth << " x " << s.tileHeight << ", borders "
                   << s.borderMode[0] << s.borderMode[1] << s.borderMode[2] << s.borderMode[3];
            os << "\n";
        };
        os << "case seed 0x" << std::hex << seed << std::dec
           << (resize ? ": kroResize(" : ": kroDecimate(") << xDst << "/"
           << xSrc << " x " << yDst << "/" << ySrc << ", interpolate " << interpolate << "), "
           << threads << " thread(s)" << (tileParallel ? ", tiles in parallel" : "")
           << ", values " << values << "\n";
        shape("source", src, srcChannels, srcAlpha, depth, order, origin);
        shape("destination", dst, dstChannels, dstAlpha, dstDepth, dstOrder, dstOrigin);
        os << "  replay: KRO_REF_DECIM_CASE=0x" << std::hex << seed << std::dec
           << " kro_reference_tests --gtest_filter='ReferenceDecimationRandom.*'";
        return os.str();
    }
};

// The single source of randomness for a case. The engine's sequence is fixed by the C++ standard
// but the distributions' algorithms are not, so a seed may draw another case under a different
// standard library.
struct Draw {
    std::mt19937_64 g;
    explicit Draw(uint64_t seed) : g(seed) {}
    // Needs lo <= hi; callers with computed bounds clamp them first.
    int32_t in(int32_t lo, int32_t hi) {  // lo .. hi inclusive
        return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(lo, hi)(g));
    }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(g) < p; }
    // Each entry is equally likely, so repeating one raises its weight: {1, 1, 2, 3, 4} gives 1 in
    // two draws out of five.
    template <typename T, size_t N>
    T pick(const T (&v)[N]) {
        return v[in(0, static_cast<int32_t>(N) - 1)];
    }
};

// Draws the geometry of one image. `channels` is the count common to both sides, so a COI never
// names the extra alpha channel that drawCase may add to one side.
Shape drawShape(Draw& d, int32_t width, int32_t height, int32_t channels, bool tiled) {
    Shape s;
    s.width = width;
    s.height = height;
    s.align = d.pick({4, 8, 16, 32});
    if (d.chance(0.5)) {
        s.hasRoi = true;
        // Mostly inside the image, sometimes reaching past its edges or starting past them.
        s.roi.xOffset = d.in(0, d.chance(0.05) ? width + 2 : std::max(0, width / 2));
        s.roi.yOffset = d.in(0, d.chance(0.05) ? height + 2 : std::max(0, height / 2));
        // Offset and size are drawn independently. For a width of 10, offset 5 with ROI width 13
        // asks for columns 5 to 17 of an image that ends at column 9, which exercises the
        // clipping.
        s.roi.width = d.in(1, width + 3);
        s.roi.height = d.in(1, height + 3);
        s.roi.coi = d.chance(0.3) ? d.in(1, channels) : 0;
    }
    if (tiled) {
        s.tileWidth = d.pick({8, 8, 16, 24, 32, 64});
        s.tileHeight = d.pick({8, 8, 16, 24, 32, 64});
        for (int i = 0; i < 4; ++i) {
            s.borderMode[i] = d.in(0, 7);
            // Runs past 255, so 8-bit images also meet border constants that do not fit their
            // depth.
            s.borderConst[i] = d.in(0, 300);
        }
    }
    return s;
}

// Turns a seed into a case. Each draw consumes from one stream, so adding, removing or reordering
// a draw changes what follows it and makes previously printed seeds replay different cases.
Case drawCase(uint64_t seed) {
    Draw d(seed);
    Case c;
    c.seed = seed;
    c.depth = d.pick({KRO_DEPTH_1U, KRO_DEPTH_8U, KRO_DEPTH_8U, KRO_DEPTH_16U, KRO_DEPTH_32F});
    const bool bits = c.depth == KRO_DEPTH_1U;
    c.order = d.in(0, 1);
    c.origin = d.in(0, 1);
    c.interpolate = d.pick({KRO_INTER_NN, KRO_INTER_LINEAR, KRO_INTER_CUBIC, KRO_INTER_CUBIC,
                            KRO_INTER_SUPER, KRO_INTER_SUPER});
    // Factors: small fractions, whole reductions, ratio 1, and strong reductions.
    auto factor = [&](int32_t& dst, int32_t& src) {
        // Cases 0 to 2 come up one time in six each and the default half the time. In each of them
        // dst <= src, so the factors never enlarge; only the refused calls further down break
        // that.
        switch (d.in(0, 5)) {
            case 0: src = d.in(2, 4); dst = 1; break;
            case 1: src = 1; dst = 1; break;
            case 2: src = d.in(9, 40); dst = d.in(1, 3); break;
            default: src = d.in(2, 12); dst = d.in(1, src); break;
        }
    };
    factor(c.xDst, c.xSrc);
    factor(c.yDst, c.ySrc);
    // Sizes: mostly small, sometimes rows long enough for the vector loops, rarely a region
    // large enough to be cut into bands on several threads.
    int32_t w, h;
    // Out of 100 values, 70 give small images, 27 long low ones and 3 large ones. The large ones
    // cost the most time, so their share weighs directly on the length of a run.
    const int32_t size = d.in(0, 99);
    if (size < 70) {
        w = d.in(1, 40);
        h = d.in(1, 40);
    } else if (size < 97) {
        w = d.in(40, 300);
        h = d.in(4, 24);
    } else {
        w = d.in(500, 800);
        h = d.in(400, 520);
        c.threads = 3;
    }
    c.channels = bits ? 1 : d.pick({1, 1, 2, 3, 4});
    c.srcChannels = c.dstChannels = c.channels;
    // Alpha, when present, is the last channel. Single-channel images get none.
    c.srcAlpha = c.channels > 1 && d.chance(0.2) ? c.channels : 0;
    c.dstAlpha = c.srcAlpha;
    // The same colour channels with an alpha channel on one side only: the common channels.
    if (!bits && c.srcAlpha == 0 && c.channels < 4 && d.chance(0.1)) {
        // The reference picks which side grows. With 3 common channels and the destination chosen,
        // the destination gets 4 channels with alpha 4 while the source stays at 3 without alpha.
        int32_t& n = d.chance(0.5) ? c.dstChannels : c.srcChannels;
        n = c.channels + 1;
        (&n == &c.dstChannels ? c.dstAlpha : c.srcAlpha) = n;
    }
    const bool srcTiled = d.chance(0.4), dstTiled = d.chance(0.4);
    c.src = drawShape(d, w, h, c.channels, srcTiled);
    // The scaled size, cut to an integer, then shifted by -2 to 3 so that the destination is at
    // times too small and at times too large. Width 40 at 5/12 gives 200 / 12 = 16, so 14 to 19 is
    // drawn. The maximum keeps tiny results at 1 or more.
    const int32_t dw = std::max(1, static_cast<int32_t>(static_cast<int64_t>(w) * c.xDst / c.xSrc) +
                                       d.in(-2, 3));
    const int32_t dh = std::max(1, static_cast<int32_t>(static_cast<int64_t>(h) * c.yDst / c.ySrc) +
                                       d.in(-2, 3));
    c.dst = drawShape(d, dw, dh, c.channels, dstTiled);
    // A destination COI needs a source of one colour channel, and the reverse.
    if (c.dst.hasRoi && c.dst.roi.coi && !(c.src.hasRoi && c.src.roi.coi)) c.dst.roi.coi = 0;
    // A source COI supplies one channel, so a destination of several channels must name the one to
    // receive it.
    if (c.src.hasRoi && c.src.roi.coi && !(c.dst.hasRoi && c.dst.roi.coi) && c.channels > 1) {
        c.dst.hasRoi = true;
        // Width 0 marks an ROI that was never drawn, as drawn widths start at 1. It becomes the
        // whole image; a drawn rectangle is kept and only gains the COI.
        if (c.dst.roi.width == 0) c.dst.roi = ImageRoi{0, 0, 0, dw, dh};
        c.dst.roi.coi = d.in(1, c.channels);
    }
    c.dstDepth = c.depth;
    c.dstOrder = c.order;
    c.dstOrigin = c.origin;
    c.values = d.in(0, 2);
    c.resize = c.interpolate == KRO_INTER_SUPER && d.chance(0.2);
    c.tileParallel = dstTiled && d.chance(0.5);
    // Replaces the thread count chosen by size, as tiles can run in parallel only with more than
    // one thread.
    if (c.tileParallel) c.threads = d.pick({2, 3});
    // Now and then a call the checks refuse.
    if (d.chance(0.05)) {
        // Applied last, so that the legal case is complete and one aspect is then spoilt. For
        // 1-bit images, cases 1 and the default change nothing and the call stays legal.
        switch (d.in(0, 5)) {
            case 0: c.dstDepth = bits ? KRO_DEPTH_8U : KRO_DEPTH_1U; c.dstChannels = 1; break;
            case 1: if (!bits) c.dstOrder = 1 - c.order; break;
            case 2: c.dstOrigin = 1 - c.origin; break;
            // `resize` is already settled here, so kroResize can receive these modes too.
            case 3: c.interpolate = d.pick({-1, 5, 9}); break;  // 4 is KRO_INTER_LANCZOS
            case 4: c.xDst = c.xSrc + d.in(1, 3); break;
            default: if (!bits) c.dstChannels = c.channels % 4 + 1; c.dstAlpha = 0; break;
        }
    }
    return c;
}

// A case's images: a source, and two destinations of the same starting content, one for the
// library and one for the reference.
struct Images {
    // The source's headers point at srcRoi inside this struct, so it must stay in place for as
    // long as they are used.
    std::unique_ptr<TiledImage> src, libDst, refDst;
    ImageRoi srcRoi{}, dstRoi{};
};

// Builds an image with a tiled and a plain header. The headers keep the pointer `roi`, so the
// object behind it must outlive their use; without an ROI it is left untouched.
std::unique_ptr<TiledImage> makeImage(const Shape& s, int32_t channels, int32_t alpha,
                                      int32_t depth, int32_t order, int32_t origin,
                                      ImageRoi* roi) {
    // A tile size is needed even when the call will use the plain header, hence the 8 in place of
    // 0.
    auto img = std::make_unique<TiledImage>(channels, depth, order, s.align, s.width, s.height,
                                            s.tileWidth ? s.tileWidth : 8,
                                            s.tileHeight ? s.tileHeight : 8);
    img->setBorders(s.borderMode, s.borderConst);
    // Both headers get the same settings: the call may go through the tiled one, while filling and
    // comparing go through the plain one.
    for (ImageHeader* h : {img->tiled(), img->plain()}) {
        h->alphaChannel = alpha;
        h->origin = origin;
        if (s.hasRoi) {
            *roi = s.roi;
            h->roi = roi;
        }
    }
    return img;
}

ImageHeader* used(TiledImage& img, const Shape& s) { return s.tileWidth ? img.tiled() : img.plain(); }

void fill(Images& im, const Case& c) {
    // Mixing the seed again gives the contents a stream of their own, apart from the one that drew
    // the case.
    std::mt19937_64 g(mix(c.seed));
    // The destinations start with the same random bytes (32F: random finite values).
    unsigned char* a = im.libDst->pixels();
    unsigned char* b = im.refDst->pixels();
    for (size_t i = 0; i < im.libDst->bytes(); ++i) a[i] = static_cast<unsigned char>(g());
    if (c.dstDepth == KRO_DEPTH_32F)
        for (size_t i = 0; i + 4 <= im.libDst->bytes(); i += 4) {
            // Gives -15625 to 15625 in steps of 1/64. The numerator stays below 2^24, so each
            // value is exact in single precision.
            const float f = static_cast<float>(static_cast<int32_t>(g() % 2000001) - 1000000) / 64;
            memcpy(a + i, &f, 4);
        }
    // Must follow the float rewrite above, so that both destinations start byte for byte alike and
    // a later difference comes from the calls.
    memcpy(b, a, im.libDst->bytes());
    // The source: random samples, a smooth ramp, or a few levels.
    kro_ref::Image img(im.src->plain());
    // The largest sample value; 32F borrows the 16-bit range for its ramp and two-level fills.
    const double top = c.depth == KRO_DEPTH_1U ? 1 : c.depth == KRO_DEPTH_8U ? 255 : 65535;
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x)
            for (int32_t k = 0; k < img.channels(); ++k) {
                double v;
                // A ramp with noise of 0 to 2 that wraps at top + 1. For 8U at x = 7, y = 0, k = 0
                // without noise, 259 wraps to 3, so steep edges appear as well.
                if (c.values == 1)
                    v = fmod(x * 37.0 + y * 101.0 + k * 997.0 + (g() % 3), top + 1);
                else if (c.values == 2)
                    v = (g() % 2) * top;
                else
                    v = static_cast<double>(g() % static_cast<uint64_t>(top + 1));
                if (c.depth == KRO_DEPTH_32F) {
                    // Random floats are drawn afresh rather than taken from v, to include negative
                    // and fractional values: about -1953 to 1953 in steps of 1/1024.
                    const float f = c.values == 0 ? static_cast<float>(static_cast<int32_t>(g() % 4000001) - 2000000) / 1024
                                                  : static_cast<float>(v);
                    img.setFloat(x, y, k, f);
                } else {
                    img.setBits(x, y, k, static_cast<uint32_t>(v));
                }
            }
    img.store(im.src->plain());
}

// The outcome of one case: empty when the library and the reference agree.
struct Verdict {
    std::string problem;
    // Samples that differed but were accepted: NaN against NaN, or one unit off where the
    // reference reports the value as undecided.
    int64_t tolerated = 0;
    // Both tell of the reference's call, not the library's.
    bool refused = false, wrote = false;
};

// Runs the library and then the reference on the same source and on twin destinations, then
// compares status, tile protocol and bytes. It changes the library's global thread count and error
// mode; the caller restores the mode.
Verdict runCase(const Case& c) {
    Images im;
    im.src = makeImage(c.src, c.srcChannels, c.srcAlpha, c.depth, c.order, c.origin, &im.srcRoi);
    ImageRoi libRoi{}, refRoi{};
    im.libDst = makeImage(c.dst, c.dstChannels, c.dstAlpha, c.dstDepth, c.dstOrder, c.dstOrigin, &libRoi);
    im.refDst = makeImage(c.dst, c.dstChannels, c.dstAlpha, c.dstDepth, c.dstOrder, c.dstOrigin, &refRoi);
    fill(im, c);
    // Taken before either call, to tell later whether the reference wrote anything.
    const std::vector<unsigned char> before(im.refDst->pixels(), im.refDst->pixels() + im.refDst->bytes());
    ImageHeader* src = used(*im.src, c.src);
    ImageHeader* libDst = used(*im.libDst, c.dst);
    ImageHeader* refDst = used(*im.refDst, c.dst);

    kroSetNumThreads(c.threads);
    // tileParallel is drawn only for a tiled destination, so libDst is the tiled header here.
    if (c.tileParallel) kroSetTileParallel(libDst->tileInfo, 1);
    // Refused calls are expected, so an error has to come back as a status instead of ending the
    // process.
    kroSetErrMode(KRO_ERRMODE_RETURN);
    // Cleared first, so that the status read after the call belongs to this call and not to an
    // earlier one.
    kroSetErrStatus(KRO_STATUS_OK);
    (c.resize ? kroResize : kroDecimate)(src, libDst, c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate);
    const int32_t libStatus = kroGetErrStatus();
    kroSetErrStatus(KRO_STATUS_OK);
    kroSetNumThreads(1);

    // For a resize only the status gets filled in. The undecided list stays empty, so those cases
    // get no allowance for precision.
    kro_ref::decim::Outcome ref;
    if (c.resize)
        ref.status = kro_ref::resize(src, refDst, c.xDst, c.xSrc, c.yDst, c.ySrc, c.interpolate);
    else
        ref = kro_ref::decim::decimateWithOutcome(src, refDst, c.xDst, c.xSrc, c.yDst, c.ySrc,
                                                 c.interpolate);

    Verdict v;
    v.refused = ref.status != 0;
    v.wrote = memcmp(before.data(), im.refDst->pixels(), before.size()) != 0;
    std::ostringstream os;
    // Nine significant digits are enough to tell any two single-precision values apart.
    os << std::setprecision(9);
    if (libStatus != ref.status)
        os << "status: library " << libStatus << ", reference " << ref.status << "\n";
    if (!ref.fault.empty()) os << "the rules read or write outside what is defined: " << ref.fault << "\n";
    for (TiledImage* t : {im.src.get(), im.libDst.get()})
        if (!t->protocolProblems().empty()) os << "tile protocol: " << t->protocolProblems() << "\n";
    // Compares whole buffers, so a write outside the ROI or into the row padding counts too.
    // Samples are decoded only when something differs.
    if (memcmp(im.libDst->pixels(), im.refDst->pixels(), im.libDst->bytes()) != 0) {
        const kro_ref::Image lib(im.libDst->plain()), want(im.refDst->plain());
        int64_t reported = 0, differing = 0;
        for (int32_t y = 0; y < lib.height(); ++y)
            for (int32_t x = 0; x < lib.width(); ++x)
                for (int32_t k = 0; k < lib.channels(); ++k) {
                    const uint32_t got = lib.bits(x, y, k), expected = want.bits(x, y, k);
                    if (got == expected) continue;
                    ++differing;
                    // NaN against NaN: the sign and payload are the processor's.
                    if (c.dstDepth == KRO_DEPTH_32F && lib.floatValue(x, y, k) != lib.floatValue(x, y, k) &&
                        want.floatValue(x, y, k) != want.floatValue(x, y, k)) {
                        ++v.tolerated;
                        continue;
                    }
                    // A sample the evaluation precision leaves open may be one unit off.
                    bool open = false;
                    // The list is flat: x, y and channel for each undecided sample.
                    for (size_t i = 0; i + 2 < ref.undecided.size(); i += 3)
                        open = open || (ref.undecided[i] == x && ref.undecided[i + 1] == y &&
                                        ref.undecided[i + 2] == k);
                    // Widened to signed 64 bits, as the unsigned difference of 4 and 5 would wrap
                    // instead of giving -1.
                    const int64_t diff = static_cast<int64_t>(got) - static_cast<int64_t>(expected);
                    if (open && c.dstDepth != KRO_DEPTH_32F && (diff == 1 || diff == -1)) {
                        ++v.tolerated;
                        continue;
                    }
                    // Prints the first eight differences but keeps counting, so that the total can
                    // be given below.
                    if (reported++ < 8) {
                        os << "destination (" << x << ", " << y << ") channel " << k << ": library ";
                        if (c.dstDepth == KRO_DEPTH_32F)
                            os << lib.floatValue(x, y, k) << ", reference " << want.floatValue(x, y, k);
                        else
                            os << got << ", reference " << expected;
                        os << "\n";
                    }
                }
        // `differing` includes tolerated samples, so 0 means that each sample matched bit for bit
        // and the difference lies elsewhere.
        if (differing == 0) os << "bytes outside the samples differ (row padding)\n";
        if (!ref.note.empty()) os << "note: " << ref.note << "\n";
        if (reported > 8) os << "... " << reported << " samples differ in all\n";
    }
    v.problem = os.str();
    return v;
}

TEST(ReferenceDecimationRandom, LibraryMatchesTheRules) {
    // 0 counts as unset and runs the normal sequence.
    const uint64_t only = envNumber("KRO_REF_DECIM_CASE", 0);
    const uint64_t cases = only ? 1 : envNumber("KRO_REF_DECIM_CASES", 4000);
    const uint64_t first = envNumber("KRO_REF_DECIM_SEED", 20270104);
    const int64_t most = static_cast<int64_t>(envNumber("KRO_REF_DECIM_FAILURES", 5));
    int64_t failures = 0, tolerated = 0, refused = 0, wrote = 0;
    uint64_t run = 0;
    for (; run < cases && failures < most; ++run) {
        const uint64_t i = run;
        // A printed seed has already been mixed, so it is used as it is. In a sequence, case i
        // gets mix(first + i), so a run whose first seed is 1000 higher carries on where a run of
        // 1000 cases ended.
        const Case c = drawCase(only ? only : mix(first + i));
        const Verdict v = runCase(c);
        tolerated += v.tolerated;
        refused += v.refused;
        wrote += v.wrote;
        if (!v.problem.empty()) {
            // ADD_FAILURE does not end the test, so the loop goes on until `most` cases have
            // failed.
            ++failures;
            ADD_FAILURE() << c.describe() << "\n" << v.problem;
        }
    }
    // The error mode is global to the process, so it is put back for the tests that run after this
    // one.
    kroSetErrMode(KRO_ERRMODE_EXIT);
    // `run` is the number of cases actually run, which is below `cases` when the failure limit
    // stopped the loop.
    printf("[ reference ] %llu decimation cases (%lld refused, %lld writing), %lld samples left "
           "open by precision differed\n",
           static_cast<unsigned long long>(run), static_cast<long long>(refused),
           static_cast<long long>(wrote), static_cast<long long>(tolerated));
}

}  // namespace
