#include "effects/reverb.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace Orv::Effects {
namespace {

std::vector<float> impulseResponse(Reverb& reverb, float impulse, size_t count) {
    std::vector<float> out(count);
    for (size_t n = 0; n < count; ++n) {
        out[n] = reverb.process(n == 0 ? impulse : 0.0f);
    }
    return out;
}

TEST(Reverb, FirstSampleThroughSilentLines) {
    // Every comb returns the input, their mean is the input, and the four
    // allpasses each scale a first input by -0.5: 0.5 becomes 0.03125.
    Reverb reverb;
    const float out = reverb.process(0.5f);
    EXPECT_EQ(out, static_cast<float>(0.03125 * double(0.1f) + 0.5));
    EXPECT_FLOAT_EQ(out, 0.503125f);

    // 1.00625 and -1.00625 are clipped to exactly 1 and -1.
    Reverb up;
    EXPECT_EQ(up.process(1.0f), 1.0f);
    Reverb down;
    EXPECT_EQ(down.process(-1.0f), -1.0f);
}

TEST(Reverb, WetImpulseShowsTheFirstAllpassEchoes) {
    Reverb reverb;
    reverb.setParameter(Reverb::kDryLevel, 0.0f);
    reverb.setParameter(Reverb::kWetLevel, 1.0f);
    const std::vector<float> out = impulseResponse(reverb, 1.0f, 442);
    EXPECT_EQ(out[0], 0.0625f);
    for (size_t n = 1; n < out.size(); ++n) {
        const bool echo = n == 225 || n == 341 || n == 441;
        EXPECT_EQ(out[n], echo ? -0.09375f : 0.0f) << "sample " << n;
    }
}

TEST(Reverb, CombEchoesStartAtTheShortestComb) {
    // Without feedback every comb passes its input, whatever its damping, and
    // only the allpass chain remains.
    Reverb allpassOnly;
    Reverb otherDamping;
    Reverb full;
    for (Reverb* reverb : {&allpassOnly, &otherDamping, &full}) {
        reverb->setParameter(Reverb::kDryLevel, 0.0f);
        reverb->setParameter(Reverb::kWetLevel, 1.0f);
    }
    allpassOnly.setParameter(Reverb::kFeedback, 0.0f);
    otherDamping.setParameter(Reverb::kFeedback, 0.0f);
    otherDamping.setParameter(Reverb::kDamping, 0.9f);

    const std::vector<float> bare = impulseResponse(allpassOnly, 1.0f, 4000);
    EXPECT_EQ(impulseResponse(otherDamping, 1.0f, 4000), bare);
    const std::vector<float> withCombs = impulseResponse(full, 1.0f, 4000);
    for (size_t n = 0; n < 1116; ++n) {
        ASSERT_EQ(withCombs[n], bare[n]) << "sample " << n;
    }
    // The 1116-sample comb echoes first, with weight (feedback - damping) x
    // feedback, a mean over eight combs, and the allpass chain's (-0.5)^4.
    const double echo = (double(0.84f) - double(0.2f)) * double(0.84f) / 8.0 * 0.0625;
    EXPECT_NEAR(withCombs[1116] - bare[1116], echo, 1e-7);
}

TEST(Reverb, ClipLimitsOnlyTheOutput) {
    Reverb loud;
    Reverb quiet;
    loud.setParameter(Reverb::kDryLevel, 0.0f);
    loud.setParameter(Reverb::kWetLevel, 1.0f);
    quiet.setParameter(Reverb::kDryLevel, 0.0f);
    quiet.setParameter(Reverb::kWetLevel, 0.25f);
    const std::vector<float> clipped = impulseResponse(loud, 32.0f, 226);
    const std::vector<float> scaled = impulseResponse(quiet, 32.0f, 226);
    EXPECT_EQ(clipped[0], 1.0f);     // 2 inside
    EXPECT_EQ(clipped[225], -1.0f);  // -3 inside
    EXPECT_EQ(scaled[0], 0.5f);
    EXPECT_EQ(scaled[225], -0.75f);  // the lines kept the unclipped -3
}

TEST(Reverb, TailEndsInExactSilence) {
    // Each pass round a comb loses about a third (feedback 0.84 through a
    // low-pass with DC gain 0.8), so an impulse falls below 0.00001 within
    // about 30 passes, under a second. The flushes then leave exact zeros;
    // unflushed, the values would run on through the subnormals for seconds.
    Reverb reverb;
    const std::vector<float> out = impulseResponse(reverb, 1.0f, 6 * 44100);
    size_t lastSound = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        if (out[n] != 0.0f) {
            lastSound = n;
        }
    }
    EXPECT_GT(lastSound, 22050u);
    EXPECT_LT(lastSound, 66150u);
}

}  // namespace
}  // namespace Orv::Effects
