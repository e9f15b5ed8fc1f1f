// Test support: a fast random engine for filler data. A test's own generator (std::mt19937)
// draws the seed, and a 64-bit xorshift stream gives eight bytes a step: a call of the Mersenne
// twister per byte cost most of the time of the random tests that fill whole images, under the
// sanitizers and emulators most of all. It meets the uniform random bit generator rules, so the
// standard distributions take it too.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <random>

class FillerRandom {
public:
    using result_type = uint64_t;
    explicit FillerRandom(std::mt19937& seeder)
        : s_((static_cast<uint64_t>(seeder()) << 32 | seeder()) | 1) {}  // xorshift needs s != 0
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT64_MAX; }
    result_type operator()() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    void fill(void* data, size_t size) {
        unsigned char* out = static_cast<unsigned char*>(data);
        for (size_t i = 0; i < size; i += 8) {
            const uint64_t v = (*this)();
            memcpy(out + i, &v, size - i < 8 ? size - i : 8);
        }
    }

private:
    uint64_t s_;
};

// Fills `size` bytes at `data` with random bytes seeded from `rng`.
inline void kroFillRandomBytes(void* data, size_t size, std::mt19937& rng) {
    FillerRandom(rng).fill(data, size);
}
