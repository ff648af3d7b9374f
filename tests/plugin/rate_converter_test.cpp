// The converter from the engine's 44 100 Hz to a host's rate, measured the
// way the plugin runs it (the player's frames pulled as the host's blocks
// need them, blocks of any size): a 1 kHz sine's THD+N and gain, the
// passband's edge and 3 dB point, and its delay; and the same bits from
// the same input, whatever the pieces it comes in.

#include "plugin/rate_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "support/same_samples.h"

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

// Frames of a fixed noise, the left and right channels different, then
// silence, as the converter's drain feeds it.
class NoiseSource : public FrameSource {
public:
    explicit NoiseSource(const std::vector<float>& interleaved) : samples_(interleaved) {}
    void render(float* left, float* right, uint32_t frames) override {
        for (uint32_t i = 0; i < frames; ++i, ++frame_) {
            const bool inside = 2 * frame_ < samples_.size();
            left[i] = inside ? samples_[2 * frame_] : 0.0f;
            right[i] = inside ? samples_[2 * frame_ + 1] : 0.0f;
        }
    }

private:
    const std::vector<float>& samples_;
    std::size_t frame_ = 0;
};

std::vector<float> noise(std::size_t frames) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-0.9f, 0.9f);
    std::vector<float> samples(2 * frames);
    for (float& value : samples) value = sample(random);
    return samples;
}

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

double gainDecibels(double rate, double frequencyHz) {
    return 20.0 * std::log10(fitSine(converted(rate, frequencyHz, 0.5), rate, frequencyHz).amplitude /
                             0.5);
}

class RateConverterAt : public testing::TestWithParam<double> {};

TEST_P(RateConverterAt, KeepsA1kHzSineClean) {
    const double rate = GetParam();
    const SineFit fit = fitSine(converted(rate, 1000.0, 0.5), rate, 1000.0);
    std::printf("%.0f Hz: 1 kHz sine THD+N %.1f dB, gain %.6f dB\n", rate, fit.residualDecibels,
                20.0 * std::log10(fit.amplitude / 0.5));
    // Measured -144 dB at 48 000 and 96 000 Hz, -140 dB at 47 999 (the
    // converter of any ratio).
    EXPECT_LT(fit.residualDecibels, -135.0);
    EXPECT_NEAR(fit.amplitude, 0.5, 0.5 * 1e-4);
}

