/*
 * Turns each track's ScoreNotes into the player's event stream. eventsOf splits every note into a
 * note-on and a later note-off and sorts them by tick; encode then walks each track's events,
 * rejecting a note struck while held or a gap too large for the delta, and hands the assembled
 * Song to encodeSong. Tracks are checked independently, so held-note state and the previous tick
 * restart at each track.
 */
#include "score.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "engine/song_stream.h"

namespace Orv::Composition {
namespace {

struct Event {
    uint32_t tick;
    bool noteOn;
    uint8_t note;
    uint8_t velocity;
};

std::string describe(uint32_t track, const ScoreNote& note) {
    return "track " + std::to_string(track) + ", note " + std::to_string(note.note) + " at tick " +
           std::to_string(note.startTick);
}

// Each note becomes an on at startTick and an off at startTick + lengthTicks, validated here so
// encode only sees notes with a length and a usable velocity.
std::vector<Event> eventsOf(uint32_t track, const std::vector<ScoreNote>& notes) {
    std::vector<Event> events;
    events.reserve(notes.size() * 2);
    for (const ScoreNote& note : notes) {
        if (note.lengthTicks == 0) {
            throw std::logic_error("zero length: " + describe(track, note));
        }
        if (note.velocity == 0 || note.velocity > 127) {
            throw std::logic_error("velocity out of range: " + describe(track, note));
        }
        events.push_back({note.startTick, true, note.note, note.velocity});
        events.push_back({note.startTick + note.lengthTicks, false, note.note, 0});
    }
    // Stable: equal keys keep the order in which the notes were added.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick) {
            return a.tick < b.tick;
        }
        // Within one tick note-offs sort before note-ons: a note ending at tick 24 and one
        // starting at 24 give off then on, so a note re-struck exactly at its own end is not taken
        // as struck while held.
        return !a.noteOn && b.noteOn;
    });
    return events;
}

}  // namespace

// Starts with trackCount empty note lists; add then throws std::out_of_range through at() for a
// track past that count.
Score::Score(uint32_t trackCount, uint32_t tempoBpm) : tempoBpm_(tempoBpm), tracks_(trackCount) {}

void Score::add(uint32_t track, const ScoreNote& note) {
    tracks_.at(track).push_back(note);
}

std::vector<uint8_t> Score::encode() const {
    Song song;
    song.tempo = tempoBpm_;
    song.tracks.resize(trackCount());
    for (uint32_t track = 0; track < trackCount(); ++track) {
        // Held flags indexed by note number, reset for each track together with previousTick, so
        // the first event's gap is measured from tick 0.
        std::array<bool, 128> held{};
        uint32_t previousTick = 0;
        for (const Event& event : eventsOf(track, tracks_[track])) {
            if (event.note > 127) {
                throw std::logic_error("note out of range");
            }
            if (event.noteOn && held[event.note]) {
                throw std::logic_error("note " + std::to_string(event.note) +
                                       " struck again while held, track " + std::to_string(track) +
                                       ", tick " + std::to_string(event.tick));
            }
            held[event.note] = event.noteOn;
            // Events are sorted by tick, so this subtraction cannot wrap; kMaxDeltaTicks bounds
            // the distance between consecutive events of one track.
            if (event.tick - previousTick > kMaxDeltaTicks) {
                throw std::logic_error("gap beyond the 16-bit delta, track " +
                                       std::to_string(track));
            }
            previousTick = event.tick;
            // Note-offs always carry velocity 0.
            song.tracks[track].push_back({event.noteOn ? NoteEvent::kNoteOn : NoteEvent::kNoteOff,
                                          event.tick, event.note,
                                          event.noteOn ? event.velocity : uint8_t(0)});
        }
    }
    return encodeSong(song);
}

}  // namespace Orv::Composition
