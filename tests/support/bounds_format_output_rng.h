// The generator of the formatting differential tests: xorshift64*, the same sequence on every platform and
// standard library, so a failing case can be found again from its seed.
#ifndef TESTS_BOUNDS_FORMAT_OUTPUT_RNG_H
#define TESTS_BOUNDS_FORMAT_OUTPUT_RNG_H

#include <cstddef>
#include <cstdint>

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
    bool OneIn(size_t n) { return Below(n) == 0; }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }

private:
    uint64_t state_;
};

#endif  // TESTS_BOUNDS_FORMAT_OUTPUT_RNG_H
