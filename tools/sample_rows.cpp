// Sample conversions for the tools' files.
#include "sample_rows.h"

#include <math.h>
#include <string.h>

#include "kro.h"

namespace kro_tools {
namespace {

// Converts runs of packed samples between the 1-bit, 8-bit, 16-bit and float forms, and multiplies
// colour by alpha or divides it out again in place. Values that need arithmetic pass one at a time
// through a double: load reads a sample, the arithmetic runs, toInteger rounds and clamps for an
// integer form, and store packs the result. Positions are sample indices rather than byte offsets,
// so the same loops serve bits and whole bytes. No state is kept between calls.
double maximum(Sample s) { return s == Sample::Bit ? 1 : s == Sample::U8 ? 255 : 65535; }

// The 16-bit and float forms go through memcpy, so the address needs no alignment.
double load(const unsigned char* p, Sample s, size_t i) {
    switch (s) {
        // Bits run from the top of each byte down: sample 10 is in byte 1, shifted by 7 - 2 = 5.
        case Sample::Bit: return (p[i / 8] >> (7 - i % 8)) & 1;
        case Sample::U8: return p[i];
        case Sample::U16: {
            uint16_t v;
            memcpy(&v, p + 2 * i, 2);
            return v;
        }
        default: {
            float v;
            memcpy(&v, p + 4 * i, 4);
            return v;
        }
    }
}

// An integer form needs v already whole and in range, since the casts neither round nor clamp. A
// bit is merged into its byte and leaves the seven neighbours as they were.
void store(unsigned char* p, Sample s, size_t i, double v) {
    switch (s) {
        case Sample::Bit:
            if (v != 0) p[i / 8] = (unsigned char)(p[i / 8] | (0x80 >> (i % 8)));
            else p[i / 8] = (unsigned char)(p[i / 8] & ~(0x80 >> (i % 8)));
            break;
        case Sample::U8: p[i] = (unsigned char)v; break;
        case Sample::U16: {
            uint16_t u = uint16_t(v);
            memcpy(p + 2 * i, &u, 2);
            break;
        }
        default: {
            float f = float(v);
            memcpy(p + 4 * i, &f, 4);
            break;
        }
    }
}

// A float value as the nearest value of an integer form.
double toInteger(double v, Sample to) {
    if (to == Sample::Bit) return v >= 0.5 ? 1 : 0;
    // Halves go up: 2.5 becomes floor(3.0) = 3.
    v = floor(v + 0.5);
    if (!(v >= 0)) return 0;  // also NaN
    return v > maximum(to) ? maximum(to) : v;
}

}  // namespace

int32_t depthOf(Sample s) {
    return s == Sample::Bit ? KRO_DEPTH_1U
           : s == Sample::U8 ? KRO_DEPTH_8U
           : s == Sample::U16 ? KRO_DEPTH_16U
                              : KRO_DEPTH_32F;
}

Sample sampleOf(int32_t depth) {
    return depth == KRO_DEPTH_1U ? Sample::Bit
           : depth == KRO_DEPTH_8U ? Sample::U8
           : depth == KRO_DEPTH_16U ? Sample::U16
                                    : Sample::F32;
}

int32_t bitsOf(Sample s) { return s == Sample::Bit ? 1 : s == Sample::U8 ? 8 : s == Sample::U16 ? 16 : 32; }

// Rounded up to whole bytes: 10 bits take (10 + 7) / 8 = 2.
size_t bytesFor(Sample s, size_t count) { return (count * size_t(bitsOf(s)) + 7) / 8; }

void convertSamples(const unsigned char* src, Sample from, unsigned char* dst, Sample to,
                    size_t count, bool invert) {
    if (from == to && !invert) {
        memcpy(dst, src, bytesFor(to, count));
        return;
    }
    if (from == to && from == Sample::Bit) {
        for (size_t i = 0; i < (count + 7) / 8; ++i) dst[i] = (unsigned char)~src[i];
        // The inversion also set the unused bits of the last byte, so they are cleared: with count
        // 10, 0xFF00 >> 2 keeps only the top two bits.
        if (count % 8) dst[count / 8] = (unsigned char)(dst[count / 8] & (0xFF00 >> (count % 8)));
        return;
    }
    // The source's full scale, for inversion and for rescaling: 8-bit 128 becomes 128 * 65535 /
    // 255 = 32896 in 16 bits.
    const double top = maximum(from);
    for (size_t i = 0; i < count; ++i) {
        double v = load(src, from, i);
        if (invert) v = top - v;
        if (to == Sample::F32) {
            store(dst, to, i, v);
        } else if (from == Sample::F32) {
            store(dst, to, i, toInteger(v, to));
        } else if (from == Sample::Bit) {
            store(dst, to, i, v ? maximum(to) : 0);
        } else {
            // Between 8 and 16 bits: rescaled to the other range.
            store(dst, to, i, floor(v * maximum(to) / top + 0.5));
        }
    }
}

void swapBytes16(unsigned char* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const unsigned char t = data[2 * i];
        data[2 * i] = data[2 * i + 1];
        data[2 * i + 1] = t;
    }
}

void premultiplyAlpha(unsigned char* data, Sample s, int32_t channels, size_t pixels,
                      size_t channelStep, size_t pixelStep, double top, bool undo) {
    // With a single channel there is no colour beside the alpha.
    if (channels < 2 || s == Sample::Bit) return;
    for (size_t p = 0; p < pixels; ++p) {
        const size_t base = p * pixelStep;
        // Alpha is read once and the loop below stops before it, so it keeps its value in both
        // directions.
        const double a = load(data, s, base + size_t(channels - 1) * channelStep);
        for (int32_t c = 0; c + 1 < channels; ++c) {
            const size_t at = base + size_t(c) * channelStep;
            double v = load(data, s, at);
            // With top 255 and alpha 128, colour 100 is stored as 50, and undoing gives 50 * 255 /
            // 128 = 99.6, rounded to 100.
            if (undo) v = a > 0 ? v * top / a : 0;
            else v = v * a / top;
            store(data, s, at, s == Sample::F32 ? v : toInteger(v, s));
        }
    }
}

}  // namespace kro_tools

namespace kro_tools {

void premultiplyRows(unsigned char* data, Sample sample, int32_t channels, bool planes,
                     int32_t width, int32_t rows, size_t rowStep, size_t planeStep, double top,
                     bool undo) {
    const size_t element = size_t(bitsOf(sample) / 8);
    // Bits give 1 / 8 = 0 here; leaving now also avoids dividing by zero below.
    if (element == 0) return;
    // premultiplyAlpha steps in samples, so the byte distance between planes is divided by the
    // sample size and has to be a multiple of it.
    const size_t channelStep = planes ? planeStep / element : 1;
    const size_t pixelStep = planes ? 1 : size_t(channels);
    for (int32_t r = 0; r < rows; ++r)
        premultiplyAlpha(data + size_t(r) * rowStep, sample, channels, size_t(width), channelStep,
                         pixelStep, top, undo);
}

}  // namespace kro_tools
