#include "samples/pad_generator.h"

#include <cmath>
#include <vector>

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

    // Harmonic by harmonic, in increasing order: the rounding of each bin's
    // running sum depends on it.
    std::vector<float> magnitudes(kPadBinCount, 0.0f);
    for (uint32_t h = 1; h < kPadHarmonicTableSize; ++h) {
        addPadHarmonic(magnitudes.data(), padHarmonic(h, amplitudes[h], bandwidth.hzPerHarmonic));
    }

    std::vector<float> phases(kPadBinCount);  // radians, 0 to 2 pi
    for (float& phase : phases) {
        phase = static_cast<float>((double(random.next()) + 1.0) * kPiFloat);
    }

    std::unique_ptr<float[]> wave = spectrumToWave(magnitudes.data(), phases.data());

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

std::unique_ptr<float[]> spectrumToWave(const float* magnitudes, const float* phases) {
    // Every element of each array is written before it is read.
    const auto packed = std::make_unique_for_overwrite<float[]>(kPadLength);
    for (uint32_t j = 0; j < kPadBinCount; ++j) {
        const float c = static_cast<float>(std::cos(double(phases[j])));
        packed[j] = static_cast<float>(double(c) * double(magnitudes[j]));
    }
    packed[kPadBinCount] = 0.0f;
    for (uint32_t j = 1; j < kPadBinCount; ++j) {
        const float s = static_cast<float>(std::sin(double(phases[j])));
        packed[kPadLength - j] = static_cast<float>(double(s) * double(magnitudes[j]));
    }

    auto outRe = std::make_unique_for_overwrite<float[]>(kPadLength);
    const auto outIm = std::make_unique_for_overwrite<float[]>(kPadLength);  // discarded
    fftOfReal(packed.get(), outRe.get(), outIm.get());
    return outRe;
}

}  // namespace Orv
