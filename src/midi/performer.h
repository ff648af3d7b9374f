#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "midi/midi_file.h"
#include "midi/midi_map.h"
#include "midi/roles.h"

// What turns MIDI notes and controllers, already routed to roles, into the
// engine's note events, one message at a time: the import drives it over a
// whole file, a live player as messages arrive.
namespace Orv::Midi {

// Where a message stands in the performance: its song tick, then (for a
// file) its track and twice its index in the track. Messages come in this
// order; events the performer holds back go out where their position falls.
struct PerformancePosition {
    uint64_t tick = 0;
    uint32_t track = 0;
    int64_t order = 0;

    friend bool operator<(const PerformancePosition& a, const PerformancePosition& b) {
        if (a.tick != b.tick) {
            return a.tick < b.tick;
        }
        if (a.track != b.track) {
            return a.track < b.track;
        }
        return a.order < b.order;
    }
};

// A note routed to a role: where it goes, and which source (a track's
// channel, a live channel) and key it came from. A note-off goes where its
// source's note-on of the key went, whatever its own route says.
struct RoutedNote {
    PerformancePosition at;
    uint32_t source = 0;
    uint8_t key = 0;  // the note or drum key as the source sends it
    int role = kNoRole;
    uint8_t note = 0;  // the note the role plays
    uint8_t velocity = 0;
    bool on = false;
    bool rings = false;  // a drum stroke, whose note-off waits for its ring
};

// One event for the engine: a role's track at a tick.
struct PerformedEvent {
    enum Kind : uint8_t { kOn, kOff, kSilence };  // kSilence: every voice of the role
    Kind kind;
    uint64_t tick;
    int role;
    uint8_t note;
    uint8_t velocity;  // of a note-on

    friend bool operator==(const PerformedEvent&, const PerformedEvent&) = default;
};

// Receives the performer's events, in performance order.
class PerformanceListener {
public:
    virtual ~PerformanceListener() = default;
    virtual void perform(const PerformedEvent& event) = 0;
};

// What the performer did that a report counts.
struct PerformanceCounts {
    uint32_t velocitiesScaled = 0;       // note-ons that volume or expression changed
    uint32_t noteOffsHeldByPedal = 0;    // note-offs the sustain pedal held
    uint32_t strokesHeldToRing = 0;      // drum note-offs moved to their ring's end
    uint32_t noteOffsHeldToSilence = 0;  // note-offs held until a note fell silent
    uint32_t repeatedNoteOns = 0;        // a source striking a note it still holds
    uint32_t orphanNoteOffs = 0;         // note-offs of notes no source holds
    uint32_t notesHeldAtEnd = 0;         // notes still held when the performance ended
};

// The performance of one song, source by source:
// - volume and expression scale each note-on's velocity as General MIDI
//   hears them, each the amplitude by its square: the volume against
//   General MIDI's default of 100 (a file that sets none keeps its
//   velocities), the expression against its full 127;
// - the sustain pedal holds a source's note-offs until it lets go or the
//   key is struck again;
// - a drum stroke that rings keeps sounding for its drum's ring length (the
//   recordings need it), but never past the source's next stroke of it;
// - a note of a role whose notes fall silent by themselves
//   (selfEndingNoteSeconds) is not ended while it still decays, since a
//   note-off then would leave it sounding: its end waits for its silence,
//   and striking it again leaves the old stroke to decay;
// - several sources may hold one note of a role: it sounds until the last
//   of them lets go, and a new stroke restarts it;
// - "all notes off" (123) ends every note the source holds, the pedal
//   aside; "all sound off" (120) also silences its roles' voices at once.
//
// Storage is reserved at construction for `sources` sources; events held
// back beyond `heldCapacity` are not held but performed at once, so that a
// flood of messages never loses a note's end. Performing allocates nothing.
class Performer {
public:
    // `framesPerTick`: the song's tick, for the ring and decay lengths.
    // `songAsWritten`: a file the export wrote, whose notes are the song's
    // own events: each is performed as it stands, without the holders'
    // bookkeeping or the decays' hold, so that the song comes back exactly.
    // `midiMap`: which roles are drums, their rings and their decays; it is
    // read here and not kept.
    Performer(const MidiMap& midiMap, uint32_t sources, uint32_t framesPerTick,
              bool songAsWritten, PerformanceListener& listener, uint32_t heldCapacity = 4096);

