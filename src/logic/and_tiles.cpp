// The AND over tiled images: the common region is cut into bands and pieces that lie inside one
// tile of every tiled image, each described to the kernel by a view with a private ROI.
#include "logic/and_place.h"
#include "frame/frame.h"
#include "logic/logic.h"
#include "tile/tile.h"

namespace {

const int32_t kUnlimited = 2147483647;

// Where the walk stands in one tiled image's tile grid.
struct TileCursor {
    int32_t width, height;                       // tile size
    int32_t row, top, bottom;                    // tile row of the current band
    int32_t startColumn, startLeft, startRight;  // tile column of the region's first pixel
    int32_t column, left, right;                 // tile column currently held
};

// One distinct image of the walk: the caller's header, its view, its region and its cursor.
struct Walker {
    ImageHeader* image;  // the caller's header, handed to the callback
    ImageHeader view;
    ImageRoi roi;
    int32_t x0, y0, height, width, x1, y1;
    bool tiled;
    bool held;  // a tile obtained and not yet given back
    TileCursor cursor;
    int32_t row, column;
    int32_t mode;          // obtain mode: read or write
    const char* failText;  // report when a tile cannot be obtained
};

void setUp(Walker& w, ImageHeader* image, int32_t mode, const char* failText) {
    w.image = image;
    w.view = *image;
    w.roi.coi = image->roi ? image->roi->coi : 0;
    w.roi.xOffset = w.roi.yOffset = 0;
    w.roi.width = w.roi.height = 0;
    w.view.roi = &w.roi;
    w.x0 = image->roi ? image->roi->xOffset : 0;
    w.y0 = image->roi ? image->roi->yOffset : 0;
    int32_t bit = 0;
    kroRoiStart(image, &w.width, &w.height, 0, &bit);
    w.tiled = false;
    w.held = false;
    w.mode = mode;
    w.failText = failText;
}

void startTiles(Walker& w) {
    const TileInfo* info = w.image->tileInfo;
    w.tiled = info != nullptr;
    if (!w.tiled) return;
    TileCursor& c = w.cursor;
    c.width = info->width;
    c.height = info->height;
    c.row = w.y0 / c.height;
    c.top = c.row * c.height;
    c.bottom = c.top + c.height;
    c.startColumn = w.x0 / c.width;
    c.startLeft = c.startColumn * c.width;
    c.startRight = c.startLeft + c.width;
    c.column = c.startColumn;
    c.left = c.startLeft;
    c.right = c.startRight;
    // The view describes one tile's data.
    w.view.tileInfo = nullptr;
    w.view.imageData = nullptr;
    w.view.width = c.width;
    w.view.height = c.height;
    w.view.widthStep = kroTileRowLength(w.image);
    w.view.imageSize = w.view.widthStep * c.height *
                       (w.image->dataOrder == KRO_DATA_ORDER_PIXEL ? 1 : w.image->nChannels);
}

bool obtain(Walker& w) {
    TileInfo* info = w.image->tileInfo;
    info->callBack(w.image, w.cursor.column, w.cursor.row, w.mode);
    if (!info->tileData) {
        kroReportError(KRO_STATUS_BAD_ARG, "kroAnd", w.failText, "kroand", __LINE__);
        return false;
    }
    w.view.imageData = info->tileData;
    w.held = true;
    return true;
}

// Gives the held tile back, with its own address in tileData again.
void giveBack(Walker& w) {
    if (!w.held) return;
    w.held = false;
    w.image->tileInfo->tileData = w.view.imageData;
    w.image->tileInfo->callBack(w.image, w.cursor.column, w.cursor.row, KRO_TILE_RELEASE);
}

// Starts a band: obtains the tile of the region's first column; returns the band height this
// image allows, or -1 when the tile could not be obtained.
int32_t startBand(Walker& w) {
    if (!w.tiled) {
        w.roi.yOffset = w.row;
        return w.y1 - w.row;
    }
    TileCursor& c = w.cursor;
    if (w.row >= c.bottom) {
        ++c.row;
        c.top += c.height;
        c.bottom += c.height;
    }
    c.column = c.startColumn;
    c.left = c.startLeft;
    c.right = c.startRight;
    if (!obtain(w)) return -1;
    w.roi.yOffset = w.row - c.top;
    return kroAndMin(c.bottom, w.y1) - w.row;
}

// Starts a piece: moves to the next tile column where the held tile ends; returns the piece
// width this image allows, or -1 when the next tile could not be obtained.
int32_t startPiece(Walker& w) {
    if (!w.tiled) {
        w.roi.xOffset = w.column;
        return w.x1 - w.column;
    }
    TileCursor& c = w.cursor;
    if (w.column >= c.right) {
        giveBack(w);
        ++c.column;
        c.left += c.width;
        c.right += c.width;
        if (!obtain(w)) return -1;
    }
    w.roi.xOffset = w.column - c.left;
    return kroAndMin(c.right, w.x1) - w.column;
}

void setLimits(Walker& w, int32_t commonWidth, int32_t commonHeight) {
    w.x1 = w.x0 + commonWidth;
    w.y1 = w.y0 + commonHeight;
    w.row = w.y0;
    w.column = w.x0;
}

}  // namespace

