// The tools' --threads option.
#include "thread_option.h"

#include <stdlib.h>

#include "kro.h"

namespace kro_tools {

int32_t applyThreads(bool given, const std::string& value, std::string& error) {
    if (given) {
        char* end = nullptr;
        // Empty or overlong text becomes -1 and fails the range check; `end` then stays null,
        // hence the null test below. For "8x", `end` stops at the x, so the value is refused.
        const long long n = value.empty() || value.size() > 11
                                ? -1
                                : strtoll(value.c_str(), &end, 10);
        if (n < 0 || n > 256 || (end && *end != '\0')) {
            error = "bad thread count '" + value + "': expected 1 to 256, or 0 for all cores";
            return -1;
        }
        kroSetNumThreads(int32_t(n));
    } else if (!getenv("KRO_NUM_THREADS")) {
        // Reached only with the variable unset; otherwise no call is made, so the library's own
        // setting stands.
        kroSetNumThreads(0);
    }
    return kroGetNumThreads();
}

}  // namespace kro_tools
