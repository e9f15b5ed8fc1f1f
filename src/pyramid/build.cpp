// kroPyramidBuild: every level of a plan from one pass over the base.
//
// Each level is made in steps of whole rows, each step by the decimation window call over the
// whole width, from the rows of its source level held so far: a step makes every row of the
// level's current chunk (a tile row of a tiled level) whose source rows are in. The window
// calls write what the whole kroDecimate of the source level would write there, whichever way
// the level is cut, so the levels' bytes are those of the plain calls. A level is held in the
// caller's own image when that is plain, and otherwise in a band of rows that keeps only its
// current chunk and what the next rows of the levels made from it read; a tiled base comes in
// one tile row at a time, and each level makes its rows (and writes a tile row once it is
// complete) as soon as the rows they read are in, so that no level holds much more than one
// tile row. With several threads a step is cut among them into windows.
#include <stdint.h>
#include <string.h>

#include "frame/frame.h"
#include "image/image.h"
#include "pool/pool.h"
#include "tile/tile.h"
#include "pyramid/pyramid.h"

namespace {
const char* const kFunc = "kroPyramidBuild";

// Rows of a chunk of a level held in the caller's plain image.
constexpr int32_t kPlainChunkRows = 256;
// The least rows, or columns, of a chunk's share of a thread.
constexpr int32_t kMinTaskRows = 16;
constexpr int32_t kMinTaskColumns = 64;

struct Level {
    ImageHeader* image;  // the caller's header
    bool plain;          // rows are written to and read from the caller's image itself
    PyramidBand band;    // otherwise
    int32_t width, height;
    int32_t chunk;  // rows of one chunk (the tile height when tiled)
    int32_t done;   // rows complete
    KroRect need;   // the source rows the next row reads (height 0 when the level is done)
};

struct Build {
    PyramidLevels plan;
    Level level[KRO_PYRAMID_MAX_LEVELS + 1];
};

bool report(int32_t status, const char* context, int32_t line) {
    kroReportError(status, kFunc, context, kroPyramidModule, line);
    return false;
}

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }

int32_t planesOf(const ImageHeader* h) {
    return h->dataOrder == KRO_DATA_ORDER_PLANE ? h->nChannels : 1;
}

// The source window of a level's next row.
bool updateNeed(Build& b, int32_t k) {
    Level& l = b.level[k];
    if (l.done >= l.height) {
        l.need = KroRect{0, 0, 0, 0};
        return true;
    }
    return kroPyramidWindowSource(b.plan, k, 0, l.done, l.width, l.done + 1, &l.need, kFunc);
}

// The end of level k's next step: the last row, within its current chunk, up to which the
// source rows of the rows from `done` on are all in. The next row's are (its need), and the
// source window of rows done..y ends lower as y grows, so the end is found by halving.
bool stepEnd(Build& b, int32_t k, int32_t* end) {
    const Level& l = b.level[k];
    const int32_t in = b.level[b.plan.from[k]].done;
    int32_t low = l.done + 1, high = lowest((l.done / l.chunk + 1) * l.chunk, l.height);
    while (low < high) {
        const int32_t mid = low + (high - low + 1) / 2;
        KroRect source;
        if (!kroPyramidWindowSource(b.plan, k, 0, l.done, l.width, mid, &source, kFunc))
            return false;
        if (source.y + source.height <= in)
            low = mid;
        else
            high = mid - 1;
    }
    *end = low;
    return true;
}

// The first row of level s that a level made from it still reads (the level's height when
// none does).
int32_t stillRead(const Build& b, int32_t s) {
    int32_t first = b.level[s].height;
    for (int32_t k = 1; k <= b.plan.count; ++k)
        if (b.plan.from[k] == s && b.level[k].need.height > 0)
            first = lowest(first, b.level[k].need.y);
    return first;
}

// The image and part a level is read from or written to.
ImageHeader* holder(Level& l, const KroImagePart** part) {
    *part = l.plain ? nullptr : &l.band.part;
    return l.plain ? l.image : &l.band.header;
}

struct StepWork {
    ImageHeader* src;
    ImageHeader* dst;
    const KroImagePart* srcPart;
    const KroImagePart* dstPart;
    KroRatio f;
    int32_t interpolate;
    int32_t y0, y1, width, tasks;
    bool byRows;  // the step cut into bands of rows, else into columns
    int32_t status[256];
};

