#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/song_stream.h"
#include "midi/import_report.h"
#include "midi/midi_file.h"
#include "midi/midi_map.h"
#include "midi/roles.h"
#include "midi/routing.h"

namespace Orv::Midi {

struct ImportOptions {
    std::vector<MapOverride> maps;          // applied in order; a later one wins
    std::vector<DrumMapOverride> drumMaps;  // for channel 10 routed by key; a later one wins
    std::array<int, kMaxRoles> transposeSemitones{};
    // Where the notes go: the set-up's map, which must outlive the call;
    // null for the built-in song's.
    const MidiMap* midiMap = nullptr;
};

struct ImportedSong {
    Song song;  // a track per role of the map; byteLength is not set
    ImportReport report;
};

// Maps the notes of a MIDI file onto the roles and converts its time to
// ticks at 96 per beat at one tempo. Throws MidiFormatError for content the
// song cannot hold (a broken tempo, a song beyond the 32-bit tick range)
// and ImportUsageError for overrides that name nothing in the file.
ImportedSong importMidi(const MidiFile& file, const ImportOptions& options = {});

// readMidiFile and importMidi in one.
ImportedSong importMidiBytes(std::span<const uint8_t> bytes, const ImportOptions& options = {});

}  // namespace Orv::Midi
