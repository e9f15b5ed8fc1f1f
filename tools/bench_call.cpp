// The library call that kro-resize wraps, timed on its own: makes a W x H RGB 8-bit picture,
// optionally saves it as a PPM for the tool, and resizes it by 2/1 with linear interpolation
// from one plain image into another. Prints two times in milliseconds: the first call, into a
// destination fresh from the allocator as the tool's is, and the best of three more calls.
// Usage: kro-bench-call WIDTH HEIGHT [PPM]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>

#include "kro.h"

namespace {

ImageHeader* plainImage(int32_t width, int32_t height) {
    ImageHeader* image = kroCreateImageHeader(3, 0, KRO_DEPTH_8U, "RGB", "RGB",
                                              KRO_DATA_ORDER_PIXEL, KRO_ORIGIN_TL,
                                              KRO_ALIGN_4BYTES, width, height, nullptr, nullptr,
                                              nullptr, nullptr);
    if (!image) return nullptr;
    image->imageData = static_cast<unsigned char*>(kroMalloc(image->imageSize));
    if (!image->imageData) return nullptr;
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: kro-bench-call WIDTH HEIGHT [PPM]\n");
        return 2;
    }
    const int32_t w = atoi(argv[1]), h = atoi(argv[2]);
    ImageHeader* src = plainImage(w, h);
    ImageHeader* dst = plainImage(2 * w, 2 * h);
    if (!src || !dst) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    // A smooth picture with some noise, like a photograph.
    uint32_t seed = 1;
    for (int32_t y = 0; y < h; ++y) {
        unsigned char* row = src->imageData + size_t(y) * src->widthStep;
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                row[3 * x + c] = (unsigned char)((x * (c + 1) / 16 + y / 8 + (seed >> 29)) & 0xFF);
            }
    }
    if (argc > 3) {
        FILE* f = fopen(argv[3], "wb");
        if (!f) return 1;
        fprintf(f, "P6\n%d %d\n255\n", w, h);
        for (int32_t y = 0; y < h; ++y)
            fwrite(src->imageData + size_t(y) * src->widthStep, 1, size_t(w) * 3, f);
        if (fclose(f) != 0) return 1;
    }
    double first = 0, best = 1e30;
    for (int run = 0; run < 4; ++run) {
        const auto start = std::chrono::steady_clock::now();
        kroResize(src, dst, 2, 1, 2, 1, KRO_INTER_LINEAR);
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - start).count();
        if (run == 0) first = ms;
        else best = std::min(best, ms);
    }
    printf("%.1f %.1f\n", first, best);
    return kroGetErrStatus() < 0 ? 1 : 0;
}
