// The worker pool: the process-wide thread setting, a small set of persistent worker threads
// that run the tasks of a call beside the calling thread, and the cut of a destination region
// into pieces for them.
#pragma once

#include <stdint.h>

#include <atomic>

#include "kro.h"

// The thread setting resolved: at least 1.
int32_t kroThreadSetting();

// Threads a call made now may use: the setting (KRO_NUM_THREADS or kroSetNumThreads, 0 read as
// the processors the process may use), or 1 inside a task of the pool, so that work handed to
// the pool never hands work on again.
int32_t kroCallThreads();

// The number of processors the process may run on (at least 1).
int32_t kroProcessorCount();

// Runs task(context, i) for every i in [0, count) on up to `threads` threads, the calling
// thread among them, and returns when all have returned. Tasks never report errors: they
// leave what went wrong in their context for the calling thread to report. With one thread,
// one task or from inside a task everything runs on the calling thread, in index order.
typedef void (*PoolTask)(void* context, int32_t index);
void kroRunTasks(int32_t count, int32_t threads, PoolTask task, void* context);

// The allocation countdown of the test hook kroTestFailAllocationAfter while the calling
// thread runs a task handed to the pool: the hook's countdown (0 when no failure is asked for),
// taken over from the thread that handed out the tasks, shared by all of them; null outside
// such a task. Tasks read it instead of their thread's context, which a worker never makes.
std::atomic<int32_t>* kroTaskAllocationCountdown();

// A cut of a width x height destination region into pieces, `columns` across and `rows`
// down, each piece a rectangle [x0, x1) x [y0, y1) of the region.
struct PieceGrid {
    int32_t width, height, columns, rows, quantum;
    int32_t count() const { return columns * rows; }
    void piece(int32_t index, int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1) const;
};

// The cut for `threads` threads: one piece when the region is too small to be worth it or
// there is one thread; otherwise bands of whole rows, and columns as well for regions with too
// few rows. `columnQuantum` > 0 keeps every column cut a multiple of it from the region's left
// edge (0: whole rows only). `weight` is the work of a destination pixel in source pixels
// read, at least 1.
PieceGrid kroPieceGrid(int32_t width, int32_t height, int32_t threads, int32_t columnQuantum,
                       double weight = 1.0);

// While one is in scope (and `serial` is set), calls on this thread use one thread: tiled
// calls whose images have not opted in keep all their work on the calling thread.
class PoolSerialScope {
public:
    explicit PoolSerialScope(bool serial);
    ~PoolSerialScope();
    PoolSerialScope(const PoolSerialScope&) = delete;
    PoolSerialScope& operator=(const PoolSerialScope&) = delete;

private:
    bool previous_;
};

// Tile records opted in with kroSetTileParallel: whether one is; taking one off the list (when
// its record is filled anew or released); and whether every tiled image among a call's source
// and destination is opted in (true when neither is tiled).
bool kroTileParallel(const TileInfo* tileInfo);
void kroForgetTileParallel(const TileInfo* tileInfo);
bool kroTiledMayRunInParallel(const ImageHeader* a, const ImageHeader* b);

// Test hook: the smallest region that is cut and the smallest piece, in pixels of work, so
// that small images can be cut too; 0 and 0 bring back the defaults.
void kroTestSetPieceMinimum(int32_t splitPixels, int32_t piecePixels);
