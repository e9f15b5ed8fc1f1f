// libFuzzer entry: every input is one resampling case (see reliability/fuzz_harness.h); a
// broken invariant prints the case and aborts, memory faults are the sanitizers' to report.
// The flag -kro_all=1 also runs the cases of known open findings (to see whether a fix holds).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "reliability/fuzz_harness.h"

namespace {
bool g_all = false;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (strcmp((*argv)[i], "-kro_all=1") == 0) g_all = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = kro_fuzz::kroFuzzCase(data, size, g_all);
    if (!problem.empty()) {
        fprintf(stderr, "kro fuzz finding:\n%s", problem.c_str());
        abort();
    }
    return 0;
}
