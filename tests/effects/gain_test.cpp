/*
 * Tests the gain effect. The default factor of 1 returns the input unchanged, and other factors
 * scale it and hold the result to -1..1, rounding the product once from double. A NaN product is
 * passed on rather than clipped.
 */
#include "effects/gain.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Orv::Effects {
namespace {

TEST(Gain, DefaultFactorPassesTheInput) {
    Gain gain;
    EXPECT_EQ(gain.values[Gain::kFactor], 1.0f);
    for (float input : {0.0f, 0.25f, -0.75f, 1.0f, -1.0f}) {
        EXPECT_EQ(gain.process(input), input) << input;
    }
}

TEST(Gain, ScalesAndClipsTheExactProduct) {
    struct Case {
        float factor;
        float input;
        float expected;
    };
    const Case cases[] = {
        {3.5f, 0.5f, 1.0f},
        {3.5f, -0.3f, -1.0f},
        // Inside the range the product is rounded once from double.
        {3.5f, -0.2f, static_cast<float>(3.5 * double(-0.2f))},
        {2.0f, 0.5f, 1.0f},
        {2.0f, -0.5f, -1.0f},
        {0.5f, 3.0f, 1.0f},
        {-4.0f, 0.5f, -1.0f},
        {0.0f, 1000.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Gain gain;
        gain.setParameter(Gain::kFactor, c.factor);
        EXPECT_EQ(gain.process(c.input), c.expected)
            << "factor " << c.factor << ", input " << c.input;
    }

    Gain booster;
    booster.setParameter(Gain::kFactor, 3.5f);
    // The double product rounds to a float that is close to -0.7 but not necessarily the float
    // nearest -0.7, so a 4-ulp comparison is used.
    EXPECT_FLOAT_EQ(booster.process(-0.2f), -0.7f);
}

TEST(Gain, NanProductPassesThrough) {
    Gain gain;
    EXPECT_TRUE(std::isnan(gain.process(std::numeric_limits<float>::quiet_NaN())));
    gain.setParameter(Gain::kFactor, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(gain.process(0.0f)));
    // Infinity times a tiny positive input is +infinity, which the clip holds to 1, unlike the NaN
    // that infinity times 0 gives.
    EXPECT_EQ(gain.process(1e-30f), 1.0f);
}

}  // namespace
}  // namespace Orv::Effects
