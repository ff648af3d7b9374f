#pragma once

#include <cmath>
#include <cstdint>

#include "samples/pad_magnitudes.h"

namespace Orv::Testing {

// The plain form of addPadHarmonic, for tests to hold the band-limited loop
// against: visits every bin and adds the harmonic's profile, 0 beyond the
// cut-off, times its amplitude. Rounds where the engine rounds: the Gaussian,
// the profile and the running sum are each stored as floats.
inline void addPadHarmonicFullScan(float* magnitudes, const PadHarmonic& harmonic) {
    for (uint32_t j = 0; j < kPadBinCount; ++j) {
        const float distanceSquared = padBinDistanceSquared(harmonic, j);
        float profile = 0.0f;
        if (!(distanceSquared > kPadProfileCutoff)) {
            const float gaussian = static_cast<float>(std::exp(-double(distanceSquared)));
            profile = static_cast<float>(double(gaussian) / double(harmonic.bandwidth));
        }
        magnitudes[j] = static_cast<float>(double(profile) * double(harmonic.amplitude) +
                                           double(magnitudes[j]));
    }
}

}  // namespace Orv::Testing
