// A band of consecutive whole rows of a level, held as a plain part of the level for the
// decimation window calls: rows come in at the bottom and leave at the top.
#include <stdint.h>
#include <string.h>

#include "tile/tile.h"
#include "pyramid/pyramid.h"

namespace {
int32_t planesOf(const ImageHeader& h) {
    return h.dataOrder == KRO_DATA_ORDER_PLANE ? h.nChannels : 1;
}

int32_t declaredRows(const PyramidBand& b, int32_t capacity, int32_t y0) {
    const int32_t left = b.height - y0;
    return capacity < left ? capacity : left;
}

unsigned char* rowAt(unsigned char* data, const PyramidBand& b, int32_t declared, int32_t plane,
                     int32_t row) {
    return data + (static_cast<int64_t>(plane) * declared + row) * b.header.widthStep;
}
}  // namespace

bool kroBandInit(PyramidBand* band, const ImageHeader* like, int32_t width, int32_t height) {
    *band = PyramidBand{};
    band->header = *like;
    ImageHeader& h = band->header;
    h.roi = nullptr;
    h.maskRoi = nullptr;
    h.tileInfo = nullptr;
    h.imageDataOrigin = nullptr;
    h.width = width;
    h.height = 0;
    h.imageData = nullptr;
    h.widthStep = kroRowLength(h.dataOrder, h.depth, h.align, h.nChannels, width);
    band->part = KroImagePart{0, 0, width, height};
    band->height = height;
    return h.widthStep > 0;
}

int32_t kroBandPlaneStep(const PyramidBand& band) {
    return band.header.widthStep * band.header.height;
}

bool kroBandHold(PyramidBand* band, int32_t from, int32_t to) {
    PyramidBand& b = *band;
    if (b.rows == 0) b.y0 = from;
    const int32_t planes = planesOf(b.header);
    const int32_t oldDeclared = b.header.height, oldEnd = b.y0 + b.rows;
    const int32_t keepFrom = from > b.y0 ? from : b.y0;
    const int32_t keepTo = oldEnd < to ? oldEnd : to;
    const int32_t needed = to - from;
    unsigned char* data = b.data;
    int32_t capacity = b.capacity;
    if (needed > capacity) {
        // Room for a quarter more rows than asked, so that a band whose need creeps up by a row
        // at a time is not moved each time.
        const int64_t rowBytes = static_cast<int64_t>(b.header.widthStep) * planes;
        int64_t rows = static_cast<int64_t>(needed) + needed / 4;
        if (rows * rowBytes > INT32_MAX) rows = needed;
        if (rows * rowBytes > INT32_MAX) return false;  // beyond one allocation
        capacity = static_cast<int32_t>(rows);
        data = static_cast<unsigned char*>(kroMalloc(static_cast<int32_t>(rows * rowBytes)));
        if (!data) return false;
    }
    const int32_t declared = declaredRows(b, capacity, from);
    // Every kept row moves to the same or a lower address when the buffer stays (`from` is not
    // above y0 and the declared rows only shrink as y0 grows), so ascending moves are safe.
    for (int32_t p = 0; p < planes; ++p) {
        for (int32_t y = keepFrom; y < keepTo; ++y)
            memmove(rowAt(data, b, declared, p, y - from), rowAt(b.data, b, oldDeclared, p, y - b.y0),
                    static_cast<size_t>(b.header.widthStep));
        const int32_t fresh = keepTo > from ? keepTo : from;
        for (int32_t y = fresh; y < to; ++y)
            memset(rowAt(data, b, declared, p, y - from), 0, static_cast<size_t>(b.header.widthStep));
    }
    if (data != b.data) kroFree(b.data);
    b.data = data;
    b.capacity = capacity;
    b.y0 = from;
    b.rows = needed;
    if (needed > b.peak) b.peak = needed;
    b.header.height = declared;
    b.header.imageData = data;
    b.header.imageSize = b.header.widthStep * declared * planes;
    b.part.yOffset = from;
    return true;
}

void kroBandFree(PyramidBand* band) {
    kroFree(band->data);
    band->data = nullptr;
}
