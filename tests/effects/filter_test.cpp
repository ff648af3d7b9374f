#include "effects/filter.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Orv::Effects {
namespace {

// Feeds `count` copies of `input`; returns the last output.
float settle(Filter& filter, float input, int count) {
    float out = 0.0f;
    for (int n = 0; n < count; ++n) {
        out = filter.process(input);
    }
    return out;
}

TEST(Filter, DefaultCoefficients) {
    Filter filter;
    EXPECT_EQ(filter.values[Filter::kLowWeight], 1.0f);
    EXPECT_EQ(filter.values[Filter::kCutoffFraction], 0.05f);
    EXPECT_NEAR(filter.frequencyCoefficient(), 0.156918f, 1e-6);  // 1102.5 Hz
    EXPECT_NEAR(filter.damping(), 0.519834f, 1e-6);               // from resonance 0.3
    EXPECT_NEAR(filter.drive(), 0.01f, 1e-9);
}

TEST(Filter, CoefficientsFromCutoffAndResonance) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float cutoff;
        float resonance;
        float frequencyCoefficient;
        float damping;
    };
    // The damping is the smallest of 2, 2/f - f/2 and 2(1 - resonance^0.25).
    const Case cases[] = {
        // Half the rate and above are held to a quarter of the output rate:
        // f = 2 sin(pi/4), and the limit 2/f - f/2 = 1/sqrt(2) bounds the damping.
        {"half rate, no resonance", 0.5f, 0.0f, 1.4142135f, 0.7071068f},
        {"full rate, no resonance", 1.0f, 0.0f, 1.4142135f, 0.7071068f},
        {"half rate, default resonance", 0.5f, 0.3f, 1.4142135f, 0.519834f},
        {"full rate, default resonance", 1.0f, 0.3f, 1.4142135f, 0.519834f},
        {"no resonance takes the limit", 0.05f, 0.0f, 0.156918f, 2.0f},
        {"full resonance gives no damping", 0.05f, 1.0f, 0.156918f, 0.0f},
        // f = 0 divides to +infinity; the bound of 2 applies.
        {"cutoff 0", 0.0f, 0.3f, 0.0f, 0.519834f},
        {"cutoff 0, no resonance", 0.0f, 0.0f, 0.0f, 2.0f},
        // No real fourth root: the NaN candidate loses to the limit.
        {"negative resonance", 0.05f, -0.5f, 0.156918f, 2.0f},
        {"NaN resonance", 0.05f, nan, 0.156918f, 2.0f},
    };
    for (const Case& c : cases) {
        Filter filter;
        filter.setParameter(Filter::kCutoffFraction, c.cutoff);
        filter.setParameter(Filter::kResonance, c.resonance);
        EXPECT_NEAR(filter.frequencyCoefficient(), c.frequencyCoefficient, 1e-6) << c.name;
        EXPECT_NEAR(filter.damping(), c.damping, 1e-6) << c.name;
    }

    // At the highest cutoff the damping can only fall below the limit of
    // about 0.7071068: full resonance takes it to 0.
    Filter top;
    top.setParameter(Filter::kCutoffFraction, 1.0f);
    top.setParameter(Filter::kResonance, 1.0f);
    EXPECT_EQ(top.damping(), 0.0f);

    // Resonance above 1 gives a negative damping; nothing bounds it from below.
    Filter wild;
    wild.setParameter(Filter::kResonance, 16.0f);
    EXPECT_EQ(wild.damping(), -2.0f);
}

