// Test support: plain image headers of the tests' own, made field by field from the public
// records (no library code), over data the test holds.
#pragma once

#include <stdint.h>

#include <vector>

#include "kro.h"

namespace kro_compare {

// A header over `data`, alignment 4, rows `widthStep` bytes apart.
inline ImageHeader plainHeader(int32_t nChannels, int32_t depth, int32_t order, int32_t width,
                               int32_t height, unsigned char* data, int32_t widthStep) {
    ImageHeader h{};
    h.headerSize = sizeof(ImageHeader);
    h.nChannels = nChannels;
    h.depth = depth;
    h.dataOrder = order;
    h.align = 4;
    h.width = width;
    h.height = height;
    h.imageData = data;
    h.widthStep = widthStep;
    h.imageSize = widthStep * height * (order == KRO_DATA_ORDER_PLANE ? nChannels : 1);
    return h;
}

// A plain image with its pixel data (all 0) and a ROI record of its own.
struct Plain {
    std::vector<unsigned char> data;
    ImageHeader h{};
    ImageRoi roi{};
    Plain(int32_t nChannels, int32_t depth, int32_t width, int32_t height, int32_t widthStep,
          int32_t order = KRO_DATA_ORDER_PIXEL) {
        h = plainHeader(nChannels, depth, order, width, height, nullptr, widthStep);
        data.assign(static_cast<size_t>(h.imageSize), 0);
        h.imageData = data.data();
    }
    void setRoi(int32_t coi, int32_t x, int32_t y, int32_t w, int32_t height) {
        roi = {coi, x, y, w, height};
        h.roi = &roi;
    }
};

}  // namespace kro_compare
