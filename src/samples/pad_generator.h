#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "samples/pad_magnitudes.h"

namespace Orv {

class Random;

// The spectral pad: harmonics of 55 Hz spread into Gaussian bands whose width
// grows with the harmonic number, random phases (kPadBinCount draws from
// random), one transform, and a peak normalised to 1 / 1.4142.
// Returns kPadLength values; one period, so it loops without a seam.
std::unique_ptr<float[]> generatePadWave(float bandwidthCents, Random& random);

// Packs a spectrum in place into one real array: spectrum holds
// kPadBinCount magnitudes followed by room for as many values. Bin j, given
// its phase (radians) by phaseOf(j) in bin order, keeps cos(phase) times
// its magnitude at j and puts sin(phase) times it at kPadLength - j; bin 0's
// sine part is dropped and its slot, the middle one, holds 0.
template <typename PhaseOf>
void packSpectrum(float* spectrum, PhaseOf&& phaseOf) {
    spectrum[kPadBinCount] = 0.0f;
    for (uint32_t j = 0; j < kPadBinCount; ++j) {
        const double phase = phaseOf(j);
        const double magnitude = spectrum[j];
        const float c = static_cast<float>(std::cos(phase));
        spectrum[j] = static_cast<float>(double(c) * magnitude);
        if (j > 0) {
            const float s = static_cast<float>(std::sin(phase));
            spectrum[kPadLength - j] = static_cast<float>(double(s) * magnitude);
        }
    }
}

// Transforms a packed spectrum as a real signal and returns the real part:
// kPadLength values. The packed values are overwritten.
std::unique_ptr<float[]> packedSpectrumToWave(float* packed);

}  // namespace Orv
