#include "images.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <emmintrin.h>
#define KRO_BENCH_CLFLUSH 1
#endif

namespace {

constexpr double kTwoPi = 6.283185307179586;

// xorshift32: cheap, repeatable numbers for the layout of the picture and its grain.
uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

double unitRandom(uint32_t& state) { return (nextRandom(state) >> 8) * (1.0 / 16777216.0); }

// A flat-shaded disc or rectangle in coordinates relative to the image size: the objects of
// the picture, whose outlines are its edges.
struct Shape {
    bool disc;
    bool textured;          // a coarse grain over the shade (foliage, fabric)
    double cx, cy, rx, ry;  // centre and half extents, as fractions of width and height
    double shade[4];        // per channel, in [0, 1]
};

// The picture: a smooth background of slow waves along each axis (sky, walls, lighting), a
// dozen overlapping objects that keep a little of the background's shading, some of them
// textured, and a fine grain of a few levels. Samples are in [0, 1]; the layout is the same at every size, so a larger
// image is the same scene at a higher resolution.
class Picture {
public:
    Picture(int32_t width, int32_t height, int32_t channels)
        : width_(width), channels_(channels), across_(static_cast<size_t>(width) * channels),
          down_(static_cast<size_t>(height) * channels), height_(height) {
        for (int32_t x = 0; x < width; ++x) {
            double u = (x + 0.5) / width;
            for (int32_t c = 0; c < channels; ++c)
                across_[x * channels + c] = 0.45 + 0.17 * std::sin(kTwoPi * (1.3 * u + 0.21 * c)) +
                                            0.06 * std::sin(kTwoPi * (4.7 * u + 0.5));
        }
        for (int32_t y = 0; y < height; ++y) {
            double v = (y + 0.5) / height;
            for (int32_t c = 0; c < channels; ++c)
                down_[y * channels + c] = 0.14 * std::sin(kTwoPi * (0.8 * v + 0.33 * c)) +
                                          0.05 * std::sin(kTwoPi * (6.1 * v));
        }
        uint32_t state = 0x9E3779B9u;
        for (Shape& shape : shapes_) {
            shape.disc = (nextRandom(state) & 1u) != 0;
            shape.textured = (nextRandom(state) & 3u) == 0;
            shape.cx = unitRandom(state);
            shape.cy = unitRandom(state);
            shape.rx = 0.04 + 0.16 * unitRandom(state);
            shape.ry = shape.rx * (0.6 + 0.8 * unitRandom(state)) * width / height;
            for (double& s : shape.shade) s = 0.1 + 0.8 * unitRandom(state);
        }
    }

    // Samples of line y, `channels` per pixel, into `line` (width × channels values).
    void line(int32_t y, double* line, bool grain) const {
        for (size_t i = 0; i < across_.size(); ++i)
            line[i] = across_[i] + down_[y * channels_ + i % channels_];
        double v = (y + 0.5) / height_;
        uint32_t state = 0x2545F491u ^ static_cast<uint32_t>(y) * 0x9E3779B1u;
        for (const Shape& shape : shapes_) {
            double dy = (v - shape.cy) / shape.ry;
            if (dy <= -1.0 || dy >= 1.0) continue;
            double half = shape.disc ? shape.rx * std::sqrt(1.0 - dy * dy) : shape.rx;
            int32_t x0 = std::max(0, static_cast<int32_t>((shape.cx - half) * width_));
            int32_t x1 = std::min(width_, static_cast<int32_t>((shape.cx + half) * width_));
            for (int32_t x = x0; x < x1; ++x)
                for (int32_t c = 0; c < channels_; ++c) {
                    double& s = line[static_cast<size_t>(x) * channels_ + c];
                    s = 0.3 * s + 0.7 * shape.shade[c];
                    if (shape.textured && grain)
                        s += ((nextRandom(state) >> 27) - 15.5) * (0.25 / 32.0);
                }
        }
        if (!grain) return;
        for (size_t i = 0; i < across_.size(); ++i)
            line[i] += ((nextRandom(state) >> 27) - 15.5) * (0.05 / 32.0);
    }

private:
    int32_t width_, channels_;
    std::vector<double> across_, down_;
    int32_t height_;
    Shape shapes_[12];
};

double clampUnit(double s) { return s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s); }

void fillPicture(const ImageHeader& h, unsigned char* data) {
    Picture picture(h.width, h.height, h.nChannels);
    std::vector<double> samples(static_cast<size_t>(h.width) * h.nChannels);
    bool planes = h.dataOrder == KRO_DATA_ORDER_PLANE;
    size_t planeBytes = static_cast<size_t>(h.widthStep) * h.height;
    for (int32_t y = 0; y < h.height; ++y) {
        picture.line(y, samples.data(), h.depth != KRO_DEPTH_1U);
        unsigned char* row = data + static_cast<size_t>(y) * h.widthStep;
        if (h.depth == KRO_DEPTH_1U) {
            std::fill(row, row + h.widthStep, 0);
            for (int32_t x = 0; x < h.width; ++x)
                if (samples[x] > 0.5) row[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
            continue;
        }
        for (int32_t x = 0; x < h.width; ++x) {
            for (int32_t c = 0; c < h.nChannels; ++c) {
                double s = clampUnit(samples[static_cast<size_t>(x) * h.nChannels + c]);
                size_t at = planes ? c * planeBytes / (h.depth / 8) + x
                                   : static_cast<size_t>(x) * h.nChannels + c;
                if (h.depth == KRO_DEPTH_8U)
                    row[at] = static_cast<unsigned char>(s * 255.0 + 0.5);
                else if (h.depth == KRO_DEPTH_16U)
                    reinterpret_cast<uint16_t*>(row)[at] =
                        static_cast<uint16_t>(s * 65535.0 + 0.5);
                else
                    reinterpret_cast<float*>(row)[at] = static_cast<float>(s * 255.0);
            }
        }
    }
}

}  // namespace

Image::Image(const Format& format, int32_t width, int32_t height)
    : format_(format),
      header_(kroCreateImageHeader(format.channels, 0, format.depth, "RGB", "BGR", format.order,
                                   KRO_ORIGIN_TL, KRO_ALIGN_32BYTES, width, height, nullptr,
                                   nullptr, nullptr, nullptr)) {
    if (!header_) throw std::bad_alloc();
    header_->imageData = static_cast<unsigned char*>(kroMalloc(header_->imageSize));
    if (!header_->imageData) throw std::bad_alloc();
    fillPicture(*header_, header_->imageData);
}

Image::~Image() {
    kroFree(header_->imageData);
    kroDeallocate(header_, KRO_FREE_HEADER);
}

void Image::evictFromCaches() const {
#ifdef KRO_BENCH_CLFLUSH
    for (size_t at = 0; at < bytes(); at += 64) _mm_clflush(data() + at);
    _mm_mfence();
#else
    // Without a flush instruction: sweep a buffer well beyond any last-level cache.
    static std::vector<unsigned char> sweep(256u << 20);
    for (size_t at = 0; at < sweep.size(); at += 64) sweep[at] = static_cast<unsigned char>(at);
#endif
}

Image& ImagePool::get(const std::string& owner, const char* role, const Format& format,
                      int32_t width, int32_t height) {
    if (owner != owner_) {
        images_.clear();
        owner_ = owner;
    }
    std::unique_ptr<Image>& slot = images_[std::string(role) + "/" + format.name];
    if (!slot) slot.reset(new Image(format, width, height));
    return *slot;
}
