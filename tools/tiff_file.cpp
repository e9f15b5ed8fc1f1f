// TIFF reading and writing by tiles and strips.
#include "tiff_file.h"

#include "kro.h"
#include "row_reader.h"

#include <errno.h>
#include <string.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kro_tools {
namespace {

// libtiff reports through process-wide handlers; the last error of each thread is kept for the
// message (tiles are decoded on several threads, each with a TIFF handle of its own).
thread_local std::string g_tiffError;

// Keeps one message, cut to 511 characters, and a later error replaces an earlier one. Callers
// empty g_tiffError before the libtiff call they watch, so that the text found afterwards belongs
// to it.
void captureError(const char*, const char* format, va_list args) {
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    g_tiffError = text;
}

// Both open methods call this first; the flag makes later calls do nothing. The handlers serve
// every use of libtiff in the process.
void installHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    TIFFSetErrorHandler(captureError);
    // A null handler silences warnings, so they cannot be taken for errors.
    TIFFSetWarningHandler(nullptr);
}

// libtiff can fail without reporting a text, hence the fallback.
std::string tiffReason() {
    return g_tiffError.empty() ? std::string("libtiff failed") : g_tiffError;
}

// Why a write failed: the system's reason when the file system gave one (a full disk says "No
// space left on device"), else libtiff's. `err` is errno right after the failed call, which was
// cleared before it.
std::string writeReason(int err) {
    return err ? std::string(strerror(err)) : tiffReason();
}

// TIFF text tags and the PNG keywords they travel under.
const struct {
    uint32_t tag;
    const char* keyword;
} kTextTags[] = {
    {TIFFTAG_DOCUMENTNAME, "Title"},      {TIFFTAG_IMAGEDESCRIPTION, "Description"},
    {TIFFTAG_MAKE, "Make"},               {TIFFTAG_MODEL, "Model"},
    {TIFFTAG_PAGENAME, "Page Name"},      {TIFFTAG_SOFTWARE, "Software"},
    {TIFFTAG_DATETIME, "Creation Time"},  {TIFFTAG_ARTIST, "Author"},
    {TIFFTAG_HOSTCOMPUTER, "Host Computer"}, {TIFFTAG_COPYRIGHT, "Copyright"},
};


// Strips of more rows than this are read row by row.
constexpr int32_t kScanlineStrips = 256;

}  // namespace

// ---- reading ----

TiffReader::~TiffReader() {
    if (tif_) TIFFClose(tif_);
    for (TIFF* t : workers_)
        if (t) TIFFClose(t);
}

TIFF* TiffReader::openHandle() const {
    // Read through read(), not a mapping of the whole file: a mapped file counts in the
    // resident memory as its pages are touched.
    // libtiff allocates no block larger than a tile or strip this reader accepts (2 GiB).
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options) TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 31);
    TIFF* tif = TIFFOpenExt(path_.c_str(), "rm", options);
    if (options) TIFFOpenOptionsFree(options);
    return tif;
}

