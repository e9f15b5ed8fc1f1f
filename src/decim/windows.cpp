// Decimation over destination windows. A kernel walks the source positions of its block from
// its starting phases, one ratio per destination column and row, in double precision; a window
// that starts from the phases of its first column and row, reached by the same steps, reads the
// same sources with the same weights as the whole block does there. The kernels' first-line
// rule (a line at phase zero is copied) applies to a block's first line only, and a window
// after the first starts at a phase of at least one ratio, so it takes no such line either.
#include "block.h"
#include "pool/pool.h"
#include "super_window.h"

double kroDecimatePhaseAt(int32_t mode, double phase, float ratio, int32_t extent, int32_t index) {
    for (int32_t k = 0; k < index; ++k)
        phase = mode == KRO_INTER_SUPER ? kroNextWindow(phase, ratio, extent).end : phase + ratio;
    return phase;
}

void kroDecimateWindow(const DecimateRegion& r, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    const RoiOrigin origin = kroRoiOrigin(r.src);
    const int32_t columns = r.src->width - origin.xOffset, rows = r.src->height - origin.yOffset;
    double xPhase = kroDecimatePhaseAt(r.mode, r.xPhase, r.xRatio, columns, x0);
    double yPhase = kroDecimatePhaseAt(r.mode, r.yPhase, r.yRatio, rows, y0);
    unsigned char* dst = r.dst + kroElementsToBytes(y0 * r.rowStep, r.depth) +
                         kroElementsToBytes(x0 * r.pixelStep, r.depth);
    kroDecimateBlock(r.kernel, 0, 0, r.src, dst, r.channelArg, r.channelLimit, r.pixelStep,
                     (x1 - x0) * r.pixelStep, r.rowStep, (y1 - y0) * r.rowStep, r.xRatio,
                     r.yRatio, &xPhase, &yPhase);
}

namespace {
struct WindowsWork {
    const DecimateRegion* region;
    PieceGrid grid;
};

void runWindow(void* context, int32_t index) {
    const WindowsWork& w = *static_cast<const WindowsWork*>(context);
    int32_t x0, x1, y0, y1;
    w.grid.piece(index, &x0, &x1, &y0, &y1);
    if (x1 > x0 && y1 > y0) kroDecimateWindow(*w.region, x0, x1, y0, y1);
}
}  // namespace

void kroDecimateWindows(const DecimateRegion& r) {
    const int32_t threads = kroCallThreads();
    // Super-sampling reads a whole window of source pixels for each destination pixel.
    const double weight =
        r.mode == KRO_INTER_SUPER ? static_cast<double>(r.xRatio) * r.yRatio : 1.0;
    // 1-bit windows are whole rows: neighbouring columns share destination bytes.
    WindowsWork work{&r, kroPieceGrid(r.width, r.height, threads,
                                      r.depth == KRO_DEPTH_1U ? 0 : 1, weight)};
    kroRunTasks(work.grid.count(), threads, runWindow, &work);
}
