// Rectangle copies out of plain pixel data and out of plain or tiled images. The rectangle's
// corners give the direction of travel on each axis, so a rectangle given right to left or
// bottom to top arrives mirrored in the destination.
#include <stddef.h>
#include <string.h>

#include "tile/bits.h"
#include "tile/tile.h"

namespace {

int32_t stepTowards(int32_t from, int32_t to) { return to < from ? -1 : 1; }
int32_t spanLength(int32_t from, int32_t to) { return (to < from ? from - to : to - from) + 1; }

void copyBitRect(const unsigned char* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 int32_t srcStep, unsigned char* dst, int32_t dstColumn, int32_t dstRow,
                 int32_t dstStep) {
    int32_t dx = stepTowards(x1, x2), dy = stepTowards(y1, y2);
    int32_t columns = spanLength(x1, x2), rows = spanLength(y1, y2);
    for (int32_t k = 0; k < rows; ++k) {
        const unsigned char* s = src + static_cast<ptrdiff_t>(y1 + k * dy) * srcStep;
        unsigned char* d = dst + static_cast<ptrdiff_t>(dstRow + k) * dstStep;
        // Destination bits are only ever set: the caller clears the destination beforehand.
        for (int32_t n = 0; n < columns; ++n)
            if (kro_tile::getBit(s, x1 + static_cast<int64_t>(n) * dx))
                kro_tile::setBit(d, static_cast<int64_t>(dstColumn) + n);
    }
}

}  // namespace

void kroCopyRect(const unsigned char* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 int32_t srcStep, int32_t srcPlaneStep, unsigned char* dst, int32_t dstColumn,
                 int32_t dstRow, int32_t dstStep, int32_t dstPlaneStep, int32_t pixelBytes,
                 int32_t planes) {
    if (pixelBytes == 0) {
        copyBitRect(src, x1, y1, x2, y2, srcStep, dst, dstColumn, dstRow, dstStep);
        return;
    }
    int32_t dx = stepTowards(x1, x2), dy = stepTowards(y1, y2);
    int32_t columns = spanLength(x1, x2), rows = spanLength(y1, y2);
    for (int32_t p = 0; p < planes; ++p) {
        const unsigned char* srcPlane = src + static_cast<ptrdiff_t>(p) * srcPlaneStep;
        unsigned char* dstPlane = dst + static_cast<ptrdiff_t>(p) * dstPlaneStep;
        for (int32_t k = 0; k < rows; ++k) {
            const unsigned char* s = srcPlane + static_cast<ptrdiff_t>(y1 + k * dy) * srcStep +
                                     static_cast<ptrdiff_t>(x1) * pixelBytes;
            unsigned char* d = dstPlane + static_cast<ptrdiff_t>(dstRow + k) * dstStep +
                               static_cast<ptrdiff_t>(dstColumn) * pixelBytes;
            if (dx > 0) {
                memcpy(d, s, static_cast<size_t>(columns) * pixelBytes);
                continue;
            }
            for (int32_t n = 0; n < columns; ++n)
                memcpy(d + static_cast<ptrdiff_t>(n) * pixelBytes,
                       s - static_cast<ptrdiff_t>(n) * pixelBytes, pixelBytes);
        }
    }
}

int32_t kroCopyImageRect(ImageHeader* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         unsigned char* dst, int32_t dstColumn, int32_t dstRow, int32_t dstStep,
                         int32_t dstPlaneStep, int32_t pixelBytes, int32_t planes) {
    if (image->imageData) {
        kroCopyRect(image->imageData, x1, y1, x2, y2, image->widthStep,
                    image->widthStep * image->height, dst, dstColumn, dstRow, dstStep,
                    dstPlaneStep, pixelBytes, planes);
        return 0;
    }
    // Without a valid tile layout there is no row length to read the tiles with.
    int32_t tileRowBytes = kroTileRowLength(image);
    if (tileRowBytes == 0) return 1;
    const int32_t tw = image->tileInfo->width, th = image->tileInfo->height;
    const int32_t tilePlaneBytes = tileRowBytes * th;
    const int32_t dx = stepTowards(x1, x2), dy = stepTowards(y1, y2);
    const int32_t tx1 = x1 / tw, tx2 = x2 / tw, ty1 = y1 / th, ty2 = y2 / th;
    const int32_t count = spanLength(tx1, tx2);

    unsigned char** tiles =
        static_cast<unsigned char**>(kroMalloc(count * static_cast<int32_t>(sizeof(*tiles))));
    if (!tiles) return 2;

    int32_t rowsDone = 0;
    for (int32_t ty = ty1;; ty += dy) {
        // Rows of this tile row: from the entry edge (or y1) to the exit edge (or y2).
        int32_t rowFrom = ty == ty1 ? y1 % th : (dy > 0 ? 0 : th - 1);
        int32_t rowTo = ty == ty2 ? y2 % th : (dy > 0 ? th - 1 : 0);
        if (kroGetTileRun(image, tiles, count, tx1, ty, dx) != 0) {
            // Give back what was obtained so the caller's tiles do not stay locked.
            kroReleaseTileRun(image, tiles, count, tx1, ty, dx);
            kroFree(tiles);
            return 1;
        }
        int32_t columnsDone = 0;
        for (int32_t n = 0; n < count; ++n) {
            int32_t tx = tx1 + n * dx;
            int32_t colFrom = tx == tx1 ? x1 % tw : (dx > 0 ? 0 : tw - 1);
            int32_t colTo = tx == tx2 ? x2 % tw : (dx > 0 ? tw - 1 : 0);
            kroCopyRect(tiles[n], colFrom, rowFrom, colTo, rowTo, tileRowBytes, tilePlaneBytes,
                        dst, dstColumn + columnsDone, dstRow + rowsDone, dstStep, dstPlaneStep,
                        pixelBytes, planes);
            columnsDone += spanLength(colFrom, colTo);
        }
        kroReleaseTileRun(image, tiles, count, tx1, ty, dx);
        rowsDone += spanLength(rowFrom, rowTo);
        if (ty == ty2) break;
    }
    kroFree(tiles);
    return 0;
}