bool TiffReader::open(const std::string& path, FileImage& info, std::string& error) {
    installHandlers();
    g_tiffError.clear();
    path_ = path;
    tif_ = openHandle();
    if (!tif_) {
        error = "'" + path + "' is not a readable TIFF: " + tiffReason();
        return false;
    }
    uint32_t width = 0, height = 0;
    uint16_t spp = 1, bps = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK,
             planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    const std::string name = "'" + path + "'";
    auto refuse = [&](const std::string& why) {
        error = name + " " + why;
        return false;
    };
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        return refuse("has an unsupported size " + std::to_string(width) + "x" +
                      std::to_string(height));
    if (spp < 1 || spp > 4) return refuse("has " + std::to_string(spp) + " channels (1 to 4 are read)");
    Sample sample;
    if (bps == 1 && format == SAMPLEFORMAT_UINT && spp == 1) sample = Sample::Bit;
    else if (bps == 8 && format == SAMPLEFORMAT_UINT) sample = Sample::U8;
    else if (bps == 16 && format == SAMPLEFORMAT_UINT) sample = Sample::U16;
    else if (bps == 32 && format == SAMPLEFORMAT_IEEEFP) sample = Sample::F32;
    else
        return refuse("has " + std::to_string(bps) + "-bit samples of format " +
                      std::to_string(format) +
                      " (read: 1-bit gray, 8/16-bit unsigned, 32-bit float)");
    // A row must fit the library's row step: checked before any chunk buffer is asked for.
    if (!rowsFit(path, width, 1, spp, sample, false, error)) return false;
    if (!TIFFIsCODECConfigured(compression))
        return refuse("uses compression " + std::to_string(compression) +
                      ", which this libtiff cannot decode");
    bool minIsWhite = false;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
            minIsWhite = true;
            [[fallthrough]];
        case PHOTOMETRIC_MINISBLACK:
            if (spp > 2) return refuse("is gray with " + std::to_string(spp) + " channels");
            break;
        case PHOTOMETRIC_RGB:
            if (spp < 3) return refuse("is RGB with " + std::to_string(spp) + " channels");
            break;
        case PHOTOMETRIC_YCBCR:
            // JPEG-compressed YCbCr is converted to RGB by the codec.
            if (compression != COMPRESSION_JPEG || spp != 3 || sample != Sample::U8)
                return refuse("is YCbCr without JPEG compression (not supported)");
            TIFFSetField(tif_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            rgbFromYcbcr_ = true;
            break;
        default:
            return refuse("has photometric interpretation " + std::to_string(photometric) +
                          " (read: gray, RGB, JPEG YCbCr)");
    }
    info_ = FileImage();
    info_.format = FileFormat::Tiff;
    info_.width = int32_t(width);
    info_.height = int32_t(height);
    info_.channels = spp;
    info_.sample = sample;
    info_.planes = planar == PLANARCONFIG_SEPARATE && spp > 1;
    info_.minIsWhite = minIsWhite && sample != Sample::F32;
    info_.compression = compression;
    info_.tiled = TIFFIsTiled(tif_) != 0;
    const int32_t perChunkPixel = info_.planes ? 1 : spp;
    if (info_.tiled) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th);
        if (tw < 8 || th < 1 || tw % 8 || tw > 65536 || th > 65536)
            return refuse("has tiles of " + std::to_string(tw) + "x" + std::to_string(th) +
                          " (widths that are multiples of 8 up to 65536 are read)");
        info_.chunkWidth = int32_t(tw);
        info_.chunkHeight = int32_t(th);
        chunkBytes_ = size_t(TIFFTileSize64(tif_));
    } else {
        uint32_t rows = 0;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rows);
        info_.chunkWidth = int32_t(width);
        info_.chunkHeight = int32_t(std::min<uint32_t>(rows ? rows : height, height));
        chunkBytes_ = size_t(TIFFStripSize64(tif_));
        // Tall strips (a whole image in one strip is common) are read row by row instead of
        // whole: libtiff decodes a strip's rows in order, and goes back to the strip's start
        // for an earlier row.
        if (info_.chunkHeight > kScanlineStrips && photometric != PHOTOMETRIC_YCBCR) {
            rowHeight_ = 1;
            chunkBytes_ = size_t(TIFFScanlineSize64(tif_));
        }
    }
    if (rowHeight_ == 0) rowHeight_ = info_.chunkHeight;
    const size_t packedRow = bytesFor(sample, size_t(info_.chunkWidth) * perChunkPixel);
    if (chunkBytes_ < packedRow * size_t(rowHeight_) || chunkBytes_ > (size_t(1) << 31))
        return refuse("has tiles or strips of an unsupported size");
    chunkRowBytes_ = packedRow;
    if (info_.tiled && info_.chunkHeight % 8 == 0) {
        serveWidth_ = info_.chunkWidth;
        serveHeight_ = info_.chunkHeight;
    } else {
        // Bands of 256 columns, or the width rounded up to 8 (in 64 bits: the width may be
        // 2^31 - 1).
        serveWidth_ = int32_t(std::min<int64_t>(256, (int64_t(info_.width) + 7) / 8 * 8));
        serveHeight_ = info_.tiled ? 256 : 64;
    }
    // Enough decoded chunks for one row of them across the image (a tiled zoom visits each
    // again for the next destination row) and the chunks of two served rows, within the budget.
    const size_t across = size_t((int64_t(info_.width) + info_.chunkWidth - 1) / info_.chunkWidth);
    const size_t planes = info_.planes ? size_t(spp) : 1;
    const size_t servedRows = size_t(2 * serveHeight_ / rowHeight_ + 2);
    size_t want = std::max(across * planes + 8, servedRows * across * planes);
    size_t cap = std::max<size_t>(8, cacheBudget_ / chunkBytes_);
    cacheChunks_ = std::max<size_t>(std::min(want, cap), servedRows * planes);
    if (rowHeight_ == 1) cacheChunks_ = servedRows * planes;
    tilesAcross_ = int64_t(across);
    tilesPerPlane_ = uint64_t(across) *
                     uint64_t((int64_t(info_.height) + info_.chunkHeight - 1) / info_.chunkHeight);

    float xr = 0, yr = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit != RESUNIT_NONE && TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &xr) &&
        TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &yr) && xr > 0 && yr > 0) {
        const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        info_.meta.xDpi = xr * perInch;
        info_.meta.yDpi = yr * perInch;
    }
    uint32_t iccBytes = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif_, TIFFTAG_ICCPROFILE, &iccBytes, &icc) && icc && iccBytes)
        info_.meta.icc.assign(static_cast<const char*>(icc), iccBytes);
    for (const auto& t : kTextTags) {
        char* text = nullptr;
        if (TIFFGetField(tif_, t.tag, &text) && text && *text)
            info_.meta.texts.emplace_back(t.keyword, text);
    }
    info = info_;
    return true;
}

