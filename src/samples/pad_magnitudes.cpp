#include "samples/pad_magnitudes.h"

#include <algorithm>
#include <cmath>

#include "base/audio_format.h"

namespace Orv {

namespace {

constexpr double kBinWidth = 0x1p-18;  // one bin as a fraction of the sample rate
constexpr double kSampleRateHz = double(kFramesPerSecond);
static_assert(kBinWidth * kPadLength == 1.0);

bool insideBand(float distanceSquared) {
    // Written as the negated cut-off test so that a NaN distance counts as
    // inside, as it does in the full scan.
    return !(distanceSquared > kPadProfileCutoff);
}

// Magnitude of the Gaussian at the given squared distance, as stored.
float profile(const PadHarmonic& harmonic, float distanceSquared) {
    const float gaussian = static_cast<float>(std::exp(-double(distanceSquared)));
    return static_cast<float>(double(gaussian) / double(harmonic.bandwidth));
}

float accumulate(float magnitude, float profileValue, float amplitude) {
    return static_cast<float>(double(profileValue) * double(amplitude) + double(magnitude));
}

}  // namespace

std::array<float, kPadHarmonicTableSize> padHarmonicAmplitudes() {
    std::array<float, kPadHarmonicTableSize> amplitudes{};
    for (uint32_t h = 1; h < kPadHarmonicTableSize; ++h) {
        const float a = static_cast<float>(1.0 / double(h));
        amplitudes[h] = (h % 2 == 1) ? a : static_cast<float>(double(a) + double(a));
    }
    return amplitudes;
}

PadBandwidth padBandwidth(float bandwidthCents) {
    PadBandwidth bandwidth{};
    bandwidth.octaves = static_cast<float>(double(bandwidthCents) / 1200.0);
    bandwidth.ratio = static_cast<float>(std::pow(2.0, double(bandwidth.octaves)));
    bandwidth.hzPerHarmonic = (double(bandwidth.ratio) - 1.0) * kPadFundamentalHz;
    return bandwidth;
}

PadHarmonic padHarmonic(uint32_t harmonic, float amplitude, double hzPerHarmonic) {
    const float widthHz = static_cast<float>(double(harmonic) * hzPerHarmonic);
    PadHarmonic result{};
    result.amplitude = amplitude;
    result.bandwidth = static_cast<float>(double(widthHz) / (2.0 * kSampleRateHz));
    result.centre =
        static_cast<float>(double(harmonic) * kPadFundamentalHz / kSampleRateHz);
    return result;
}

float padBinDistanceSquared(const PadHarmonic& harmonic, uint32_t bin) {
    const float offset = static_cast<float>(double(bin) * kBinWidth - double(harmonic.centre));
    const float x = static_cast<float>(double(offset) / double(harmonic.bandwidth));
    return static_cast<float>(double(x) * double(x));
}

BinRange padHarmonicBand(const PadHarmonic& harmonic) {
    // The offset bin * 2^-18 - centre is exact in double (both terms are
    // multiples of the centre's float spacing, far above 2^-53 of it), so its
    // float is <= 0 exactly for the bins up to
    // floor(centre * 2^18) and >= 0 above. Rounding is monotonic, so the
    // rounded distance never grows towards that seam from either side, and
    // the bins passing the test form one run through it: walk outwards from
    // the seam while the very same test passes.
    const double centreBin = std::floor(double(harmonic.centre) * double(kPadLength));
    const int64_t lastBin = int64_t(kPadBinCount) - 1;
    const int64_t seam = int64_t(std::clamp(centreBin, -1.0, double(lastBin)));

    int64_t first = seam + 1;
    while (first > 0 && insideBand(padBinDistanceSquared(harmonic, uint32_t(first - 1)))) {
        --first;
    }
    int64_t end = seam + 1;
    while (end <= lastBin && insideBand(padBinDistanceSquared(harmonic, uint32_t(end)))) {
        ++end;
    }
    if (first == end) {
        return BinRange{0, 0};
    }
    return BinRange{uint32_t(first), uint32_t(end)};
}

void addPadHarmonic(float* magnitudes, const PadHarmonic& harmonic) {
    const BinRange band = padHarmonicBand(harmonic);
    for (uint32_t j = band.first; j < band.end; ++j) {
        const float g = profile(harmonic, padBinDistanceSquared(harmonic, j));
        magnitudes[j] = accumulate(magnitudes[j], g, harmonic.amplitude);
    }
}

void addPadHarmonicFullScan(float* magnitudes, const PadHarmonic& harmonic) {
    for (uint32_t j = 0; j < kPadBinCount; ++j) {
        const float distanceSquared = padBinDistanceSquared(harmonic, j);
        const float g =
            distanceSquared > kPadProfileCutoff ? 0.0f : profile(harmonic, distanceSquared);
        magnitudes[j] = accumulate(magnitudes[j], g, harmonic.amplitude);
    }
}

}  // namespace Orv
