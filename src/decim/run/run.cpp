// The run entry of a decimation plan, and its cut into pieces for the pool.
//
// A kernel walks the source positions of its block from its starting phases, one ratio per
// destination column and row, in double precision; a window that starts from the phases of its
// first column and row, reached by the same steps, reads the same sources with the same weights
// as the whole block does there. The kernels' first-line rule (a line at phase zero is copied)
// applies to a block's first line only, and a window after the first starts at a phase of at
// least one ratio, so it takes no such line either.
//
// Moved origin. A window call given a part of the source cannot address the source from its
// ROI origin, which may lie before the part. Reduction ratios are at least 1, so a ratio is a
// multiple of 2^-23, and so are the starting phases 0 and 0.5: every position of the whole
// block is that multiple exactly, with no rounding, while it stays below 2^30 (53 bits), and so
// is every super-sampling box moved back to end at the extent. A window starting at column
// x0 > 0 therefore hands its kernel the source origin moved right by D = trunc(p) - 1 columns,
// p the whole block's position at x0, and the phase p - D: a value in [1, 2), still a multiple
// of 2^-23 (so it holds as a float), and not the zero phase the kernels treat apart. From there
// the kernel's positions are the whole block's less D, again exactly, so it reads the same
// sources with the same fractions; rows likewise. The kernels' reads near the far edges depend
// on the source limits: they are the part's columns and rows from the moved origin: the whole
// image's when the part reaches its edge, and otherwise beyond every read of the window, so
// that no edge rule applies, as with the whole image's limits, which lie further still.
#include "decim/plan/plan.h"
#include "pool/pool.h"
#include "decim/kernels/super_box.h"

namespace {
// Moves the source origin of a window that starts at sample `first` > 0 to the pixel before its
// phase's whole part, which leaves the phase in [1, 2).
void moveOrigin(int32_t first, double* phase, int32_t* shift) {
    if (first == 0) return;
    *shift = static_cast<int32_t>(*phase) - 1;
    *phase -= *shift;
}
}  // namespace

double kroDecimatePhaseAt(int32_t mode, double phase, float ratio, int32_t extent, int32_t index) {
    for (int32_t k = 0; k < index; ++k)
        phase = mode == KRO_INTER_SUPER ? kroNextBox(phase, ratio, extent).end : phase + ratio;
    return phase;
}

DecimateOut kroDecimateOutAt(const DecimatePlan& p, ImageHeader* held, int32_t heldX,
                             int32_t heldY, int32_t x0, int32_t y0) {
    const ImageSteps steps = kroImageSteps(held);
    const int32_t depth = p.dst->depth;
    const int32_t x = p.to.xOffset + x0 - heldX, y = p.to.yOffset + y0 - heldY;
    DecimateOut out;
    out.start = held->imageData + kroElementOffset(steps, depth, p.to.channel, x, y);
    out.channelArg = depth == KRO_DEPTH_1U ? x % 8 : steps.channelStep;
    out.channelLimit = steps.channelStep * p.channels;
    out.pixelStep = steps.pixelStep;
    out.rowStep = steps.rowStep;
    return out;
}

DecimateStart kroDecimateStartAt(const DecimatePlan& p, int32_t x0, int32_t y0) {
    DecimateStart s{kroDecimatePhaseAt(p.mode, p.xPhase, p.xRatio, p.columns, x0),
                    kroDecimatePhaseAt(p.mode, p.yPhase, p.yRatio, p.rows, y0), 0, 0};
    if (p.srcPart) {
        moveOrigin(x0, &s.xPhase, &s.dx);
        moveOrigin(y0, &s.yPhase, &s.dy);
    }
    return s;
}

int32_t kroDecimateRun(const DecimatePlan& p, const DecimateOut& out, int32_t columns,
                       int32_t rows, DecimateStart* s) {
    const int32_t widthLimit = columns * out.pixelStep, heightLimit = rows * out.rowStep;
    if (!p.srcPart)
        return p.worker(p.kernel, p.xMargin, p.yMargin, p.src, out.start, out.channelArg,
                        out.channelLimit, out.pixelStep, widthLimit, out.rowStep, heightLimit,
                        p.xRatio, p.yRatio, &s->xPhase, &s->yPhase);
    const SourceBlock b = kroSourceBlock(p.src, p.srcPart, p.srcX, p.srcY, s->dx, s->dy);
    p.kernel(b.start, out.start, out.channelArg, out.channelLimit, out.pixelStep, widthLimit,
             out.rowStep, heightLimit, b.channelArg, b.pixelStep, b.widthLimit, b.rowStep,
             b.heightLimit, p.xRatio, p.yRatio, &s->xPhase, &s->yPhase);
    return 1;
}

namespace {
struct Pieces {
    const DecimatePlan* plan;
    PieceGrid grid;
};

void runPiece(void* context, int32_t index) {
    const Pieces& w = *static_cast<const Pieces*>(context);
    int32_t x0, x1, y0, y1;
    w.grid.piece(index, &x0, &x1, &y0, &y1);
    if (x1 <= x0 || y1 <= y0) return;
    const DecimatePlan& p = *w.plan;
    DecimateStart start = kroDecimateStartAt(p, x0, y0);
    kroDecimateRun(p, kroDecimateOutAt(p, p.dst, 0, 0, x0, y0), x1 - x0, y1 - y0, &start);
}
}  // namespace

void kroDecimatePieces(const DecimatePlan& p) {
    const int32_t threads = kroCallThreads();
    // Super-sampling reads a whole box of source pixels for each destination pixel.
    const double weight =
        p.mode == KRO_INTER_SUPER ? static_cast<double>(p.xRatio) * p.yRatio : 1.0;
    // 1-bit pieces are whole rows: neighbouring columns share destination bytes.
    Pieces work{&p, kroPieceGrid(p.width, p.height, threads,
                                  p.dst->depth == KRO_DEPTH_1U ? 0 : 1, weight)};
    kroRunTasks(work.grid.count(), threads, runPiece, &work);
}
