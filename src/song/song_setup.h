#pragma once

#include "core/track.h"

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

// Gives tracks 0 to 10 their samplers, volumes, pans, envelopes and effect
// chains. Tracks 11 to 15 stay without an instrument. Every sample the song
// uses must already be in the bank.
void setUpSong(TrackTable& tracks, const SampleBank& bank);

}  // namespace Orv
