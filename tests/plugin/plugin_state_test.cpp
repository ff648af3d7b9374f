// What each MIDI channel plays is the musician's set-up: it outlives the
// host's deactivate and activate, and a session saved and loaded through
// lilv's state API (as Turtle text) brings it back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/midi_file.h"
#include "plugin/lv2_host.h"
#include "support/same_samples.h"

namespace Orv::Testing {
namespace {

constexpr uint8_t kChannel1 = 0;
constexpr uint8_t kChannel3 = 2;

void programChange(Lv2Host& host, uint8_t channel, uint8_t program) {
    const uint8_t bytes[] = {uint8_t(Midi::kProgramChange | channel), program};
    host.message(0, bytes, 2);
}

// A chord on channels 1 and 3 and a second of what the host then hears.
std::vector<float> chordHeard(Lv2Host& host) {
    for (const uint8_t channel : {kChannel1, kChannel3}) {
        for (const uint8_t key : {uint8_t(48), uint8_t(55), uint8_t(64)}) {
            const uint8_t on[] = {uint8_t(Midi::kNoteOn | channel), key, 100};
            host.message(0, on, 3);
        }
    }
    std::vector<float> out;
    for (int block = 0; block < 44100 / 512; ++block) {
        host.run(512);
        out.insert(out.end(), host.left(), host.left() + 512);
    }
    return out;
}

TEST(PluginState, TheChannelsKeepWhatTheyPlayThroughReactivationAndASavedSession) {
    // Channel 1 to the chords (string ensemble), channel 3 to the saw bass.
    Lv2Host set;
    programChange(set, kChannel1, 48);
    programChange(set, kChannel3, 38);
    set.run(64);
    const std::string saved = set.savedState();
    EXPECT_NE(saved.find("chords,plucks,saw bass,"), std::string::npos) << saved;

    Lv2Host direct;
    programChange(direct, kChannel1, 48);
    programChange(direct, kChannel3, 38);
    direct.run(64);
    direct.reactivate();
    const std::vector<float> expected = chordHeard(direct);

    Lv2Host loaded;
    loaded.restoreState(saved);
    loaded.run(64);
    loaded.reactivate();
    EXPECT_EQ(firstDifference(chordHeard(loaded).data(), expected.data(), expected.size()), -1);

    Lv2Host fresh;  // the piano on both channels
    fresh.run(64);
    fresh.reactivate();
    EXPECT_NE(firstDifference(chordHeard(fresh).data(), expected.data(), expected.size()), -1);
}

TEST(PluginState, ASavedStateItCannotReadLeavesTheChannelsAsTheyWere) {
    Lv2Host set;
    programChange(set, kChannel1, 48);
    set.run(64);
    std::string saved = set.savedState();
    const std::string::size_type chords = saved.find("chords");
    ASSERT_NE(chords, std::string::npos);
    saved.replace(chords, 6, "oboe");  // no such role: channel 1 stays as it is

    Lv2Host loaded;
    programChange(loaded, kChannel1, 38);
    loaded.run(64);
    loaded.restoreState(saved);
    loaded.reactivate();
    Lv2Host expected;
    programChange(expected, kChannel1, 38);
    expected.run(64);
    expected.reactivate();
    const std::vector<float> heard = chordHeard(expected);
    EXPECT_EQ(firstDifference(chordHeard(loaded).data(), heard.data(), heard.size()), -1);
}

}  // namespace
}  // namespace Orv::Testing
