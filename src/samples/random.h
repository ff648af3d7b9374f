#pragma once

#include <cstdint>

namespace Orv {

// State of the one pseudo-random generator. It starts at 2 and is advanced by
// the noise wave and then by the pad's phases, so both come out the same at
// every start. Tests that depend on the draws set it back to 2 first.
extern uint32_t randomSeed;

// Advances randomSeed by a wrap-around multiply by 16807 (modulo 2^32, not the
// Lehmer prime) and returns the new state read as a signed 32-bit integer
// times 2^-31, rounded to float: a value in [-1, 1).
float nextRandom();

}  // namespace Orv
