// The tiled images whose tiles may be worked on in parallel: a process-wide list of the tile
// records their callers opted in with kroSetTileParallel. Filling or releasing a record takes it
// off the list, so a record made anew at the same address starts out serial.
#include <mutex>

#include "frame/frame.h"
#include "pool/pool.h"

namespace {

constexpr int32_t kMaxRecords = 256;

struct Registry {
    std::mutex mutex;
    const TileInfo* records[kMaxRecords] = {};
    int32_t count = 0;

    int32_t find(const TileInfo* record) const {
        for (int32_t i = 0; i < count; ++i)
            if (records[i] == record) return i;
        return -1;
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

bool kroTileParallel(const TileInfo* tileInfo) {
    if (!tileInfo) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.find(tileInfo) >= 0;
}

void kroForgetTileParallel(const TileInfo* tileInfo) {
    if (!tileInfo) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const int32_t i = r.find(tileInfo);
    if (i >= 0) r.records[i] = r.records[--r.count];
}

bool kroTiledMayRunInParallel(const ImageHeader* a, const ImageHeader* b) {
    for (const ImageHeader* image : {a, b})
        if (image && image->tileInfo && !kroTileParallel(image->tileInfo)) return false;
    return true;
}

extern "C" KRO_API void kroSetTileParallel(TileInfo* tileInfo, int32_t allow) {
    if (!tileInfo) {
        kroReportError(KRO_STATUS_NULL_POINTER, "kroSetTileParallel", "tileInfo == NULL",
                       "kropool", __LINE__);
        return;
    }
    if (!allow) {
        kroForgetTileParallel(tileInfo);
        return;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.find(tileInfo) >= 0) return;
    if (r.count == kMaxRecords) {
        kroReportError(KRO_STATUS_NO_MEMORY, "kroSetTileParallel", "too many tile records opted in",
                       "kropool", __LINE__);
        return;
    }
    r.records[r.count++] = tileInfo;
}

extern "C" KRO_API int32_t kroGetTileParallel(const TileInfo* tileInfo) {
    return kroTileParallel(tileInfo) ? 1 : 0;
}
