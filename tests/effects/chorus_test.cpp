#include "effects/chorus.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/same_samples.h"

namespace Orv::Effects {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Input to a chorus at sample n: varied, bounded, never silent.
float testSignal(int n) {
    return static_cast<float>((n * 37) % 101) / 50.0f - 1.0f;
}

TEST(Chorus, DefaultsDeriveLengthAndDepthInSamples) {
    Chorus chorus;
    EXPECT_EQ(chorus.lineLength(), 661);  // 15 ms
    EXPECT_EQ(chorus.depth(), 33.0f);     // 0.75 ms
}

TEST(Chorus, LengthAndDepthAreHeldInsideTheLine) {
    // In range the truncated products are kept as they are; outside, the
    // length is held to 1..1323 slots and the depth to a quarter of the
    // length either way.
    struct Case {
        float lineMilliseconds;
        float depthMilliseconds;
        int32_t lineLength;
        float depth;
    };
    const Case cases[] = {
        {15.0f, 0.75f, 661, 33.0f},
        {15.0f, 1.0f, 661, 44.0f},
        {15.0f, -0.75f, 661, -33.0f},
        {15.0f, 0.01f, 661, 0.0f},
        {30.0f, 7.483f, 1322, 330.0f},  // a quarter of the line exactly
        {1.0f, 0.2f, 44, 8.0f},
        // Out of range.
        {30.0f, 10.0f, 1322, 330.0f},
        {15.0f, 100.0f, 661, 165.0f},
        {15.0f, -100.0f, 661, -165.0f},
        {15.0f, kNan, 661, 0.0f},
        {15.0f, kInf, 661, 165.0f},
        {31.0f, 1.0f, 1323, 44.0f},
        {1e30f, 100.0f, 1323, 330.0f},
        {kInf, 1.0f, 1323, 44.0f},
        {0.0f, 0.75f, 1, 0.0f},
        {0.01f, 0.75f, 1, 0.0f},
        {-15.0f, 0.75f, 1, 0.0f},
        {-kInf, -kInf, 1, 0.0f},
        {kNan, kNan, 1, 0.0f},
    };
    for (const Case& c : cases) {
        Chorus chorus;
        chorus.setParameter(Chorus::kLineMilliseconds, c.lineMilliseconds);
        chorus.setParameter(Chorus::kDepthMilliseconds, c.depthMilliseconds);
        EXPECT_EQ(chorus.lineLength(), c.lineLength)
            << c.lineMilliseconds << " ms, depth " << c.depthMilliseconds;
        EXPECT_EQ(chorus.depth(), c.depth)
            << c.lineMilliseconds << " ms, depth " << c.depthMilliseconds;
    }
}

TEST(Chorus, FirstSampleReadsSilentTapsAndIsNormalised) {
    for (float input : {1.0f, 0.5f, -0.3f, 0.77f}) {
        Chorus chorus;
        const float expected = static_cast<float>(double(input) / (1.0 + double(0.55f)));
        EXPECT_EQ(chorus.process(input), expected) << input;
        EXPECT_FLOAT_EQ(expected, input / 1.55f);
    }
}

TEST(Chorus, StillTapsDelayAnImpulseAndMixByNormalisedWeights) {
    // With no swing the taps sit at the truncated offsets 165, 330 and 495 of
    // the 661-slot line, so an impulse comes back after 661 minus those.
    struct Case {
        float dryWeight;
        float wetWeight;
    };
    const Case cases[] = {{1.0f, 0.55f}, {1.0f, 0.0f}, {0.0f, 1.0f},
                          {0.0f, 0.3f},  {1.0f, 1.0f}, {0.25f, 2.0f}};
    for (const Case& c : cases) {
        Chorus chorus;
        chorus.setParameter(Chorus::kDepthMilliseconds, 0.0f);
        chorus.setParameter(Chorus::kDryWeight, c.dryWeight);
        chorus.setParameter(Chorus::kWetWeight, c.wetWeight);
        const double sum = double(c.dryWeight) + double(c.wetWeight);
        const float direct = static_cast<float>(double(c.dryWeight) / sum);
        const float echo = static_cast<float>((1.0 / 3.0) * double(c.wetWeight) / sum);
        for (int n = 0; n < 1400; ++n) {
            const float out = chorus.process(n == 0 ? 1.0f : 0.0f);
            const bool echoSample = n == 166 || n == 331 || n == 496;
            ASSERT_EQ(out, n == 0       ? direct
                           : echoSample ? echo
                                        : 0.0f)
                << "dry " << c.dryWeight << ", wet " << c.wetWeight << ", sample " << n;
        }
        if (c.dryWeight == 0.0f) {
            EXPECT_FLOAT_EQ(echo, 1.0f / 3.0f);  // the plain mean of the taps
        }
    }
}

TEST(Chorus, DryOnlyPassesTheInput) {
    Chorus chorus;
    chorus.setParameter(Chorus::kWetWeight, 0.0f);
    for (int n = 0; n < 3000; ++n) {
        ASSERT_EQ(chorus.process(testSignal(n)), testSignal(n)) << n;
    }
}

TEST(Chorus, CancellingWeightsGiveSilence) {
    Chorus chorus;
    chorus.setParameter(Chorus::kDryWeight, 0.5f);
    chorus.setParameter(Chorus::kWetWeight, -0.5f);
    for (int n = 0; n < 1000; ++n) {
        ASSERT_EQ(chorus.process(testSignal(n)), 0.0f) << n;
    }
    Chorus empty;
    empty.setParameter(Chorus::kDryWeight, 0.0f);
    empty.setParameter(Chorus::kWetWeight, 0.0f);
    EXPECT_EQ(empty.process(1.0f), 0.0f);
}

TEST(Chorus, OneMillisecondDepthWithEqualWeights) {
    Chorus chorus;
    chorus.setParameter(Chorus::kWetWeight, 1.0f);
    chorus.setParameter(Chorus::kDepthMilliseconds, 1.0f);
    ASSERT_EQ(chorus.depth(), 44.0f);

    // Half the input plus half the mean of the taps: an impulse returns as
    // 1/6 per tap that reads it, each tap within its own 44-sample swing
    // around the delays 166, 331 and 496 (tap 2, 1 and 0).
    EXPECT_EQ(chorus.process(1.0f), 0.5f);
    int windowHits[3] = {0, 0, 0};
    for (int n = 1; n < 1400; ++n) {
        const float out = chorus.process(0.0f);
        if (out == 0.0f) {
            continue;
        }
        EXPECT_TRUE(out == static_cast<float>(1.0 / 6.0) || out == static_cast<float>(2.0 / 6.0) ||
                    out == 0.5f)
            << "sample " << n << ": " << out;
        bool inWindow = false;
        const int centres[3] = {166, 331, 496};
        for (int w = 0; w < 3; ++w) {
            if (std::abs(n - centres[w]) <= 45) {
                ++windowHits[w];
                inWindow = true;
            }
        }
        EXPECT_TRUE(inWindow) << "sample " << n;
    }
    for (int w = 0; w < 3; ++w) {
        EXPECT_GE(windowHits[w], 1) << "window " << w;
    }
}

TEST(Chorus, PhasesWrapFromOneToMinusOneButNeverFromBelow) {
    // At 11025 Hz the oscillators step by 0.25, 0.5 and 1 per sample.
    Chorus chorus;
    chorus.setParameter(Chorus::kRateHz, 11025.0f);
    const float expected[][3] = {
        {-0.25f, 0.5f, -0.5f},  // 0.5 + 1 = 1.5 wraps to -0.5
        {0.0f, -1.0f, 0.5f},    // exactly 1 wraps to -1
        {0.25f, -0.5f, -0.5f}, {0.5f, 0.0f, 0.5f}, {0.75f, 0.5f, -0.5f}, {-1.0f, -1.0f, 0.5f},
    };
    for (const auto& row : expected) {
        chorus.process(0.0f);
        for (int k = 0; k < Chorus::kTapCount; ++k) {
            EXPECT_EQ(chorus.phases()[k], row[k]) << "oscillator " << k;
        }
    }

    Chorus backwards;
    backwards.setParameter(Chorus::kRateHz, -11025.0f);
    for (int n = 0; n < 4; ++n) {
        backwards.process(0.0f);
    }
    EXPECT_EQ(backwards.phases()[0], -1.5f);
    EXPECT_EQ(backwards.phases()[1], -2.0f);
    EXPECT_EQ(backwards.phases()[2], -3.5f);
}

TEST(Chorus, IndexPastTheWetWeightChangesNothing) {
    // The wet weight is the last parameter; a setting past it is ignored.
    Chorus plain;
    Chorus altered;
    ASSERT_EQ(altered.parameterCount(), 5u);
    altered.setParameter(5, -123.0f);
    for (int n = 0; n < 5000; ++n) {
        ASSERT_EQ(plain.process(testSignal(n)), altered.process(testSignal(n))) << n;
    }
    altered.setParameter(5, kNan);
    for (int n = 0; n < 100; ++n) {
        ASSERT_EQ(plain.process(testSignal(n)), altered.process(testSignal(n))) << n;
    }
}

TEST(Chorus, OffsetsKeptBetweenSinesMatchASineEveryFrame) {
    // A chorus works a tap's sine out only when the phase has moved far
    // enough to change the tap's whole-sample offset. The reference works it
    // out every frame: onParametersChanged, with the parameters unchanged,
    // forgets what was kept and nothing else.
    struct Case {
        float lineMilliseconds;
        float depthMilliseconds;
        float rateHz;
    };
    const Case cases[] = {
        {15.0f, 0.75f, 2.25f},  {30.0f, 7.483f, 2.25f},   {30.0f, 7.483f, 0.01f},
        {30.0f, -7.483f, 9.0f}, {30.0f, 7.483f, 5000.0f}, {15.0f, 0.75f, -9.0f},
        {15.0f, 7.0f, 1e6f},    {15.0f, 7.0f, -3e38f},    {0.05f, 0.75f, 2.25f},
        {15.0f, 0.0f, 2.25f},   {15.0f, 0.75f, kNan},     {15.0f, 0.75f, kInf},
    };
    for (const Case& c : cases) {
        Chorus chorus;
        Chorus reference;
        for (Chorus* each : {&chorus, &reference}) {
            each->setParameter(Chorus::kLineMilliseconds, c.lineMilliseconds);
            each->setParameter(Chorus::kDepthMilliseconds, c.depthMilliseconds);
            each->setParameter(Chorus::kRateHz, c.rateHz);
        }
        for (int n = 0; n < 100000; ++n) {
            reference.onParametersChanged();
            const float input = testSignal(n);
            const float out = chorus.process(input);
            const float expected = reference.process(input);
            ASSERT_TRUE(Testing::sameSample(out, expected))
                << c.lineMilliseconds << " ms, depth " << c.depthMilliseconds << ", rate "
                << c.rateHz << ", sample " << n << ": " << out << " for " << expected;
        }
    }
}

// A host may run the chorus through silence before its song starts:
// restarting its time there gives the frames of a chorus that starts with
// the song, which it does not give otherwise.
TEST(Chorus, RestartedTimeAfterSilencePlaysAsAFreshChorus) {
    std::vector<float> song(20000);
    for (std::size_t i = 0; i < song.size(); ++i) {
        song[i] = std::sin(0.05f * float(i)) * (i % 1000 < 500 ? 1.0f : 0.25f);
    }
    const auto played = [&song](Chorus& chorus) {
        std::vector<float> out;
        for (const float sample : song) out.push_back(chorus.process(sample));
        return out;
    };
    Chorus fresh;
    const std::vector<float> expected = played(fresh);
    for (const bool restart : {true, false}) {
        Chorus late;
        for (int i = 0; i < 3001; ++i) late.process(0.0f);
        if (restart) late.restartTime();
        const std::vector<float> out = played(late);
        const long difference =
            Testing::firstDifference(out.data(), expected.data(), expected.size());
        if (restart) {
            EXPECT_EQ(difference, -1);
        } else {
            EXPECT_NE(difference, -1);
        }
    }
}

TEST(Chorus, AnyParametersKeepEveryAccessInsideTheLine) {
    // Runs each setting long enough for every tap to sweep its range; the
    // sanitizer build catches an access outside the line. Rates cover phases
    // that run off without bound (negative, huge) and non-finite ones.
    struct Case {
        float lineMilliseconds;
        float depthMilliseconds;
        float rateHz;
    };
    const Case cases[] = {
        {30.0f, 7.483f, 2.25f},  // widest in-range swing
        {30.0f, 7.483f, 5000.0f}, {0.0f, 0.75f, 2.25f},    {0.05f, 0.75f, 2.25f},  // 2 slots
        {100.0f, 100.0f, 2.25f},  {15.0f, -100.0f, 2.25f}, {15.0f, 0.75f, -9.0f},
        {15.0f, 7.0f, -3e38f},    {15.0f, 7.0f, 3e38f},    {15.0f, 0.75f, kInf},
        {15.0f, 0.75f, kNan},     {kNan, kNan, kNan},
    };
    for (const Case& c : cases) {
        Chorus chorus;
        chorus.setParameter(Chorus::kLineMilliseconds, c.lineMilliseconds);
        chorus.setParameter(Chorus::kDepthMilliseconds, c.depthMilliseconds);
        chorus.setParameter(Chorus::kRateHz, c.rateHz);
        for (int n = 0; n < 30000; ++n) {
            const float out = chorus.process(testSignal(n));
            ASSERT_LE(std::fabs(out), 1.0f)
                << c.lineMilliseconds << " ms, depth " << c.depthMilliseconds << ", rate "
                << c.rateHz << ", sample " << n;
        }
    }

    // A length shrunk below the write index: the old index is still written,
    // then wraps by the new length.
    Chorus chorus;
    chorus.setParameter(Chorus::kLineMilliseconds, 30.0f);
    for (int n = 0; n < 1200; ++n) {
        chorus.process(testSignal(n));
    }
    chorus.setParameter(Chorus::kLineMilliseconds, 1.0f);
    for (int n = 0; n < 200; ++n) {
        ASSERT_LE(std::fabs(chorus.process(testSignal(n))), 1.0f) << n;
    }
}

}  // namespace
}  // namespace Orv::Effects
