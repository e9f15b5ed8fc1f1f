// The region reader: assembles any rectangle of a plain or tiled image into a new plain
// buffer, producing the pixels outside the image from the image's border words.
//
// The rectangle is cut into the rows above the image (top side, corners included), the middle
// rows (left columns, the image's own columns, right columns) and the rows below (bottom side,
// corners included); every buffer pixel is written by exactly one part.
#include <stddef.h>
#include <string.h>

#include "tile/bits.h"
#include "tile/spread.h"
#include "tile/tile.h"

namespace {

enum Side { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

bool supportedDepth(int32_t depth) {
    return depth == KRO_DEPTH_1U || depth == KRO_DEPTH_8U || depth == KRO_DEPTH_16U ||
           depth == KRO_DEPTH_32F || depth == KRO_DEPTH_8S || depth == KRO_DEPTH_16S ||
           depth == KRO_DEPTH_32S;
}

// A side's constant as four bytes of repeated elements of the image's depth.
void constantPattern(int32_t depth, int32_t value, unsigned char pattern[4]) {
    switch (depth) {
    case KRO_DEPTH_1U:
        memset(pattern, (value & 1) ? 0xFF : 0x00, 4);
        break;
    case KRO_DEPTH_8U:
    case KRO_DEPTH_8S:
        memset(pattern, value & 0xFF, 4);
        break;
    case KRO_DEPTH_16U:
    case KRO_DEPTH_16S: {
        uint16_t half = static_cast<uint16_t>(value & 0xFFFF);
        memcpy(pattern, &half, 2);
        memcpy(pattern + 2, &half, 2);
        break;
    }
    case KRO_DEPTH_32F: {
        float f = static_cast<float>(value);
        memcpy(pattern, &f, 4);
        break;
    }
    default:
        memcpy(pattern, &value, 4);
        break;
    }
}

// Fills bytes that start on an element boundary with the repeated pattern.
void fillPattern(unsigned char* dst, ptrdiff_t bytes, const unsigned char pattern[4]) {
    for (ptrdiff_t i = 0; i < bytes; ++i) dst[i] = pattern[i & 3];
}

// One unbroken run of source coordinates along an axis: buffer positions offset ..
// offset + length - 1 take source positions first .. last (ascending or descending).
struct Run {
    int32_t offset, length, first, last;
};

// Cuts `count` positions from `start` along an axis of size `size` into runs of the reflect
// or wrap mapping; each run ends where the mapping reaches an image edge and turns or jumps.
class RunCursor {
public:
    RunCursor(int64_t start, int32_t count, int32_t size, int32_t mode)
        : start_(start), count_(count), size_(size), reflect_(mode == KRO_BORDER_REFLECT) {}

    bool next(Run* run) {
        if (done_ >= count_) return false;
        int64_t p = start_ + done_;
        int64_t period = reflect_ ? 2 * static_cast<int64_t>(size_) : size_;
        int64_t r = p % period;
        if (r < 0) r += period;
        int64_t first, length, direction;
        if (r < size_) {
            first = r;
            length = size_ - r;
            direction = 1;
        } else {
            first = period - 1 - r;
            length = period - r;
            direction = -1;
        }
        if (length > count_ - done_) length = count_ - done_;
        run->offset = done_;
        run->length = static_cast<int32_t>(length);
        run->first = static_cast<int32_t>(first);
        run->last = static_cast<int32_t>(first + direction * (length - 1));
        done_ += run->length;
        return true;
    }

private:
    int64_t start_;
    int32_t count_, size_;
    bool reflect_;
    int32_t done_ = 0;
};

struct Region {
    ImageHeader* image;
    unsigned char* buffer;
    int32_t rowStep, planeStep, pixelBytes, planes;
    int64_t x, y;
    int32_t w, h;
    // Rows above, inside and below the image; columns left of, inside and right of it.
    int32_t top, middle, bottom, left, inside, right;
    int32_t firstColumn, firstRow;  // first image column and row inside the rectangle
    bool noMemory = false;          // a copy failed for want of memory

    int32_t mode(Side side) const { return image->borderMode[side] & 3; }

