#include "effects/gain.h"

#include <cmath>

namespace Orv::Effects {

Gain::Gain() : Effect(kParameterCount) {
    setParameter(kFactor, 1.0f);
}

float Gain::process(float input) {
    // The clip compares the exact product, so a product that would round to
    // +-1 from just outside is still reported as exactly +-1. A NaN passes.
    const double scaled = double(values[kFactor]) * double(input);
    if (scaled < -1.0) {
        return -1.0f;
    }
    if (scaled > 1.0) {
        return 1.0f;
    }
    return static_cast<float>(scaled);
}

void Gain::processBlock(float* samples, uint32_t frames) {
    const double factor = values[kFactor];
    for (uint32_t n = 0; n < frames; ++n) {
        const double scaled = factor * double(samples[n]);
        samples[n] = scaled < -1.0 ? -1.0f : scaled > 1.0 ? 1.0f : static_cast<float>(scaled);
    }
}

bool Gain::isQuiet() const {
    return std::isfinite(values[kFactor]);
}

std::optional<float> Gain::quietOutput(float zero) {
    if (!isQuiet()) {
        return std::nullopt;
    }
    return static_cast<float>(double(values[kFactor]) * double(zero));
}

}  // namespace Orv::Effects
