#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orv {

// One decoded event of the song stream.
struct NoteEvent {
    enum : uint8_t { kNoteOff = 0, kNoteOn = 1 };

    uint8_t type;      // as stored; types other than 0 and 1 have no action
    uint32_t tick;     // absolute: running sum of the track's deltas
    uint8_t note;      // 69 is 440 Hz
    uint8_t velocity;  // read only for note-ons, 0 otherwise
};

// The decoded stream: one event list per song track, in stream order.
struct Song {
    uint32_t tempo = 0;  // beats per minute
    std::vector<std::vector<NoteEvent>> tracks;
    std::size_t byteLength = 0;  // bytes the stream's counts account for
};

// A stream that cannot be decoded: where and why.
class SongFormatError : public std::runtime_error {
public:
    SongFormatError(std::size_t offset, const std::string& reason);
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// The song's time grid: a tempo's beat is this many ticks.
constexpr uint32_t kTicksPerBeat = 96;

// The longest gap between two events of a track, in ticks: the stream
// stores each event's distance from the one before as 16 bits.
constexpr uint32_t kMaxDeltaTicks = 0xFFFF;

// Tempos that give every tick at least one frame: 44 100 * 60 / (tempo * 96) >= 1.
constexpr uint32_t kMinTempo = 1;
constexpr uint32_t kMaxTempo = 27562;

// Tracks beyond the 16 of the table are silent; each still costs a check per
// tick, so their number is kept to what a song could sensibly hold.
constexpr uint32_t kMaxSongTracks = 1024;

// Decodes a song stream: int32 track count, int32 tempo, then per track an
// int32 event count followed by that many events (type u8, delta u16, note
// u8, and a velocity u8 for note-ons only), all little-endian. Never reads
// past the end of `bytes`; throws SongFormatError on any inconsistency,
// including more than `maxTracks` tracks, which is checked before any track
// list is made. Bytes after the last track block are not part of the song
// and are ignored.
Song decodeSong(std::span<const uint8_t> bytes, uint32_t maxTracks = kMaxSongTracks);

// The inverse of decodeSong: writes `song` as a stream (byteLength is not
// read). Every event's type, note and velocity are written as they are, the
// velocity for note-ons only. Throws std::invalid_argument when a track's
// ticks decrease or two consecutive events lie more than 65,535 ticks apart
// (the 16-bit delta cannot reach), or when a count does not fit an int32.
std::vector<uint8_t> encodeSong(const Song& song);

}  // namespace Orv
