// Prints the case each input file decodes to, for turning a fuzz finding into a reproducer.
// With --run it also runs the case and prints what broke; --all runs known open findings too.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "reliability/fuzz_harness.h"

int main(int argc, char** argv) {
    bool run = false, all = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--run") == 0 || strcmp(argv[i], "--all") == 0) {
            run = true;
            all = all || strcmp(argv[i], "--all") == 0;
            continue;
        }
        std::ifstream file(argv[i], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        const kro_fuzz::Case c = kro_fuzz::decodeCase(bytes.data(), bytes.size());
        printf("%s:\n%s", argv[i], kro_fuzz::describeCase(c).c_str());
        if (const char* known = kro_fuzz::knownOpenFinding(c)) printf("known open finding: %s\n", known);
        if (run) {
            const std::string problem = kro_fuzz::kroFuzzCase(bytes.data(), bytes.size(), all);
            printf("%s\n", problem.empty() ? "holds" : problem.c_str());
        }
    }
    return 0;
}
