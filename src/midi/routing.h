#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi/import_report.h"
#include "midi/midi_map.h"
#include "midi/roles.h"

// Where the import sends each source's notes: the user's overrides, then
// the default mapping.
namespace Orv::Midi {

// Where notes of a source go, as the user gives it (SOURCE=ROLE): a channel
// "ch10", a track "t3" (both counted from 1) or a track's name.
struct MapOverride {
    enum class Kind { kChannel, kTrack, kTrackName };
    Kind kind = Kind::kTrackName;
    uint32_t number = 0;  // channel or track index, from 0
    std::string name;     // the track name, or the text as given for messages
    int role = kNoRole;   // kNoRole: the notes go nowhere
};

// Where the strokes of one channel-10 key go, as the user gives it
// (KEY=ROLE): a drum role or none. They keep the key's note.
struct DrumMapOverride {
    uint8_t key = 0;
    int role = kNoRole;
    std::string text;  // as given, for messages
};

// Overrides that do not fit the file, such as a track that is not there.
class ImportUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ImportUsageError for an override that names no source with notes,
// or a key that channel 10 never strikes.
void checkOverrides(const std::vector<MapOverride>& maps,
                    const std::vector<DrumMapOverride>& drumMaps, const ImportReport& report);

// Gives each of the report's sources its role under `midiMap` and the
// reason, by the default mapping in its order (overrides, a later one
// winning; track names; drum numbers on channel 10; programs), then the
// roles still free that take parts by register, the sources with the most
// notes first.
void routeSources(const MidiMap& midiMap, const std::vector<MapOverride>& maps,
                  ImportReport& report);

}  // namespace Orv::Midi