    // Image pixels (x1, y1)-(x2, y2) into the buffer at (column, row).
    bool copy(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t column, int32_t row) {
        const int32_t result = kroCopyImageRect(image, x1, y1, x2, y2, buffer, column, row, rowStep,
                                                planeStep, pixelBytes, planes);
        if (result == 2) noMemory = true;
        return result == 0;
    }

    unsigned char* rowAt(int32_t plane, int32_t row) const {
        return buffer + static_cast<ptrdiff_t>(plane) * planeStep +
               static_cast<ptrdiff_t>(row) * rowStep;
    }

    // One block copy per pair of a row run and a column run of the mapped source.
    bool copyBlocks(const Run& rows, int32_t bufferRow, RunCursor columns, int32_t bufferColumn) {
        Run c;
        while (columns.next(&c))
            if (!copy(c.first, rows.first, c.last, rows.last, bufferColumn + c.offset,
                      bufferRow + rows.offset))
                return false;
        return true;
    }

    // Whole rows above or below the image, corners included, all by the one side's mode.
    bool fillRows(Side side, int32_t bufferRow, int32_t rows) {
        if (rows <= 0) return true;
        switch (mode(side)) {
        case KRO_BORDER_CONSTANT: {
            unsigned char pattern[4];
            constantPattern(image->depth, image->borderConst[side], pattern);
            for (int32_t p = 0; p < planes; ++p)
                fillPattern(rowAt(p, bufferRow), static_cast<ptrdiff_t>(rows) * rowStep, pattern);
            return true;
        }
        case KRO_BORDER_REPLICATE: {
            int32_t edge = side == kTop ? 0 : image->height - 1;
            if (left > 0) {
                if (!copy(0, edge, 0, edge, 0, bufferRow)) return false;
                kroFillFromPixel(buffer, 0, bufferRow, left, rows, rowStep, planeStep, pixelBytes,
                                 planes);
            }
            if (inside > 0) {
                if (!copy(firstColumn, edge, firstColumn + inside - 1, edge, left, bufferRow))
                    return false;
                kroSpreadRow(buffer, left, bufferRow, inside, rows, rowStep, planeStep, pixelBytes,
                             planes);
            }
            if (right > 0) {
                int32_t last = image->width - 1;
                if (!copy(last, edge, last, edge, left + inside, bufferRow)) return false;
                kroFillFromPixel(buffer, left + inside, bufferRow, right, rows, rowStep, planeStep,
                                 pixelBytes, planes);
            }
            return true;
        }
        default: {
            RunCursor rowRuns(y + bufferRow, rows, image->height, mode(side));
            Run r;
            while (rowRuns.next(&r))
                if (!copyBlocks(r, bufferRow, RunCursor(x, w, image->width, mode(side)), 0))
                    return false;
            return true;
        }
        }
    }

    // Columns left or right of the image in the middle rows, by that side's mode.
    bool fillColumns(Side side, int32_t bufferColumn, int32_t count) {
        if (count <= 0 || middle <= 0) return true;
        switch (mode(side)) {
        case KRO_BORDER_CONSTANT: {
            unsigned char pattern[4];
            constantPattern(image->depth, image->borderConst[side], pattern);
            for (int32_t p = 0; p < planes; ++p) {
                for (int32_t k = 0; k < middle; ++k) {
                    unsigned char* row = rowAt(p, top + k);
                    if (pixelBytes == 0) {
                        // The buffer is already 0: only a constant of 1 writes bits.
                        if (pattern[0]) kro_tile::setBits(row, bufferColumn, count);
                    } else {
                        fillPattern(row + static_cast<ptrdiff_t>(bufferColumn) * pixelBytes,
                                    static_cast<ptrdiff_t>(count) * pixelBytes, pattern);
                    }
                }
            }
            return true;
        }
        case KRO_BORDER_REPLICATE: {
            int32_t edge = side == kLeft ? 0 : image->width - 1;
            if (!copy(edge, firstRow, edge, firstRow + middle - 1, bufferColumn, top)) return false;
            kroSpreadColumn(buffer, bufferColumn, top, count, middle, rowStep, planeStep,
                            pixelBytes, planes);
            return true;
        }
        default: {
            Run rows = {0, middle, firstRow, firstRow + middle - 1};
            return copyBlocks(rows, top, RunCursor(x + bufferColumn, count, image->width, mode(side)),
                              bufferColumn);
        }
        }
    }