// Matters only when rows are cached singly, and can raise the limit but not lower it: 300 rows of
// one plane with a served height of 64 ask for 300 + 128 = 428.
void TiffReader::reserveRows(int32_t rows) {
    if (rowHeight_ != 1) return;
    const size_t planes = info_.planes ? size_t(info_.channels) : 1;
    cacheChunks_ = std::max(cacheChunks_, (size_t(rows) + 2 * size_t(serveHeight_)) * planes);
}

// Tiled sources are read in sweeps: the library walks the destination a row of tiles at a
// time, left to right, and each row reads a band of source tile rows across the image. The band
// of the next sweep starts at or below this one's, often sharing its bottom rows (kernel
// margins, or several destination rows over one source row). A least-recently-used cache
// smaller than the band would drop the shared rows' tiles on the left before the next sweep
// comes back for them; the order below drops the tiles no later request is expected to want.
void TiffReader::noteRequest(uint64_t index) {
    if (!info_.tiled) return;
    const uint64_t inPlane = index % tilesPerPlane_;
    const int64_t column = int64_t(inPlane % tilesAcross_), row = int64_t(inPlane / tilesAcross_);
    // A jump back over more than half the width starts the next sweep; the steps back inside
    // one sweep (the next row of tiles under one destination tile) are shorter.
    if (sweepColumn_ < 0 || column < sweepColumn_ - std::max<int64_t>(2, tilesAcross_ / 2)) {
        sweepColumn_ = column;
        sweepTop_ = row;
    } else {
        sweepColumn_ = std::max(sweepColumn_, column);
        sweepTop_ = std::min(sweepTop_, row);
    }
}

std::list<TiffReader::Cached>::iterator TiffReader::victim() {
    // Lent chunks stay; with every chunk lent there is none (the cache grows past its size).
    auto lru = cache_.end();
    for (auto it = cache_.end(); it != cache_.begin();)
        if ((--it)->lent == 0) {
            lru = it;
            break;
        }
    if (!info_.tiled || lru == cache_.end()) return lru;
    // First a tile above every row of this sweep (the next sweeps read lower); then, of the
    // tiles this sweep has passed on the left, one of the highest row (the bottom rows are
    // the ones the next sweep shares); else the least recently used. Ties go to the least
    // recently used.
    auto passed = cache_.end();
    int64_t passedRow = 0;
    for (auto it = lru;; --it) {
        if (it->lent > 0) {
            if (it == cache_.begin()) break;
            continue;
        }
        const uint64_t inPlane = it->index % tilesPerPlane_;
        const int64_t column = int64_t(inPlane % tilesAcross_);
        const int64_t row = int64_t(inPlane / tilesAcross_);
        if (row < sweepTop_) return it;
        if (column < sweepColumn_ - 1 && (passed == cache_.end() || row < passedRow)) {
            passed = it;
            passedRow = row;
        }
        if (it == cache_.begin()) break;
    }
    return passed != cache_.end() ? passed : lru;
}

void TiffReader::readInOrder() {
    if (!info_.tiled || serveWidth_ != info_.chunkWidth || serveHeight_ != info_.chunkHeight)
        return;
    // A tile row's next tiles are decoded ahead, up to four a thread (see decodeAhead), for
    // each plane in turn.
    const size_t threads = size_t(std::max<int32_t>(1, std::min<int32_t>(kroGetNumThreads(), 64)));
    const size_t planes = info_.planes ? size_t(info_.channels) : 1;
    cacheChunks_ = std::max<size_t>(8, 4 * threads) * planes;
    inOrder_ = true;
}

const unsigned char* TiffReader::chunk(uint64_t index) {
    noteRequest(index);
    auto found = where_.find(index);
    if (found != where_.end()) {
        cache_.splice(cache_.begin(), cache_, found->second);
        return cache_.front().data.data();
    }
    if (rowHeight_ == 1) {
        // Rows are numbered plane by plane (see readRect). The codecs decode a strip's rows
        // only in order: the rows before the wanted one are decoded (and kept) from where the
        // decoder stands when that is in the same strip and not past the row, else from the
        // strip's first row, which makes libtiff start the strip again.
        const uint64_t height = uint64_t(info_.height);
        const uint32_t plane = uint32_t(index / height), row = uint32_t(index % height);
        const uint32_t rps = uint32_t(info_.chunkHeight), first = row / rps * rps;
        uint32_t next = nextRow_[plane];
        if (next > row || next < first) next = first;
        for (; next < row; ++next)
            if (!where_.count(plane * height + next) && !decode(plane * height + next))
                return nullptr;
    }
    if (info_.tiled && decodeAhead(index)) return cache_.front().data.data();
    return decode(index) ? cache_.front().data.data() : nullptr;
}

