#pragma once

#include <cstdint>
#include <vector>

namespace Orv::Testing {

// A short piano piece as a sequencer saves it: format 1, 384 ticks per
// quarter note, a tempo track, then one track per hand ("Right hand",
// "Left hand", both on channel 1) and no program changes.
std::vector<uint8_t> pianoPieceMidi();

constexpr uint32_t kPianoPieceRightNotes = 25;
constexpr uint32_t kPianoPieceLeftNotes = 32;

}  // namespace Orv::Testing
