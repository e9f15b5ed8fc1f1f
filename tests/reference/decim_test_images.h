// Plain test images for the reference's decimation tests: a header over a buffer of exactly
// the image's size, laid out by the row rule, with samples set and read through the image model.
#pragma once

#include <stdint.h>

#include <vector>

#include "reference/image_model.h"

namespace kro_ref_test {

struct PlainImage {
    std::vector<unsigned char> bytes;
    ImageHeader h{};
    ImageRoi roi{};

    PlainImage(int32_t channels, int32_t depth, int32_t width, int32_t height,
               int32_t order = KRO_DATA_ORDER_PIXEL, int32_t align = 4) {
        h.headerSize = sizeof(ImageHeader);
        h.nChannels = channels;
        h.depth = depth;
        h.dataOrder = order;
        h.align = align;
        h.width = width;
        h.height = height;
        h.widthStep =
            static_cast<int32_t>(kro_ref::rowBytes(order, depth, align, channels, width));
        h.imageSize = h.widthStep * height * (order == KRO_DATA_ORDER_PLANE ? channels : 1);
        bytes.assign(static_cast<size_t>(h.imageSize), 0);
        h.imageData = bytes.data();
    }
    PlainImage(const PlainImage&) = delete;
    PlainImage& operator=(const PlainImage&) = delete;

    void setRoi(int32_t coi, int32_t x, int32_t y, int32_t width, int32_t height) {
        roi = ImageRoi{coi, x, y, width, height};
        h.roi = &roi;
    }
    // Sets sample (x, y, c) to v (a float for 32F, else the integer v).
    void set(int32_t x, int32_t y, int32_t c, double v) {
        kro_ref::Image img(&h);
        if (h.depth == KRO_DEPTH_32F)
            img.setFloat(x, y, c, static_cast<float>(v));
        else
            img.setBits(x, y, c, static_cast<uint32_t>(v));
        img.store(&h);
    }
    // Sets every sample of row y, channel c, from the values given.
    void setRow(int32_t y, int32_t c, const std::vector<double>& values) {
        kro_ref::Image img(&h);
        for (size_t x = 0; x < values.size(); ++x) {
            if (h.depth == KRO_DEPTH_32F)
                img.setFloat(static_cast<int32_t>(x), y, c, static_cast<float>(values[x]));
            else
                img.setBits(static_cast<int32_t>(x), y, c, static_cast<uint32_t>(values[x]));
        }
        img.store(&h);
    }
    double get(int32_t x, int32_t y, int32_t c = 0) const { return kro_ref::Image(&h).value(x, y, c); }
    std::vector<double> row(int32_t y, int32_t c = 0) const {
        kro_ref::Image img(&h);
        std::vector<double> out;
        for (int32_t x = 0; x < h.width; ++x) out.push_back(img.value(x, y, c));
        return out;
    }
};

}  // namespace kro_ref_test
