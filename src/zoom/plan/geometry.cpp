// Region clipping and scaled extents shared by the region worker and the tiled cell grid, so
// that plain and tiled zooms cut their regions the same way.
#include "zoom/plan/mapping.h"

bool kroZoomClipRegion(const ImageHeader* image, ZoomRegion* region) {
    const ImageRoi* roi = image->roi;
    region->x0 = roi ? roi->xOffset : 0;
    region->y0 = roi ? roi->yOffset : 0;
    if (region->x0 >= image->width || region->y0 >= image->height) return false;
    region->width = image->width - region->x0;
    region->height = image->height - region->y0;
    if (roi && roi->width < region->width) region->width = roi->width;
    if (roi && roi->height < region->height) region->height = roi->height;
    return true;
}

int32_t kroZoomScaledExtent(int32_t source, double scale, int32_t destination) {
    // Compared in double first: a strong enlargement gives an extent past the 32-bit range.
    const double scaled = source / scale + 0.0000001;
    if (scaled >= destination) return destination;
    const int32_t whole = static_cast<int32_t>(scaled);
    return whole < 1 ? 1 : whole;
}

void* kroZoomAllocate(int64_t count, int64_t elementSize) {
    const int64_t bytes = count * elementSize;
    if (count < 0 || bytes > INT32_MAX) return nullptr;
    return kroMalloc(static_cast<int32_t>(bytes));
}
