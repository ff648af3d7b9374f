#include "samples/pad_magnitudes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/pad_full_scan.h"

namespace Orv {
namespace {

constexpr float kPadBandwidthCents = 35.0f;

PadHarmonic harmonicAt(uint32_t h, float bandwidthCents) {
    return padHarmonic(h, padHarmonicAmplitudes()[h], padBandwidth(bandwidthCents).hzPerHarmonic);
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(PadSpectrum, EvenHarmonicsAreTwiceTheOneOverHLaw) {
    const auto amplitudes = padHarmonicAmplitudes();
    const float expected[] = {0.0f, 1.0f, 1.0f, 0.33333334f, 0.5f, 0.2f, 0.33333334f};
    for (uint32_t h = 0; h < std::size(expected); ++h) {
        EXPECT_EQ(amplitudes[h], expected[h]) << "harmonic " << h;
    }
    EXPECT_EQ(amplitudes[511], static_cast<float>(1.0 / 511.0));
    EXPECT_EQ(amplitudes[510], 2.0f * static_cast<float>(1.0 / 510.0));
}

TEST(PadSpectrum, BandwidthOf35Cents) {
    const PadBandwidth bandwidth = padBandwidth(kPadBandwidthCents);
    EXPECT_EQ(bandwidth.octaves, 0.029166667f);
    EXPECT_EQ(bandwidth.ratio, 1.0204226f);
    // Kept in double: rounding it to float would change every band.
    EXPECT_EQ(bandwidth.hzPerHarmonic, 1.1232417821884155);

    const PadHarmonic first = harmonicAt(1, kPadBandwidthCents);
    EXPECT_EQ(first.bandwidth, 1.2735168e-05f);
    EXPECT_EQ(first.centre, 0.0012471655f);  // 55 Hz
    EXPECT_EQ(first.amplitude, 1.0f);
}

TEST(PadSpectrum, BinsEachHarmonicReaches) {
    struct Case {
        uint32_t harmonic;
        uint32_t first;
        uint32_t end;  // one past the last bin; first == end: no bin
    };
    const Case cases[] = {
        {1, 315, 340},
        {2, 629, 680},
        // Harmonics above 400 are centred beyond the last bin; 417 is the
        // last whose band still reaches it.
        {417, 130993, 131072},
        {418, 0, 0},
        {511, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "harmonic " << c.harmonic);
        const PadHarmonic harmonic = harmonicAt(c.harmonic, kPadBandwidthCents);
        const BinRange band = padHarmonicBand(harmonic);
        EXPECT_EQ(band.first, c.first);
        EXPECT_EQ(band.end, c.end);

        // The plain scan over every bin changes exactly these bins.
        std::vector<float> magnitudes(kPadBinCount, 0.0f);
        Testing::addPadHarmonicFullScan(magnitudes.data(), harmonic);
        for (uint32_t j = 0; j < kPadBinCount; ++j) {
            const bool inside = j >= c.first && j < c.end;
            ASSERT_EQ(magnitudes[j] != 0.0f, inside) << "bin " << j;
        }
    }
}

// The band-limited loop must give the plain scan's bits. Each case adds a
// harmonic onto a spectrum that already holds others, so the rounding of the
// running sums is covered too; very narrow bands (less than a bin wide) and a
// zero bandwidth (a 0/0 at the centre) probe the edge search.
TEST(PadSpectrum, ExponentialsAreTheLibrarysRoundedToFloat) {
    // Every 997th float from 0 to 16 (the profile's distances reach 14.7),
    // and what lies outside: negative, infinite, not a number.
    std::vector<float> distances;
    for (uint32_t bits = 0; bits <= 0x41800000u; bits += 997) {
        float distance;
        std::memcpy(&distance, &bits, 4);
        distances.push_back(distance);
    }
    for (float outside : {-0.0f, -1.0f, 16.5f, 100.0f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()}) {
        distances.push_back(outside);
    }
    std::vector<float> expected(distances.size());
    for (size_t i = 0; i < distances.size(); ++i) {
        expected[i] = static_cast<float>(std::exp(-double(distances[i])));
    }
    const auto& kernels = padProfileExponentialsKernels();
    for (int k = 0; k < kernels.count(); ++k) {
        std::vector<float> actual(distances.size());
        kernels[k](distances.data(), actual.data(), uint32_t(distances.size()));
        for (size_t i = 0; i < distances.size(); ++i) {
            ASSERT_TRUE(std::memcmp(&expected[i], &actual[i], 4) == 0 ||
                        (std::isnan(expected[i]) && std::isnan(actual[i])))
                << "exp(-" << distances[i] << "): " << actual[i] << " instead of " << expected[i]
                << " (kernel " << k << " of " << kernels.count() << ")";
        }
    }
}

TEST(PadSpectrum, BandLimitedLoopMatchesTheFullScan) {
    const float bandwidthsCents[] = {0.0f, 0.5f, 1.0f, 35.0f, 200.0f, 1200.0f};
    const uint32_t harmonics[] = {1, 2, 3, 57, 200, 399, 400, 401, 417, 418, 511};
    for (float cents : bandwidthsCents) {
        std::vector<float> fast(kPadBinCount, 0.0f);
        std::vector<float> full(kPadBinCount, 0.0f);
        for (uint32_t h : harmonics) {
            const PadHarmonic harmonic = harmonicAt(h, cents);
            addPadHarmonic(fast.data(), harmonic);
            Testing::addPadHarmonicFullScan(full.data(), harmonic);
            ASSERT_TRUE(sameBits(fast, full)) << cents << " cents, harmonic " << h;
        }
    }
}

TEST(PadSpectrum, WholeSpectrumMatchesTheFullScanAndLeavesBinZeroEmpty) {
    const auto amplitudes = padHarmonicAmplitudes();
    const double hzPerHarmonic = padBandwidth(kPadBandwidthCents).hzPerHarmonic;
    // The widest kernel through addPadHarmonic, then each kernel.
    const auto& kernels = addPadHarmonicKernels();
    std::vector<std::vector<float>> atWidth(size_t(kernels.count()) + 1,
                                            std::vector<float>(kPadBinCount, 0.0f));
    std::vector<float> full(kPadBinCount, 0.0f);
    for (uint32_t h = 1; h < kPadHarmonicTableSize; ++h) {
        const PadHarmonic harmonic = padHarmonic(h, amplitudes[h], hzPerHarmonic);
        addPadHarmonic(atWidth[0].data(), harmonic);
        for (int k = 0; k < kernels.count(); ++k) {
            kernels[k](atWidth[size_t(k) + 1].data(), harmonic);
        }
        Testing::addPadHarmonicFullScan(full.data(), harmonic);
    }
    for (size_t k = 0; k < atWidth.size(); ++k) {
        EXPECT_TRUE(sameBits(atWidth[k], full)) << (k == 0 ? "widest" : "kernel ") << k;
    }
    // Bin 0 lies about 98 bandwidths below every harmonic.
    EXPECT_EQ(full[0], 0.0f);
    EXPECT_EQ(full[314], 0.0f);
    EXPECT_GT(full[315], 0.0f);
    EXPECT_GT(full[kPadBinCount - 1], 0.0f);
}

}  // namespace
}  // namespace Orv
