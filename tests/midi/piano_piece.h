#pragma once

#include <cstdint>
#include <vector>

namespace Orv::Testing {

constexpr uint32_t kPianoPieceMicrosecondsPerQuarter = 600000;  // 100 beats per minute

// What a player adds to the notes: nothing, or, with each hand on a
// channel of its own (1 and 2), the piano's program, the sustain pedal
// held through each half bar, a volume (7) set at the start and an
// expression (11) swell over the third bar.
enum class PianoTouch { kNotesOnly, kPedalAndControllers };

// A short piano piece as a sequencer saves it: format 1, 384 ticks per
// quarter note, a tempo track, then one track per hand ("Right hand",
// "Left hand", both on channel 1) and no program changes.
std::vector<uint8_t> pianoPieceMidi(
    uint32_t microsecondsPerQuarter = kPianoPieceMicrosecondsPerQuarter,
    PianoTouch touch = PianoTouch::kNotesOnly);

constexpr uint32_t kPianoPieceRightNotes = 25;
constexpr uint32_t kPianoPieceLeftNotes = 32;

}  // namespace Orv::Testing
