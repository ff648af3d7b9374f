// The plugin loaded from the build tree by a lilv host plays songs to the
// very floats of the engine's render (orvaly-render --format f32 writes
// these floats), for the block sizes hosts use, delayed by the latency it
// reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/engine_builder.h"
#include "engine/render_loop.h"
#include "engine/sequencer.h"
#include "midi/midi_export.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "midi/midi_time.h"
#include "midi/performer.h"
#include "midi/piano_piece.h"
#include "midi/role_tracks.h"
#include "midi/roles.h"
#include "plugin/channel_routing.h"
#include "plugin/lv2_host.h"
#include "plugin/song_messages.h"
#include "samples/embedded_samples.h"
#include "samples/sample_bank.h"
#include "song/song_data.h"
#include "song/song_setup.h"
#include "support/same_samples.h"

namespace Orv::Testing {
namespace {

class CollectingSink : public BlockSink {
public:
    void write(std::span<const float> block) override {
        samples.insert(samples.end(), block.begin(), block.end());
    }
    std::vector<float> samples;
};

// The song through the built-in set-up and the tick loop on one thread.
std::vector<float> renderReference(const Song& song) {
    auto tracks = std::make_unique<TrackTable>();
    auto bank = std::make_unique<SampleBank>();
    loadEmbeddedSamples(*bank);
    setUpSong(*tracks, *bank);
    Sequencer sequencer(*tracks, song);
    CollectingSink sink;
    renderSong(sequencer, sink);
    return sink.samples;
}

// The same through another set-up built into the programs.
std::vector<float> renderReference(const Song& song, std::string_view setUpName) {
    const EngineBuilder builder(*findBuiltInSetUp(setUpName));
    Engine engine = builder.makeEngine(song);
    CollectingSink sink;
    renderSong(*engine.sequencer, sink);
    return sink.samples;
}

// Songs the MIDI import could have written: notes 12 to 115 (the one-cycle
// roles' keys go an octave up), velocities 1 to 127, no note struck while
// it sounds, no note-off without its note-on, chords and gaps of every size.
Song generatedSong(uint32_t seed) {
    std::mt19937 random(seed);
    const auto draw = [&random](uint32_t below) { return uint32_t(random() % below); };
    Song song;
    song.tempo = 60 + draw(241);
    song.tracks.resize(kSongTrackCount);
    for (std::vector<NoteEvent>& events : song.tracks) {
        std::vector<uint8_t> held;
        uint32_t tick = draw(200);
        const uint32_t count = 20 + draw(60);
        for (uint32_t i = 0; i < count; ++i) {
            tick += draw(4) == 0 ? 0 : draw(48);
            if (!held.empty() && draw(2) == 0) {
                const std::size_t which = draw(uint32_t(held.size()));
                events.push_back({NoteEvent::kNoteOff, tick, held[which], 0});
                held.erase(held.begin() + long(which));
            } else {
                uint8_t note = uint8_t(12 + draw(104));
                while (std::find(held.begin(), held.end(), note) != held.end()) ++note;
                events.push_back({NoteEvent::kNoteOn, tick, note, uint8_t(1 + draw(127))});
                held.push_back(note);
            }
        }
        for (uint8_t note : held) {
            tick += draw(30);
            events.push_back({NoteEvent::kNoteOff, tick, note, 0});
        }
    }
    return song;
}

// The song as the plugin performs its messages: each routed as the plugin
// routes it and through the performer, which holds the ends of self-ending
// notes (the plucks) until they are silent, as the MIDI import of any file
// but an exported one does.
Song performedSong(const Song& song) {
    Midi::ImportReport report;
    Midi::RoleTrackWriter writer(report, Midi::kRoleCount);
    const uint32_t tickFrames = samplesPerTick(song.tempo);
    Midi::Performer performer(Midi::songMidiMap(), Midi::kChannelCount, tickFrames, false, writer);
    Live::ChannelRouting routing;
    int64_t order = 0;
    for (const TimedMessage& message : messagesOf(song)) {
        const uint8_t channel = message.bytes[0] & 0x0F;
        if ((message.bytes[0] & 0xF0) == Midi::kProgramChange) {
            routing.programChange(channel, message.bytes[1]);
            continue;
        }
        Midi::RoutedNote note;
        note.at = {message.frame / tickFrames, 0, order++};
        note.source = channel;
        note.key = message.bytes[1];
        note.velocity = message.bytes[2];
        note.on = (message.bytes[0] & 0xF0) == Midi::kNoteOn;
        if (const auto routed = routing.route(channel, note.key)) {
            note.role = routed->role;
            note.note = routed->note;
            note.rings = routed->stroke;
        }
        performer.advanceTo(note.at);
        performer.note(note);
    }
    performer.finish(0);
    Song performed;
    performed.tempo = song.tempo;
    performed.tracks = std::move(writer.tracks);
    return performed;
}

// A MIDI file's channel messages at the frames (from its start) where the
// file's tempo map puts them, as a host's timeline holds them, in time
// order (tracks in file order at one frame).
std::vector<TimedMessage> timelineMessagesOf(const Midi::MidiFile& file) {
    const Midi::TimeMap time(file, Midi::looksExported(file));
    std::vector<TimedMessage> messages;
    for (const std::vector<Midi::MidiEvent>& track : file.tracks) {
        for (const Midi::MidiEvent& event : track) {
            if (!event.isChannelMessage()) continue;
            const auto frame = uint64_t(std::llround(time.framesAt(event.tick)));
            const bool twoBytes =
                event.kind() == Midi::kProgramChange || event.kind() == Midi::kChannelPressure;
            messages.push_back(
                {frame, {event.status, event.data1, event.data2}, twoBytes ? 2u : 3u});
        }
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) {
                         return a.frame < b.frame;
                     });
    return messages;
}

struct BlockPlan {
    const char* name;
    std::vector<uint32_t> sizes;  // repeated for the whole song
};

std::ostream& operator<<(std::ostream& out, const BlockPlan& plan) {
    return out << plan.name;
}

// The plugin's output is the reference delayed: silence first (the
// latency it reports, or up to where the host's transport starts), then
// the reference's floats, bit for bit.
void expectDelayedCopy(const std::vector<float>& played, const std::vector<float>& reference,
                       uint64_t silentFrames) {
    ASSERT_EQ(played.size(), reference.size() + 2 * silentFrames);
    for (std::size_t i = 0; i < 2 * silentFrames; ++i) {
        ASSERT_EQ(played[i], 0.0f) << "sound before the start, at frame " << i / 2;
    }
    const long difference =
        firstDifference(played.data() + 2 * silentFrames, reference.data(), reference.size());
    EXPECT_EQ(difference, -1) << "first difference at frame " << difference / 2 << " of "
                              << reference.size() / 2;
}

class PluginBlocks : public testing::TestWithParam<BlockPlan> {
protected:
    // Plays messages through a fresh instance, the tempo control giving
    // the tempo.
    static void expectPlaysAsRendered(const Song& song, const std::vector<TimedMessage>& messages,
                                      const std::vector<float>& reference) {
        Lv2Host host;
        host.tempoBpm = float(song.tempo);
        host.run(0);  // reads the reported latency
        const auto latency = uint32_t(host.latencyFrames);
        ASSERT_GT(host.latencyFrames, 0.0f);
        const std::vector<float> played =
            playThrough(host, messages, latency + reference.size() / 2, GetParam().sizes);
        expectDelayedCopy(played, reference, latency);
    }
};

TEST_P(PluginBlocks, BuiltInSongEventsAtTickStarts) {
    static const Song song = decodeSong(builtInSongStream());
    static const std::vector<float> reference = renderReference(song);
    expectPlaysAsRendered(song, messagesOf(song), reference);
}

TEST_P(PluginBlocks, GeneratedSongsAtTickStarts) {
    for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Song song = generatedSong(seed);
        expectPlaysAsRendered(song, messagesOf(song), renderReference(performedSong(song)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostBlocks, PluginBlocks,
    testing::Values(BlockPlan{"1", {1}}, BlockPlan{"64", {64}}, BlockPlan{"511", {511}},
                    BlockPlan{"4096", {4096}},
                    BlockPlan{"varying", {1, 300, 0, 4096, 17, 2, 1024, 511, 64, 3000, 5}}),
    [](const testing::TestParamInfo<BlockPlan>& plan) {
        return std::string("frames_") + plan.param.name;
    });

// MIDI files a host plays from its timeline with the transport rolling, as
// Ardour 7 does (positions for the output, messages ahead by the latency,
// a stopped start and a pre-roll), against the library's import and
// render of the same file, which orvaly-render --song writes as f32: under
// the song's set-up, the plugin's default, and under the General MIDI one,
// chosen by its preset.
struct TimelineFile {
    const char* name;
    std::vector<uint8_t> (*bytes)();
    const char* setUp = "song";
};

std::ostream& operator<<(std::ostream& out, const TimelineFile& file) {
    return out << file.name;
}

const TimelineFile kTimelineFiles[] = {
    // General MIDI piano, no program change.
    {"piano_piece", [] { return pianoPieceMidi(); }},
    // What orvaly-midi export writes from the built-in song.
    {"exported_song",
     [] {
         Midi::ExportReport report;
         return Midi::exportMidi(decodeSong(builtInSongStream()), report);
     }},
    // The sustain pedal, volume and expression.
    {"pedal_piece",
     [] {
         return pianoPieceMidi(kPianoPieceMicrosecondsPerQuarter, PianoTouch::kPedalAndControllers);
     }},
};

// Under the General MIDI set-up: its piano, with the pedal; and the
// exported song's programs (lead, harpsichord, string ensemble, pad, two
// basses) and drums, on the tracks of their families and keys, its tracks'
// names taken out. Blocks of one frame add nothing the song's set-up does
// not test, at some 25 s.
const TimelineFile kGeneralMidiTimelineFiles[] = {
    {"pedal_piece_gm",
     [] {
         return pianoPieceMidi(kPianoPieceMicrosecondsPerQuarter, PianoTouch::kPedalAndControllers);
     },
     "gm"},
    {"exported_song_gm",
     [] {
         Midi::ExportReport report;
         return Midi::exportMidi(decodeSong(builtInSongStream()), report);
     },
     "gm"},
};

class PluginTimeline : public testing::TestWithParam<std::tuple<TimelineFile, BlockPlan>> {};

TEST_P(PluginTimeline, RollingTransportPlaysAsRendered) {
    const auto& [timelineFile, plan] = GetParam();
    // Each file's messages and render, once for all block plans.
    struct Prepared {
        std::vector<TimedMessage> messages;
        double beatsPerMinute;
        std::vector<float> reference;
    };
    static std::map<std::string, Prepared> prepared;
    auto found = prepared.find(timelineFile.name);
    if (found == prepared.end()) {
        Midi::MidiFile file = Midi::readMidiFile(timelineFile.bytes());
        if (std::string_view(timelineFile.setUp) != kBuiltInSetUpName) {
            // The import sends a track named after a role to that role, which
            // the plugin, given no names, cannot: the files of other
            // set-ups' tests name none.
            for (std::vector<Midi::MidiEvent>& track : file.tracks) {
                std::erase_if(track, [](const Midi::MidiEvent& event) {
                    return event.isMeta(Midi::kMetaTrackName);
                });
            }
        }
        const Midi::TimeMap time(file, Midi::looksExported(file));
        Midi::ImportOptions options;
        options.midiMap = Midi::findBuiltInMidiMap(timelineFile.setUp);
        found = prepared
                    .emplace(timelineFile.name,
                             Prepared{timelineMessagesOf(file), 60e6 / time.firstMicroseconds(),
                                      renderReference(Midi::importMidi(file, options).song,
                                                      timelineFile.setUp)})
                    .first;
    }
    const Prepared& piece = found->second;

    Lv2Host host;
    if (std::string_view(timelineFile.setUp) != kBuiltInSetUpName) {
        host.restorePreset((std::string("urn:orvaly:preset:") + timelineFile.setUp).c_str());
    }
    host.run(0);  // reads the reported latency
    ASSERT_GT(host.latencyFrames, 0.0f);
    uint64_t startFrame = 0;
    const std::vector<float> played =
        playRolling(host, piece.messages, piece.beatsPerMinute, uint32_t(host.latencyFrames),
                    piece.reference.size() / 2, plan.sizes, startFrame);
    expectDelayedCopy(played, piece.reference, startFrame);
}

INSTANTIATE_TEST_SUITE_P(
    HostTimeline, PluginTimeline,
    testing::Combine(
        testing::ValuesIn(kTimelineFiles),
        testing::Values(BlockPlan{"1", {1}}, BlockPlan{"64", {64}}, BlockPlan{"511", {511}},
                        BlockPlan{"varying", {1, 300, 0, 4096, 17, 2, 1024, 511, 64, 3000, 5}})),
    [](const testing::TestParamInfo<std::tuple<TimelineFile, BlockPlan>>& instance) {
        return std::string(std::get<0>(instance.param).name) + "_frames_" +
               std::get<1>(instance.param).name;
    });

INSTANTIATE_TEST_SUITE_P(
    GeneralMidiTimeline, PluginTimeline,
    testing::Combine(testing::ValuesIn(kGeneralMidiTimelineFiles),
                     testing::Values(BlockPlan{"64", {64}},
                                     BlockPlan{"varying",
                                               {1, 300, 0, 4096, 17, 2, 1024, 511, 64, 3000, 5}})),
    [](const testing::TestParamInfo<std::tuple<TimelineFile, BlockPlan>>& instance) {
        return std::string(std::get<0>(instance.param).name) + "_frames_" +
               std::get<1>(instance.param).name;
    });

}  // namespace
}  // namespace Orv::Testing
