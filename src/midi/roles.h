#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "song/song_setup.h"  // SongTrack: the roles, one per track of the built-in set-up

// What each track of the built-in set-up is in General MIDI terms: names,
// drum numbers, programs and channels, both ways.
namespace Orv::Midi {

constexpr int kRoleCount = kSongTrackCount;
constexpr int kNoRole = -1;

// "kick", "boom", "snare", "hats", "crash", "lead", "plucks", "chords",
// "high pad", "sub-bass", "saw bass".
std::string_view roleName(int role);

// The role a name means: case is ignored, and so are spaces, '-' and '_'
// ("High-Pad", "subbass", "saw_bass"). nullopt for anything else.
std::optional<int> findRole(std::string_view text);

bool isDrumRole(int role);
bool isMelodicRole(int role);

// The one-cycle waves (lead, plucks, sub-bass, saw bass) sound an octave
// above the note they are given.
bool soundsOctaveUp(int role);

// A General MIDI drum number's role and the note the built-in song plays
// that drum at.
struct DrumStroke {
    int role;
    uint8_t note;
};
std::optional<DrumStroke> drumStrokeOf(uint8_t drumNumber);

// The inverse for export: the General MIDI drum number that sounds like
// `note` on a drum role, nullopt when none does.
std::optional<uint8_t> drumNumberOf(int role, uint8_t note);

// How long a stroke of a drum role rings, in ticks at 96 per beat: the
// length the built-in song gives it.
uint32_t ringTicksOf(int role);

// The melodic role a General MIDI program (0 to 127) suggests, if any.
std::optional<int> roleOfProgram(uint8_t program);
// The General MIDI program written for a melodic role on export.
uint8_t programOf(int role);
// General MIDI's name for the family of a program, such as "bass".
std::string_view programFamily(uint8_t program);

// The channel (0 to 15) a role's notes go out on; drum roles send the
// notes that have a drum number on channel 10 (index 9) instead.
uint8_t channelOf(int role);

}  // namespace Orv::Midi
