#pragma once

#include <cstdint>
#include <vector>

#include "score.h"

namespace Orv::Composition {

// The song's tracks, in the order of the stream's track blocks; each drives
// the player's track of the same index.
enum SongTrack : uint32_t {
    kKick,  // recording 1 through a low-pass
    kBoom,  // the same kick into a long reverb
    kSnare,
    kHats,       // closed hat, pitched over notes 57 to 62
    kCrash,      // crash into a long reverb, on section starts
    kLead,       // sine with a dotted-quarter echo; sounds an octave above the note
    kPluck,      // high-passed saw pluck with reverb and echo; an octave above the note
    kPadChords,  // the pad in three-note chords
    kPadHigh,    // the pad in a single high line
    kSubBass,    // clipped triangle; an octave above the note
    kSawBass,    // filtered, chorused saw; an octave above the note
    kSongTrackCount
};

constexpr uint32_t kSongTempoBpm = 170;

// The whole piece: D minor, about two and a half minutes.
Score composeSong();

// composeSong() encoded as the player's event stream.
std::vector<uint8_t> composeSongStream();

}  // namespace Orv::Composition
