// Benchmark images: kro headers over pixel buffers the benchmark owns, filled with repeatable
// pseudo-random content, and a pool that makes each (format, size) pair once per run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kro.h"

// Depth, channel count and data order of the images of one matrix row.
struct Format {
    const char* name;  // used in benchmark names, e.g. "8u_c3" or "8u_c3_plane"
    int32_t depth;
    int32_t channels;
    int32_t order;
};

class Image {
public:
    Image(const Format& format, int32_t width, int32_t height, uint32_t seed);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    ImageHeader* header() const { return header_; }
    unsigned char* data() const { return header_->imageData; }
    size_t bytes() const { return static_cast<size_t>(header_->imageSize); }
    const Format& format() const { return format_; }

private:
    Format format_;
    ImageHeader* header_;
};

// Owns every image of a run; get() makes an image on first request and returns the same one
// afterwards, so that benchmarks of one row (and rows of one size) share their buffers.
class ImagePool {
public:
    Image& get(const Format& format, int32_t width, int32_t height);

private:
    std::map<std::string, std::unique_ptr<Image>> images_;
};
