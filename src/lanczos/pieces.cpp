// A window of a Lanczos plan cut into pieces for the pool: each piece is a window of its own,
// computed by the same runner, so the cut leaves the bytes as they are.
#include <atomic>

#include "lanczos/plan.h"
#include "pool/pool.h"

namespace {

struct Pieces {
    const LanczosPlan* plan;
    LanczosPixels src, dst;
    int32_t x0, y0;
    PieceGrid grid;
    std::atomic<bool> failed{false};
};

void runPiece(void* context, int32_t index) {
    Pieces& work = *static_cast<Pieces*>(context);
    int32_t x0, x1, y0, y1;
    work.grid.piece(index, &x0, &x1, &y0, &y1);
    if (!kroLanczosRunWindow(*work.plan, work.src, work.dst, work.x0 + x0, work.x0 + x1,
                             work.y0 + y0, work.y0 + y1))
        work.failed.store(true, std::memory_order_relaxed);
}

}  // namespace

bool kroLanczosRunPieces(const LanczosPlan& plan, const LanczosPixels& src,
                         const LanczosPixels& dst, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         int32_t threads) {
    if (x1 > plan.outW) x1 = plan.outW;
    if (y1 > plan.outH) y1 = plan.outH;
    if (x0 >= x1 || y0 >= y1) return true;
    // The work of a destination pixel: its taps along both axes, against the two reads of a
    // linear pixel.
    const double taps = static_cast<double>(plan.x.offset[x1] - plan.x.offset[x0]) / (x1 - x0) +
                        static_cast<double>(plan.y.offset[y1] - plan.y.offset[y0]) / (y1 - y0);
    Pieces work;
    work.plan = &plan;
    work.src = src;
    work.dst = dst;
    work.x0 = x0;
    work.y0 = y0;
    work.grid = kroPieceGrid(x1 - x0, y1 - y0, threads, 1, taps / 2);
    kroRunTasks(work.grid.count(), threads, runPiece, &work);
    return !work.failed.load();
}
