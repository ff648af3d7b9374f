#include "samples/pad_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "samples/sample_bank.h"

namespace Orv {
namespace {

constexpr double kScale = 0x1p-18;
constexpr double kTwoPi = 6.283185307179586476925;

// One bin with magnitude 1 becomes a zero-phase cosine at the bin's frequency
// whose amplitude is 2^-18 * (cos(phase) + sin(phase)); bin 0's sine part is
// not stored. Checks the packing: cosine parts in bin order, sine parts from
// the end backwards.
TEST(PackedSpectrum, OneBinBecomesAScaledCosine) {
    struct Case {
        uint32_t bin;
        float phase;
    };
    const Case cases[] = {
        {0, 0.5f}, {1, 0.0f}, {1, 1.5707964f}, {5, 2.0f}, {kPadBinCount - 1, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin << ", phase " << c.phase);
        std::vector<float> spectrum(kPadLength, 0.0f);
        spectrum[c.bin] = 1.0f;
        std::vector<uint32_t> binsAsked;
        packSpectrum(spectrum.data(), [&](uint32_t bin) {
            binsAsked.push_back(bin);
            return bin == c.bin ? c.phase : 0.0f;
        });
        ASSERT_EQ(binsAsked.size(), kPadBinCount);
        EXPECT_TRUE(std::is_sorted(binsAsked.begin(), binsAsked.end()));
        const auto wave = packedSpectrumToWave(spectrum.data());
        const double sinePart = c.bin == 0 ? 0.0 : std::sin(double(c.phase));
        const double amplitude = kScale * (std::cos(double(c.phase)) + sinePart);
        for (uint32_t k : {0u, 1u, 3u, 1000u, kPadLength / 2, kPadLength - 1}) {
            const uint64_t turn = (uint64_t(k) * c.bin) % kPadLength;
            const double expected = amplitude * std::cos(kTwoPi * double(turn) / kPadLength);
            EXPECT_NEAR(wave[k], expected, 1e-6 * kScale) << "k = " << k;
        }
    }
}

class PadWaveTest : public testing::Test {
protected:
    // The pad as the bank builds it: phases drawn after the noise wave's.
    static void SetUpTestSuite() { bank = new SampleBank; }
    static void TearDownTestSuite() {
        delete bank;
        bank = nullptr;
    }
    static const float* pad() { return bank->findSample(kPadSampleId)->data.get(); }
    static SampleBank* bank;
};
SampleBank* PadWaveTest::bank = nullptr;

TEST_F(PadWaveTest, PeakIsOneOverTheHeadroomFactor) {
    float peak = 0.0f;
    for (uint32_t k = 0; k < kPadLength; ++k) {
        peak = std::max(peak, std::fabs(pad()[k]));
    }
    EXPECT_EQ(peak, 0.70711356f);
    EXPECT_EQ(peak, static_cast<float>(1.0 / double(1.4142f)));
}

TEST_F(PadWaveTest, IsSymmetricAroundItsStart) {
    // A sum of zero-phase cosines: wave[k] == wave[N - k] up to rounding.
    double worst = 0.0;
    for (uint32_t k = 1; k < kPadLength; ++k) {
        worst = std::max(worst, double(std::fabs(pad()[k] - pad()[kPadLength - k])));
    }
    EXPECT_LT(worst, 2e-6);
}

}  // namespace
}  // namespace Orv
