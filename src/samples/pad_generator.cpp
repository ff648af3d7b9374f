#include "samples/pad_generator.h"

#include <cmath>

#include "samples/fft.h"
#include "samples/random.h"

namespace Orv {

namespace {

constexpr double kPiFloat = double(3.14159265358979323846f);
// Floor of the peak, so an empty spectrum does not divide by zero.
constexpr float kMinimumPeak = 0.00001f;
// The peak is normalised to 1 / 1.4142 rather than 1, leaving headroom.
constexpr float kPeakHeadroom = 1.4142f;

}  // namespace

std::unique_ptr<float[]> generatePadWave(float bandwidthCents, Random& random) {
    const auto amplitudes = padHarmonicAmplitudes();
    const PadBandwidth bandwidth = padBandwidth(bandwidthCents);

    // The magnitudes in the first half, packed in place with their phases.
    // Harmonic by harmonic, in increasing order: the rounding of each bin's
    // running sum depends on it.
    const auto spectrum = std::make_unique<float[]>(kPadLength);
    for (uint32_t h = 1; h < kPadHarmonicTableSize; ++h) {
        addPadHarmonic(spectrum.get(), padHarmonic(h, amplitudes[h], bandwidth.hzPerHarmonic));
    }
    packSpectrum(spectrum.get(), [&random](uint32_t) {
        return static_cast<float>((double(random.next()) + 1.0) * kPiFloat);  // 0 to 2 pi
    });

    std::unique_ptr<float[]> wave = packedSpectrumToWave(spectrum.get());

    float peak = 0.0f;
    for (uint32_t k = 0; k < kPadLength; ++k) {
        const float magnitude = std::fabs(wave[k]);
        if (magnitude > peak) {
            peak = magnitude;
        }
    }
    if (peak < kMinimumPeak) {
        peak = kMinimumPeak;
    }
    const double scale = double(peak) * double(kPeakHeadroom);  // kept in double
    for (uint32_t k = 0; k < kPadLength; ++k) {
        wave[k] = static_cast<float>(double(wave[k]) / scale);
    }
    return wave;
}

std::unique_ptr<float[]> packedSpectrumToWave(float* packed) {
    // The imaginary part is discarded, so it takes the input's place.
    // Left uninitialised, as the transform writes every element (plain new[]
    // rather than make_unique_for_overwrite, which not every standard
    // library has).
    auto wave = std::unique_ptr<float[]>(new float[kPadLength]);
    fftOfReal(packed, wave.get(), packed);
    return wave;
}

}  // namespace Orv
