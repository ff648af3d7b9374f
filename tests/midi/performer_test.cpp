// The performer: MIDI messages routed to roles in, the engine's note events
// out, with the pedal, the drums' ring, the self-ending notes' decay, notes
// shared by sources, the controllers, and a flood that loses no note's end.

#include "midi/performer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render_loop.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "samples/embedded_samples.h"
#include "samples/sample_bank.h"
#include "song/song_setup.h"

namespace Orv::Midi {

void PrintTo(const PerformedEvent& e, std::ostream* out) {
    *out << "{" << (e.kind == PerformedEvent::kOn    ? "on"
                    : e.kind == PerformedEvent::kOff ? "off"
                                                         : "silence")
         << " tick " << e.tick << " role " << e.role << " note " << int(e.note) << " v "
         << int(e.velocity) << "}";
}

namespace {

constexpr uint32_t kFramesPerTick = 229;  // 120 beats per minute
// The plucks' notes are silent 0.101 s after their note-on: 20 ticks of 229
// frames, and one more so that a note-off finds them silent.
constexpr uint64_t kPlucksSilentAfter = 21;

struct Recorder final : PerformanceListener {
    void perform(const PerformedEvent& event) override { events.push_back(event); }
    std::vector<PerformedEvent> events;
};

PerformedEvent on(uint64_t tick, int role, uint8_t note, uint8_t velocity = 100) {
    return {PerformedEvent::kOn, tick, role, note, velocity};
}
PerformedEvent off(uint64_t tick, int role, uint8_t note) {
    return {PerformedEvent::kOff, tick, role, note, 0};
}

// Drives a performer as a file or a live player does: each message after
// the held events due before it.
class Performance {
public:
    explicit Performance(uint32_t heldCapacity = 4096, bool songAsWritten = false)
        : performer(songMidiMap(), 4, kFramesPerTick, songAsWritten, recorder, heldCapacity) {}

    Performance& note(uint64_t tick, uint32_t source, uint8_t key, int role, bool isOn,
                      uint8_t velocity = 100, bool rings = false) {
        RoutedNote routed;
        routed.at = {tick, 0, order_ += 2};
        routed.source = source;
        routed.key = key;
        routed.role = role;
        routed.note = key;
        routed.velocity = velocity;
        routed.on = isOn;
        routed.rings = rings;
        performer.advanceTo(routed.at);
        performer.note(routed);
        return *this;
    }
    Performance& controller(uint64_t tick, uint32_t source, uint8_t number, uint8_t value,
                            uint32_t roles = 0) {
        const PerformancePosition at{tick, 0, order_ += 2};
        performer.advanceTo(at);
        performer.controller(at, source, number, value, roles);
        return *this;
    }
    std::vector<PerformedEvent> finish(uint64_t endTick) {
        performer.finish(endTick);
        return recorder.events;
    }

