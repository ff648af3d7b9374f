#pragma once

#include <memory>

#include "samples/pad_magnitudes.h"

namespace Orv {

class Random;

// The spectral pad: harmonics of 55 Hz spread into Gaussian bands whose width
// grows with the harmonic number, random phases (kPadBinCount draws from
// random), one transform, and a peak normalised to 1 / 1.4142.
// Returns kPadLength values; one period, so it loops without a seam.
std::unique_ptr<float[]> generatePadWave(float bandwidthCents, Random& random);

// Packs kPadBinCount magnitudes and phases into one real array (cosine parts
// in bin order, then sine parts in reverse bin order, bin 0's sine part
// dropped), transforms it as a real signal and returns the real part:
// kPadLength values.
std::unique_ptr<float[]> spectrumToWave(const float* magnitudes, const float* phases);

}  // namespace Orv