bool TiffReader::decodeAhead(uint64_t index) {
    if (threads_ == 0) threads_ = std::max<int32_t>(1, std::min<int32_t>(kroGetNumThreads(), 64));
    if (threads_ < 2) return false;
    // The tile asked for and the next ones of its tile row not held yet: a tiled source is
    // read along its tile rows, so these are asked for next. At most half the cache is taken,
    // so the tiles the caller still visits again stay, or all of it when the caller visits none
    // again (readInOrder).
    const uint64_t across =
        uint64_t((int64_t(info_.width) + info_.chunkWidth - 1) / info_.chunkWidth);
    const uint64_t rowEnd = (index / across + 1) * across;
    const size_t most =
        std::min<size_t>(size_t(4) * size_t(threads_), inOrder_ ? cacheChunks_ : cacheChunks_ / 2);
    std::vector<uint64_t> batch;
    for (uint64_t i = index; i < rowEnd && batch.size() < most; ++i)
        if (!where_.count(i)) batch.push_back(i);
    if (batch.size() < 2) return false;
    const size_t helpers = std::min(size_t(threads_), batch.size()) - 1;
    while (workers_.size() < helpers) {
        TIFF* t = openHandle();
        if (!t) break;
        if (rgbFromYcbcr_) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        workers_.push_back(t);
    }
    // Each thread decodes with a TIFF handle of its own (libtiff handles are not shared across
    // threads): the calling thread with the reader's, the helpers with theirs.
    // The chunks the batch pushes out of the cache go first, and the buffers are had here, on
    // the calling thread, from them when there are.
    // Lent chunks are never dropped (victim() passes them over).
    while (!cache_.empty() && cache_.size() + batch.size() > cacheChunks_) {
        const auto drop = victim();
        if (drop == cache_.end()) break;
        where_.erase(drop->index);
        spare_.push_back(std::move(drop->data));
        cache_.erase(drop);
    }
    std::vector<std::vector<unsigned char>> data(batch.size());
    for (std::vector<unsigned char>& d : data) {
        if (!spare_.empty()) {
            d.swap(spare_.back());
            spare_.pop_back();
        }
        d.resize(chunkBytes_);
    }
    std::vector<std::string> errors(batch.size());
    std::atomic<size_t> next{0};
    auto work = [&](TIFF* tif) {
        for (size_t k; (k = next.fetch_add(1)) < batch.size();) {
            g_tiffError.clear();
            if (TIFFReadEncodedTile(tif, uint32_t(batch[k]), data[k].data(),
                                    tmsize_t(chunkBytes_)) < 0)
                errors[k] = tiffReason();
        }
    };
    std::vector<std::thread> running;
    for (size_t w = 0; w < std::min(helpers, workers_.size()); ++w)
        running.emplace_back(work, workers_[w]);
    work(tif_);
    for (std::thread& t : running) t.join();
    // Into the cache last first, so that the tile asked for is the most recently used. A tile
    // that failed is left out: decoding it again when it is asked for reports the error.
    for (size_t k = batch.size(); k-- > 0;) {
        if (!errors[k].empty()) {
            spare_.push_back(std::move(data[k]));
            continue;
        }
        const auto drop = cache_.size() >= cacheChunks_ ? victim() : cache_.end();
        if (drop != cache_.end()) {
            where_.erase(drop->index);
            spare_.push_back(std::move(drop->data));
            cache_.erase(drop);
        }
        ++decoded_;
        cache_.push_front(Cached{batch[k], std::move(data[k]), 0});
        where_[batch[k]] = cache_.begin();
    }
    return errors[0].empty();
}

bool TiffReader::decode(uint64_t index) {
    std::vector<unsigned char> data;
    const auto drop = cache_.size() >= cacheChunks_ ? victim() : cache_.end();
    if (drop != cache_.end()) {
        // The dropped chunk's memory is taken over by the new one.
        data.swap(drop->data);
        where_.erase(drop->index);
        cache_.erase(drop);
    } else if (!spare_.empty()) {
        data.swap(spare_.back());
        spare_.pop_back();
    }
    data.resize(chunkBytes_);
    g_tiffError.clear();
    tmsize_t got;
    if (info_.tiled) {
        got = TIFFReadEncodedTile(tif_, uint32_t(index), data.data(), tmsize_t(chunkBytes_));
    } else if (rowHeight_ == 1) {
        const uint64_t height = uint64_t(info_.height);
        const uint32_t plane = uint32_t(index / height), row = uint32_t(index % height);
        got = TIFFReadScanline(tif_, data.data(), row, uint16_t(plane)) == 1
                  ? tmsize_t(chunkBytes_)
                  : -1;
        nextRow_[plane] = row + 1;
    } else {
        got = TIFFReadEncodedStrip(tif_, uint32_t(index), data.data(), tmsize_t(chunkBytes_));
    }
    if (got < 0) {
        error_ = "'" + path_ + "': " +
                 (info_.tiled ? "tile " : rowHeight_ == 1 ? "row " : "strip ") +
                 std::to_string(index) + " cannot be decoded: " + tiffReason();
        return false;
    }
    ++decoded_;
    cache_.push_front(Cached{index, std::move(data), 0});
    where_[index] = cache_.begin();
    return true;
}