int32_t share(int32_t from, int32_t to, int32_t index, int32_t count) {
    return from + static_cast<int32_t>(static_cast<int64_t>(to - from) * index / count);
}

// One window of a chunk on a thread of the pool: the thread's reports are caught in the
// returning mode and left in the work for the calling thread.
void runWindow(void* context, int32_t index) {
    StepWork& w = *static_cast<StepWork*>(context);
    int32_t x0 = 0, x1 = w.width, y0 = w.y0, y1 = w.y1;
    if (w.byRows) {
        y0 = share(w.y0, w.y1, index, w.tasks);
        y1 = share(w.y0, w.y1, index + 1, w.tasks);
    } else {
        x0 = share(0, w.width, index, w.tasks);
        x1 = share(0, w.width, index + 1, w.tasks);
    }
    const int32_t mode = kroSetErrMode(KRO_ERRMODE_RETURN);
    const ErrorHandler handler = kroRedirectError(nullptr);
    const int32_t before = kroGetErrStatus();
    kroSetErrStatus(KRO_STATUS_OK);
    const KroWindow window{x0, y0, x1, y1, w.srcPart, w.dstPart};
    kroDecimateWindow(w.src, w.dst, w.f.xDst, w.f.xSrc, w.f.yDst, w.f.ySrc, w.interpolate, &window);
    w.status[index] = kroGetErrStatus();
    kroSetErrStatus(before);
    kroRedirectError(handler);
    kroSetErrMode(mode);
}

// Copies `bits` bits from the start of one row to the start of another (rows start on bytes:
// tiles are multiples of 8 pixels wide); the destination's bits past them keep their values.
void copyBits(unsigned char* to, const unsigned char* from, int64_t bits) {
    memcpy(to, from, static_cast<size_t>(bits / 8));
    if (bits % 8) {
        const unsigned char keep = static_cast<unsigned char>(0xFFu >> (bits % 8));
        to[bits / 8] = static_cast<unsigned char>((to[bits / 8] & keep) | (from[bits / 8] & ~keep));
    }
}

// Moves the tile row [y0, y1) of a tiled image between its tiles and its band, one tile at a
// time (so that a callback may hand every tile out in the same buffer): into the band with
// `mode` KRO_TILE_READ, out to the tiles, only their pixels inside the image, with
// KRO_TILE_WRITE.
bool moveTileRow(Level& l, int32_t y0, int32_t y1, int32_t mode, const char* crash) {
    ImageHeader* image = l.image;
    TileInfo* info = image->tileInfo;
    const int32_t tileRow = y0 / info->height, tileStep = kroTileRowLength(image);
    const int32_t planes = planesOf(image);
    const int64_t unitBits = static_cast<int64_t>(kroDepthBits(image->depth)) *
                             (image->dataOrder == KRO_DATA_ORDER_PIXEL ? image->nChannels : 1);
    for (int32_t x = 0, column = 0; x < l.width; x += info->width, ++column) {
        const int64_t bits = lowest(info->width, l.width - x) * unitBits;
        info->callBack(image, column, tileRow, mode);
        unsigned char* tile = info->tileData;
        if (!tile) return report(KRO_STATUS_INTERNAL, crash, __LINE__);
        for (int32_t p = 0; p < planes; ++p)
            for (int32_t y = y0; y < y1; ++y) {
                unsigned char* t =
                    tile + (static_cast<int64_t>(p) * info->height + y - y0) * tileStep;
                unsigned char* b = l.band.data +
                                   (static_cast<int64_t>(p) * l.band.header.height + y - l.band.y0) *
                                       l.band.header.widthStep +
                                   x * unitBits / 8;
                if (mode == KRO_TILE_READ)
                    copyBits(b, t, bits);
                else
                    copyBits(t, b, bits);
            }
        info->tileData = tile;
        info->callBack(image, column, tileRow, KRO_TILE_RELEASE);
    }
    return true;
}

bool advance(Build& b, int32_t s);

