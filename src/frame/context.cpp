// Per-thread context and the library's load/unload notifications.
#include <string.h>

#include <atomic>

#include "frame/frame.h"

namespace {
const char* const kNoContext = "Problem to allocate memory for TLS KRO context.";

// Written once at process attach, before other threads can call in.
uint32_t g_slot = kro_platform::kNoSlot;

// Test hook: contexts made from now on fail to allocate (kroTestFailNewContexts).
std::atomic<bool> g_failNewContexts{false};

ThreadContext* newContext() {
    if (g_failNewContexts.load(std::memory_order_relaxed)) return nullptr;
    ThreadContext* context = static_cast<ThreadContext*>(kro_platform::zeroAlloc(kroContextSize()));
    kroInitContext(context);
    return context;
}

void freeThreadContext() {
    void* context = kro_platform::slotGet(g_slot);
    if (context) {
        kro_platform::slotSet(g_slot, nullptr);
        kro_platform::zeroFree(context);
    }
}
}  // namespace

int32_t kroContextSize() { return 1868; }

void kroTestFailNewContexts(bool fail) { g_failNewContexts.store(fail, std::memory_order_relaxed); }
static_assert(sizeof(ThreadContext) <= 1868, "the context record must fit its block");

uint32_t kroSlotIndex() { return g_slot; }

void kroInitContext(ThreadContext* context) {
    if (!context) return;
    context->status = KRO_STATUS_OK;
    context->errorMode = 0;
    context->handler = kroDefaultErrorHandler;
    context->reserved0 = -1;
    memset(context->reserved1, 0, sizeof(context->reserved1));
}

ThreadContext* kroThreadContext() {
    // A call that comes before the load notification (or after the unload one) obtains the slot
    // itself; the process-attach path also gives the calling thread its context.
    if (g_slot == kro_platform::kNoSlot) kroEntry(KRO_PROCESS_ATTACH);
    if (g_slot == kro_platform::kNoSlot) kro_platform::fatalExit(kNoContext);
    void* existing = kro_platform::slotGet(g_slot);
    if (existing) return static_cast<ThreadContext*>(existing);
    ThreadContext* context = newContext();
    if (!context) kro_platform::fatalExit(kNoContext);
    if (!kro_platform::slotSet(g_slot, context)) {
        // A context the slot cannot keep would be made again on every call.
        kro_platform::zeroFree(context);
        kro_platform::fatalExit(kNoContext);
    }
    return context;
}

int32_t kroEntry(int32_t reason) {
    switch (reason) {
        case KRO_PROCESS_ATTACH: {
            if (g_slot == kro_platform::kNoSlot) {
                uint32_t slot = kro_platform::slotAlloc();
                if (slot == kro_platform::kNoSlot) return 0;
                g_slot = slot;
            }
            return kroEntry(KRO_THREAD_ATTACH);
        }
        case KRO_THREAD_ATTACH: {
            if (g_slot == kro_platform::kNoSlot) return 0;
            if (kro_platform::slotGet(g_slot)) return 1;  // already has one
            ThreadContext* context = newContext();
            if (!context) return 0;
            if (!kro_platform::slotSet(g_slot, context)) {
                kro_platform::zeroFree(context);
                return 0;
            }
            return 1;
        }
        case KRO_THREAD_DETACH:
            if (g_slot == kro_platform::kNoSlot) return 1;
            freeThreadContext();
            return 1;
        case KRO_PROCESS_DETACH:
            if (g_slot == kro_platform::kNoSlot) return 1;
            freeThreadContext();
            kro_platform::slotFree(g_slot);
            g_slot = kro_platform::kNoSlot;
            return 1;
        default:
            return 1;
    }
}
