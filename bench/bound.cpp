#include "bound.h"

#include <benchmark/benchmark.h>

#include <cstring>

void boundPass(const Image& src, const Image& dst, const unsigned char* scratch) {
    std::memcpy(dst.data(), scratch, dst.bytes());
    // Image buffers come from kroMalloc (32-byte aligned) and have whole 32-byte rows, so the
    // source is read as 64-bit words.
    const uint64_t* words = reinterpret_cast<const uint64_t*>(src.data());
    size_t count = src.bytes() / sizeof(uint64_t);
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += words[i];
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
}
