#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/song_stream.h"
#include "midi/midi_file.h"

namespace Orv::Midi {

// What the export left out or changed, for one summary line.
struct ExportReport {
    uint32_t notes = 0;
    uint32_t tracksLeftOut = 0;        // beyond the eleven roles: no instrument plays them
    uint32_t noteOnsLeftOut = 0;       // of those tracks
    uint32_t eventsWithoutAction = 0;  // types other than note-on and note-off
    uint32_t notesOutOfRange = 0;      // would leave 0..127 on the way out
    uint32_t velocitiesChanged = 0;    // 0 or above 127, written as 1 or 127
    // Drum notes that no channel-10 key plays, written on the drum's own
    // channel: only orvaly's import, by the track's name, plays them as drums.
    uint32_t drumNotesWithoutKey = 0;
};

// Writes a song as a format 1 MIDI file at 96 ticks per quarter note: a
// first track with the tempo, then one track per role, named after it.
// Drum roles send the notes that have a General MIDI drum number on
// channel 10, the rest on a channel of their own; melodic roles start with
// a matching program, and the one-cycle roles go an octave up, so that a
// General MIDI synth plays the file at the pitch the song sounds.
// importMidi reads the file back into the very same events.
std::vector<uint8_t> exportMidi(const Song& song, ExportReport& report);

// True for a file laid out as exportMidi writes it: format 1, a first track
// without a name, then one track per role named after it, in role order.
bool looksExported(const MidiFile& file);

// One line, no newline: "3027 notes in 11 tracks, tempo 170" and the
// adjustments, if any.
std::string exportSummary(const ExportReport& report, uint32_t tempoBpm);

}  // namespace Orv::Midi
