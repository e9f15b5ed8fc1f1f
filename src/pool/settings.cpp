// The thread setting: process-wide, 1 until changed, read once from KRO_NUM_THREADS, changed by
// kroSetNumThreads; 0 stands for the processors the process may use.
#if !defined(_WIN32) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE
#endif
#include <stdlib.h>

#include <atomic>

#include "frame/frame.h"
#include "pool/pool.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace {

// More threads than this are not started; a larger setting counts as this many.
constexpr int32_t kMaxThreads = 256;

// The value of KRO_NUM_THREADS when it is a whole number from 0 up, else 1.
int32_t fromEnvironment() {
    const char* text = getenv("KRO_NUM_THREADS");
    if (!text || !*text) return 1;
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (*end != '\0' || value < 0) return 1;
    return value > kMaxThreads ? kMaxThreads : static_cast<int32_t>(value);
}

std::atomic<int32_t>& setting() {
    static std::atomic<int32_t> value{fromEnvironment()};
    return value;
}

}  // namespace

int32_t kroProcessorCount() {
    int32_t count = 0;
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1) ++count;
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
    if (count < 1) count = static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN));
#endif
    if (count < 1) count = 1;
    return count > kMaxThreads ? kMaxThreads : count;
}

int32_t kroThreadSetting() {
    const int32_t n = setting().load(std::memory_order_relaxed);
    return n == 0 ? kroProcessorCount() : n;
}

extern "C" KRO_API void kroSetNumThreads(int32_t n) {
    if (n < 0) {
        kroReportError(KRO_STATUS_BAD_ARG, "kroSetNumThreads", "n < 0", "kropool", __LINE__);
        return;
    }
    setting().store(n > kMaxThreads ? kMaxThreads : n, std::memory_order_relaxed);
}

extern "C" KRO_API int32_t kroGetNumThreads(void) { return kroThreadSetting(); }
