#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Orv::Recordings {

// Decoded values live on a grid of even steps in [kLowestValue, kHighestValue]:
// doubling a value or adding two neighbours then stays within signed 8 bits.
inline constexpr int32_t kLowestValue = -64;
inline constexpr int32_t kHighestValue = 60;

// One recording's stored block: the fixed opening bytes (the start of the
// transient, kept verbatim), the designed waveform in decoded-value units
// (index 0 is the block's first value; values under the opening are ignored),
// and the block's length in bytes. The waveform's length is the sound's
// length: everything from there to the end of the block is silence.
struct BlockRecipe {
  std::span<const int8_t> openingBytes;
  std::span<const double> waveform;
  uint32_t blockBytes;
};

// Quantises the waveform after the opening to the even grid and returns the
// block as differences (v[0] = byte 0, v[i] = v[i-1] + byte i).
//
// Rounding uses first-order error feedback, which pushes the quantisation
// error towards the top of the band and keeps a quiet tail alive as a sparse
// pattern instead of cutting it to silence. The first value after the opening
// and the last value of the sound are never quantised to 0, so the sound
// starts and ends exactly where the recipe says.
std::vector<uint8_t> encodeBlock(const BlockRecipe& recipe);

}  // namespace Orv::Recordings