    Recorder recorder;
    Performer performer;

private:
    int64_t order_ = 0;
};

TEST(Performer, FollowsThePedalTheControllersAndNotesSharedBySources) {
    struct Case {
        const char* what;
        Performance (*play)();
        std::vector<PerformedEvent> events;
    };
    const Case cases[] = {
        {"the pedal holds a note-off until it lets go",
         [] {
             Performance p;
             p.controller(0, 0, kSustainPedalController, 127)
                 .note(0, 0, 60, kChordsTrack, true)
                 .note(10, 0, 60, kChordsTrack, false)
                 .controller(50, 0, kSustainPedalController, 0);
             return p;
         },
         {on(0, kChordsTrack, 60), off(50, kChordsTrack, 60)}},
        {"a key struck again under the pedal ends its held note first",
         [] {
             Performance p;
             p.controller(0, 0, kSustainPedalController, 127)
                 .note(0, 0, 60, kChordsTrack, true)
                 .note(10, 0, 60, kChordsTrack, false)
                 .note(20, 0, 60, kChordsTrack, true)
                 .controller(50, 0, kSustainPedalController, 0)
                 .note(60, 0, 60, kChordsTrack, false);
             return p;
         },
         {on(0, kChordsTrack, 60), off(20, kChordsTrack, 60), on(20, kChordsTrack, 60),
          off(60, kChordsTrack, 60)}},
        {"a note two sources hold sounds until the last lets go",
         [] {
             Performance p;
             p.note(0, 0, 60, kChordsTrack, true)
                 .note(5, 1, 60, kChordsTrack, true)
                 .note(10, 0, 60, kChordsTrack, false)
                 .note(30, 1, 60, kChordsTrack, false);
             return p;
         },
         {on(0, kChordsTrack, 60), off(5, kChordsTrack, 60), on(5, kChordsTrack, 60),
          off(30, kChordsTrack, 60)}},
        {"volume and expression scale velocities by their squares, 100 and 127 leaving them",
         [] {
             Performance p;
             p.note(0, 0, 60, kChordsTrack, true, 100)
                 .controller(1, 0, kVolumeController, 50)
                 .note(2, 0, 61, kChordsTrack, true, 100)
                 .controller(3, 0, kVolumeController, 100)
                 .controller(3, 0, kExpressionController, 0)
                 .note(4, 0, 62, kChordsTrack, true, 100);
             return p;
         },
         {on(0, kChordsTrack, 60, 100), on(2, kChordsTrack, 61, 25), on(4, kChordsTrack, 62, 1),
          off(100, kChordsTrack, 60), off(100, kChordsTrack, 61), off(100, kChordsTrack, 62)}},
        {"a note-off goes where its note-on went, whatever the route says now",
         [] {
             Performance p;
             p.note(0, 0, 60, kChordsTrack, true).note(10, 0, 60, kNoRole, false);
             return p;
         },
         {on(0, kChordsTrack, 60), off(10, kChordsTrack, 60)}},
        {"all notes off ends every held key, the pedal's too",
         [] {
             Performance p;
             p.controller(0, 0, kSustainPedalController, 127)
                 .note(0, 0, 60, kChordsTrack, true)
                 .note(0, 0, 64, kChordsTrack, true)
                 .note(5, 0, 60, kChordsTrack, false)
                 .controller(9, 0, kAllNotesOffController, 0);
             return p;
         },
         {on(0, kChordsTrack, 60), on(0, kChordsTrack, 64), off(9, kChordsTrack, 60),
          off(9, kChordsTrack, 64)}},
        {"all sound off also silences the source's roles at once",
         [] {
             Performance p;
             p.note(0, 0, 60, kChordsTrack, true)
                 .controller(9, 0, kAllSoundOffController, 0, 1u << kChordsTrack);
             return p;
         },
         {on(0, kChordsTrack, 60), off(9, kChordsTrack, 60),
          {PerformedEvent::kSilence, 9, kChordsTrack, 0, 0}}},
    };
    for (const Case& c : cases) {
        Performance performance = c.play();
        EXPECT_EQ(performance.finish(100), c.events) << c.what;
    }
}

TEST(Performer, NeverEndsASelfEndingNoteWhileItDecays) {
    // A pluck released after 3 ticks ends when it is silent; one held past
    // its decay ends at its note-off; struck again while it decays, the old
    // stroke is left to decay rather than ended where it stands.
    Performance p;
    p.note(0, 0, 60, kPlucksTrack, true)
        .note(3, 0, 60, kPlucksTrack, false)
        .note(100, 0, 62, kPlucksTrack, true)
        .note(150, 0, 62, kPlucksTrack, false)
        .note(200, 0, 64, kPlucksTrack, true)
        .note(202, 0, 64, kPlucksTrack, false)
        .note(205, 0, 64, kPlucksTrack, true)
        .note(207, 0, 64, kPlucksTrack, false);
    EXPECT_EQ(p.finish(300),
              (std::vector<PerformedEvent>{
                  on(0, kPlucksTrack, 60), off(kPlucksSilentAfter, kPlucksTrack, 60),
                  on(100, kPlucksTrack, 62), off(150, kPlucksTrack, 62), on(200, kPlucksTrack, 64),
                  on(205, kPlucksTrack, 64), off(205 + kPlucksSilentAfter, kPlucksTrack, 64)}));
    EXPECT_EQ(p.performer.counts().noteOffsHeldToSilence, 3u);

    // A file the export wrote keeps its events as they are, a second
    // note-on without a note-off between them too.
    Performance exported(4096, true);
    exported.note(0, 0, 60, kPlucksTrack, true)
        .note(3, 0, 60, kPlucksTrack, false)
        .note(5, 0, 62, kPlucksTrack, true)
        .note(7, 0, 62, kPlucksTrack, true)
        .note(9, 0, 62, kPlucksTrack, false);
    EXPECT_EQ(exported.finish(300),
              (std::vector<PerformedEvent>{on(0, kPlucksTrack, 60), off(3, kPlucksTrack, 60),
                                           on(5, kPlucksTrack, 62), on(7, kPlucksTrack, 62),
                                           off(9, kPlucksTrack, 62)}));
}

TEST(Performer, AFloodOfMessagesLosesNoNoteOff) {
    // Room to hold 8 events; 500 pedalled notes: every one still ends.
    Performance p(8);
    p.controller(0, 0, kSustainPedalController, 127);
    for (uint8_t key = 0; key < 125; ++key) {
        for (uint64_t strike = 0; strike < 4; ++strike) {
            p.note(strike * 2, 0, key, kChordsTrack, true).note(strike * 2 + 1, 0, key,
                                                                 kChordsTrack, false);
        }
    }
    p.controller(20, 0, kSustainPedalController, 0);
    std::vector<int> sounding(128, 0);
    for (const PerformedEvent& event : p.finish(30)) {
        sounding[event.note] = event.kind == PerformedEvent::kOn ? 1 : 0;
    }
    for (int key = 0; key < 128; ++key) {
        EXPECT_EQ(sounding[std::size_t(key)], 0) << "key " << key << " left sounding";
    }
}

// Eight short piano notes (to the plucks) rendered: ended at once, they left
// voices droning at about -27 dBFS; held to their silence, only the echo's
// and the reverb's tails follow them, below -60 dBFS nine seconds later.
TEST(Performer, ShortPianoNotesFallSilentInTheRender) {
    MidiWriter writer(96);
    writer.startTrack();
    writer.tempo(0, 500000);
    writer.startTrack();
    for (uint8_t i = 0; i < 8; ++i) {
        writer.channelMessage(i * 24, uint8_t(kNoteOn | 0), uint8_t(60 + i), 100);
        writer.channelMessage(i * 24 + 3, uint8_t(kNoteOff | 0), uint8_t(60 + i), 0);  // 16 ms
    }
    // A last note 10.9 s later keeps the song going past the second measured.
    writer.channelMessage(8 * 24 + 2100, uint8_t(kNoteOn | 0), 60, 100);
    writer.channelMessage(8 * 24 + 2101, uint8_t(kNoteOff | 0), 60, 0);
    const ImportedSong imported = importMidiBytes(writer.finish());
    ASSERT_GT(imported.song.tracks[kPlucksTrack].size(), 0u);

    SampleBank bank;
    loadEmbeddedSamples(bank);
    auto tracks = std::make_unique<TrackTable>();
    setUpSong(*tracks, bank);
    Sequencer sequencer(*tracks, imported.song, nullptr);
    const uint64_t lastNoteOffFrame = uint64_t(7 * 24 + 3) * kFramesPerTick;
    uint64_t frame = 0;
    float loudestAfter = 0.0f;
    while (!sequencer.finished()) {
        const auto block = sequencer.renderTick();
        for (std::size_t i = 0; i < block.size(); ++i) {
            const uint64_t at = frame + i / 2;
            if (at > lastNoteOffFrame + 9 * 44100 && at < lastNoteOffFrame + 10 * 44100) {
                loudestAfter = std::max(loudestAfter, std::fabs(block[i]));
            }
        }
        frame += block.size() / 2;
    }
    EXPECT_GT(frame, lastNoteOffFrame + 10 * 44100);
    EXPECT_LT(loudestAfter, 1e-3f) << "a note still sounds nine seconds after the last note-off";
}

}  // namespace
}  // namespace Orv::Midi
