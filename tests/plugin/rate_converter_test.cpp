// The converter from the engine's 44 100 Hz to a host's rate, measured the
// way the plugin runs it (64 frames taken at a time, blocks of any size):
// a 1 kHz sine's THD+N and gain, the passband's edge, and its delay.

#include "plugin/rate_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace Orv::Live {
namespace {

constexpr double kEngineRate = 44100.0;

class SineSource : public FrameSource {
public:
    SineSource(double frequencyHz, double amplitude)
        : step_(frequencyHz / kEngineRate), amplitude_(amplitude) {}
    void render(float* left, float* right, uint32_t frames) override {
        for (uint32_t i = 0; i < frames; ++i, ++frame_) {
            const double phase = std::fmod(double(frame_) * step_, 1.0);
            left[i] = right[i] = float(amplitude_ * std::sin(2.0 * std::numbers::pi * phase));
        }
    }

private:
    double step_;
    double amplitude_;
    uint64_t frame_ = 0;
};

// The least-squares sine of the frequency in the samples: its amplitude,
// and the power of what is left beside it against the sine's, in dB.
struct SineFit {
    double amplitude;
    double residualDecibels;
};
SineFit fitSine(const std::vector<float>& samples, double rate, double frequencyHz) {
    double ss = 0, sc = 0, cc = 0, sy = 0, cy = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = 2.0 * std::numbers::pi * frequencyHz * double(i) / rate;
        const double s = std::sin(t), c = std::cos(t);
        ss += s * s, sc += s * c, cc += c * c, sy += s * samples[i], cy += c * samples[i];
    }
    const double determinant = ss * cc - sc * sc;
    const double a = (sy * cc - cy * sc) / determinant, b = (cy * ss - sy * sc) / determinant;
    double residual = 0, signal = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = 2.0 * std::numbers::pi * frequencyHz * double(i) / rate;
        const double model = a * std::sin(t) + b * std::cos(t);
        residual += (samples[i] - model) * (samples[i] - model);
        signal += model * model;
    }
    return {std::hypot(a, b), 10.0 * std::log10(residual / signal)};
}

// One second of a sine through the converter in blocks of varying size,
// after a quarter second for the converter to settle; the left channel.
std::vector<float> converted(double hostRate, double frequencyHz, double amplitude) {
    RateConverter converter(hostRate);
    SineSource sine(frequencyHz, amplitude);
    const uint32_t blockSizes[] = {1, 64, 511, 4096, 300};
    std::vector<float> left(4096), right(4096), kept;
    const auto settle = uint64_t(hostRate / 4), end = settle + uint64_t(hostRate);
    uint64_t frame = 0;
    for (std::size_t block = 0; frame < end; ++block) {
        const uint32_t size = blockSizes[block % std::size(blockSizes)];
        converter.render(sine, left.data(), right.data(), size);
        for (uint32_t i = 0; i < size; ++i, ++frame) {
            EXPECT_EQ(left[i], right[i]);
            if (frame >= settle && frame < end) kept.push_back(left[i]);
        }
    }
    return kept;
}

class RateConverterAt : public testing::TestWithParam<double> {};

TEST_P(RateConverterAt, KeepsA1kHzSineClean) {
    const double rate = GetParam();
    const SineFit fit = fitSine(converted(rate, 1000.0, 0.5), rate, 1000.0);
    std::printf("%.0f Hz: 1 kHz sine THD+N %.1f dB, gain %.6f dB\n", rate, fit.residualDecibels,
                20.0 * std::log10(fit.amplitude / 0.5));
    EXPECT_LT(fit.residualDecibels, -130.0);
    EXPECT_NEAR(fit.amplitude, 0.5, 0.5 * 1e-4);
}

TEST_P(RateConverterAt, PassesTheAudibleBand) {
    const double rate = GetParam();
    // Flat within 0.1 dB to 18 kHz, then the edge where it falls 0.1 dB.
    for (double frequency : {20.0, 5000.0, 12000.0, 18000.0}) {
        const SineFit fit = fitSine(converted(rate, frequency, 0.5), rate, frequency);
        EXPECT_NEAR(20.0 * std::log10(fit.amplitude / 0.5), 0.0, 0.1) << frequency << " Hz";
    }
    double edge = 18000.0;
    while (edge < 22050.0 &&
           std::fabs(20.0 *
                     std::log10(
                         fitSine(converted(rate, edge + 100.0, 0.5), rate, edge + 100.0).amplitude /
                         0.5)) <= 0.1) {
        edge += 100.0;
    }
    std::printf("%.0f Hz: flat within 0.1 dB up to %.0f Hz\n", rate, edge);
}

TEST_P(RateConverterAt, ReportsWhereAnImpulseComesOut) {
    // An impulse at source frame 1000 peaks at 1000 times the ratio plus
    // the reported delay, to the frame.
    class Impulse : public FrameSource {
    public:
        void render(float* left, float* right, uint32_t frames) override {
            for (uint32_t i = 0; i < frames; ++i, ++frame_) {
                left[i] = right[i] = frame_ == 1000 ? 1.0f : 0.0f;
            }
        }
        uint64_t frame_ = 0;
    } impulse;
    const double rate = GetParam();
    RateConverter converter(rate);
    std::vector<float> left(8192), right(8192);
    converter.render(impulse, left.data(), right.data(), 8192);
    std::size_t peak = 0;
    for (std::size_t i = 1; i < left.size(); ++i) {
        if (std::fabs(left[i]) > std::fabs(left[peak])) peak = i;
    }
    EXPECT_NEAR(double(peak), 1000.0 * converter.ratio() + converter.delayFrames(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(HostRates, RateConverterAt, testing::Values(48000.0, 96000.0),
                         [](const testing::TestParamInfo<double>& rate) {
                             return std::to_string(int(rate.param)) + "Hz";
                         });

}  // namespace
}  // namespace Orv::Live
