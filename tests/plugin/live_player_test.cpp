// LivePlayer without a host: where messages land in time, what the
// channels play, and that the host's "all notes off" ends notes.

#include "plugin/live_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/sequencer.h"
#include "midi/midi_file.h"
#include "midi/roles.h"
#include "plugin/channel_routing.h"
#include "song/song_setup.h"
#include "support/same_samples.h"

namespace Orv::Live {
namespace {

struct Message {
    uint64_t frame;
    std::vector<uint8_t> bytes;
};

// The player's output for messages at frames, tempo 120 (229 frames a
// tick), rendered in blocks of 100 frames after the messages of each block.
std::vector<float> play(LivePlayer& player, const std::vector<Message>& messages, uint64_t frames) {
    player.setTempo(120);
    std::vector<float> out;
    std::vector<float> left(100), right(100);
    for (uint64_t start = 0; start < frames; start += 100) {
        for (const Message& message : messages) {
            if (message.frame >= start && message.frame < start + 100) {
                player.midiMessage(message.frame, message.bytes.data(),
                                   uint32_t(message.bytes.size()));
            }
        }
        player.render(left.data(), right.data(), 100);
        out.insert(out.end(), left.begin(), left.end());
    }
    return out;
}

class LivePlayerTest : public testing::Test {
protected:
    // After the programs orvaly-midi export gives the melodic channels.
    std::vector<float> played(const std::vector<Message>& messages) {
        player.restart();
        std::vector<Message> withPrograms;
        for (int role = kLeadTrack; role < Midi::kRoleCount; ++role) {
            withPrograms.push_back(
                {0,
                 {uint8_t(Midi::kProgramChange | Midi::channelOf(role)), Midi::programOf(role)}});
        }
        withPrograms.insert(withPrograms.end(), messages.begin(), messages.end());
        return play(player, withPrograms, kFrames);
    }
    static constexpr uint64_t kFrames = LivePlayer::kLatencyFrames + 20000;
    static constexpr uint8_t kLeadOn = Midi::kNoteOn | 5;  // channel 6
    static constexpr uint8_t kLeadOff = Midi::kNoteOff | 5;
    LivePlayer player;
};

TEST_F(LivePlayerTest, AMessageGoesOnTheNearestTickStart) {
    const uint64_t tickFrames = samplesPerTick(120);
    ASSERT_EQ(tickFrames, 229u);
    const std::vector<float> atTick3 = played({{3 * tickFrames, {kLeadOn, 81, 100}}});
    const std::vector<float> atTick4 = played({{4 * tickFrames, {kLeadOn, 81, 100}}});
    ASSERT_NE(Testing::firstDifference(atTick3.data(), atTick4.data(), atTick3.size()), -1);
    struct Case {
        uint64_t frame;
        const std::vector<float>& expected;
    };
    for (const Case& row :
         {Case{3 * tickFrames - 114, atTick3}, Case{3 * tickFrames + 114, atTick3},
          Case{3 * tickFrames + 115, atTick4}}) {
        const std::vector<float> out = played({{row.frame, {kLeadOn, 81, 100}}});
        EXPECT_EQ(Testing::firstDifference(out.data(), row.expected.data(), out.size()), -1)
            << "note at frame " << row.frame;
    }
}

// "All notes off" ends the channel's notes as their note-offs would, the
// pedal's too; "all sound off" also silences the voices at once, with no
// release (the chords release over 0.175 s).
// The host's time moving, whether from where it starts or after a jump,
// puts a tick start wherever that time is a whole number of ticks: a note
// there sounds as a note at a tick start does without a host, kLatencyFrames
// after its input frame. The host's positions describe the output, in
// blocks of 100 frames with the transport rolling at 120 beats per minute.
TEST_F(LivePlayerTest, TicksStartWhereTheHostsTimeIsAWholeTick) {
    const auto tickFrames = int64_t(samplesPerTick(120));
    const int64_t latency = LivePlayer::kLatencyFrames;
    const std::vector<float> plain = played({{10 * uint64_t(tickFrames), {kLeadOn, 81, 100}}});
    const std::size_t plainOnset = std::size_t(10 * tickFrames + latency);
    struct Case {
        const char* what;
        int64_t startSongFrame;   // at output frame 0
        int64_t jumpOutputFrame;  // where the host jumps, or -1
        int64_t jumpSongFrame;
    };
    for (const Case& row : {Case{"a start between ticks", 1000, -1, 0},
                            Case{"a jump between ticks", 0, 3000, 7777}}) {
        SCOPED_TRACE(row.what);
        player.restart();
        player.setTempo(120);
        const auto songFrameAt = [&row](int64_t output) {
            return row.jumpOutputFrame >= 0 && output >= row.jumpOutputFrame
                       ? row.jumpSongFrame + (output - row.jumpOutputFrame)
                       : row.startSongFrame + output;
        };
        // The first input frame, 500 on, whose output the host's time puts
        // on a whole tick.
        int64_t noteFrame = 500 + std::max<int64_t>(0, row.jumpOutputFrame);
        while (songFrameAt(noteFrame + latency) % tickFrames != 0) ++noteFrame;
        std::vector<float> out;
        std::vector<float> left(100), right(100);
        for (int64_t start = 0; start < int64_t(kFrames); start += 100) {
            player.transport(uint64_t(start), songFrameAt(start), true, 120.0);
            if (noteFrame >= start && noteFrame < start + 100) {
                const uint8_t bytes[] = {kLeadOn, 81, 100};
                player.midiMessage(uint64_t(noteFrame), bytes, 3);
            }
            player.render(left.data(), right.data(), 100);
            out.insert(out.end(), left.begin(), left.end());
        }
        const auto onset = std::size_t(noteFrame + latency);
        ASSERT_TRUE(std::all_of(out.begin(), out.begin() + long(onset),
                                [](float sample) { return sample == 0.0f; }));
        const std::size_t compared = std::min(out.size() - onset, plain.size() - plainOnset);
        EXPECT_EQ(Testing::firstDifference(out.data() + onset, plain.data() + plainOnset, compared),
                  -1);
    }
}

TEST_F(LivePlayerTest, AllNotesOffEndsTheChannelsNotesAndAllSoundOffSilencesThem) {
    constexpr uint8_t kChordsOn = Midi::kNoteOn | 7;  // channel 8
    constexpr uint8_t kChordsOff = Midi::kNoteOff | 7;
    constexpr uint8_t kChordsController = Midi::kController | 7;
    const std::vector<float> noteOffs = played({{0, {kChordsOn, 60, 100}},
                                                {0, {kChordsOn, 64, 100}},
                                                {2290, {kChordsOff, 60, 0}},
                                                {2290, {kChordsOff, 64, 0}}});
    const std::vector<float> held = played({{0, {kChordsOn, 60, 100}}, {0, {kChordsOn, 64, 100}}});
    EXPECT_NE(Testing::firstDifference(held.data(), noteOffs.data(), held.size()), -1);
    const std::vector<float> allNotesOff = played({{0, {kChordsController, 64, 127}},
                                                   {0, {kChordsOn, 60, 100}},
                                                   {0, {kChordsOn, 64, 100}},
                                                   {2290, {kChordsController, 123, 0}}});
    EXPECT_EQ(Testing::firstDifference(allNotesOff.data(), noteOffs.data(), noteOffs.size()), -1);

    const std::vector<float> allSoundOff = played({{0, {kChordsOn, 60, 100}},
                                                   {0, {kChordsOn, 64, 100}},
                                                   {2290, {kChordsController, 120, 0}}});
    // The voices' sound during the release that note-offs leave, against
    // the filter's and reverb's tails alone.
    const auto energy = [](const std::vector<float>& out, std::size_t from, std::size_t to) {
        double sum = 0.0;
        for (std::size_t i = from; i < to; ++i) sum += double(out[i]) * double(out[i]);
        return sum;
    };
    const std::size_t cut = LivePlayer::kLatencyFrames + 10 * 229;  // the tick 2290 lands on
    EXPECT_EQ(Testing::firstDifference(allSoundOff.data(), noteOffs.data(), cut), -1);
    EXPECT_LT(energy(allSoundOff, cut + 229, cut + 7000),
              0.5 * energy(noteOffs, cut + 229, cut + 7000));
}

// More events in one block than the queue holds: every key of the chords'
// and the high pad's channels struck 17 times over (4352 note-ons), then
// released. Some note-ons are dropped, but every note ends: the pads'
// sustaining voices fall silent after their release.
TEST_F(LivePlayerTest, AFloodInOneBlockLeavesNoNoteSounding) {
    constexpr uint8_t kChannels[] = {7, 8};  // chords, high pad: notes that sustain
    std::vector<Message> flood;
    for (int round = 0; round <= 17; ++round) {
        const uint8_t status = round < 17 ? Midi::kNoteOn : Midi::kNoteOff;
        for (uint8_t channel : kChannels) {
            for (uint8_t key = 0; key < 128; ++key) {
                flood.push_back({0, {uint8_t(status | channel), key, 100}});
            }
        }
    }
    // Past the last of those notes' release and of the reverb's tail.
    const std::vector<float> out = played(flood);
    EXPECT_GT(player.droppedEvents(), 0u);
    double tail = 0.0;
    for (std::size_t i = out.size() - 4410; i < out.size(); ++i) {
        tail = std::max(tail, std::fabs(double(out[i])));
    }
    EXPECT_LT(tail, 1e-4) << "a note still sounds at the end";
}

TEST(ChannelRouting, PlaysThePianoUntilAProgramAndTheDrumsByKey) {
    ChannelRouting routing;
    struct Case {
        uint8_t channel;  // from 0
        uint8_t key;
        int role;
        uint8_t note;
    };
    const auto expectRoutes = [&routing](std::initializer_list<Case> cases) {
        for (const Case& row : cases) {
            const auto routed = routing.route(row.channel, row.key);
            ASSERT_TRUE(routed) << "channel " << int(row.channel) + 1 << " key " << int(row.key);
            EXPECT_EQ(routed->role, row.role) << "channel " << int(row.channel) + 1;
            EXPECT_EQ(routed->note, row.note) << "channel " << int(row.channel) + 1;
            EXPECT_EQ(routed->stroke, row.channel == Midi::kDrumChannel);
        }
    };
    // No program change: General MIDI's piano on every channel but 10,
    // whose keys are the export's drums.
    expectRoutes({{0, 72, kPlucksTrack, 60},
                  {1, 60, kPlucksTrack, 48},
                  {15, 72, kPlucksTrack, 60},
                  {9, 36, kKickTrack, 57},
                  {9, 45, kBoomTrack, 57},
                  {9, 38, kSnareTrack, 57},
                  {9, 42, kHatsTrack, 60},
                  {9, 29, kHatsTrack, 61},
                  {9, 49, kCrashTrack, 57}});
    // The programs the export writes send each melodic channel to its role.
    for (int role = kLeadTrack; role < Midi::kRoleCount; ++role) {
        routing.programChange(Midi::channelOf(role), Midi::programOf(role));
    }
    expectRoutes({{5, 81, kLeadTrack, 69},
                  {6, 72, kPlucksTrack, 60},
                  {7, 60, kChordsTrack, 60},
                  {8, 70, kHighPadTrack, 70},
                  {10, 40, kSubBassTrack, 28},
                  {11, 40, kSawBassTrack, 28}});
    // Nowhere: a key channel 10 has no drum for, and a one-cycle role's key
    // below its octave.
    EXPECT_FALSE(routing.route(Midi::kDrumChannel, 100));
    EXPECT_FALSE(routing.route(5, 11));
    EXPECT_FALSE(routing.route(0, 11));
}

TEST(ChannelRouting, AProgramChangeSendsTheChannelToItsFamily) {
    ChannelRouting routing;
    routing.programChange(12, 38);  // synth bass 1
    EXPECT_EQ(routing.roleOfChannel(12), kSawBassTrack);
    routing.programChange(0, 48);  // string ensemble: the piano's channel plays chords
    EXPECT_EQ(routing.route(0, 60)->role, kChordsTrack);
    routing.programChange(0, 16);  // an organ has no role: the channel stays
    EXPECT_EQ(routing.roleOfChannel(0), kChordsTrack);
    routing.programChange(Midi::kDrumChannel, 80);  // channel 10 stays the drums
    EXPECT_EQ(routing.route(Midi::kDrumChannel, 38)->role, kSnareTrack);
    routing.reset();
    EXPECT_EQ(routing.roleOfChannel(0), kPlucksTrack);
}

// Another set-up while the player runs: its map routes the channels (each
// back on the set-up's program 0), its tracks sound, and the player's time
// goes on. A name no set-up has changes nothing.
TEST(LivePlayerSetUp, AnotherSetUpRoutesByItsMapAndKeepsTheTime) {
    LivePlayer player;
    const uint8_t organ[] = {Midi::kProgramChange | 2, 16};
    const uint8_t strings[] = {Midi::kProgramChange | 3, 48};  // string ensemble
    player.midiMessage(0, strings, 2);                         // song: channel 4 to the chords
    std::vector<float> left(1000), right(1000);
    player.render(left.data(), right.data(), 1000);

    EXPECT_FALSE(player.useSetUp("orchestra"));
    EXPECT_EQ(player.setUpName(), kBuiltInSetUpName);
    EXPECT_EQ(player.routing().roleOfChannel(3), kChordsTrack);

    ASSERT_TRUE(player.useSetUp(kGeneralMidiSetUpName));
    EXPECT_EQ(player.setUpName(), kGeneralMidiSetUpName);
    EXPECT_EQ(player.frame(), 1000u);
    const Midi::MidiMap& map = player.routing().midiMap();
    const auto roleName = [&](uint8_t channel) {
        return std::string(map.roleName(player.routing().roleOfChannel(channel)));
    };
    EXPECT_EQ(roleName(3), "piano");
    player.midiMessage(1000, organ, 2);  // an organ has a track here
    player.midiMessage(1000, strings, 2);
    EXPECT_EQ(roleName(2), "organ");
    EXPECT_EQ(roleName(3), "ensemble");  // string ensemble: the ensemble track here
    EXPECT_EQ(map.roleName(player.routing().route(Midi::kDrumChannel, 49)->role), "cymbals");

    // A note on the organ sounds the latency after its input frame, within
    // half a tick (229 frames at 120 beats per minute).
    const uint8_t on[] = {Midi::kNoteOn | 2, 60, 100};
    player.setTempo(120);
    player.midiMessage(1200, on, 3);
    std::vector<float> out;
    while (out.size() < 1000 + LivePlayer::kLatencyFrames + 1000) {
        player.render(left.data(), right.data(), 100);
        out.insert(out.end(), left.begin(), left.begin() + 100);
    }
    const auto sound = std::find_if(out.begin(), out.end(), [](float x) { return x != 0.0f; });
    ASSERT_NE(sound, out.end());
    const long expected = 200 + long(LivePlayer::kLatencyFrames);
    EXPECT_NEAR(double(sound - out.begin()), double(expected), 115.0);

    EXPECT_TRUE(player.useSetUp(kGeneralMidiSetUpName));  // the same: nothing changes
    EXPECT_EQ(roleName(2), "organ");
}

}  // namespace
}  // namespace Orv::Live
