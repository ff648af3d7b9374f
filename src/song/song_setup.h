#pragma once

#include <string_view>

#include "core/track.h"
#include "song/setup.h"

namespace Orv {

class SampleBank;

// The role of each track of the built-in song; song track t drives table track t.
enum SongTrack : int {
    kKickTrack,
    kBoomTrack,
    kSnareTrack,
    kHatsTrack,
    kCrashTrack,
    kLeadTrack,
    kPlucksTrack,
    kChordsTrack,
    kHighPadTrack,
    kSubBassTrack,
    kSawBassTrack,
    kSongTrackCount
};

// The names by which programs offer the built-in set-ups, beside files:
// the song's own, and the one for other people's General MIDI music.
inline constexpr std::string_view kBuiltInSetUpName = "song";
inline constexpr std::string_view kGeneralMidiSetUpName = "gm";

// The built-in song's set-up: tracks 0 to 10 with their samplers, volumes,
// pans, envelopes and effect chains; tracks 11 to 15 stay without an
// instrument. Parsed from the embedded set-up file on first use.
const SetUp& builtInSetUp();

// The General MIDI set-up: all sixteen tracks, drums on tracks 0 to 4
// (kick, snare, hats, cymbals, toms) and one instrument family on each of
// tracks 5 to 15 (piano, mallets, organ, guitar, bass, strings, ensemble,
// brass, reeds, lead, pad), each saying which programs and keys it plays.
// Parsed from the embedded set-up file on first use.
const SetUp& generalMidiSetUp();

// A set-up built into the programs by its name; null for any other name.
const SetUp* findBuiltInSetUp(std::string_view name);

// setUpTracks with the built-in set-up. Every sample the song uses must
// already be in the bank.
void setUpSong(TrackTable& tracks, const SampleBank& bank);

}  // namespace Orv