TEST_P(RateConverterAt, PassesTheAudibleBand) {
    const double rate = GetParam();
    // Flat within 0.1 dB to 19 kHz; then where it falls 0.1 dB (19.8 kHz
    // measured) and 3 dB (20.6 kHz).
    for (double frequency : {20.0, 5000.0, 12000.0, 18000.0, 19000.0}) {
        EXPECT_NEAR(gainDecibels(rate, frequency), 0.0, 0.1) << frequency << " Hz";
    }
    double edge = 19000.0;
    while (edge < 22050.0 && std::fabs(gainDecibels(rate, edge + 100.0)) <= 0.1) {
        edge += 100.0;
    }
    double halfPower = edge;
    while (halfPower < 22050.0 && gainDecibels(rate, halfPower + 100.0) > -3.0) {
        halfPower += 100.0;
    }
    std::printf("%.0f Hz: flat within 0.1 dB up to %.0f Hz, 3 dB down at %.0f Hz\n", rate, edge,
                halfPower + 100.0);
    // The band's edge is the filter's, not an accident of one frequency:
    // 3 dB down above 20 kHz, and well down before the engine's Nyquist.
    EXPECT_GT(halfPower, 20000.0);
    EXPECT_LT(gainDecibels(rate, 21900.0), -20.0);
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

// 48 000 and 96 000 Hz take the fixed-ratio converter, 47 999 Hz the one
// of any ratio.
INSTANTIATE_TEST_SUITE_P(HostRates, RateConverterAt, testing::Values(48000.0, 96000.0, 47999.0),
                         [](const testing::TestParamInfo<double>& rate) {
                             return std::to_string(int(rate.param)) + "Hz";
                         });

// The same input gives the same bits whatever the pieces it comes in and
// goes out in: the converter alone (orvaly-render's writer) and as the
// plugin pulls it, at rates up and down, through both converters.
class RateConverterPieces : public testing::TestWithParam<double> {};

TEST_P(RateConverterPieces, SameBitsWhateverThePieces) {
    const double rate = GetParam();
    constexpr std::size_t kInputFrames = 20000;
    const std::vector<float> input = noise(kInputFrames);

    // In one call, then drained.
    StereoRateConverter whole(rate);
    std::vector<float> expected(2 * std::size_t(double(kInputFrames) * whole.ratio() + 1000));
    StereoRateConverter::Step step =
        whole.convert(input.data(), kInputFrames, expected.data(), expected.size() / 2);
    ASSERT_EQ(step.inputFramesUsed, kInputFrames);
    std::size_t made = step.outputFramesMade;
    while ((step = whole.convert(nullptr, 0, expected.data() + 2 * made, expected.size() / 2 - made,
                                 true))
               .outputFramesMade > 0) {
        made += step.outputFramesMade;
    }
    expected.resize(2 * made);
    EXPECT_GE(double(made), double(kInputFrames) * whole.ratio()) << "the drain brings out the end";

    // In pieces of random sizes in and out, with a reset and a second run.
    std::mt19937 random(3);
    StereoRateConverter pieces(rate);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        pieces.reset();
        std::vector<float> actual(expected.size() + 2);
        std::size_t used = 0, out = 0;
        while (true) {
            const std::size_t inCount = std::min<std::size_t>(random() % 700, kInputFrames - used);
            const std::size_t outCount =
                std::min<std::size_t>(1 + random() % 700, actual.size() / 2 - out);
            const bool end = used == kInputFrames;
            step = pieces.convert(input.data() + 2 * used, inCount, actual.data() + 2 * out,
                                  outCount, end);
            used += step.inputFramesUsed;
            out += step.outputFramesMade;
            if (end && step.outputFramesMade == 0) break;
        }
        ASSERT_EQ(out, made);
        EXPECT_EQ(Testing::firstDifference(expected.data(), actual.data(), expected.size()), -1);
    }

    // As the plugin pulls it, in host blocks of varying size: the same
    // frames, left and right apart.
    RateConverter plugin(rate);
    NoiseSource source(input);
    const uint32_t blockSizes[] = {1, 64, 511, 4096, 300, 0, 7};
    std::vector<float> left(4096), right(4096);
    std::size_t frame = 0;
    for (std::size_t block = 0; frame < made; ++block) {
        const auto size = uint32_t(
            std::min<std::size_t>(blockSizes[block % std::size(blockSizes)], made - frame));
        plugin.render(source, left.data(), right.data(), size);
        for (uint32_t i = 0; i < size; ++i, ++frame) {
            ASSERT_TRUE(Testing::sameSample(left[i], expected[2 * frame]) &&
                        Testing::sameSample(right[i], expected[2 * frame + 1]))
                << "frame " << frame;
        }
    }
}

// Each block renders about the player frames its own host frames take, so
// that the tick loop's work falls evenly on the blocks: never a whole chunk
// in one block and none in the next.
TEST_P(RateConverterPieces, PullsWhatEachBlockTakes) {
    class Counting : public FrameSource {
    public:
        void render(float* left, float* right, uint32_t frames) override {
            std::fill(left, left + frames, 0.25f);
            std::fill(right, right + frames, -0.25f);
            pulled += frames;
        }
        uint64_t pulled = 0;
    } source;
    const double rate = GetParam();
    RateConverter converter(rate);
    std::vector<float> left(4096), right(4096);
    // The first block also fills the filter's first half: the converter
    // reads that far ahead (48 taps, at half the rate 96) from then on.
    converter.render(source, left.data(), right.data(), 64);
    uint64_t hostFrames = 64;
    const double ahead = double(source.pulled) - 64.0 / converter.ratio();
    EXPECT_LE(ahead, 100.0);
    for (uint32_t size : {32u, 64u, 1u, 256u, 4096u, 7u, 64u, 64u, 64u}) {
        for (int block = 0; block < 50; ++block) {
            const uint64_t before = source.pulled;
            converter.render(source, left.data(), right.data(), size);
            hostFrames += size;
            const double share = double(size) / converter.ratio();
            EXPECT_LE(double(source.pulled - before), std::ceil(share) + 2.0) << size << " frames";
            EXPECT_LE(double(source.pulled), double(hostFrames) / converter.ratio() + ahead + 3.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, RateConverterPieces,
                         testing::Values(48000.0, 96000.0, 22050.0, 47999.0),
                         [](const testing::TestParamInfo<double>& rate) {
                             return std::to_string(int(rate.param)) + "Hz";
                         });

}  // namespace
}  // namespace Orv::Live
