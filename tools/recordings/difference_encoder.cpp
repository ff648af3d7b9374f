/*
 * Turns a recipe into one block of signed byte differences. The opening bytes are summed as given,
 * and the waveform after them is rounded onto the even grid, with each rounding error carried into
 * the next sample. The sound's first and last values are then forced away from 0, and every value
 * past the sound stays 0.
 */
#include "recordings/difference_encoder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Orv::Recordings {

namespace {

constexpr int32_t kGridStep = 2;

int32_t nearestGridValue(double value) {
  const auto steps = static_cast<int32_t>(std::lround(value / kGridStep));
  // For example, 7.2 / 2 = 3.6 rounds to 4 steps, giving 8, while 100 clamps to 60.
  return std::clamp(steps * kGridStep, kLowestValue, kHighestValue);
}

// Smallest audible step in the direction of the designed value.
int32_t keepAudible(int32_t quantised, double designed) {
  if (quantised != 0) {
    return quantised;
  }
  return designed < 0.0 ? -kGridStep : kGridStep;
}

}  // namespace

std::vector<uint8_t> encodeBlock(const BlockRecipe& recipe) {
  const size_t soundStart = recipe.openingBytes.size();
  const size_t soundLength = recipe.waveform.size();
  if (soundStart >= soundLength || soundLength >= recipe.blockBytes) {
    throw std::invalid_argument(
        "the sound must start after its opening and end before its block does");
  }

  std::vector<int32_t> values(recipe.blockBytes, 0);
  int32_t running = 0;
  for (size_t i = 0; i < soundStart; ++i) {
    running += recipe.openingBytes[i];
    values[i] = running;
  }

  double carriedError = 0.0;
  for (size_t i = soundStart; i < soundLength; ++i) {
    const double wanted = recipe.waveform[i] + carriedError;
    values[i] = nearestGridValue(wanted);
    // Wanting 1.5 gives 2 and an error of -0.5, so the next sample's target is lowered by 0.5.
    carriedError = wanted - values[i];
  }
  values[soundStart] = keepAudible(values[soundStart], recipe.waveform[soundStart]);
  values[soundLength - 1] = keepAudible(values[soundLength - 1], recipe.waveform[soundLength - 1]);

  std::vector<uint8_t> bytes(recipe.blockBytes);
  int32_t previous = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    // The differences of the running sums give back each opening byte exactly, so the opening
    // comes out byte for byte.
    bytes[i] = static_cast<uint8_t>(static_cast<int8_t>(values[i] - previous));
    previous = values[i];
  }
  return bytes;
}

}  // namespace Orv::Recordings
