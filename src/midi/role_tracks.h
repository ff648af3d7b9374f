#pragma once

#include <cstdint>
#include <vector>

#include "engine/song_stream.h"
#include "midi/import_report.h"

// The note events routed to a role, made into the role's song track.
namespace Orv::Midi {

// A note event on its way to a role, sortable into the role's order: by
// tick, then track, then place in the track.
struct RoutedEvent {
    uint32_t tick;
    uint32_t track;
    // Twice the event's index in its track; one less for a note-off the
    // pedal held up to a note-on, -1 for a note-off moved later to ring.
    int64_t order;
    bool on;
    uint8_t note;
    uint8_t velocity;
    int role;
    uint32_t source;   // index in the report's sources
    uint8_t fileNote;  // the note or drum key as the file has it
};

// Strokes from channel 10 often last a tick or two; the recordings need
// their ring. A note-off is moved to the stroke's ring length, but never
// past the next stroke of the same drum.
void holdStrokesToRing(std::vector<RoutedEvent>& strokes, uint32_t framesPerTick,
                       ImportReport& report);

// The role's track from its events, sorted into order here. Several sources
// (tracks, channels, drum keys) can play one note of a role: it sounds
// until the last of them lets go, and a note still held at the end stops at
// endTick. A gap the 16-bit delta cannot span is bridged with events that
// do nothing.
std::vector<NoteEvent> buildRoleTrack(std::vector<RoutedEvent>& routed, uint32_t endTick,
                                      ImportReport& report);

}  // namespace Orv::Midi
