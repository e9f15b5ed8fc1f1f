// Bit access for 1-bit rows: pixel x lies in byte x / 8 at bit 7 - (x mod 8).
#pragma once

#include <stdint.h>

namespace kro_tile {

inline bool getBit(const unsigned char* row, int64_t x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

inline void setBit(unsigned char* row, int64_t x) {
    row[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
}

// The bits of byte `index` that fall inside [start, start + count).
inline unsigned char byteMask(int64_t index, int64_t start, int64_t count) {
    int64_t lo = index * 8, hi = lo + 8;
    int64_t from = start > lo ? start - lo : 0;
    int64_t to = start + count < hi ? start + count - lo : 8;
    if (from >= to) return 0;
    return static_cast<unsigned char>((0xFFu >> from) & (0xFFu << (8 - to)));
}

// Sets the bits [start, start + count) of a row.
inline void setBits(unsigned char* row, int64_t start, int64_t count) {
    if (count <= 0) return;
    for (int64_t b = start >> 3, last = (start + count - 1) >> 3; b <= last; ++b)
        row[b] |= byteMask(b, start, count);
}

// Sets in dst every bit of [start, start + count) that is set in src (same columns).
inline void orBits(unsigned char* dst, const unsigned char* src, int64_t start, int64_t count) {
    if (count <= 0) return;
    for (int64_t b = start >> 3, last = (start + count - 1) >> 3; b <= last; ++b)
        dst[b] |= static_cast<unsigned char>(src[b] & byteMask(b, start, count));
}

}  // namespace kro_tile
