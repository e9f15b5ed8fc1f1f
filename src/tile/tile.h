// Tiled-image access: the tile protocol, rectangle copies across tiles and the region reader
// that assembles any rectangle of an image, borders included, into a plain buffer.
#pragma once

#include <stdint.h>

#include "kro.h"

// Bytes of one row of `width` pixels by the alignment rule.
int32_t kroRowLength(int32_t dataOrder, int32_t depth, int32_t align, int32_t nChannels,
                     int32_t width);
// Bytes of one row of the image's tile data; 0 for a null, invalid or untiled image.
int32_t kroTileRowLength(const ImageHeader* image);

// Obtains `count` tiles of one tile row for reading, from `firstColumn` in `direction` (+1/-1);
// returns 0 when all were obtained, 1 when at least one came back null.
int32_t kroGetTileRun(ImageHeader* image, unsigned char** tiles, int32_t count,
                      int32_t firstColumn, int32_t tileRow, int32_t direction);
// Gives the run back in reverse order of obtaining, restoring each tile's tileData first;
// null entries (tiles the callback could not provide) are skipped.
void kroReleaseTileRun(ImageHeader* image, unsigned char** tiles, int32_t count,
                       int32_t firstColumn, int32_t tileRow, int32_t direction);

// Copies the inclusive rectangle (x1, y1)-(x2, y2) of plain data; x2 < x1 or y2 < y1 mirrors.
// pixelBytes 0 means 1-bit data (columns count bits, destination bits are only set).
void kroCopyRect(const unsigned char* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 int32_t srcStep, int32_t srcPlaneStep, unsigned char* dst, int32_t dstColumn,
                 int32_t dstRow, int32_t dstStep, int32_t dstPlaneStep, int32_t pixelBytes,
                 int32_t planes);
// The same over a plain or tiled image; 0 on success, 1 on failure (a tile the callback could
// not provide, or a tiled header without a valid tile layout), 2 when the tile-address array
// could not be allocated. Holds at most one tile row of tiles at a time; on failure the
// obtained tiles are given back too.
int32_t kroCopyImageRect(ImageHeader* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         unsigned char* dst, int32_t dstColumn, int32_t dstRow, int32_t dstStep,
                         int32_t dstPlaneStep, int32_t pixelBytes, int32_t planes);

// Assembles the rectangle (x, y, w, h), which may reach outside the image, into a new plain
// buffer (planes follow each other at rowStep * h); null on failure. Reports nothing; when
// `noMemory` is given it tells whether the failure was one of memory (the buffer, whose size
// may also pass the 32-bit range, or a copy's tile-address array) rather than of a tile.
unsigned char* kroReadRegion(ImageHeader* image, int32_t x, int32_t y, int32_t w, int32_t h,
                             int32_t* rowStep, bool* noMemory = nullptr);
void kroFreeRegion(unsigned char* buffer);
