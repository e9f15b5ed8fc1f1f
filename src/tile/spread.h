// Copies of pixels inside an assembled region buffer, used to spread replicated edges.
// Columns count pixels (bits for 1-bit data, pixelBytes 0); in 1-bit data the copies only set
// bits. Arguments: buffer, column, row, count, rows, row step, plane step, pixelBytes, planes.
#pragma once

#include <stdint.h>

// Every pixel of the count x rows block at (column, row) becomes a copy of pixel (column, row).
void kroFillFromPixel(unsigned char* buffer, int32_t column, int32_t row, int32_t count,
                      int32_t rows, int32_t rowStep, int32_t planeStep, int32_t pixelBytes,
                      int32_t planes);
// In each of `rows` rows from `row`, the count - 1 pixels after `column` become copies of it.
void kroSpreadColumn(unsigned char* buffer, int32_t column, int32_t row, int32_t count,
                     int32_t rows, int32_t rowStep, int32_t planeStep, int32_t pixelBytes,
                     int32_t planes);
// The `count` pixels from `column` in each of the rows - 1 rows below `row` become copies of
// those of `row`.
void kroSpreadRow(unsigned char* buffer, int32_t column, int32_t row, int32_t count, int32_t rows,
                  int32_t rowStep, int32_t planeStep, int32_t pixelBytes, int32_t planes);
