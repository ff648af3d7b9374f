#pragma once

#include <cstdint>
#include <vector>

namespace Orv::Composition {

// One note as the composer writes it: where it starts and how long it is held.
struct ScoreNote {
    uint32_t startTick;
    uint32_t lengthTicks;  // at least 1: the note-off follows the note-on
    uint8_t note;          // 69 is 440 Hz
    uint8_t velocity;      // 1 to 127
};

// The notes of a song, per track, and their encoding as the player's event
// stream: int32 track count, int32 tempo, then per track an int32 event count
// and its events (type u8, delta u16, note u8, velocity u8 for note-ons only),
// all little-endian.
class Score {
public:
    Score(uint32_t trackCount, uint32_t tempoBpm);

    void add(uint32_t track, const ScoreNote& note);

    uint32_t trackCount() const { return static_cast<uint32_t>(tracks_.size()); }
    const std::vector<ScoreNote>& notes(uint32_t track) const { return tracks_.at(track); }

    // Events of a track are ordered by tick; at one tick every note-off comes
    // before every note-on, so a chord can replace the previous one at the
    // same tick. Notes added at the same tick keep the order they were added
    // in. Throws std::logic_error for a note that starts again while it is
    // still held (one note-off would end both), a zero length, a zero or too
    // large velocity, or a gap between events beyond the 16-bit delta.
    std::vector<uint8_t> encode() const;

private:
    uint32_t tempoBpm_;
    std::vector<std::vector<ScoreNote>> tracks_;
};

}  // namespace Orv::Composition