// Makes the next step of level k, whose next row's source rows are in.
bool makeStep(Build& b, int32_t k) {
    Level& l = b.level[k];
    Level& from = b.level[b.plan.from[k]];
    const int32_t y0 = l.done, top = y0 / l.chunk * l.chunk;
    int32_t y1 = 0;
    if (!stepEnd(b, k, &y1)) return false;
    if (!l.plain && !kroBandHold(&l.band, lowest(top, stillRead(b, k)), y1))
        return report(KRO_STATUS_NO_MEMORY, "Cannot allocate the rows of a level", __LINE__);
    StepWork w;
    w.src = holder(from, &w.srcPart);
    w.dst = holder(l, &w.dstPart);
    w.f = b.plan.factor[k];
    w.interpolate = b.plan.interpolate;
    w.y0 = y0;
    w.y1 = y1;
    w.width = l.width;
    // Bands of rows or columns, whichever gives the threads more windows; 1-bit rows are not
    // cut by columns, since their windows are computed over whole rows whatever their columns.
    const int32_t threads = lowest(kroCallThreads(), 256);
    const int32_t rowTasks = lowest(threads, (y1 - y0) / kMinTaskRows);
    const int32_t columnTasks =
        l.image->depth == KRO_DEPTH_1U ? 1 : lowest(threads, l.width / kMinTaskColumns);
    w.byRows = rowTasks >= columnTasks;
    const int32_t tasks = w.byRows ? rowTasks : columnTasks;
    if (tasks <= 1) {
        const KroWindow window{0, y0, l.width, y1, w.srcPart, w.dstPart};
        kroDecimateWindow(w.src, w.dst, w.f.xDst, w.f.xSrc, w.f.yDst, w.f.ySrc, w.interpolate,
                          &window);
        if (kroGetErrStatus() < 0) return report(KRO_STATUS_BACKTRACE, "", __LINE__);
    } else {
        w.tasks = tasks;
        kroRunTasks(tasks, tasks, runWindow, &w);
        for (int32_t i = 0; i < tasks; ++i)
            if (w.status[i] < 0) {
                return report(w.status[i], "Decimation of a level failed", __LINE__);
            }
    }
    // A tile row goes out once its last row is made.
    if (!l.plain && y1 == lowest(top + l.chunk, l.height) &&
        !moveTileRow(l, top, y1, KRO_TILE_WRITE, "level->tileInfo->callBack crash"))
        return false;
    l.done = y1;
    if (!updateNeed(b, k)) return false;
    return advance(b, k);
}

// Makes every row whose source rows are in, of the levels made from level s.
bool advance(Build& b, int32_t s) {
    for (int32_t k = 1; k <= b.plan.count; ++k) {
        if (b.plan.from[k] != s) continue;
        Level& l = b.level[k];
        while (l.need.height > 0 && l.need.y + l.need.height <= b.level[s].done)
            if (!makeStep(b, k)) return false;
    }
    return true;
}

// Reads the base tile row by tile row into its band, making what each brings in.
bool streamBase(Build& b) {
    Level& l = b.level[0];
    while (l.done < l.height) {
        const int32_t y0 = l.done, y1 = lowest(y0 + l.chunk, l.height);
        if (!kroBandHold(&l.band, lowest(y0, stillRead(b, 0)), y1))
            return report(KRO_STATUS_NO_MEMORY, "Cannot allocate the rows of a level", __LINE__);
        if (!moveTileRow(l, y0, y1, KRO_TILE_READ, "base->tileInfo->callBack crash")) return false;
        l.done = y1;
        if (!advance(b, 0)) return false;
    }
    return true;
}

// A one-row part of a level's image (its row given later), for the checks of the window calls.
void probePart(const Level& l, PyramidBand* part) {
    kroBandInit(part, l.image, 1, l.height);
    part->part.width = l.width;
    part->header.height = 1;
    part->header.imageSize = part->header.widthStep * planesOf(l.image);
}

