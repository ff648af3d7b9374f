/*
 * Checks LevelMeter. measure keeps the largest magnitude as peak and counts samples beyond ±1 as
 * clipped, with NaN counting as neither. peakDbfs gives that peak in decibels relative to full
 * scale.
 */
#include "render/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Orv {
namespace {

TEST(LevelMeter, PeakIsTheLargestMagnitudeAndClippingCountsWhatTheConversionClamps) {
    struct Case {
        std::vector<float> samples;
        float peak;
        uint64_t clipped;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Exactly ±1 is full scale and not clipped; 1.0000001 and -1.5 both are. -inf is both the peak
    // and one clip.
    const Case cases[] = {
        {{}, 0.0f, 0},
        {{0.0f, -0.0f}, 0.0f, 0},
        {{0.25f, -0.5f, 0.125f}, 0.5f, 0},
        {{1.0f, -1.0f}, 1.0f, 0},  // full scale is not clipped
        {{1.0000001f, -1.5f, 0.5f}, 1.5f, 2},
        {{nan, 0.25f}, 0.25f, 0},  // NaN becomes 0 in 16 bits, neither peak nor clip
        {{-inf}, inf, 1},
    };
    for (const Case& c : cases) {
        LevelMeter meter;
        meter.measure(c.samples.data(), c.samples.size());
        EXPECT_EQ(meter.peak, c.peak) << c.samples.size();
        EXPECT_EQ(meter.clippedSamples, c.clipped) << c.samples.size();
    }
    LevelMeter halfScale;
    const float half = 0.5f;
    halfScale.measure(&half, 1);
    // 20·log10(0.5) ≈ -6.0206 dB; a meter that measured nothing has peak 0, whose level is
    // infinite.
    EXPECT_NEAR(halfScale.peakDbfs(), -6.0206, 1e-4);
    EXPECT_TRUE(std::isinf(LevelMeter{}.peakDbfs()));
}

}  // namespace
}  // namespace Orv