bool TiffReader::canLend(int32_t x, int32_t y, int32_t w, int32_t h, Sample to,
                         size_t rowStep) const {
    // A whole tile inside the image whose samples, interleaved, need no change and whose rows
    // lie as the caller lays them out.
    return info_.tiled && rowHeight_ == info_.chunkHeight &&
           (!info_.planes || info_.channels == 1) && to == info_.sample && !info_.minIsWhite &&
           x % info_.chunkWidth == 0 && y % info_.chunkHeight == 0 && w == info_.chunkWidth &&
           h == info_.chunkHeight && rowStep == chunkRowBytes_;
}

uint64_t TiffReader::tileIndex(int32_t x, int32_t y) const {
    return TIFFComputeTile(tif_, uint32_t(x), uint32_t(y), 0, 0);
}

const unsigned char* TiffReader::lendTile(int32_t x, int32_t y) {
    const uint64_t index = tileIndex(x, y);
    if (!chunk(index)) return nullptr;
    Cached& held = *where_[index];
    ++held.lent;
    return held.data.data();
}

void TiffReader::giveBack(int32_t x, int32_t y) {
    auto found = where_.find(tileIndex(x, y));
    if (found != where_.end() && found->second->lent > 0) --found->second->lent;
}

// Copies a rectangle out of the chunks it touches, converting on the way. It must lie inside the
// image with w and h at least 1, and x must fall on a multiple of 8 for bits. On failure error_ is
// set and dst may be partly filled.
bool TiffReader::readRect(int32_t x, int32_t y, int32_t w, int32_t h, Sample to,
                          unsigned char* dst, size_t rowStep, size_t planeStep) {
    const int32_t cw = info_.chunkWidth, ch = rowHeight_;
    const int32_t planes = info_.planes ? info_.channels : 1;
    const int32_t perPixel = info_.planes ? 1 : info_.channels;
    const Sample from = info_.sample;
    for (int32_t p = 0; p < planes; ++p) {
        // Both ends are inclusive: y 100 and h 64 with chunks of 50 rows cover chunk rows 2 to 163
        // / 50 = 3.
        for (int32_t cy = y / ch; cy <= (y + h - 1) / ch; ++cy) {
            for (int32_t cx = x / cw; cx <= (x + w - 1) / cw; ++cx) {
                // Tiles and strips use libtiff's numbers, which include the plane. Single rows use
                // plane * height + row, which chunk and decode take apart again.
                const uint64_t index =
                    info_.tiled ? TIFFComputeTile(tif_, uint32_t(cx) * cw, uint32_t(cy) * ch, 0,
                                                  uint16_t(p))
                    : ch == 1   ? uint64_t(p) * uint64_t(info_.height) + uint64_t(cy)
                                : TIFFComputeStrip(tif_, uint32_t(cy) * ch, uint16_t(p));
                const unsigned char* data = chunk(index);
                if (!data) return false;
                // The part shared with this chunk: for x 256 and w 256 with chunks 384 wide, the
                // first gives columns 256 to 383 and the second 384 to 511.
                const int32_t x0 = std::max(x, cx * cw), x1 = std::min(x + w, (cx + 1) * cw);
                const int32_t y0 = std::max(y, cy * ch), y1 = std::min(y + h, (cy + 1) * ch);
                // Both column offsets are multiples of 8: bit rows start at whole bytes.
                const size_t srcSkip = bytesFor(from, size_t(x0 - cx * cw) * perPixel);
                // Measured in the destination's form, which may differ in size: 128 RGB pixels are
                // 384 bytes as 8-bit but 1536 as float.
                const size_t dstSkip = bytesFor(to, size_t(x0 - x) * perPixel);
                const size_t count = size_t(x1 - x0) * perPixel;
                for (int32_t r = y0; r < y1; ++r) {
                    convertSamples(data + size_t(r - cy * ch) * chunkRowBytes_ + srcSkip, from,
                                   dst + size_t(p) * planeStep + size_t(r - y) * rowStep + dstSkip,
                                   to, count, info_.minIsWhite);
                }
            }
        }
    }
    return true;
}

// ---- writing ----

bool needsBigTiff(const TiffLayout& l) { return needsBigTiff(std::vector<TiffLayout>{l}); }

