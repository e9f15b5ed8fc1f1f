// Benchmark images: kro headers over pixel buffers the benchmark owns, filled with repeatable
// photograph-like content, and a pool that gives every matrix row buffers of its own.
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
    // The content depends on the format and the size only, so that kro and the peer resample
    // the same picture.
    Image(const Format& format, int32_t width, int32_t height);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    ImageHeader* header() const { return header_; }
    unsigned char* data() const { return header_->imageData; }
    size_t bytes() const { return static_cast<size_t>(header_->imageSize); }
    const Format& format() const { return format_; }

    // Writes the image's lines out of every cache level, so that the next reads come from
    // memory.
    void evictFromCaches() const;

private:
    Format format_;
    ImageHeader* header_;
};

// Owns the images of the row being measured. get() makes an image on first request and
// returns the same one for the same owner and role afterwards, so that the columns of one row
// share their buffers; a request from another owner first frees the images of the previous
// one. No destination is ever the source of a later row, and from-memory rows do not pile up.
class ImagePool {
public:
    // `owner` names the row, `role` the image within it ("src", "dst").
    Image& get(const std::string& owner, const char* role, const Format& format, int32_t width,
               int32_t height);

private:
    std::string owner_;
    std::map<std::string, std::unique_ptr<Image>> images_;
};
