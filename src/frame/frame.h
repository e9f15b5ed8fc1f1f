// Library frame: per-thread context, lifetime notifications and error reporting.
#pragma once

#include <stdint.h>

#include "kro.h"

// The per-thread record at the start of each thread's zero-filled context block; the rest of
// the block is reserved and stays zero.
struct ThreadContext {
    int32_t status;
    int32_t errorMode;
    ErrorHandler handler;
    int32_t reserved0;     // -1
    int32_t reserved1[5];  // 0
};

// The reserved word that counts down to the failing allocation of the test hook
// kroTestFailAllocationAfter (image.h); 0 leaves allocations alone.
inline int32_t& kroFailAllocationCountdown(ThreadContext* context) { return context->reserved1[0]; }

// Size of the zero-filled block allocated for each thread's context.
int32_t kroContextSize();

// The calling thread's context, created when the thread has none yet.
ThreadContext* kroThreadContext();

// Test hook: while set, every context the library makes for a thread fails to allocate, as
// when memory runs out (threads that have a context keep it).
void kroTestFailNewContexts(bool fail);
void kroInitContext(ThreadContext* context);

// Notification codes of the entry procedure.
enum {
    KRO_PROCESS_DETACH = 0,
    KRO_PROCESS_ATTACH = 1,
    KRO_THREAD_ATTACH = 2,
    KRO_THREAD_DETACH = 3,
};
// Handles one load/unload notification; returns 1 on success, 0 on failure.
int32_t kroEntry(int32_t reason);

int32_t kroReportError(int32_t status, const char* funcName, const char* context, const char* file,
                       int32_t line);
int32_t kroDefaultErrorHandler(int32_t status, const char* funcName, const char* context,
                               const char* file, int32_t line);

// Platform layer: one TLS slot, a zero-filling allocator and a fatal exit.
namespace kro_platform {
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
uint32_t slotAlloc();  // kNoSlot when none is available
void slotFree(uint32_t slot);
void* slotGet(uint32_t slot);
bool slotSet(uint32_t slot, void* value);
void* zeroAlloc(int32_t size);  // null on failure
void zeroFree(void* block);
[[noreturn]] void fatalExit(const char* message);
}  // namespace kro_platform

// The process-wide slot index (all ones until process attach).
uint32_t kroSlotIndex();
