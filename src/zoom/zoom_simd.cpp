// Choice of the zoom path: the plain kernels, or the fast kernels over the primitives of the
// widest instruction set this build and this processor have.
#include "zoom/zoom_simd.h"

#include "kro.h"

// Maps a path number to its table of primitives, null where the path has none, and the support
// test and best-path search both rest on that lookup. The row plan turns a row's column offsets
// into one index per output element, kept with its float arrays in a single block that the plan's
// destructor frees.
const ZoomSimdOps* kroZoomSimdOps(int32_t path) {
    switch (path) {
        case KRO_ZOOM_PATH_SCALAR:
            return &kroZoomScalarOps;
        case KRO_ZOOM_PATH_SSE2:
            return kroZoomSse2Ops();
        case KRO_ZOOM_PATH_AVX2:
            return kroZoomAvx2Ops();
        default:
            return nullptr;
    }
}

bool kroZoomPathSupported(int32_t path) {
    return path == KRO_ZOOM_PATH_PLAIN || kroZoomSimdOps(path) != nullptr;
}

int32_t kroZoomBestPath() {
    // Counts down, so the highest-numbered path with a table wins.
    for (int32_t path = KRO_ZOOM_PATH_COUNT - 1; path > KRO_ZOOM_PATH_PLAIN; --path)
        if (kroZoomSimdOps(path)) return path;
    return KRO_ZOOM_PATH_PLAIN;
}

ZoomRowPlan::~ZoomRowPlan() {
    kroFree(block);
}

bool kroZoomRowPlan(const int32_t* colOffsets, int32_t width, int32_t channels,
                    int32_t weightCount, int32_t recordFloats, ZoomRowPlan* plan) {
    if (width < 1 || channels < 1) return false;
    int32_t low = colOffsets[0], high = colOffsets[0];
    for (int32_t j = 1; j < width; ++j) {
        if (colOffsets[j] < low) low = colOffsets[j];
        if (colOffsets[j] > high) high = colOffsets[j];
    }
    const int64_t count = static_cast<int64_t>(width) * channels;
    // Offsets 3, 6, 9 with 3 channels span 9 - 3 + 3 = 9 records, indexed 0 to 8.
    const int64_t records = static_cast<int64_t>(high) - low + channels;
    const int64_t bytes = count * 4 * (1 + weightCount) + records * 4 * recordFloats;
    // Summed in 64 bits, so an oversized row is refused before the size is narrowed.
    if (bytes > INT32_MAX) return false;
    void* block = kroMalloc(static_cast<int32_t>(bytes));
    if (!block) return false;
    plan->block = block;
    plan->base = low;
    plan->records = static_cast<int32_t>(records);
    plan->count = static_cast<int32_t>(count);
    plan->index = static_cast<int32_t*>(block);
    float* next = reinterpret_cast<float*>(plan->index + count);
    // Only places the weight arrays; their values are not written here.
    for (int32_t w = 0; w < weightCount; ++w, next += count) plan->weights[w] = next;
    plan->recordData = next;
    int32_t n = 0;
    for (int32_t j = 0; j < width; ++j)
        for (int32_t k = 0; k < channels; ++k) plan->index[n++] = colOffsets[j] - low + k;
    return true;
}
