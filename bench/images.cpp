#include "images.h"

#include <cstring>
#include <new>

namespace {

// xorshift32: cheap, repeatable content for the source images.
uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void fillRandom(const Format& format, unsigned char* data, size_t bytes, uint32_t seed) {
    uint32_t state = seed ? seed : 1u;
    if (format.depth == KRO_DEPTH_32F) {
        // Finite values in [0, 256): random bit patterns would bring NaNs and subnormals,
        // which no real picture has and which would slow every float path.
        float* values = reinterpret_cast<float*>(data);
        for (size_t i = 0; i < bytes / sizeof(float); ++i)
            values[i] = static_cast<float>(nextRandom(state) & 0xFFFFu) / 256.0f;
        return;
    }
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<unsigned char>(nextRandom(state) >> 24);
}

}  // namespace

Image::Image(const Format& format, int32_t width, int32_t height, uint32_t seed)
    : format_(format),
      header_(kroCreateImageHeader(format.channels, 0, format.depth, "RGB", "BGR", format.order,
                                   KRO_ORIGIN_TL, KRO_ALIGN_32BYTES, width, height, nullptr,
                                   nullptr, nullptr, nullptr)) {
    if (!header_) throw std::bad_alloc();
    header_->imageData = static_cast<unsigned char*>(kroMalloc(header_->imageSize));
    if (!header_->imageData) throw std::bad_alloc();
    fillRandom(format, header_->imageData, bytes(), seed);
}

Image::~Image() {
    kroFree(header_->imageData);
    kroDeallocate(header_, KRO_FREE_HEADER);
}

Image& ImagePool::get(const Format& format, int32_t width, int32_t height) {
    std::string key =
        std::string(format.name) + "/" + std::to_string(width) + "x" + std::to_string(height);
    std::unique_ptr<Image>& slot = images_[key];
    if (!slot) slot.reset(new Image(format, width, height, static_cast<uint32_t>(images_.size())));
    return *slot;
}
