#include "samples/pad_magnitudes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/audio_format.h"

namespace Orv {

namespace {

constexpr double kBinWidth = 0x1p-18;  // one bin as a fraction of the sample rate
constexpr double kSampleRateHz = double(kFramesPerSecond);
static_assert(kBinWidth * kPadLength == 1.0);

bool insideBand(float distanceSquared) {
    // Written as the negated cut-off test so that a NaN distance counts as
    // inside, as it does in the full scan (tests/support/pad_full_scan.h).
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

[[gnu::always_inline]] inline uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// exp(t) for -16 <= t <= 0 in double, within a few units in the last place:
// t = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts, so that r is
// exact but for the low part's product), exp(r) by its Taylor polynomial to
// degree 13 (truncation below 1e-17), scaled by 2^k through the exponent.
[[gnu::always_inline]] inline double approximateExp(double t) {
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kRoundShift = 0x1.8p52;      // adding it rounds to an integer
    constexpr double kLn2High = 0x1.62e42feep-1;  // 32 significant bits: k times it is exact
    constexpr double kLn2Low = 0x1.a39ef35793c76p-33;
    const double shifted = t * kLog2e + kRoundShift;
    const double k = shifted - kRoundShift;
    const double r = (t - k * kLn2High) - k * kLn2Low;
    double p = 1.0 / 6227020800.0;  // 1/13!
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    // The shifted sum holds k in its low bits; 2^k times p by adding k to
    // p's exponent (p lies near 1 and k >= -24: no underflow).
    const uint64_t kBits = bitsOf(shifted) - bitsOf(kRoundShift);
    const uint64_t scaled = bitsOf(p) + (kBits << 52);
    double result;
    std::memcpy(&result, &scaled, sizeof result);
    return result;
}

// Bin is any integer type, converted to double exactly. The vector loops
// pass it signed: the processors convert signed integers to double in
// vector code, unsigned ones only one by one.
template <typename Bin>
[[gnu::always_inline]] inline float distanceSquared(const PadHarmonic& harmonic, Bin bin) {
    const float offset = static_cast<float>(double(bin) * kBinWidth - double(harmonic.centre));
    const float x = static_cast<float>(double(offset) / double(harmonic.bandwidth));
    return static_cast<float>(double(x) * double(x));
}

// The loops below are plain code that the compiler turns into vector code of
// the width its caller's target allows; each is built into one kernel for
// every lane type (padProfileExponentialsKernels, addPadHarmonicKernels).

[[gnu::always_inline]] inline void exponentials(const float* distancesSquared, float* out,
                                                uint32_t count) {
    // The approximation and the library's exp each lie within a few units
    // in the last place of the true value, far within kMargin of each other.
    // Unless the approximation lies within kMargin of a point halfway
    // between two floats (its low 29 bits, below float precision, near
    // 2^28), both round to the same float. The rare others, and distances
    // outside the approximation's range, take the library's exp itself.
    // Written without branches, as one loop of vector code.
    constexpr uint32_t kBelowFloat = (uint32_t(1) << 29) - 1;
    constexpr uint32_t kHalfway = uint32_t(1) << 28;
    constexpr uint32_t kMargin = 1024;
    const auto needsLibrary = [](float distance, double e) {
        const uint32_t fromHalfway = (uint32_t(bitsOf(e)) & kBelowFloat) - (kHalfway - kMargin);
        return uint32_t(fromHalfway <= 2 * kMargin) | uint32_t(!(distance >= 0.0f)) |
               uint32_t(!(distance <= 16.0f));
    };
    uint32_t anyNeedsLibrary = 0;
    for (uint32_t t = 0; t < count; ++t) {
        const double e = approximateExp(-double(distancesSquared[t]));
        anyNeedsLibrary |= needsLibrary(distancesSquared[t], e);
        out[t] = static_cast<float>(e);
    }
    if (anyNeedsLibrary == 0) {
        return;
    }
    for (uint32_t t = 0; t < count; ++t) {
        const float distance = distancesSquared[t];
        if (needsLibrary(distance, approximateExp(-double(distance))) != 0) {
            out[t] = static_cast<float>(std::exp(-double(distance)));
        }
    }
}

// The kernels' bodies: plain code, the same for every lane type V, which
// each kernel builds for its own target.
template <typename V>
struct Exponentials {
    ORVALY_LANES_INLINE static void run(const float* distancesSquared, float* out,
                                        uint32_t count) {
        exponentials(distancesSquared, out, count);
    }
};

// The harmonic's magnitudes over the bins of its band [first, end), its
// distances given from bin stretchStart on.
[[gnu::always_inline]] inline void addBand(float* magnitudes, const PadHarmonic& harmonic,
                                           const float* distances, uint32_t stretchStart,
                                           uint32_t first, uint32_t end) {
    const uint32_t count = end - first;
    // Start-up work, not rendering: the buffer is this call's own, left
    // uninitialised (plain new[] rather than make_unique_for_overwrite, which
    // not every standard library has).
    const auto gaussians = std::unique_ptr<float[]>(new float[count]);
    exponentials(distances + (first - stretchStart), gaussians.get(), count);
    const double bandwidth = harmonic.bandwidth;
    const double amplitude = harmonic.amplitude;
    float* bins = magnitudes + first;
    for (uint32_t t = 0; t < count; ++t) {
        const float g = static_cast<float>(double(gaussians[t]) / bandwidth);
        bins[t] = static_cast<float>(double(g) * amplitude + double(bins[t]));
    }
}

[[gnu::always_inline]] inline void distancesOfBins(const PadHarmonic& harmonic, uint32_t first,
                                                   uint32_t end, float* distances) {
    static_assert(kPadBinCount <= uint32_t(INT32_MAX));
    const auto firstBin = int32_t(first);
    const auto count = int32_t(end - first);
    for (int32_t t = 0; t < count; ++t) {
        distances[t] = distanceSquared(harmonic, firstBin + t);
    }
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
    result.centre = static_cast<float>(double(harmonic) * kPadFundamentalHz / kSampleRateHz);
    return result;
}

float padBinDistanceSquared(const PadHarmonic& harmonic, uint32_t bin) {
    return distanceSquared(harmonic, bin);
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

// Decided once: the processor does not change while the program runs.
const Lanes::KernelList<PadExponentialsKernel>& padProfileExponentialsKernels() {
    static const auto list = Lanes::KernelList<PadExponentialsKernel>::of<Exponentials>();
    return list;
}

namespace {

[[gnu::always_inline]] inline void addHarmonic(float* magnitudes, const PadHarmonic& harmonic) {
    // In passes that have no call inside and become vector code (the
    // divisions above all): the distances of a stretch of bins that holds
    // the band with a margin, the band found among them by the test that
    // padHarmonicBand applies, the exponentials, the accumulation. Each bin
    // still gets exactly the values of profile and accumulate.
    const double centreBin = std::floor(double(harmonic.centre) * double(kPadLength));
    const double reachBins =
        std::sqrt(double(kPadProfileCutoff)) * double(harmonic.bandwidth) * double(kPadLength);
    if (!(centreBin >= 0.0 && centreBin < double(kPadBinCount) &&
          reachBins < double(kPadBinCount))) {
        // Far out or not finite: the walk decides.
        const BinRange band = padHarmonicBand(harmonic);
        for (uint32_t j = band.first; j < band.end; ++j) {
            magnitudes[j] =
                accumulate(magnitudes[j], profile(harmonic, padBinDistanceSquared(harmonic, j)),
                           harmonic.amplitude);
        }
        return;
    }
    const int64_t margin = int64_t(reachBins * 1.001) + 4;
    const int64_t seam = int64_t(centreBin);
    const uint32_t low = uint32_t(std::max<int64_t>(0, seam - margin));
    const uint32_t high = uint32_t(std::min<int64_t>(kPadBinCount, seam + 1 + margin));
    // Start-up work, not rendering: the buffers are this call's own.
    auto distances = std::unique_ptr<float[]>(new float[high - low]);
    distancesOfBins(harmonic, low, high, distances.get());
    // The bins inside form one run through the seam (see padHarmonicBand),
    // so it is found from the stretch's ends inwards, walks the margin keeps
    // short. A run that reaches the stretch's edge (short of the spectrum's)
    // would need a wider stretch.
    uint32_t first = low;
    while (first < high && !insideBand(distances[first - low])) {
        ++first;
    }
    if (first == high) {
        return;  // nothing inside
    }
    uint32_t end = high;
    while (!insideBand(distances[end - 1 - low])) {
        --end;
    }
    uint32_t stretchStart = low;
    if ((first == low && low > 0) || (end == high && high < kPadBinCount)) {
        const BinRange band = padHarmonicBand(harmonic);
        first = band.first;
        end = band.end;
        distances = std::unique_ptr<float[]>(new float[end - first]);
        distancesOfBins(harmonic, first, end, distances.get());
        stretchStart = first;
    }
    if (first < end) {
        addBand(magnitudes, harmonic, distances.get(), stretchStart, first, end);
    }
}

template <typename V>
struct AddHarmonic {
    ORVALY_LANES_INLINE static void run(float* magnitudes, const PadHarmonic& harmonic) {
        addHarmonic(magnitudes, harmonic);
    }
};

}  // namespace

const Lanes::KernelList<PadHarmonicKernel>& addPadHarmonicKernels() {
    static const auto list = Lanes::KernelList<PadHarmonicKernel>::of<AddHarmonic>();
    return list;
}

void addPadHarmonic(float* magnitudes, const PadHarmonic& harmonic) {
    addPadHarmonicKernels().widest()(magnitudes, harmonic);
}

}  // namespace Orv
