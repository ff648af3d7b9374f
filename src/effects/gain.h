#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "effects/effect.h"

namespace Orv::Effects {

// Clipping amplifier: scales the input and hard-limits the result to -1..1.
class Gain final : public Effect {
public:
    enum Parameter : uint32_t { kFactor, kParameterCount };
    // The parameters as a set-up names them, by index.
    static constexpr std::array<std::string_view, kParameterCount> kParameterNames = {"factor"};

    Gain();

    float process(float input) override;
    void processBlock(float* samples, uint32_t frames) override;

    // Stateless: quiet whenever a zero input gives a zero output, that is,
    // whenever the factor is finite.
    bool isQuiet() const;
    // Quiet for a finite factor; the zero's sign turns with a negative one.
    std::optional<float> quietOutput(float zero) override;
    // Nothing moves in a gain: the default skipQuiet does nothing.
};

}  // namespace Orv::Effects
