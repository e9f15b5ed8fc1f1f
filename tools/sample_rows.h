// Rows of samples in the forms the tools meet: 1-bit (most significant bit first, 1 = white),
// 8-bit and 16-bit unsigned (host byte order) and 32-bit float, and the conversions between them.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kro_tools {

enum class Sample { Bit, U8, U16, F32 };

// The library depth code of a sample form, and the form of a depth code.
int32_t depthOf(Sample sample);
Sample sampleOf(int32_t depth);
// Bits per sample: 1, 8, 16 or 32.
int32_t bitsOf(Sample sample);
// Bytes that hold `count` samples.
size_t bytesFor(Sample sample, size_t count);

// Converts `count` samples. Integer to float keeps the values (0/1 for bits); float to integer
// rounds to the nearest value and clamps (NaN gives 0; for bits 0.5 and above give 1); bits to
// 8/16-bit give 0 or the maximum. With `invert` every value v becomes maximum - v (bits flip), in
// the source's range, before the conversion.
void convertSamples(const unsigned char* src, Sample from, unsigned char* dst, Sample to,
                    size_t count, bool invert);

// Swaps the two bytes of each of `count` 16-bit values (to or from big-endian files).
void swapBytes16(unsigned char* data, size_t count);

// Premultiplies (or undoes it for `undo`) the colour values of `pixels` pixels by their alpha,
// the last of `channels` values; elements are `channelStep` apart within a pixel and
// `pixelStep` from pixel to pixel; `top` is the alpha of an opaque pixel. Integer results are
// rounded; an alpha of 0 leaves colour 0.
void premultiplyAlpha(unsigned char* data, Sample sample, int32_t channels, size_t pixels,
                      size_t channelStep, size_t pixelStep, double top, bool undo);

}  // namespace kro_tools

namespace kro_tools {

// premultiplyAlpha over `rows` rows of `width` pixels: rows `rowStep` bytes apart, and in
// plane order (`planes`) one plane per channel, `planeStep` bytes apart.
void premultiplyRows(unsigned char* data, Sample sample, int32_t channels, bool planes,
                     int32_t width, int32_t rows, size_t rowStep, size_t planeStep, double top,
                     bool undo);

}  // namespace kro_tools
