#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "song/song_setup.h"  // SongTrack: the roles, one per track of the built-in set-up

// What each track of the built-in set-up is in General MIDI terms: names,
// drum numbers, programs and channels, both ways. The song's MidiMap is made
// of these tables; routing goes through a MidiMap (midi_map.h), the export
// through these.
namespace Orv::Midi {

constexpr int kRoleCount = kSongTrackCount;
constexpr int kNoRole = -1;

// "kick", "boom", "snare", "hats", "crash", "lead", "plucks", "chords",
// "high pad", "sub-bass", "saw bass".
std::string_view roleName(int role);

bool isDrumRole(int role);
// The drum roles, kick to crash, a bit each (bit r for role r).
constexpr uint32_t kDrumRoleBits = (1u << (kCrashTrack + 1)) - 1u;
bool isMelodicRole(int role);

// The one-cycle waves (lead, plucks, sub-bass, saw bass) sound an octave
// above the note they are given.
bool soundsOctaveUp(int role);

// Where a drum sound goes: its role and the note the role plays it at.
struct DrumStroke {
    int role;
    uint8_t note;
};

// General MIDI's percussion map: keys 35 to 81 on channel 10; the table
// holds the keys later standards added around it too, 27 to 87.
constexpr uint8_t kFirstGeneralMidiKey = 35;
constexpr uint8_t kLastGeneralMidiKey = 81;
constexpr uint8_t kFirstPercussionKey = 27;
constexpr uint8_t kLastPercussionKey = 87;
// The note at which the recordings play at their own pitch.
constexpr uint8_t kRecordingNote = 57;

struct PercussionKey {
    uint8_t key;
    std::string_view name;  // General MIDI's, in lower case: "ride cymbal 1"
    int role;
    uint8_t note;
};

// Every key of the map, in key order, with the drum role it plays on.
std::span<const PercussionKey> percussionKeys();

// "ride cymbal 1" for 51; "key 27" outside the map.
std::string percussionKeyName(uint8_t key);

// The inverse for export: the channel-10 key written for `note` on a drum
// role, one that gmPercussionKey maps back to the same role and note
// (the kick as 36, the boom as 45, the snare as 38, the hats as 42, 44 and
// 46, the crash as 49 where the map has several); nullopt for a note the
// map never plays on that role.
std::optional<uint8_t> drumNumberOf(int role, uint8_t note);

// How long a stroke of a drum role rings at least, in ticks at 96 per beat:
// the shortest stroke the built-in song gives it.
uint32_t ringTicksOf(int role);

// The note around which a melodic role plays, as written in a file: the
// basses low, the chords in the middle, the lead and the high pad above.
// nullopt for the drums.
std::optional<double> registerOf(int role);

// The melodic role a General MIDI program (0 to 127) suggests, if any. A
// channel that never changes its program plays program 0, the piano.
std::optional<int> roleOfProgram(uint8_t program);
// The General MIDI program written for a melodic role on export.
uint8_t programOf(int role);
// General MIDI's name for the family of a program, such as "bass".
std::string_view programFamily(uint8_t program);

// The channel (0 to 15) a role's notes go out on; drum roles send the
// notes that have a drum number on channel 10 (index 9) instead.
uint8_t channelOf(int role);

}  // namespace Orv::Midi