bool kroAndTiles(ImageHeader* srcImageA, ImageHeader* srcImageB, ImageHeader* dstImage,
                 ImageHeader* mask, AndKernel kernel, int32_t channelA, int32_t channelB,
                 int32_t channelDst, int32_t nCh, int32_t allChannels, int32_t alpha) {
    Walker maskWalk, dst, a, b;
    if (mask) setUp(maskWalk, mask, 0, nullptr);
    setUp(dst, dstImage, KRO_TILE_WRITE, "(dstImage->tileInfo->tileData == ((void*)(0)))");
    const bool aIsDst = srcImageA == dstImage;
    const bool bIsDst = srcImageB == dstImage;
    if (!aIsDst)
        setUp(a, srcImageA, KRO_TILE_READ, "(srcImageA->tileInfo->tileData == ((void*)(0)))");
    if (!bIsDst)
        setUp(b, srcImageB, KRO_TILE_READ, "(srcImageB->tileInfo->tileData == ((void*)(0)))");

    // The distinct images in the order the walk visits them at the start of a band; the mask
    // is never tiled.
    Walker* images[3];
    int count = 0;
    if (!aIsDst) images[count++] = &a;
    if (!bIsDst) images[count++] = &b;
    images[count++] = &dst;

    int32_t commonWidth = mask ? maskWalk.width : kUnlimited;
    int32_t commonHeight = mask ? maskWalk.height : kUnlimited;
    for (int i = 0; i < count; ++i) {
        commonWidth = kroAndMin(commonWidth, images[i]->width);
        commonHeight = kroAndMin(commonHeight, images[i]->height);
    }
    // An empty region touches no tile: its first tile may lie outside the tile grid.
    if (commonWidth <= 0 || commonHeight <= 0) return true;
    for (int i = 0; i < count; ++i) {
        setLimits(*images[i], commonWidth, commonHeight);
        startTiles(*images[i]);
    }
    if (mask) setLimits(maskWalk, commonWidth, commonHeight);

    ImageHeader* viewA = aIsDst ? &dst.view : &a.view;
    ImageHeader* viewB = bIsDst ? &dst.view : &b.view;
    ImageHeader* viewMask = mask ? &maskWalk.view : nullptr;
    bool ok = true;
    while (ok && dst.row < dst.y1) {
        // Band: sources, then the mask, then the destination.
        int32_t band = kUnlimited;
        for (int i = 0; i < count && ok; ++i) {
            if (images[i] == &dst && mask) {
                maskWalk.roi.yOffset = maskWalk.row;
                band = kroAndMin(band, maskWalk.y1 - maskWalk.row);
            }
            const int32_t h = startBand(*images[i]);
            ok = h >= 0;
            band = kroAndMin(band, h);
        }
        if (!ok) break;
        for (int i = 0; i < count; ++i) {
            images[i]->roi.height = band;
            images[i]->column = images[i]->x0;
        }
        if (mask) {
            maskWalk.roi.height = band;
            maskWalk.column = maskWalk.x0;
        }
        // Pieces: A, the mask, B, then the destination.
        while (dst.column < dst.x1) {
            int32_t piece = kUnlimited;
            if (!aIsDst) {
                const int32_t w = startPiece(a);
                if (w < 0) {
                    ok = false;
                    break;
                }
                piece = kroAndMin(piece, w);
            }
            if (mask) {
                maskWalk.roi.xOffset = maskWalk.column;
                piece = kroAndMin(piece, maskWalk.x1 - maskWalk.column);
            }
            if (!bIsDst) {
                const int32_t w = startPiece(b);
                if (w < 0) {
                    ok = false;
                    break;
                }
                piece = kroAndMin(piece, w);
            }
            const int32_t w = startPiece(dst);
            if (w < 0) {
                ok = false;
                break;
            }
            piece = kroAndMin(piece, w);
            for (int i = 0; i < count; ++i) images[i]->roi.width = piece;
            if (mask) maskWalk.roi.width = piece;
            kernel(viewA, viewB, &dst.view, viewMask, channelA, channelB, channelDst, nCh,
                   allChannels, alpha);
            for (int i = 0; i < count; ++i) images[i]->column += piece;
            if (mask) maskWalk.column += piece;
        }
        // Give back what each tiled image still holds: A, B, then the destination. After a
        // failed obtain this also returns the tiles the other images hold.
        for (int i = 0; i < count; ++i) giveBack(*images[i]);
        for (int i = 0; i < count; ++i) images[i]->row += band;
        if (mask) maskWalk.row += band;
    }
    if (!ok)
        for (int i = 0; i < count; ++i) giveBack(*images[i]);
    return ok;
}
