// Platform layer for ELF/pthreads systems: the TLS slot is a pthread key whose per-thread
// destructor frees a thread's context; a shared-library constructor and destructor run the
// process attach and detach notifications.
#if !defined(_WIN32)

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include "frame/frame.h"

namespace kro_platform {

namespace {
void destroyContext(void* context) { zeroFree(context); }
}  // namespace

uint32_t slotAlloc() {
    pthread_key_t key;
    if (pthread_key_create(&key, destroyContext) != 0) return kNoSlot;
    return static_cast<uint32_t>(key);
}

void slotFree(uint32_t slot) { pthread_key_delete(static_cast<pthread_key_t>(slot)); }

void* slotGet(uint32_t slot) { return pthread_getspecific(static_cast<pthread_key_t>(slot)); }

bool slotSet(uint32_t slot, void* value) {
    return pthread_setspecific(static_cast<pthread_key_t>(slot), value) == 0;
}

void* zeroAlloc(int32_t size) { return size < 0 ? nullptr : calloc(1, static_cast<size_t>(size)); }

void zeroFree(void* block) { free(block); }

void fatalExit(const char* message) {
    fprintf(stderr, "%s\n", message);
    abort();
}

}  // namespace kro_platform

namespace {
__attribute__((constructor)) void kroOnLoad() {
    if (!kroEntry(KRO_PROCESS_ATTACH))
        kro_platform::fatalExit("Problem to allocate memory for TLS KRO context.");
}
__attribute__((destructor)) void kroOnUnload() { kroEntry(KRO_PROCESS_DETACH); }
}  // namespace

#endif
