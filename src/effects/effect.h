#pragma once

#include <cmath>
#include <cstdint>

#include "parameters/parametrable.h"

namespace Orv {

// Recursive state below this magnitude is replaced by 0, so that decaying
// tails end in true silence instead of running on as denormals. Strict test:
// a magnitude of exactly the threshold stays, and so does a NaN.
constexpr float kFlushThreshold = 0.00001f;

inline float flushTiny(float value) {
    return std::fabs(value) < kFlushThreshold ? 0.0f : value;
}

// A mono sample processor in a track's effect chain. Lines and units are
// allocated at construction; process never allocates and never resets.
class Effect : public Parametrable {
public:
    explicit Effect(uint32_t parameterCount) : Parametrable(parameterCount) {}

    virtual float process(float input) = 0;
};

}  // namespace Orv
