/*
 * Checks how orvaly-midi reads its mapping options against the song set-up's MIDI map. A channel,
 * track-number or track-name override, a transposition and a drum-key override each resolve to a
 * role. Malformed text, or a name the map does not know, throws MidiUsageError.
 */
#include "programs/orvaly-midi/mapping_options.h"

#include <gtest/gtest.h>

#include <utility>

namespace Orv {
namespace {

using Midi::MapOverride;

const Midi::MidiMap& song = Midi::songMidiMap();

TEST(MappingOptions, ParsesOverridesAndTranspositions) {
    // Channels and tracks are written counted from 1 and stored counted from 0, so CH10 becomes 9
    // and t3 becomes 2; "none" unmaps the source as kNoRole.
    const MapOverride channel = parseMapOverride("CH10=High Pad", song);
    EXPECT_EQ(channel.kind, MapOverride::Kind::kChannel);
    EXPECT_EQ(channel.number, 9u);
    EXPECT_EQ(channel.role, kHighPadTrack);
    const MapOverride track = parseMapOverride("t3=none", song);
    EXPECT_EQ(track.kind, MapOverride::Kind::kTrack);
    EXPECT_EQ(track.number, 2u);
    EXPECT_EQ(track.role, Midi::kNoRole);
    // The last '=' splits the source from the role, so a track name may itself hold spaces and
    // '='.
    const MapOverride name = parseMapOverride("Left = hand=subbass", song);
    EXPECT_EQ(name.kind, MapOverride::Kind::kTrackName);
    EXPECT_EQ(name.name, "Left = hand");
    EXPECT_EQ(name.role, kSubBassTrack);
    EXPECT_EQ(parseTranspose("saw-bass=-12", song), std::make_pair(int(kSawBassTrack), -12));
    EXPECT_EQ(parseTranspose("lead=+7", song), std::make_pair(int(kLeadTrack), 7));
    // Refused, in order: channels 0 and 17, which fall outside 1..16; track 0; no '='; an empty
    // source; "bass", which names no role of this map; and an empty role.
    for (const char* bad :
         {"ch0=lead", "ch17=lead", "t0=lead", "lead", "=lead", "ch1=bass", "ch1="}) {
        EXPECT_THROW(parseMapOverride(bad, song), MidiUsageError) << bad;
    }
    // A transposition needs a known role and a whole number of semitones after its sign; 128, a
    // fraction and a doubled sign are all refused.
    for (const char* bad : {"lead", "lead=", "bass=3", "lead=128", "lead=1.5", "lead=--3"}) {
        EXPECT_THROW(parseTranspose(bad, song), MidiUsageError) << bad;
    }
}

TEST(MappingOptions, ParsesDrumKeysByNumberOrName) {
    const Midi::DrumMapOverride byName = parseDrumMapOverride("Ride Cymbal 1=snare", song);
    EXPECT_EQ(byName.key, 51);
    EXPECT_EQ(byName.role, kSnareTrack);
    EXPECT_EQ(byName.text, "Ride Cymbal 1=snare");
    const Midi::DrumMapOverride byNumber = parseDrumMapOverride("51=none", song);
    EXPECT_EQ(byNumber.key, 51);
    EXPECT_EQ(byNumber.role, Midi::kNoRole);
    for (const char* bad : {"51", "51=lead", "128=hats", "ride=hats", "=hats"}) {
        EXPECT_THROW(parseDrumMapOverride(bad, song), MidiUsageError) << bad;
    }
}

}  // namespace
}  // namespace Orv
