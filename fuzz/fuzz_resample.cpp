// libFuzzer entry: every input is one resampling case (see reliability/fuzz_harness.h); a
// broken invariant prints the case and aborts, memory faults are the sanitizers' to report.
#include <stdio.h>
#include <stdlib.h>

#include "reliability/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = kro_fuzz::kroFuzzCase(data, size);
    if (!problem.empty()) {
        fprintf(stderr, "kro fuzz finding:\n%s", problem.c_str());
        abort();
    }
    return 0;
}
