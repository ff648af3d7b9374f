#pragma once

#include <cstdint>

// The one audio format of the whole system: every wave, effect, block and
// file runs at this rate, in stereo frames of two 32-bit floats (left, right).
namespace Orv {

inline constexpr uint32_t kFramesPerSecond = 44100;
inline constexpr uint32_t kChannelsPerFrame = 2;
inline constexpr uint32_t kBytesPerFrame = kChannelsPerFrame * sizeof(float);

}  // namespace Orv
