#pragma once

#include <cstdint>
#include <memory>

#include "base/audio_format.h"

namespace Orv {

// The one-cycle basic waves: one second of values each (44 100), played with
// root frequency 1.0, so a voice at f Hz repeats the cycle at 2 * f Hz.
struct BasicWaves {
    static constexpr uint32_t kLength = kFramesPerSecond;
    static constexpr uint32_t kHalfLength = kLength / 2;
    static constexpr uint32_t kPulseLowLength = 10000;

    std::unique_ptr<float[]> sine;      // starts at phase -pi
    std::unique_ptr<float[]> saw;       // rising from -1
    std::unique_ptr<float[]> triangle;  // rising from -1 to 1 at the half
    std::unique_ptr<float[]> square;    // -1 for the first half, then 1
    std::unique_ptr<float[]> pulse;     // -1 for the first 10 000 values, then 1
    std::unique_ptr<float[]> noise;     // 44 100 draws of nextRandom
};

// Fills all six in one pass of increasing index; advances randomSeed by 44 100
// draws.
BasicWaves generateBasicWaves();

}  // namespace Orv