// The window call's checks of a level against its source level.
bool probe(const Level& from, const Level& to, const KroRatio& f, int32_t interpolate) {
    PyramidBand parts[2];
    probePart(from, &parts[0]);
    probePart(to, &parts[1]);
    const int32_t bytes = parts[0].header.imageSize + parts[1].header.imageSize;
    unsigned char* rows = static_cast<unsigned char*>(kroMalloc(bytes > 0 ? bytes : 1));
    if (!rows) return report(KRO_STATUS_NO_MEMORY, "Cannot allocate the rows of a level", __LINE__);
    parts[0].header.imageData = rows;
    parts[1].header.imageData = rows + parts[0].header.imageSize;
    const KroWindow window{0, 0, 1, 1, &parts[0].part, &parts[1].part};
    KroRect rect;
    const int32_t found = kroDecimateWindowSource(&parts[0].header, &parts[1].header, f.xDst,
                                                  f.xSrc, f.yDst, f.ySrc, interpolate, &window,
                                                  &rect);
    kroFree(rows);
    return found ? true : report(KRO_STATUS_BACKTRACE, "", __LINE__);
}

bool checkImage(Build& b, ImageHeader* image, int32_t k, const char* nullContext) {
    if (!image) return report(KRO_STATUS_NULL_HEADER, nullContext, __LINE__);
    if (kroValidateHeader(image) != 0)
        return report(kroGetErrStatus(), "Incorrect Image", __LINE__);
    if (image->roi)
        return report(KRO_STATUS_UNSUPPORTED, "Pyramid of an image with an ROI", __LINE__);
    if (image->depth != b.plan.depth)
        return report(KRO_STATUS_BAD_DEPTH, "image->depth != plan->depth", __LINE__);
    if (image->width != b.plan.width[k] || image->height != b.plan.height[k])
        return report(KRO_STATUS_BAD_IMAGE_SIZE, "image size != planned level size", __LINE__);
    return true;
}

bool setUp(Build& b, ImageHeader* base, ImageHeader* const* levels) {
    if (!checkImage(b, base, 0, "base == NULL")) return false;
    if (!levels) return report(KRO_STATUS_NULL_POINTER, "levels == NULL", __LINE__);
    for (int32_t k = 1; k <= b.plan.count; ++k) {
        ImageHeader* image = levels[k - 1];
        if (image && image == base)
            return report(KRO_STATUS_BAD_ARG, "levels[k] == base", __LINE__);
        for (int32_t j = 1; j < k; ++j)
            if (image && levels[j - 1] == image)
                return report(KRO_STATUS_BAD_ARG, "levels[j] == levels[k]", __LINE__);
        if (!checkImage(b, image, k, "levels[k] == NULL")) return false;
    }
    for (int32_t k = 0; k <= b.plan.count; ++k) {
        Level& l = b.level[k];
        l.image = k == 0 ? base : levels[k - 1];
        l.plain = l.image->tileInfo == nullptr;
        l.width = b.plan.width[k];
        l.height = b.plan.height[k];
        l.chunk = l.plain ? kPlainChunkRows : l.image->tileInfo->height;
        l.done = k == 0 && l.plain ? l.height : 0;
        if (!l.plain && !kroBandInit(&l.band, l.image, l.width, l.height))
            return report(KRO_STATUS_BAD_IMAGE_SIZE, "a row of a level passes 2^31 bytes",
                          __LINE__);
    }
    // The decimation checks of every level against its source, on one-row parts of the two
    // images, before any pixel is read or written.
    for (int32_t k = 1; k <= b.plan.count; ++k)
        if (!probe(b.level[b.plan.from[k]], b.level[k], b.plan.factor[k], b.plan.interpolate))
            return false;
    for (int32_t k = 1; k <= b.plan.count; ++k)
        if (!updateNeed(b, k)) return false;
    return true;
}
}  // namespace

void kroPyramidRun(const KroPyramidPlan* plan, ImageHeader* base, ImageHeader* const* levels,
                   PyramidStats* stats) {
    Build b;
    for (Level& l : b.level) l = Level{};
    if (stats) *stats = PyramidStats{};
    if (!kroPyramidResolve(plan, &b.plan, kFunc)) return;
    if (setUp(b, base, levels)) {
        if (b.level[0].plain)
            advance(b, 0);
        else
            streamBase(b);
    }
    for (int32_t k = 0; k <= b.plan.count; ++k) {
        if (stats && !b.level[k].plain) stats->peakRows[k] = b.level[k].band.peak;
        if (!b.level[k].plain) kroBandFree(&b.level[k].band);
    }
}

extern "C" KRO_API void kroPyramidBuild(const KroPyramidPlan* plan, ImageHeader* base,
                                        ImageHeader* const* levels) {
    kroPyramidRun(plan, base, levels, nullptr);
}