TEST(Filter, CoefficientsAreExactFloats) {
    // Bits worked out independently of this code for the settings the song
    // uses, so that a rounding step taken at the wrong place shows.
    struct Case {
        float cutoff;
        float resonance;
        float drive;
        float frequencyCoefficient;
        float damping;
        float driveCoefficient;
    };
    const Case cases[] = {
        {0.05f, 0.3f, 0.1f, 0x1.415e54p-3f, 0x1.0a27bcp-1f, 0x1.47ae16p-7f},
        {0.03f, 0.0f, 0.0f, 0x1.81e564p-4f, 2.0f, 0.0f},
        {0.025f, 0.25f, 0.0f, 0x1.419dcep-4f, 0x1.2bec34p-1f, 0.0f},
        {0.175f, 0.25f, 0.0f, 0x1.15f47cp-1f, 0x1.2bec34p-1f, 0.0f},
        {0.125f, 0.25f, 0.25f, 0x1.8f8b84p-2f, 0x1.2bec34p-1f, 0x1.99999ap-6f},
        {0.5f, 0.0f, 0.1f, 0x1.6a09e6p+0f, 0x1.6a09e8p-1f, 0x1.47ae16p-7f},
    };
    for (const Case& c : cases) {
        Filter filter;
        filter.setParameter(Filter::kCutoffFraction, c.cutoff);
        filter.setParameter(Filter::kResonance, c.resonance);
        filter.setParameter(Filter::kDrive, c.drive);
        EXPECT_EQ(filter.frequencyCoefficient(), c.frequencyCoefficient) << "cutoff " << c.cutoff;
        EXPECT_EQ(filter.damping(), c.damping)
            << "cutoff " << c.cutoff << ", resonance " << c.resonance;
        EXPECT_EQ(filter.drive(), c.driveCoefficient) << "drive " << c.drive;
    }
}

TEST(Filter, CutoffHalfAndFullGiveIdenticalBits) {
    Filter half;
    Filter full;
    half.setParameter(Filter::kCutoffFraction, 0.5f);
    full.setParameter(Filter::kCutoffFraction, 1.0f);
    EXPECT_EQ(half.frequencyCoefficient(), full.frequencyCoefficient());
    EXPECT_EQ(half.damping(), full.damping());
    for (int n = 0; n < 200; ++n) {
        const float input = static_cast<float>(n % 5) * 0.2f - 0.4f;
        ASSERT_EQ(half.process(input), full.process(input)) << n;
    }
}

TEST(Filter, LowPassSettlesJustShortOfAConstantInput) {
    Filter filter;
    const float out = settle(filter, 0.5f, 20000);
    EXPECT_NEAR(out, 0.5f, 0.0001f);
    // Once `band` flushes to 0 the state stops moving: the output is steady.
    EXPECT_EQ(filter.process(0.5f), out);
}

TEST(Filter, HighPassDecaysAConstantInputToSilence) {
    Filter filter;
    filter.setParameter(Filter::kLowWeight, 0.0f);
    filter.setParameter(Filter::kHighWeight, 1.0f);
    EXPECT_GT(filter.process(0.5f), 0.1f);
    EXPECT_LT(std::fabs(settle(filter, 0.5f, 20000)), 0.00001f);
}

TEST(Filter, ZeroWeightsSilenceTheOutputWhileTheStateRunsOn) {
    Filter muted;
    Filter reference;
    for (uint32_t weight = Filter::kLowWeight; weight <= Filter::kPeakWeight; ++weight) {
        muted.setParameter(weight, 0.0f);
    }
    for (int n = 0; n < 2000; ++n) {
        const float input = (n % 50 < 25) ? 0.5f : -0.25f;
        ASSERT_EQ(muted.process(input), 0.0f) << n;
        reference.process(input);
    }
    // Restoring the low-pass weight reveals the same state as a filter that
    // was never muted.
    muted.setParameter(Filter::kLowWeight, 1.0f);
    for (int n = 0; n < 100; ++n) {
        ASSERT_EQ(muted.process(0.125f), reference.process(0.125f)) << n;
    }
}

TEST(Filter, TinyInputReturnsAValueThenTheFlushLeavesSilence) {
    Filter filter;
    const float out = filter.process(0.000005f);
    EXPECT_NE(out, 0.0f);
    EXPECT_NEAR(out, 6e-8f, 1e-8f);
    EXPECT_EQ(filter.process(0.0f), 0.0f);
}

}  // namespace
}  // namespace Orv::Effects
