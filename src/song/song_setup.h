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

// The name by which programs offer the built-in set-up, beside files.
inline constexpr std::string_view kBuiltInSetUpName = "song";

// The built-in song's set-up: tracks 0 to 10 with their samplers, volumes,
// pans, envelopes and effect chains; tracks 11 to 15 stay without an
// instrument. Parsed from the embedded set-up file on first use.
const SetUp& builtInSetUp();

// The set-up for General MIDI music, offered by this name beside the
// built-in one and files.
inline constexpr std::string_view kGeneralMidiSetUpName = "gm";

// The General MIDI set-up: all sixteen tracks, drums on tracks 0 to 4
// (kick, snare, hats, cymbals, toms) and one instrument family on each of
// tracks 5 to 15 (piano, mallets, organ, guitar, bass, strings, ensemble,
// brass, reeds, lead, pad). Parsed from the embedded set-up file on first
// use.
const SetUp& generalMidiSetUp();

// setUpTracks with the built-in set-up. Every sample the song uses must
// already be in the bank.
void setUpSong(TrackTable& tracks, const SampleBank& bank);

// For a track whose notes fall silent by themselves (a sustain level of 0):
// the seconds from a note-on to the end of its attack and decay, where the
// note is silent. A note-off before then would leave it sounding at the
// level it had, since the release's slope comes from the sustain level; a
// MIDI performer holds such a note-off until then. 0 for tracks whose
// notes sustain.
double selfEndingNoteSeconds(SongTrack track);

}  // namespace Orv
