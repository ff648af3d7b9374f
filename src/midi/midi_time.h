#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/midi_file.h"

namespace Orv::Midi {

constexpr uint32_t kDefaultMicrosecondsPerQuarter = 500000;  // 120 beats per minute

// The finest tempo the song's grid falls back to: 96 ticks per beat at 120
// is a tick of 229 frames (5.2 ms), so every note lands within 2.6 ms.
constexpr uint32_t kGridFloorTempoBpm = 120;
// The finest grid a fast tempo asks for: 96 ticks per beat at 960 is a tick
// of 28 frames (0.63 ms). A finer one places no note more truly, and a tick
// of a frame or two, from a moment of an absurd tempo, would make the tick
// loop do its per-tick work for every frame of the song.
constexpr uint32_t kGridCeilingTempoBpm = 960;

// The payload of the sequencer-specific meta event that carries a song's
// exact tempo, which microseconds per quarter note cannot tell apart above
// 7745 beats per minute: the non-commercial manufacturer id, "Orv", and the
// tempo as two big-endian bytes.
constexpr uint8_t kTempoTagId = 0x7D;

// A whole-number tempo as a MIDI file stores it: the nearest microseconds
// per quarter note that fit the 24 bits of a tempo event (tempos below 3.58
// beats per minute get the slowest there is).
uint32_t microsecondsPerQuarterOf(uint32_t tempoBpm);
// The microseconds per quarter note that a song at a whole tempo really
// plays: its ticks last a whole number of frames (samplesPerTick), a little
// shorter than the tempo's own. The export writes this, so that other
// players keep every note at the time the render plays it.
uint32_t playedMicrosecondsPerQuarterOf(uint32_t tempoBpm);

// The tempo of the song's tick grid for a file whose first tempo is
// firstBpm and fastest fastestBpm (whole beats per minute, the nearest): a
// whole multiple of the first tempo, so that steady beats stay on the
// song's beats, fine enough for the fastest tempo (up to the ceiling) and
// for the floor. A live player following a host's steady tempo takes the
// same grid, so that its notes fall on the ticks the import gives them.
uint32_t gridTempoBpm(uint64_t firstBpm, uint64_t fastestBpm);

// The file's tempo map and the song's tick grid it is placed on.
//
// The tick loop plays a tick as a whole number of frames, so a song at
// tempo T runs a little faster than T. Each event is therefore placed by the
// time at which it sounds in the file, in frames, on the ticks as they are
// played: within half a tick of that time, however the tempo changes. Only
// a file the export wrote, still on the song's grid (96 ticks per quarter
// note and one whole tempo), keeps its ticks as they are: it is a song
// stream in other clothes, and export and import give back the same song.
class TimeMap {
public:
    // Reads the tempo events of every track. Until the first one the file
    // plays at 120 beats per minute. `exported`: the file is laid out as
    // exportMidi writes it (see looksExported). Throws MidiFormatError for a
    // tempo event that does not hold three bytes or says 0.
    TimeMap(const MidiFile& file, bool exported);

    // The song tick at which an event at `fileTick` sounds. Throws
    // MidiFormatError, naming `offset`, beyond the 32-bit tick range.
    uint32_t songTick(uint64_t fileTick, std::size_t offset) const;

    // Where the event at `fileTick` sounds, in frames from the start.
    double framesAt(uint64_t fileTick) const;

    uint32_t songTempoBpm() const { return songTempo_; }
    uint32_t framesPerTick() const { return framesPerTick_; }
    // The file's ticks are the song's ticks (on the song's grid already).
    bool ticksKept() const { return ticksKept_; }

    bool tempoGiven() const { return tempoGiven_; }
    // Microseconds per quarter note at the start, the slowest and the fastest.
    uint32_t firstMicroseconds() const { return segments_.front().microsecondsPerQuarter; }
    uint32_t slowestMicroseconds() const { return slowest_; }
    uint32_t fastestMicroseconds() const { return fastest_; }
    bool tempoChanges() const { return segments_.size() > 1; }

private:
    struct Segment {
        uint64_t startTick;
        uint32_t microsecondsPerQuarter;
        uint64_t unitsAtStart;  // sum of ticks times microseconds per quarter before the segment
    };

    // Ticks times microseconds per quarter note from the start to `fileTick`.
    uint64_t unitsAt(uint64_t fileTick) const;

    std::vector<Segment> segments_;
    uint16_t ticksPerQuarter_ = 96;
    uint32_t songTempo_ = 120;
    uint32_t framesPerTick_ = 1;
    bool ticksKept_ = false;
    bool tempoGiven_ = false;
    uint32_t slowest_ = kDefaultMicrosecondsPerQuarter;
    uint32_t fastest_ = kDefaultMicrosecondsPerQuarter;
};

}  // namespace Orv::Midi
