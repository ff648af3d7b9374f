// What each MIDI channel plays is the musician's set-up: it outlives the
// host's deactivate and activate, and a session saved and loaded through
// lilv's state API (as Turtle text) brings it back. So does the set-up the
// plugin plays, which the bundle's presets choose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "midi/midi_file.h"
#include "plugin/lv2_host.h"
#include "support/same_samples.h"

namespace Orv::Testing {
namespace {

constexpr uint8_t kChannel1 = 0;
constexpr uint8_t kChannel3 = 2;
constexpr uint8_t kTrumpet = 56;  // General MIDI program 57, counted from 0: brass
constexpr const char* kGeneralMidiPreset = "urn:orvaly:preset:gm";
constexpr const char* kSongPreset = "urn:orvaly:preset:song";

void programChange(Lv2Host& host, uint8_t channel, uint8_t program) {
    const uint8_t bytes[] = {uint8_t(Midi::kProgramChange | channel), program};
    host.message(0, bytes, 2);
}

// A second of what the host hears, in blocks of 512 frames.
std::vector<float> secondHeard(Lv2Host& host) {
    std::vector<float> out;
    for (int block = 0; block < 44100 / 512; ++block) {
        host.run(512);
        out.insert(out.end(), host.left(), host.left() + 512);
    }
    return out;
}

// A chord on channels 1 and 3 and a second of what the host then hears.
std::vector<float> chordHeard(Lv2Host& host) {
    for (const uint8_t channel : {kChannel1, kChannel3}) {
        for (const uint8_t key : {uint8_t(48), uint8_t(55), uint8_t(64)}) {
            const uint8_t on[] = {uint8_t(Midi::kNoteOn | channel), key, 100};
            host.message(0, on, 3);
        }
    }
    return secondHeard(host);
}

// A chord on channel 1, and a kick, a snare, a closed hat and a crash on
// channel 10; a second of what the host then hears.
std::vector<float> bandHeard(Lv2Host& host) {
    for (const uint8_t key : {uint8_t(60), uint8_t(64), uint8_t(67)}) {
        const uint8_t on[] = {uint8_t(Midi::kNoteOn | kChannel1), key, 100};
        host.message(0, on, 3);
    }
    for (const uint8_t key : {uint8_t(36), uint8_t(38), uint8_t(42), uint8_t(49)}) {
        const uint8_t on[] = {uint8_t(Midi::kNoteOn | Midi::kDrumChannel), key, 100};
        host.message(0, on, 3);
    }
    return secondHeard(host);
}

float peak(const std::vector<float>& samples) {
    float loudest = 0.0f;
    for (const float sample : samples) {
        loudest = std::max(loudest, std::fabs(sample));
    }
    return loudest;
}

TEST(PluginState, TheGeneralMidiPresetPlaysItsSetUpAndASavedSessionKeepsIt) {
    // The preset, then channel 1 to the brass: a track only this set-up has.
    Lv2Host gm;
    gm.restorePreset(kGeneralMidiPreset);
    programChange(gm, kChannel1, kTrumpet);
    gm.run(64);
    const std::string saved = gm.savedState();
    EXPECT_NE(saved.find("\"gm\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("brass,piano,piano,"), std::string::npos) << saved;
    gm.reactivate();
    const std::vector<float> expected = bandHeard(gm);
    EXPECT_GT(peak(expected), 0.01f);

    // A fresh instance (the song's set-up) given the saved session: the
    // set-up first, then channel 1's brass, a name only it knows.
    Lv2Host loaded;
    loaded.restoreState(saved);
    loaded.run(64);
    loaded.reactivate();
    EXPECT_EQ(firstDifference(bandHeard(loaded).data(), expected.data(), expected.size()), -1);
    const std::string resaved = loaded.savedState();
    EXPECT_NE(resaved.find("brass,piano,piano,"), std::string::npos) << resaved;

    // The song's set-up has no brass: the program leaves channel 1 on the
    // plucks, and its drums and sounds are others.
    Lv2Host song;
    programChange(song, kChannel1, kTrumpet);
    song.run(64);
    song.reactivate();
    EXPECT_NE(firstDifference(bandHeard(song).data(), expected.data(), expected.size()), -1);
}

TEST(PluginState, TheSongPresetGivesBackAFreshInstance) {
    // From the General MIDI set-up with channel 1 on the brass, while
    // blocks run: the song's set-up, every channel on the plucks.
    Lv2Host host;
    host.restorePreset(kGeneralMidiPreset);
    programChange(host, kChannel1, kTrumpet);
    host.run(64);
    host.restorePreset(kSongPreset);
    host.run(64);
    host.reactivate();

    Lv2Host fresh;
    fresh.run(64);
    fresh.reactivate();
    const std::vector<float> expected = bandHeard(fresh);
    EXPECT_EQ(firstDifference(bandHeard(host).data(), expected.data(), expected.size()), -1);
}

TEST(PluginState, ASetUpItDoesNotKnowLeavesTheSetUpAndTheChannels) {
    // A session of the song's set-up with the set-up's name replaced.
    Lv2Host song;
    song.run(64);
    std::string saved = song.savedState();
    const std::string::size_type name = saved.find("\"song\"");
    ASSERT_NE(name, std::string::npos) << saved;
    saved.replace(name, 6, "\"orchestra\"");

    // Its roles (plucks) are no track of the General MIDI set-up either.
    Lv2Host loaded;
    loaded.restorePreset(kGeneralMidiPreset);
    programChange(loaded, kChannel1, kTrumpet);
    loaded.run(64);
    loaded.restoreState(saved);
    loaded.reactivate();
    Lv2Host expected;
    expected.restorePreset(kGeneralMidiPreset);
    programChange(expected, kChannel1, kTrumpet);
    expected.run(64);
    expected.reactivate();
    const std::vector<float> heard = bandHeard(expected);
    EXPECT_EQ(firstDifference(bandHeard(loaded).data(), heard.data(), heard.size()), -1);
}

TEST(PluginState, APresetChosenWhileBlocksRunKeepsTheTimeAndTheLatency) {
    // At a host's rate, through the converter, in live timing: a key struck
    // right after the preset sounds within the latency, as before it.
    constexpr uint32_t kBlock = 256;
    constexpr uint32_t kKeyOffset = 100;
    Lv2Host host(48000.0);
    host.timing = 1.0f;
    host.reactivate();
    for (int block = 0; block < 20; ++block) {
        host.run(kBlock);
    }
    const float latency = host.latencyFrames;
    host.restorePreset(kGeneralMidiPreset);
    const uint8_t on[] = {Midi::kNoteOn | kChannel1, 72, 100};  // the piano
    host.message(kKeyOffset, on, 3);
    host.run(kBlock);
    EXPECT_EQ(host.latencyFrames, latency);
    const float* begin = host.left();
    const float* sound =
        std::find_if(begin, begin + kBlock, [](float sample) { return std::fabs(sample) > 1e-4f; });
    ASSERT_NE(sound, begin + kBlock) << "the key was not heard within the block";
    EXPECT_GE(sound - begin, long(kKeyOffset));
    EXPECT_LE(sound - begin, long(kKeyOffset) + long(latency));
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

TEST(PluginState, AHostReadsTheProgramAndKeyNamesOfTheSetUpInForce) {
    Lv2Host host(44100.0);
    const auto [songNames, songModel] = host.midiNames();
    EXPECT_EQ(songModel, "orvaly song");
    // Programs by family and the track they send a channel to; keys by drum.
    for (const char* line : {"<Patch Number=\"0\" Name=\"1 piano: plucks\"",
                             "<Patch Number=\"56\" Name=\"57 brass: stays where it was\"",
                             "<Note Number=\"38\" Name=\"acoustic snare: snare\"/>",
                             "<ChannelNameSetAssign Channel=\"10\" NameSet=\"Drums\"/>"}) {
        EXPECT_NE(songNames.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(songNames.find("<Note Number=\"88\""), std::string::npos) << "a key no drum plays";

    host.restorePreset(kGeneralMidiPreset);
    EXPECT_EQ(host.midiNamesUpdates, 1) << "the host is told the names changed";
    const auto [gmNames, gmModel] = host.midiNames();
    EXPECT_EQ(gmModel, "orvaly gm");
    for (const char* line : {"<Patch Number=\"0\" Name=\"1 piano: piano\"",
                             "<Patch Number=\"56\" Name=\"57 brass: brass\"",
                             "<Note Number=\"45\" Name=\"low tom: toms\"/>"}) {
        EXPECT_NE(gmNames.find(line), std::string::npos) << line;
    }
    host.restorePreset(kGeneralMidiPreset);
    EXPECT_EQ(host.midiNamesUpdates, 1) << "the same set-up again changes no name";
}

}  // namespace
}  // namespace Orv::Testing