bool needsBigTiff(const std::vector<TiffLayout>& pages) {
    uint64_t bytes = 0;
    for (const TiffLayout& l : pages) {
        const uint64_t pixels = uint64_t(l.width) * uint64_t(l.height) * uint64_t(l.channels);
        bytes += (pixels * uint64_t(bitsOf(l.sample)) + 7) / 8;
    }
    // Room for the offset and byte-count tables and the tags, and for codecs that grow
    // incompressible data slightly.
    return bytes + bytes / 64 + (uint64_t(64) << 20) >= (uint64_t(1) << 32);
}

// A TIFF handle that writes into memory: the bytes of the chunk being compressed are kept,
// everything else (header, directory) is dropped. libtiff appends each chunk at the end of the
// file in order, so the bytes written while one is encoded are that chunk's compressed data,
// the same as a handle on the file would store.
struct TiffWriter::Encoder {
    TIFF* tif = nullptr;
    std::vector<unsigned char>* sink = nullptr;
    uint64_t at = 0, end = 0;

    static tmsize_t readProc(thandle_t, void*, tmsize_t) { return 0; }
    static tmsize_t writeProc(thandle_t h, void* data, tmsize_t n) {
        Encoder* e = static_cast<Encoder*>(h);
        if (e->sink) {
            const unsigned char* bytes = static_cast<const unsigned char*>(data);
            e->sink->insert(e->sink->end(), bytes, bytes + n);
        }
        e->at += uint64_t(n);
        e->end = std::max(e->end, e->at);
        return n;
    }
    static toff_t seekProc(thandle_t h, toff_t off, int whence) {
        Encoder* e = static_cast<Encoder*>(h);
        e->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? e->at + off : e->end + off;
        return e->at;
    }
    static int closeProc(thandle_t) { return 0; }
    static toff_t sizeProc(thandle_t h) { return static_cast<Encoder*>(h)->end; }
    ~Encoder() {
        sink = nullptr;
        if (tif) TIFFClose(tif);
    }
};

TiffWriter::TiffWriter() = default;

TiffWriter::~TiffWriter() {
    stopHelpers();
    if (tif_) TIFFClose(tif_);
}

void TiffWriter::stopHelpers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : helpers_) t.join();
    helpers_.clear();
    own_ = nullptr;
    encoders_.clear();
    jobs_.clear();
    nextJob_ = 0;
    stopping_ = false;
}

void TiffWriter::compressNext(std::unique_lock<std::mutex>& lock, Encoder* encoder) {
    Job* job = jobs_[nextJob_++].get();
    lock.unlock();
    job->packed.reserve(job->raw.size() / 2);
    encoder->sink = &job->packed;
    const tmsize_t done =
        layout_.options.strips
            ? TIFFWriteEncodedStrip(encoder->tif, job->index, job->raw.data(), job->bytes)
            : TIFFWriteEncodedTile(encoder->tif, job->index, job->raw.data(), job->bytes);
    encoder->sink = nullptr;
    // The memory file stays small: libtiff seeks to its end for each new chunk, so the next one
    // starts at the header again (the offsets stay far below 4 GiB).
    encoder->at = encoder->end = 16;
    lock.lock();
    job->failed = done < 0;
    job->done = true;
}

void TiffWriter::helperLoop(Encoder* encoder) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || nextJob_ < jobs_.size(); });
        if (stopping_) return;
        compressNext(lock, encoder);
        ready_.notify_all();
    }
}

bool TiffWriter::queue(std::unique_ptr<Job> job) {
    if (!own_) {
        // An encoder for each thread: the helpers' and the writing thread's own (the last).
        for (int32_t i = 0; i < threads_; ++i) {
            std::unique_ptr<Encoder> e(new Encoder);
            e->tif = TIFFClientOpen(path_.c_str(), big_ ? "w8" : "w", e.get(), Encoder::readProc,
                                    Encoder::writeProc, Encoder::seekProc, Encoder::closeProc,
                                    Encoder::sizeProc, nullptr, nullptr);
            if (!e->tif) break;
            setStorageTags(e->tif, layout_);
            encoders_.push_back(std::move(e));
        }
        if (encoders_.empty()) {
            error_ = "cannot write '" + path_ + "': " + tiffReason();
            return false;
        }
        own_ = encoders_.back().get();
        for (size_t i = 0; i + 1 < encoders_.size(); ++i)
            helpers_.emplace_back(&TiffWriter::helperLoop, this, encoders_[i].get());
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    work_.notify_one();
    return writeReady(false);
}

bool TiffWriter::writeReady(bool all) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!jobs_.empty()) {
        if (!jobs_.front()->done) {
            if (!all && jobs_.size() <= queueMost_) break;
            // Rather than wait for the first chunk, the writing thread compresses the next one
            // no helper has taken, as one of the threads the library was given.
            if (nextJob_ < jobs_.size()) {
                compressNext(lock, own_);
                continue;
            }
            ready_.wait(lock, [&] { return jobs_.front()->done; });
        }
        std::unique_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        --nextJob_;
        lock.unlock();
        if (!writeCompressed(*job)) return false;
        // The job and its buffers serve a later chunk: no memory is had or given back per chunk.
        job->packed.clear();
        job->done = job->failed = false;
        spareJobs_.push_back(std::move(job));
        lock.lock();
    }
    return true;
}

