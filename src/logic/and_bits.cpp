// AND of 1-bit regions: the byte-wise row pass at any bit offsets and the 1-bit kernels.
#include "logic/and_place.h"
#include "logic/logic.h"

namespace {

// How a source row lines up with the destination row: at the same bit offset, with a larger
// offset (its bits must move left by t) or with a smaller one (they move right by t).
enum LineUp { kSame, kAhead, kBehind };

// Source byte lined up with destination byte i, for bytes strictly inside the row.
template <int Mode>
inline unsigned innerByte(const unsigned char* p, int32_t i, int t) {
    if (Mode == kSame) return p[i];
    if (Mode == kAhead) return (((p[i] << 8) | p[i + 1]) << t) >> 8 & 0xFFu;
    return (((p[i - 1] << 8) | p[i]) >> t) & 0xFFu;
}

// The first destination byte of a row that spans more than one byte.
template <int Mode>
inline unsigned firstByte(const unsigned char* p, int t) {
    return Mode == kBehind ? static_cast<unsigned>(p[0] >> t) : innerByte<Mode>(p, 0, t);
}

// Whether the source byte after the one that the last destination byte starts from still holds
// pixels of the region; a byte outside the region is never read.
template <int Mode>
inline bool needsTail(int32_t last, int t) {
    if (Mode == kAhead) return (last & 7) + t >= 8;
    if (Mode == kBehind) return (last & 7) >= t;
    return false;
}

// The last destination byte n of a row; `tail` says whether the source's second byte is read.
template <int Mode>
inline unsigned lastByte(const unsigned char* p, int32_t n, int t, bool tail) {
    if (Mode == kSame) return p[n];
    if (Mode == kAhead) return (((p[n] << 8) | (tail ? p[n + 1] : 0)) << t) >> 8 & 0xFFu;
    if (n == 0) return static_cast<unsigned>(p[0] >> t);
    return (((p[n - 1] << 8) | (tail ? p[n] : 0)) >> t) & 0xFFu;
}

template <int ModeA, int ModeB>
void bitRows(const unsigned char* a, const unsigned char* b, unsigned char* d, int tA, int tB,
             int32_t bitD, int32_t width, int32_t height, int32_t stepA, int32_t stepB,
             int32_t stepD) {
    const int32_t last = bitD + width - 1;
    const int32_t n = last >> 3;
    const unsigned firstMask = 0xFFu >> bitD;
    const unsigned lastMask = (0xFFu << (7 - (last & 7))) & 0xFFu;
    const bool tailA = needsTail<ModeA>(last, tA);
    const bool tailB = needsTail<ModeB>(last, tB);
    if (n == 0) {
        const unsigned keep = firstMask & lastMask;
        for (int32_t y = 0; y < height; ++y, a += stepA, b += stepB, d += stepD) {
            const unsigned v = lastByte<ModeA>(a, 0, tA, tailA) & lastByte<ModeB>(b, 0, tB, tailB);
            d[0] = static_cast<unsigned char>((d[0] & ~keep) | (v & keep));
        }
        return;
    }
    for (int32_t y = 0; y < height; ++y, a += stepA, b += stepB, d += stepD) {
        const unsigned v0 = firstByte<ModeA>(a, tA) & firstByte<ModeB>(b, tB);
        d[0] = static_cast<unsigned char>((d[0] & ~firstMask) | (v0 & firstMask));
        for (int32_t i = 1; i < n; ++i)
            d[i] =
                static_cast<unsigned char>(innerByte<ModeA>(a, i, tA) & innerByte<ModeB>(b, i, tB));
        const unsigned vn = lastByte<ModeA>(a, n, tA, tailA) & lastByte<ModeB>(b, n, tB, tailB);
        d[n] = static_cast<unsigned char>((d[n] & ~lastMask) | (vn & lastMask));
    }
}

typedef void (*BitRowsPass)(const unsigned char*, const unsigned char*, unsigned char*, int, int,
                            int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

const BitRowsPass kBitRows[3][3] = {
    {bitRows<kSame, kSame>, bitRows<kSame, kAhead>, bitRows<kSame, kBehind>},
    {bitRows<kAhead, kSame>, bitRows<kAhead, kAhead>, bitRows<kAhead, kBehind>},
    {bitRows<kBehind, kSame>, bitRows<kBehind, kAhead>, bitRows<kBehind, kBehind>},
};

int lineUpOf(int32_t source, int32_t dest) {
    return source == dest ? kSame : (source > dest ? kAhead : kBehind);
}

int shiftOf(int32_t source, int32_t dest) { return source > dest ? source - dest : dest - source; }

inline int bitAt(const unsigned char* row, int32_t j) { return (row[j >> 3] >> (7 - (j & 7))) & 1; }

void and1u(const ImageHeader* srcA, const ImageHeader* srcB, ImageHeader* dst, const ImageHeader*,
           int32_t channelA, int32_t channelB, int32_t channelDst, int32_t, int32_t,
           int32_t alpha) {
    if (kroAndWholeTest(srcA, srcB, dst, alpha)) {
        kroAndWholeWords(srcA, srcB, dst);
        return;
    }
    const AndPlace a = kroAndPlace(srcA, channelA);
    const AndPlace b = kroAndPlace(srcB, channelB);
    const AndPlace d = kroAndPlace(dst, channelDst);
    kroAndBitRows(a.start, b.start, d.start, a.bit, b.bit, d.bit,
                  kroAndMin(kroAndMin(a.width, b.width), d.width),
                  kroAndMin(kroAndMin(a.height, b.height), d.height), a.step, b.step, d.step);
}

void and1uMask(const ImageHeader* srcA, const ImageHeader* srcB, ImageHeader* dst,
               const ImageHeader* mask, int32_t channelA, int32_t channelB, int32_t channelDst,
               int32_t, int32_t, int32_t) {
    const AndPlace a = kroAndPlace(srcA, channelA);
    const AndPlace b = kroAndPlace(srcB, channelB);
    const AndPlace d = kroAndPlace(dst, channelDst);
    const AndPlace m = kroAndPlace(mask, 0);
    const int32_t width = kroAndMin(kroAndMin(a.width, b.width), kroAndMin(d.width, m.width));
    const int32_t height = kroAndMin(kroAndMin(a.height, b.height), kroAndMin(d.height, m.height));
    const unsigned char* rowA = a.start;
    const unsigned char* rowB = b.start;
    const unsigned char* rowM = m.start;
    unsigned char* rowD = d.start;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (!bitAt(rowM, m.bit + x)) continue;
            const int32_t j = d.bit + x;
            const unsigned bit = 0x80u >> (j & 7);
            if (bitAt(rowA, a.bit + x) & bitAt(rowB, b.bit + x))
                rowD[j >> 3] = static_cast<unsigned char>(rowD[j >> 3] | bit);
            else
                rowD[j >> 3] = static_cast<unsigned char>(rowD[j >> 3] & ~bit);
        }
        rowA += a.step;
        rowB += b.step;
        rowM += m.step;
        rowD += d.step;
    }
}

}  // namespace

void kroAndBitRows(const unsigned char* rowA, const unsigned char* rowB, unsigned char* rowD,
                   int32_t bitA, int32_t bitB, int32_t bitD, int32_t width, int32_t height,
                   int32_t stepA, int32_t stepB, int32_t stepD) {
    if (width <= 0 || height <= 0) return;
    kBitRows[lineUpOf(bitA, bitD)][lineUpOf(bitB, bitD)](rowA, rowB, rowD, shiftOf(bitA, bitD),
                                                         shiftOf(bitB, bitD), bitD, width, height,
                                                         stepA, stepB, stepD);
}

const AndKernel kroAnd1u = and1u;
const AndKernel kroAnd1uMask = and1uMask;
