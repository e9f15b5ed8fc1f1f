// Aligned memory: 32-byte aligned blocks whose preceding word keeps the heap's address.
#include <stdint.h>
#include <stdlib.h>

#include "frame/frame.h"
#include "pool/pool.h"
#include "image/image.h"

void* kroHeapAlloc(size_t size) {
    // The test hook's countdown lives in the calling thread's context, or, while the thread
    // runs a task of the pool, in the call that handed the tasks out (so a worker thread needs
    // no context); the call that brings it to zero fails, every other call goes to the heap.
    if (std::atomic<int32_t>* shared = kroTaskAllocationCountdown()) {
        int32_t n = shared->load();
        while (n > 0 && !shared->compare_exchange_weak(n, n - 1)) {
        }
        if (n == 1) return nullptr;
        return malloc(size);
    }
    int32_t& countdown = kroFailAllocationCountdown(kroThreadContext());
    if (countdown > 0 && --countdown == 0) return nullptr;
    return malloc(size);
}

void kroTestFailAllocationAfter(int32_t n) {
    kroFailAllocationCountdown(kroThreadContext()) = n > 0 ? n : 0;
}

void kroHeapFree(void* block) { free(block); }

namespace {
constexpr int32_t kSlack = 68;
constexpr uintptr_t kAlignment = 32;
}  // namespace

extern "C" KRO_API void* kroMalloc(int32_t size) {
    // A negative size, or one the slack would push past the 32-bit range, gets nothing.
    if (size < 0 || size > INT32_MAX - kSlack) return nullptr;
    void* start = kroHeapAlloc(static_cast<size_t>(size) + kSlack);
    if (!start) return nullptr;
    // The first multiple of 32 that leaves room for one pointer before it.
    uintptr_t p =
        (reinterpret_cast<uintptr_t>(start) + kAlignment - 1 + sizeof(void*)) & ~(kAlignment - 1);
    reinterpret_cast<void**>(p)[-1] = start;
    return reinterpret_cast<void*>(p);
}

extern "C" KRO_API void kroFree(void* block) {
    if (block) kroHeapFree(static_cast<void**>(block)[-1]);
}
