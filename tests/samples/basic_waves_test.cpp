/*
 * Builds one BasicWaves from a fresh Random, once for the whole suite, and keeps it in a static
 * pointer that every test reads. Spot values of the sine, saw, square, triangle and pulse tables
 * are checked at cycle landmarks. The noise table is checked against the draws of a second
 * generator that starts from the same default seed.
 */
#include "samples/basic_waves.h"

#include <gtest/gtest.h>

#include "samples/random.h"

namespace Orv {
namespace {

class BasicWavesTest : public testing::Test {
protected:
    // Runs once before the suite's first test, so the tables are generated a single time and
    // shared.
    static void SetUpTestSuite() {
        Random random;
        waves = new BasicWaves(generateBasicWaves(random));
    }
    static void TearDownTestSuite() {
        delete waves;
        waves = nullptr;
    }
    static BasicWaves* waves;
};
// A static data member needs this definition outside the class; it stays null until SetUpTestSuite
// runs.
BasicWaves* BasicWavesTest::waves = nullptr;

TEST_F(BasicWavesTest, ValuesAtTheCycleLandmarks) {
    struct Case {
        const char* wave;
        const float* data;
        uint32_t index;
        float expected;
    };
    const BasicWaves& w = *waves;
    // Indices 11025, 22050 and 33075 are the quarter, half and three-quarter points of a
    // 44100-sample cycle. For the saw, k = 44099 gives -1 + 2 * 44099 / 44100 = 1 - 2/44100.
    const Case cases[] = {
        // sin(-pi rounded to float) is not 0: the float pi lies above pi.
        {"sine", w.sine.get(), 0, 8.742278e-08f},
        {"sine", w.sine.get(), 11025, -1.0f},
        {"sine", w.sine.get(), 22050, 0.0f},
        {"sine", w.sine.get(), 33075, 1.0f},
        {"saw", w.saw.get(), 0, -1.0f},
        {"saw", w.saw.get(), 22050, 0.0f},
        {"saw", w.saw.get(), 44099, 0x1.fffa0ep-1f},  // 0.99995464
        {"square", w.square.get(), 0, -1.0f},
        {"square", w.square.get(), 22049, -1.0f},
        {"square", w.square.get(), 22050, 1.0f},
        {"square", w.square.get(), 44099, 1.0f},
        {"triangle", w.triangle.get(), 0, -1.0f},
        {"triangle", w.triangle.get(), 11025, 0.0f},
        {"triangle", w.triangle.get(), 22049, 0.9999093f},
        {"triangle", w.triangle.get(), 22050, 1.0f},
        {"triangle", w.triangle.get(), 44099, -0.9999093f},
        {"pulse", w.pulse.get(), 0, -1.0f},
        {"pulse", w.pulse.get(), 9999, -1.0f},
        {"pulse", w.pulse.get(), 10000, 1.0f},
        {"pulse", w.pulse.get(), 44099, 1.0f},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ on floats is exact, so each expected value is the bit pattern the generator
        // must produce.
        EXPECT_EQ(c.data[c.index], c.expected) << c.wave << "[" << c.index << "]";
    }
}

TEST_F(BasicWavesTest, NoiseIsTheGeneratorsFirstDraws) {
    // A new default-seeded generator repeats the draws SetUpTestSuite's generator made, as long as
    // the noise takes that generator's first draws.
    Random random;
    for (uint32_t i = 0; i < BasicWaves::kLength; ++i) {
        // ASSERT stops at the first mismatch instead of reporting up to kLength failures.
        ASSERT_EQ(waves->noise[i], random.next()) << "noise[" << i << "]";
    }
}

}  // namespace
}  // namespace Orv
