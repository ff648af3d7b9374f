#pragma once

#include <string>
#include <utility>

#include "midi/routing.h"
#include "programs/orvaly-midi/midi_options.h"

// The values of the mapping options import and info share, their roles
// those of `midiMap`. Each throws MidiUsageError naming the option and the
// text as given.
namespace Orv {

// --map SOURCE=ROLE: SOURCE a channel "ch10", a track "t3" (both counted
// from 1) or a track's name, which may hold '=' itself; ROLE a role's name
// or "none", which sends the notes nowhere.
Midi::MapOverride parseMapOverride(const std::string& text, const Midi::MidiMap& midiMap);

// --map-drum KEY=ROLE: KEY a number (51) or a General MIDI drum's name
// ("ride cymbal 1"), ROLE a drum role or "none".
Midi::DrumMapOverride parseDrumMapOverride(const std::string& text,
                                           const Midi::MidiMap& midiMap);

// --transpose ROLE=SEMITONES: the role and a shift of -127..127.
std::pair<int, int> parseTranspose(const std::string& text, const Midi::MidiMap& midiMap);

}  // namespace Orv