    bool fill() {
        if (!fillRows(kTop, 0, top)) return false;
        if (!fillColumns(kLeft, 0, left)) return false;
        if (middle > 0 && inside > 0 &&
            !copy(firstColumn, firstRow, firstColumn + inside - 1, firstRow + middle - 1, left, top))
            return false;
        if (!fillColumns(kRight, left + inside, right)) return false;
        return fillRows(kBottom, top + middle, bottom);
    }
};

// Positions of a span [start, start + count) before, inside and after an axis of size `size`.
void splitAxis(int64_t start, int32_t count, int32_t size, int32_t* before, int32_t* inside,
               int32_t* after) {
    int64_t end = start + count;
    *before = start < 0 ? static_cast<int32_t>(-start < count ? -start : count) : 0;
    int64_t lo = start > 0 ? start : 0, hi = end < size ? end : size;
    *inside = hi > lo ? static_cast<int32_t>(hi - lo) : 0;
    *after = end > size ? static_cast<int32_t>(end - size < count ? end - size : count) : 0;
}

}  // namespace

unsigned char* kroReadRegion(ImageHeader* image, int32_t x, int32_t y, int32_t w, int32_t h,
                             int32_t* rowStep, bool* noMemory) {
    bool unused;
    if (!noMemory) noMemory = &unused;
    *noMemory = false;
    if (!image) return nullptr;
    const int32_t order = image->dataOrder, depth = image->depth, align = image->align;
    if ((order != KRO_DATA_ORDER_PIXEL && order != KRO_DATA_ORDER_PLANE) ||
        !supportedDepth(depth) || (align != 4 && align != 8 && align != 16 && align != 32))
        return nullptr;
    // An empty image or rectangle has nothing to assemble or to map borders onto.
    if (image->width < 1 || image->height < 1 || image->nChannels < 1 || w < 1 || h < 1)
        return nullptr;

    const bool bits = depth == KRO_DEPTH_1U;
    const int32_t elementBytes = (depth & 0x7FFFFFFF) / 8;
    const int32_t valuesPerRowPixel = order == KRO_DATA_ORDER_PIXEL ? image->nChannels : 1;
    const int64_t rowBits = static_cast<int64_t>(w) * valuesPerRowPixel * (depth & 0x7FFFFFFF);
    const int64_t rowBytes = (rowBits + 7) / 8;
    const int64_t step = (rowBytes + align - 1) / align * align;
    const int32_t planes = bits || order == KRO_DATA_ORDER_PIXEL ? 1 : image->nChannels;
    const int64_t size = step * h * planes;
    *noMemory = true;  // until the buffer is had
    if (size > INT32_MAX) return nullptr;
    *rowStep = static_cast<int32_t>(step);

    unsigned char* buffer = static_cast<unsigned char*>(kroMalloc(static_cast<int32_t>(size)));
    if (!buffer) return nullptr;
    *noMemory = false;
    // Every later write of 1-bit data only sets bits.
    if (bits) memset(buffer, 0, static_cast<size_t>(size));

    Region region;
    region.image = image;
    region.buffer = buffer;
    region.rowStep = static_cast<int32_t>(step);
    region.planeStep = static_cast<int32_t>(step * h);
    region.pixelBytes = bits ? 0 : elementBytes * valuesPerRowPixel;
    region.planes = planes;
    region.x = x;
    region.y = y;
    region.w = w;
    region.h = h;
    splitAxis(y, h, image->height, &region.top, &region.middle, &region.bottom);
    splitAxis(x, w, image->width, &region.left, &region.inside, &region.right);
    region.firstColumn = x > 0 ? x : 0;
    region.firstRow = y > 0 ? y : 0;
    if (!region.fill()) {
        *noMemory = region.noMemory;
        kroFree(buffer);
        return nullptr;
    }
    return buffer;
}

void kroFreeRegion(unsigned char* buffer) {
    if (buffer) kroFree(buffer);
}
