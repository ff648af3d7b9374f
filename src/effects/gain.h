#pragma once

#include <cstdint>
#include <optional>

#include "effects/effect.h"

namespace Orv::Effects {

// Clipping amplifier: scales the input and hard-limits the result to -1..1.
class Gain : public Effect {
public:
    enum Parameter : uint32_t { kFactor, kParameterCount };

    Gain();

    float process(float input) override;
    // process over frames samples in place.
    void processBlock(float* samples, uint32_t frames);

    // Stateless: quiet whenever a zero input gives a zero output, that is,
    // whenever the factor is finite.
    bool isQuiet() const;
    // For a finite factor, the zero a zero input gives (its sign turns with
    // a negative factor); else nullopt.
    std::optional<float> quietOutput(float zero) const;
    // Nothing moves in a gain.
    void skipQuiet(uint32_t) {}
};

}  // namespace Orv::Effects
