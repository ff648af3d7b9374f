#pragma once

#include <string>
#include <string_view>

#include "midi/midi_map.h"

// What a host can show of the instrument in its own terms: a MIDI name
// document (the XML format General MIDI devices describe themselves in)
// naming each program by where it plays under the set-up, and each
// channel-10 key by its drum and track.
namespace Orv::Live {

// The document for `midiMap`, under the device model `model` (which a
// host uses to tell documents apart: give each set-up its own). Programs
// are listed for channels 1 to 9 and 11 to 16, "1 piano: piano"; channel
// 10's keys as "acoustic snare: snare", keys no track plays left out.
std::string midiNameDocument(const Midi::MidiMap& midiMap, std::string_view model);

}  // namespace Orv::Live
