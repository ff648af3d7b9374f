/*
 * Builds the six one-cycle waves in one pass, each from the phase x, which runs from -1 towards 1.
 * Noise comes from nextRandom, so each call moves on the shared random state.
 */
#include "samples/basic_waves.h"

#include <cmath>

#include "samples/random.h"

namespace Orv {

namespace {
// Pi is rounded to float and then used as a double, so the sine's angle carries float rounding.
constexpr double kPiFloat = double(3.14159265358979323846f);
}  // namespace

BasicWaves generateBasicWaves() {
    constexpr uint32_t n = BasicWaves::kLength;
    BasicWaves waves{
        std::make_unique<float[]>(n), std::make_unique<float[]>(n), std::make_unique<float[]>(n),
        std::make_unique<float[]>(n), std::make_unique<float[]>(n), std::make_unique<float[]>(n),
    };
    for (uint32_t i = 0; i < n; ++i) {
        // Phase of the cycle, -1 to just below 1; 0 at the half.
        const float x = static_cast<float>(double(i) / double(BasicWaves::kHalfLength) - 1.0);
        const bool secondHalf = i >= BasicWaves::kHalfLength;
        waves.sine[i] =
            static_cast<float>(std::sin(double(static_cast<float>(double(x) * kPiFloat))));
        waves.saw[i] = x;
        waves.square[i] = secondHalf ? 1.0f : -1.0f;
        // For example, x = -1 gives -1, x = 0 gives 1, and x near 1 falls back towards -1.
        waves.triangle[i] = secondHalf ? static_cast<float>(1.0 - 2.0 * double(x))
                                       : static_cast<float>(2.0 * double(x) + 1.0);
        waves.pulse[i] = i >= BasicWaves::kPulseLowLength ? 1.0f : -1.0f;
        waves.noise[i] = nextRandom();
    }
    return waves;
}

}  // namespace Orv