bool TiffWriter::writeCompressed(const Job& job) {
    if (!error_.empty()) return false;
    g_tiffError.clear();
    errno = 0;
    const tmsize_t done =
        job.failed ? -1
        : layout_.options.strips
            ? TIFFWriteRawStrip(tif_, job.index, const_cast<unsigned char*>(job.packed.data()),
                                tmsize_t(job.packed.size()))
            : TIFFWriteRawTile(tif_, job.index, const_cast<unsigned char*>(job.packed.data()),
                               tmsize_t(job.packed.size()));
    if (done < 0) {
        error_ = "cannot write '" + path_ + "': " + writeReason(errno);
        return false;
    }
    return true;
}

bool TiffWriter::open(int fd, const std::string& path, const TiffLayout& layout,
                      const Metadata& meta, std::string& error, int32_t subIfds) {
    installHandlers();
    g_tiffError.clear();
    layout_ = layout;
    path_ = path;
    const TiffOptions& o = layout.options;
    big_ = o.bigTiff || needsBigTiff(layout);
    tif_ = TIFFFdOpen(fd, path.c_str(), big_ ? "w8" : "w");
    if (!tif_) {
        close(fd);
        error = "cannot write '" + path + "': " + tiffReason();
        return false;
    }
    if (subIfds > 0) {
        // The next subIfds directories written go into this one's SubIFDs.
        const std::vector<uint64_t> offsets(size_t(subIfds), 0);
        TIFFSetField(tif_, TIFFTAG_SUBIFD, uint16_t(subIfds), offsets.data());
    }
    startPage(layout, &meta);
    return true;
}

void TiffWriter::setStorageTags(TIFF* tif, const TiffLayout& layout) const {
    const TiffOptions& o = layout.options;
    const int32_t spp = layout.channels;
    const uint16_t bps = uint16_t(bitsOf(layout.sample));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(layout.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(layout.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                 layout.sample == Sample::F32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    const bool whiteZero = o.minIsWhite && layout.sample == Sample::Bit;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 spp >= 3 ? PHOTOMETRIC_RGB
                          : whiteZero ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    if (spp == 2 || spp == 4) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 layout.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(o.compression));
    if ((o.compression == COMPRESSION_LZW || o.compression == COMPRESSION_ADOBE_DEFLATE) &&
        layout.sample != Sample::Bit)
        TIFFSetField(tif, TIFFTAG_PREDICTOR,
                     layout.sample == Sample::F32 ? PREDICTOR_FLOATINGPOINT
                                                  : PREDICTOR_HORIZONTAL);
    if (o.strips) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     uint32_t(std::min(o.tileHeight, layout.height)));
    } else {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(o.tileWidth));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(o.tileHeight));
    }
}

void TiffWriter::startPage(const TiffLayout& layout, const Metadata* meta) {
    stopHelpers();  // idle: the last page's chunks are written
    layout_ = layout;
    const TiffOptions& o = layout.options;
    const int32_t spp = layout.channels;
    setStorageTags(tif_, layout);
    if (o.strips) {
        chunkWidth_ = layout.width;
        chunkHeight_ = std::min(o.tileHeight, layout.height);
    } else {
        chunkWidth_ = o.tileWidth;
        chunkHeight_ = o.tileHeight;
    }
    if (!meta) {
        TIFFSetField(tif_, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE));
    } else {
        setMetadata(*meta);
    }
    columns_ = (layout.width + chunkWidth_ - 1) / chunkWidth_;
    rows_ = (layout.height + chunkHeight_ - 1) / chunkHeight_;
    written_.assign(size_t(columns_) * rows_, false);
    const int32_t perPixel = layout.planes ? 1 : spp;
    scratch_.assign(bytesFor(layout.sample, size_t(chunkWidth_) * perPixel) * chunkHeight_, 0);
    // Chunks are compressed on helper threads when the library has several and the codec does
    // work worth sharing; each page starts its helpers again with its own tags.
    const uint32_t c = o.compression;
    const bool worth = c == COMPRESSION_LZW || c == COMPRESSION_ADOBE_DEFLATE ||
                       c == COMPRESSION_DEFLATE || c == COMPRESSION_PACKBITS;
    threads_ = worth ? std::max<int32_t>(1, std::min<int32_t>(kroGetNumThreads(), 64)) : 1;
    // Chunks under way at most: two a thread, within 32 MiB of packed samples; enough to keep
    // every helper busy while the first in the queue, which is written first, is compressed.
    queueMost_ = std::max<size_t>(
        2, std::min<size_t>(size_t(2) * size_t(threads_), (size_t(32) << 20) / scratch_.size()));
    spareJobs_.clear();
}

