// The tiles of a pyramid's levels that a mask selects.
#include "pyramid_mask.h"

#include <algorithm>

#include "kro_image.h"

namespace kro_tools {
namespace {

// Whether the 1-bit image holds a set pixel in the rectangle (inside the image). Pixel x of a
// row is bit 7 - x % 8 of byte x / 8.
bool anySet(const KroImage& mask, const KroRect& r) {
    const int32_t first = r.x / 8, last = (r.x + r.width - 1) / 8;
    const unsigned char head = (unsigned char)(0xFFu >> (r.x % 8));
    const unsigned char tail = (unsigned char)(0xFFu << (7 - (r.x + r.width - 1) % 8));
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        const unsigned char* row = mask.data() + size_t(y) * size_t(mask.widthStep());
        if (first == last) {
            if (row[first] & head & tail) return true;
            continue;
        }
        if ((row[first] & head) || (row[last] & tail)) return true;
        if (std::any_of(row + first + 1, row + last, [](unsigned char b) { return b != 0; }))
            return true;
    }
    return false;
}

}  // namespace

bool selectMaskedTiles(const KroPyramidPlan& plan, int32_t tile, const KroImage& mask,
                       std::vector<TileSelection>& levels, int32_t& status) {
    levels.assign(size_t(plan.count) + 1, TileSelection());
    // A level made from the base reaches it in one step, one made from the level above in one
    // step per level.
    const bool fromBase = plan.source == KRO_PYRAMID_FROM_BASE;
    kroSetErrMode(KRO_ERRMODE_RETURN);
    for (int32_t k = 0; k <= plan.count; ++k) {
        // The base alone (count 0) is no plan for the library: its tiles are their own
        // footprints.
        int32_t width = plan.width, height = plan.height;
        if (k > 0 && !kroPyramidLevelSize(&plan, k, &width, &height)) {
            status = kroGetErrStatus();
            return false;
        }
        TileSelection& level = levels[size_t(k)];
        level.columns = (width + tile - 1) / tile;
        const int32_t rows = (height + tile - 1) / tile;
        level.written.assign(size_t(level.columns) * size_t(rows), false);
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < level.columns; ++column) {
                // The tile's footprint, carried down to the base. kroPyramidTileSource gives the
                // rectangle of the source level that the decimation of a rectangle of a level
                // reads: every pixel of the rectangle is made from pixels inside it and from no
                // others. So the tile's pixels are made only from the pixels of its rectangle
                // R(k-1) of level k - 1 (or of the base when the level is made from it); those
                // pixels are in turn made only from R(k-2), the source of the whole of R(k-1), and
                // so down to the base. Each step takes the source of the whole rectangle above, so
                // the last rectangle holds every base pixel the tile depends on, through any level
                // between: a set mask pixel under any of them is inside it and is found by
                // anySet. (It may also hold pixels the tile does not depend on, which can only
                // select more tiles; the rule is this rectangle.)
                KroRect r = {column * tile, row * tile, std::min(tile, width - column * tile),
                             std::min(tile, height - row * tile)};
                for (int32_t j = k; j >= 1; j = fromBase ? 0 : j - 1) {
                    KroRect source;
                    if (!kroPyramidTileSource(&plan, j, &r, &source)) {
                        status = kroGetErrStatus();
                        return false;
                    }
                    r = source;
                }
                level.written[size_t(row) * size_t(level.columns) + size_t(column)] =
                    r.width > 0 && r.height > 0 && anySet(mask, r);
            }
    }
    return true;
}

}  // namespace kro_tools
