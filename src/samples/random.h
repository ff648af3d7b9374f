#pragma once

#include <cstdint>

namespace Orv {

// The pseudo-random generator of the generated waves. Each sample bank makes
// its own, seeded with 2, and draws from it first for the noise wave and then
// for the pad's phases, so every bank holds the same waves, however many banks
// a process builds.
class Random {
public:
    static constexpr uint32_t kInitialSeed = 2;

    explicit Random(uint32_t seed = kInitialSeed) : seed_(seed) {}

    // Advances the state by a wrap-around multiply by 16807 (modulo 2^32, not
    // the Lehmer prime) and returns the new state read as a signed 32-bit
    // integer times 2^-31, rounded to float: a value in [-1, 1).
    float next() {
        seed_ *= 16807u;  // unsigned, so the product wraps at 2^32
        const auto signedSeed = static_cast<int32_t>(seed_);
        return static_cast<float>(double(signedSeed) * 0x1p-31);
    }

    uint32_t seed() const { return seed_; }

private:
    uint32_t seed_;
};

}  // namespace Orv
