#pragma once

#include <cstdint>

#include "effects/effect.h"

namespace Orv::Effects {

// Clipping amplifier: scales the input and hard-limits the result to -1..1.
class Gain : public Effect {
public:
    enum : uint32_t { kFactor, kParameterCount };

    Gain();

    float process(float input) override;
    // process over frames samples in place.
    void processBlock(float* samples, uint32_t frames);
};

}  // namespace Orv::Effects
