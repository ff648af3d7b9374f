/*
 * Checks how many ticks the sequencer renders and in what order note events reach the instruments,
 * using songs built byte by byte. Rig decodes a stream and gives each of sixteen table tracks a
 * probe that writes its track index into a shared journal. The tests read the journal as one entry
 * per note-on.
 */
#include "engine/sequencer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/probe_instrument.h"
#include "support/stream_builder.h"

namespace Orv {
namespace {

using Testing::ProbeInstrument;
using Testing::StreamBuilder;

struct Rig {
    explicit Rig(const std::vector<uint8_t>& stream) : song(decodeSong(stream)) {
        // Only sixteen table tracks get a probe, so a song track at index 16 or above has no
        // instrument to reach.
        for (int t = 0; t < 16; ++t) {
            auto probe = std::make_unique<ProbeInstrument>();
            probe->journal = &journal;
            probe->tag = t;
            tracks->at(t).setInstrument(std::move(probe));
        }
    }
    std::vector<int> journal;
    std::unique_ptr<TrackTable> tracks = std::make_unique<TrackTable>();
    Song song;
};

// Counts renderTick calls until finished(), so the result is the song's whole length in ticks,
// tail included.
uint32_t renderAll(Sequencer& sequencer) {
    uint32_t ticks = 0;
    while (!sequencer.finished()) {
        sequencer.renderTick();
        ++ticks;
    }
    return ticks;
}

TEST(Sequencer, FramesPerTickFollowTheTempo) {
    // Tempos 1 and 27562 are the bounds decodeSong accepts; they give the longest and shortest
    // ticks.
    EXPECT_EQ(samplesPerTick(170), 162u);
    EXPECT_EQ(samplesPerTick(1), 27562u);
    EXPECT_EQ(samplesPerTick(27562), 1u);
}

TEST(Sequencer, RendersTheLastEventsTickPlusTheTail) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t ticks;
        size_t noteOns;
    };
    // Each count is the last event's tick, plus one for that tick, plus a 1024-tick tail. In
    // "latest track wins", track 2's note-off at 0 + 41 outlasts track 1's note at 7, giving 41 +
    // 1 + 1024.
    const Case cases[] = {
        {"no tracks", StreamBuilder(0, 170).bytes, 1024, 0},
        {"empty tracks", StreamBuilder(2, 170).track(0).track(0).bytes, 1024, 0},
        {"event at tick 0", StreamBuilder(1, 170).track(1).noteOn(0, 60, 1).bytes, 1 + 1024, 1},
        {"latest track wins",
         StreamBuilder(2, 170)
             .track(1)
             .noteOn(7, 60, 1)
             .track(2)
             .noteOn(0, 60, 1)
             .noteOff(41, 60)
             .bytes,
         41 + 1 + 1024, 2},
        // Song track 16 has no table track, but its events still keep the loop going.
        {"beyond the table",
         [] {
             StreamBuilder s(17, 170);
             for (int t = 0; t < 16; ++t) s.track(0);
             s.track(1).noteOn(99, 60, 100);
             return s.bytes;
         }(),
         99 + 1 + 1024, 0},
    };
    for (const Case& c : cases) {
        Rig rig(c.stream);
        Sequencer sequencer(*rig.tracks, rig.song);
        EXPECT_EQ(renderAll(sequencer), c.ticks) << c.name;
        EXPECT_EQ(rig.journal.size(), c.noteOns) << c.name;
    }
}

TEST(Sequencer, DispatchesBeforeTheFirstFrameInTrackThenStreamOrder) {
    // Tracks 1 and 3 each hold two events at tick 3 (delta 3, then delta 0), and tracks 0 and 2
    // hold none.
    const auto stream = StreamBuilder(4, 170)
                            .track(0)
                            .track(2)
                            .noteOn(3, 60, 127)
                            .noteOff(0, 60)
                            .track(0)
                            .track(2)
                            .noteOn(3, 60, 127)
                            .noteOn(0, 61, 127)
                            .bytes;
    Rig rig(stream);
    Sequencer sequencer(*rig.tracks, rig.song);
    // Ticks 0 to 2 come before every event and must be exact zeros.
    for (int tick = 0; tick < 3; ++tick) {
        for (float sample : sequencer.renderTick()) ASSERT_EQ(sample, 0.0f) << "tick " << tick;
    }
    const auto block = sequencer.renderTick();
    // The journal follows track index first, then the stream order of track 3's two note-ons.
    EXPECT_EQ(rig.journal, (std::vector<int>{1, 3, 3}));
    // Track 1's note was released in the same tick, after its note-on; track
    // 3's two voices sound from the very first frame of tick 3.
    const float twoVoices = static_cast<float>(2 * 0.25 * double(0.70710677f));
    EXPECT_EQ(block[0], twoVoices);
    EXPECT_EQ(block[1], twoVoices);
    EXPECT_FALSE(rig.tracks->at(1).voices[0].instrument->gate);
}

}  // namespace
}  // namespace Orv
