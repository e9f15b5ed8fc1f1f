// The benchmark matrix: which operation, factor, interpolation and data format each row
// measures, the source size it starts from and whether its images come from the caches or
// from memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images.h"

enum class Operation { Zoom, Decimate, Resize };

// A size change xDst/xSrc across and yDst/ySrc down.
struct Factor {
    const char* name;  // e.g. "x7:3"
    int32_t xDst, xSrc, yDst, ySrc;
};

// The size class of a row: "2M" (the larger image about 2 Mpix, warm in the caches after the
// first pass), "64M" (about 64 Mpix, streamed from memory), or "2M-cold" (2 Mpix, both images
// written out of the caches before every pass).
struct Size {
    const char* name;
    bool cold;
};

struct Row {
    Operation operation;
    Factor factor;
    int32_t interpolate;  // KRO_INTER_*
    Format format;
    int32_t srcWidth, srcHeight;
    Size size;

    int32_t dstWidth() const { return srcWidth * factor.xDst / factor.xSrc; }
    int32_t dstHeight() const { return srcHeight * factor.yDst / factor.ySrc; }
    // "zoom/x2/linear/8u_c3/2M": the row's name in the table and the stem of its benchmarks.
    std::string key() const;
};

// The rows in table order.
std::vector<Row> benchMatrix();

// The format the peer library runs for a kro format it has no counterpart for (1-bit data
// is measured against 8-bit single-channel images).
Format peerFormat(const Format& format);

// Lines explaining where the peer measures something other than the kro row.
std::vector<std::string> peerNotes();