void TiffWriter::setMetadata(const Metadata& meta) {
    if (meta.xDpi > 0 && meta.yDpi > 0) {
        TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif_, TIFFTAG_XRESOLUTION, float(meta.xDpi));
        TIFFSetField(tif_, TIFFTAG_YRESOLUTION, float(meta.yDpi));
    }
    if (!meta.icc.empty())
        TIFFSetField(tif_, TIFFTAG_ICCPROFILE, uint32_t(meta.icc.size()), meta.icc.data());
    for (const auto& t : kTextTags)
        for (const auto& text : meta.texts)
            if (text.first == t.keyword) {
                TIFFSetField(tif_, t.tag, text.second.c_str());
                break;
            }
}

bool TiffWriter::nextPage(const TiffLayout& layout, std::string& error) {
    if (!writeRest(error)) return false;
    g_tiffError.clear();
    errno = 0;
    if (TIFFWriteDirectory(tif_) != 1 || !g_tiffError.empty()) {
        error = "cannot write '" + path_ + "': " + writeReason(errno);
        return false;
    }
    startPage(layout, nullptr);
    return true;
}

bool TiffWriter::writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                            size_t rowStep, size_t planeStep) {
    const TiffLayout& l = layout_;
    const int32_t planes = l.planes ? l.channels : 1;
    const int32_t perPixel = l.planes ? 1 : l.channels;
    const int32_t x0 = column * chunkWidth_, y0 = row * chunkHeight_;
    const int32_t w = std::min(chunkWidth_, l.width - x0), h = std::min(chunkHeight_, l.height - y0);
    const size_t packedRow = bytesFor(l.sample, size_t(chunkWidth_) * perPixel);
    const bool invert = l.options.minIsWhite && l.sample == Sample::Bit;
    // Tiles are whole; a strip holds only the rows inside the image.
    const int32_t rows = l.options.strips ? h : chunkHeight_;
    written_[size_t(row) * columns_ + column] = true;
    for (int32_t p = 0; p < planes; ++p) {
        std::fill(scratch_.begin(), scratch_.end(), 0);
        if (data) {
            for (int32_t r = 0; r < h; ++r)
                convertSamples(data + size_t(p) * planeStep + size_t(r) * rowStep, from,
                               scratch_.data() + size_t(r) * packedRow, l.sample,
                               size_t(w) * perPixel, invert);
        } else if (invert) {
            for (int32_t r = 0; r < h; ++r)
                memset(scratch_.data() + size_t(r) * packedRow, 0xFF, packedRow);
        }
        const tmsize_t bytes = tmsize_t(packedRow * size_t(rows));
        const uint32_t index =
            l.options.strips ? TIFFComputeStrip(tif_, uint32_t(y0), uint16_t(p))
                             : TIFFComputeTile(tif_, uint32_t(x0), uint32_t(y0), 0, uint16_t(p));
        if (threads_ > 1) {
            std::unique_ptr<Job> job;
            if (spareJobs_.empty()) {
                job.reset(new Job);
            } else {
                job = std::move(spareJobs_.back());
                spareJobs_.pop_back();
            }
            job->index = index;
            job->bytes = bytes;
            job->raw.assign(scratch_.begin(), scratch_.begin() + bytes);
            if (!queue(std::move(job))) return false;
            continue;
        }
        g_tiffError.clear();
        errno = 0;
        const tmsize_t done =
            l.options.strips ? TIFFWriteEncodedStrip(tif_, index, scratch_.data(), bytes)
                             : TIFFWriteEncodedTile(tif_, index, scratch_.data(), bytes);
        if (done < 0) {
            error_ = "cannot write '" + path_ + "': " + writeReason(errno);
            return false;
        }
    }
    return true;
}

bool TiffWriter::writeRest(std::string& error) {
    for (int32_t row = 0; row < rows_; ++row)
        for (int32_t col = 0; col < columns_; ++col)
            if (!written_[size_t(row) * columns_ + col] &&
                !writeChunk(col, row, layout_.sample, nullptr, 0, 0)) {
                error = error_;
                return false;
            }
    if (!writeReady(true)) {
        error = error_;
        return false;
    }
    return true;
}

bool TiffWriter::finish(std::string& error) {
    if (!writeRest(error)) return false;
    g_tiffError.clear();
    errno = 0;
    const bool ok = TIFFFlush(tif_) == 1;
    const int err = errno;
    TIFFClose(tif_);
    tif_ = nullptr;
    if (!ok || !g_tiffError.empty()) {
        error = "cannot write '" + path_ + "': " + writeReason(err);
        return false;
    }
    return true;
}

}  // namespace kro_tools
