// A small C++ program on kro: images owned by std::unique_ptr; a 6 x 6 RGB image reduced to
// 3 x 3 by super-sampling (each result pixel is the average of a 2 x 2 block).
#include <kro.h>

#include <cstdio>
#include <memory>

namespace {

struct Image {
    struct HeaderRelease {
        void operator()(ImageHeader* image) const { kroDeallocate(image, KRO_FREE_HEADER); }
    };
    struct BlockRelease {
        void operator()(unsigned char* block) const { kroFree(block); }
    };
    std::unique_ptr<ImageHeader, HeaderRelease> header;
    std::unique_ptr<unsigned char, BlockRelease> data;

    // A plain 8-bit RGB image with zeroed pixel data of its own.
    bool create(int width, int height) {
        header.reset(kroCreateImageHeader(3, 0, KRO_DEPTH_8U, "RGB", "RGB", KRO_DATA_ORDER_PIXEL,
                                          KRO_ORIGIN_TL, KRO_ALIGN_4BYTES, width, height,
                                          nullptr, nullptr, nullptr, nullptr));
        if (!header) return false;
        data.reset(static_cast<unsigned char*>(kroMalloc(header->imageSize)));
        if (!data) return false;
        for (int i = 0; i < header->imageSize; ++i) data.get()[i] = 0;
        header->imageData = data.get();
        return true;
    }
    unsigned char* pixel(int x, int y) {
        return header->imageData + y * header->widthStep + 3 * x;
    }
};

}  // namespace

int main() {
    Image src, dst;
    if (!src.create(6, 6) || !dst.create(3, 3)) {
        std::fprintf(stderr, "out of memory\n");
        return 1;
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            unsigned char* p = src.pixel(x, y);
            p[0] = static_cast<unsigned char>(40 * x);  // red ramps across
            p[1] = static_cast<unsigned char>(40 * y);  // green ramps down
            p[2] = (x + y) % 2 ? 200 : 0;               // blue checkerboard
        }
    kroDecimate(src.header.get(), dst.header.get(), 1, 2, 1, 2, KRO_INTER_SUPER);
    std::printf("status %d\n", kroGetErrStatus());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const unsigned char* p = dst.pixel(x, y);
            std::printf(" (%3d %3d %3d)", p[0], p[1], p[2]);
        }
        std::printf("\n");
    }
    return kroGetErrStatus() == 0 ? 0 : 1;
}