    // The song's tick, for the ring and decay lengths: a live player's
    // tempo can change. Allocates nothing.
    void setFramesPerTick(uint32_t framesPerTick);

    // Performs every held event due before `at`: call before each message.
    void advanceTo(const PerformancePosition& at);

    void note(const RoutedNote& routed);
    // A controller of a source; `roles` (a bit per role) are the roles the
    // source plays, which 120 silences.
    void controller(const PerformancePosition& at, uint32_t source, uint8_t number,
                    uint8_t value, uint32_t roles);
    // The source's stream ended at `at` (a track's end): a pedal still down
    // lets go there.
    void endSource(const PerformancePosition& at, uint32_t source);
    // Performs every held event, then ends at `endTick` every note still
    // sounding.
    void finish(uint64_t endTick);

    // The velocity a note-on from the source gets now.
    uint8_t scaledVelocity(uint32_t source, uint8_t velocity) const;

    // The tick of the last event performed or held back.
    uint64_t lastTick() const { return lastTick_; }
    const PerformanceCounts& counts() const { return counts_; }

    // Forgets every source's state, the held events and the notes sounding,
    // without performing anything: for a live player's restart.
    void reset();

private:
    struct SourceState {
        uint8_t volume = kDefaultVolume;
        uint8_t expression = kDefaultExpression;
        bool pedalDown = false;
    };
    // Per source and key: the note-ons it holds and where they went.
    struct KeyHold {
        uint32_t count = 0;
        int8_t role = kNoRole;
        uint8_t note = 0;
    };
    // Per source and drum (a drum role's note): whether its last stroke
    // message was a note-on, and its tick, for the ring.
    struct DrumRing {
        bool lastWasOn = false;
        uint64_t onTick = 0;
    };
    enum class HoldKind : uint8_t { kPedal, kRing, kDecay };
    struct Held {
        PerformancePosition due;  // of a pedal hold: none (it waits for the pedal)
        RoutedNote note;
        HoldKind kind;
    };
    // Per role and note: the sources holding it, and its last note-on's tick.
    struct NoteState {
        uint32_t holders = 0;
        uint64_t onTick = 0;
    };

    KeyHold& keyHold(uint32_t source, uint8_t key);
    DrumRing& drumRing(uint32_t source, int role, uint8_t note);
    // The note after the pedal: to the ring, the decay, then the holders.
    void afterPedal(const RoutedNote& routed);
    void afterRing(const RoutedNote& routed);
    void toHolders(const RoutedNote& routed);
    void hold(const PerformancePosition& due, const RoutedNote& routed, HoldKind kind);
    // Takes out the held event at `index` and performs it at `at`.
    void release(size_t index, PerformancePosition at);  // by value: `at` may be a held event's
    void releaseIf(const auto& matches, const PerformancePosition& at);
    void emit(PerformedEvent::Kind kind, uint64_t tick, int role, uint8_t note, uint8_t velocity);

    uint32_t framesPerTick_;
    bool songAsWritten_;
    PerformanceListener& listener_;
    size_t heldCapacity_;
    std::array<double, kMaxRoles> decaySeconds_{};  // 0: the role's notes sustain
    std::array<uint64_t, kMaxRoles> decayTicks_{};
    std::array<uint64_t, kMaxRoles> ringFrames_{};  // of the drum roles
    std::array<uint64_t, kMaxRoles> ringTicks_{};
    std::array<int, kMaxRoles> drumSlots_{};  // a drum role's index among the drums; -1 others
    int drumCount_ = 0;
    std::vector<SourceState> sources_;
    std::vector<KeyHold> keyHolds_;    // sources * 128
    std::vector<DrumRing> drumRings_;  // sources * drumCount_ * 128
    std::array<std::array<NoteState, 128>, kMaxRoles> notes_{};
    std::vector<Held> held_;
    uint64_t lastTick_ = 0;
    PerformanceCounts counts_;
};

}  // namespace Orv::Midi
