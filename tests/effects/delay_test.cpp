#include "effects/delay.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Orv::Effects {
namespace {

// Output of `delay` for a unit impulse followed by `count - 1` zeros.
std::vector<float> impulseResponse(Delay& delay, size_t count) {
    std::vector<float> out(count);
    for (size_t n = 0; n < count; ++n) {
        out[n] = delay.process(n == 0 ? 1.0f : 0.0f);
    }
    return out;
}

// Echo gain per pass: 1 - echo loss, not rounded on its own.
float echoOf(float previous, float echoLoss) {
    return static_cast<float>((1.0 - double(echoLoss)) * double(previous));
}

TEST(Delay, DefaultsEchoEveryHalfSecondAtTwoThirds) {
    Delay delay;
    EXPECT_EQ(delay.values[Delay::kDelaySeconds], 0.5f);
    EXPECT_EQ(delay.values[Delay::kEchoLoss], 0.33f);

    const std::vector<float> out = impulseResponse(delay, 3 * 22050 + 1);
    const float first = echoOf(1.0f, 0.33f);
    const float second = echoOf(first, 0.33f);
    const float third = echoOf(second, 0.33f);
    for (size_t n = 0; n < out.size(); ++n) {
        switch (n) {
            case 0: EXPECT_EQ(out[n], 1.0f); break;
            case 22050: EXPECT_EQ(out[n], first); break;
            case 44100: EXPECT_EQ(out[n], second); break;
            case 66150: EXPECT_EQ(out[n], third); break;
            default: ASSERT_EQ(out[n], 0.0f) << "sample " << n;
        }
    }
    EXPECT_NEAR(first, 0.67f, 1e-6);
    EXPECT_NEAR(second, 0.67f * 0.67f, 1e-6);
}

TEST(Delay, LengthFromDelayTime) {
    // Delay times in seconds and the sample at which the impulse returns.
    // Lengths 0 and 1 both feed every output into the next one; times outside
    // 0..1 s are held to the one-second line.
    struct Case {
        float delaySeconds;
        size_t echoSample;
    };
    const Case cases[] = {
        {0.0f, 1},
        {0.00001f, 1},  // 0.441 samples
        {0.00003f, 1},  // 1.323 samples
        {0.0001f, 4},   // 4.41 samples
        {0.25f, 11025},
        {1.0f, 44100},
        // Out of range: clamped to the line.
        {-0.5f, 1},
        {-std::numeric_limits<float>::infinity(), 1},
        {std::numeric_limits<float>::quiet_NaN(), 1},
        {1.5f, 44100},
        {1e30f, 44100},
        {std::numeric_limits<float>::infinity(), 44100},
    };
    for (const Case& c : cases) {
        Delay delay;
        delay.setParameter(Delay::kDelaySeconds, c.delaySeconds);
        const std::vector<float> out = impulseResponse(delay, 44100 + 2);
        const float echo = echoOf(1.0f, 0.33f);
        for (size_t n = 1; n < c.echoSample; ++n) {
            ASSERT_EQ(out[n], 0.0f) << "delay " << c.delaySeconds << " s, sample " << n;
        }
        EXPECT_EQ(out[c.echoSample], echo) << "delay " << c.delaySeconds << " s";
        EXPECT_LT(delay.lineIndex(), Delay::kLineLengthSamples);
    }
}

TEST(Delay, ShortLengthsFeedEachOutputIntoTheNext) {
    for (float delaySeconds : {0.0f, 0.00003f}) {
        Delay delay;
        delay.setParameter(Delay::kDelaySeconds, delaySeconds);
        float previous = 0.0f;
        for (int n = 0; n < 50; ++n) {
            const float input = (n % 7 == 0) ? 0.5f : -0.125f;
            const float expected =
                static_cast<float>(double(input) + (1.0 - double(0.33f)) * double(previous));
            const float out = delay.process(input);
            ASSERT_EQ(out, expected) << "delay " << delaySeconds << " s, sample " << n;
            ASSERT_EQ(delay.lineIndex(), 0u);
            previous = out;
        }
    }
}

TEST(Delay, FullEchoLossPassesTheInput) {
    Delay delay;
    delay.setParameter(Delay::kDelaySeconds, 0.001f);
    delay.setParameter(Delay::kEchoLoss, 1.0f);
    for (int n = 0; n < 500; ++n) {
        const float input = static_cast<float>(n % 13) * 0.0625f - 0.375f;
        ASSERT_EQ(delay.process(input), input) << n;
    }
}

TEST(Delay, TinyOutputIsReturnedButStoredAsSilence) {
    Delay delay;
    EXPECT_EQ(delay.process(0.000005f), 0.000005f);
    EXPECT_EQ(delay.process(0.00001f), 0.00001f);  // at the threshold: kept
    for (size_t n = 2; n < 22050; ++n) {
        delay.process(0.0f);
    }
    EXPECT_EQ(delay.process(0.0f), 0.0f);
    EXPECT_EQ(delay.process(0.0f), echoOf(0.00001f, 0.33f));
}

TEST(Delay, ShortenedTimeSendsTheIndexBackToTheStart) {
    Delay delay;
    delay.process(1.0f);
    for (uint32_t n = 1; n < 15000; ++n) {
        delay.process(0.0f);
    }
    ASSERT_EQ(delay.lineIndex(), 15000u);
    // 15000 lies beyond the new length of 11025: the next sample still uses
    // slot 15000, then the index returns to 0, where the impulse waits.
    delay.setParameter(Delay::kDelaySeconds, 0.25f);
    EXPECT_EQ(delay.process(0.0f), 0.0f);
    EXPECT_EQ(delay.lineIndex(), 0u);
    EXPECT_EQ(delay.process(0.0f), echoOf(1.0f, 0.33f));
    EXPECT_EQ(delay.lineIndex(), 1u);
}

}  // namespace
}  // namespace Orv::Effects
