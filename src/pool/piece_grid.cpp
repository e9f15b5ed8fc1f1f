// The cut of a destination region into pieces for the pool: enough pieces for the threads to
// share the work evenly when some finish early, none so small that its start-up (tables of
// its columns, the first source rows it reads) weighs.
#include <atomic>

#include "pool/pool.h"

namespace {
constexpr int64_t kMinSplitPixels = 1 << 18;  // regions below this stay whole
constexpr int64_t kMinPiecePixels = 1 << 16;  // no piece below this
// The test hook's minimums (0: the defaults above).
std::atomic<int32_t> g_testSplit{0}, g_testPiece{0};
constexpr int32_t kMinPieceColumns = 64;
constexpr int32_t kPiecesPerThread = 8;
}  // namespace

PieceGrid kroPieceGrid(int32_t width, int32_t height, int32_t threads, int32_t columnQuantum,
                       double weight) {
    PieceGrid grid{width, height, 1, 1, columnQuantum > 0 ? columnQuantum : 1};
    if (width < 1 || height < 1) return grid;
    if (!(weight >= 1.0)) weight = 1.0;
    if (weight > 1 << 20) weight = 1 << 20;
    const int64_t pixels = static_cast<int64_t>(static_cast<double>(width) * height * weight);
    const int64_t testSplit = g_testSplit.load(std::memory_order_relaxed);
    const int64_t testPiece = g_testPiece.load(std::memory_order_relaxed);
    const int64_t minSplit = testSplit > 0 ? testSplit : kMinSplitPixels;
    const int64_t minPiece = testPiece > 0 ? testPiece : kMinPiecePixels;
    const int32_t minColumns = testPiece > 0 ? 1 : kMinPieceColumns;
    if (threads < 2 || pixels < minSplit) return grid;
    int64_t wanted = static_cast<int64_t>(threads) * kPiecesPerThread;
    if (wanted > pixels / minPiece) wanted = pixels / minPiece;
    if (wanted < 2) return grid;
    if (height >= wanted || columnQuantum < 1) {
        grid.rows = static_cast<int32_t>(wanted < height ? wanted : height);
        return grid;
    }
    // Too few rows for the bands wanted: every row is a band, cut across as well.
    grid.rows = height;
    int64_t columns = (wanted + height - 1) / height;
    int64_t room = width / (minColumns > grid.quantum ? minColumns : grid.quantum);
    if (columns > room) columns = room;
    grid.columns = columns < 1 ? 1 : static_cast<int32_t>(columns);
    return grid;
}

void PieceGrid::piece(int32_t index, int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1) const {
    const int32_t column = index % columns, row = index / columns;
    auto cut = [](int32_t extent, int32_t parts, int32_t at, int32_t quantum) {
        const int32_t edge = static_cast<int32_t>(static_cast<int64_t>(extent) * at / parts);
        return at == parts ? extent : edge / quantum * quantum;
    };
    *x0 = cut(width, columns, column, quantum);
    *x1 = cut(width, columns, column + 1, quantum);
    *y0 = cut(height, rows, row, 1);
    *y1 = cut(height, rows, row + 1, 1);
}

void kroTestSetPieceMinimum(int32_t splitPixels, int32_t piecePixels) {
    g_testSplit.store(splitPixels > 0 ? splitPixels : 0, std::memory_order_relaxed);
    g_testPiece.store(piecePixels > 0 ? piecePixels : 0, std::memory_order_relaxed);
}
