// Spreading one pixel, one column or one row of an assembled buffer over its neighbours.
#include "tile/spread.h"

#include <stddef.h>
#include <string.h>

#include "tile/bits.h"

namespace {

// Steps count bytes, and each product is formed in ptrdiff_t so that a large plane offset does not
// overflow 32 bits. With rowStep 12 and planeStep 120, plane 1, row 2 starts at byte 144.
unsigned char* rowAt(unsigned char* buffer, int32_t plane, int32_t row, int32_t rowStep,
                     int32_t planeStep) {
    return buffer + static_cast<ptrdiff_t>(plane) * planeStep +
           static_cast<ptrdiff_t>(row) * rowStep;
}

}  // namespace

void kroSpreadColumn(unsigned char* buffer, int32_t column, int32_t row, int32_t count,
                     int32_t rows, int32_t rowStep, int32_t planeStep, int32_t pixelBytes,
                     int32_t planes) {
    if (count <= 1) return;
    // In 1-bit data just plane 0 is walked. A source bit of 0 writes nothing, so the bits after it
    // must already be 0 to end up as its copy.
    if (pixelBytes == 0) {
        for (int32_t k = 0; k < rows; ++k) {
            unsigned char* r = rowAt(buffer, 0, row + k, rowStep, planeStep);
            if (kro_tile::getBit(r, column)) kro_tile::setBits(r, column + 1, count - 1);
        }
        return;
    }
    for (int32_t p = 0; p < planes; ++p) {
        for (int32_t k = 0; k < rows; ++k) {
            unsigned char* first =
                rowAt(buffer, p, row + k, rowStep, planeStep) + static_cast<ptrdiff_t>(column) * pixelBytes;
            // Doubling copies: each pass copies everything spread so far.
            ptrdiff_t done = 1;
            while (done < count) {
                // With count 6 the passes copy 1, 2 and then the remaining 2 pixels. Since n never
                // exceeds done, source and target do not overlap, as memcpy requires.
                ptrdiff_t n = done < count - done ? done : count - done;
                memcpy(first + done * pixelBytes, first, static_cast<size_t>(n) * pixelBytes);
                done += n;
            }
        }
    }
}

void kroSpreadRow(unsigned char* buffer, int32_t column, int32_t row, int32_t count, int32_t rows,
                  int32_t rowStep, int32_t planeStep, int32_t pixelBytes, int32_t planes) {
    // A negative count would turn into a huge size in the memcpy below.
    if (count <= 0) return;
    for (int32_t p = 0; p < (pixelBytes == 0 ? 1 : planes); ++p) {
        const unsigned char* source = rowAt(buffer, p, row, rowStep, planeStep);
        for (int32_t k = 1; k < rows; ++k) {
            unsigned char* target = rowAt(buffer, p, row + k, rowStep, planeStep);
            if (pixelBytes == 0) {
                kro_tile::orBits(target, source, column, count);
            } else {
                ptrdiff_t offset = static_cast<ptrdiff_t>(column) * pixelBytes;
                memcpy(target + offset, source + offset, static_cast<size_t>(count) * pixelBytes);
            }
        }
    }
}

void kroFillFromPixel(unsigned char* buffer, int32_t column, int32_t row, int32_t count,
                      int32_t rows, int32_t rowStep, int32_t planeStep, int32_t pixelBytes,
                      int32_t planes) {
    // The top row has to be complete first, because kroSpreadRow then copies it downwards.
    kroSpreadColumn(buffer, column, row, count, 1, rowStep, planeStep, pixelBytes, planes);
    kroSpreadRow(buffer, column, row, count, rows, rowStep, planeStep, pixelBytes, planes);
}
