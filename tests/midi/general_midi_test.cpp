// Other people's General MIDI files through the General MIDI set-up, as
// orvaly-render plays them: every family and drum key reaches a track of
// its own and sounds, a piano rings and its hands balance, and a dense band
// stays below full scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/audio_format.h"
#include "engine/engine_builder.h"
#include "midi/midi_export.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "midi/midi_map.h"
#include "midi/piano_piece.h"
#include "song/setup_file.h"
#include "song/song_data.h"
#include "song/song_setup.h"

namespace Orv::Midi {
namespace {

constexpr uint16_t kTicksPerQuarter = 480;
constexpr uint32_t kHalfSecond = 500000;  // a quarter note at 120 bpm, in microseconds
constexpr uint32_t kQuarter = kTicksPerQuarter;

uint32_t ticksAt(double seconds) {
    return uint32_t(std::lround(seconds * 2.0 * kTicksPerQuarter));  // 120 bpm
}

// A format-1 file at 120 bpm, one track per part.
class BandFile {
public:
    BandFile() : writer_(kTicksPerQuarter) {
        writer_.startTrack();
        writer_.tempo(0, kHalfSecond);
    }

    // A part on `channel` (from 0); no program on channel 10, which plays keys.
    BandFile& part(uint8_t channel, int program) {
        writer_.startTrack();
        if (program >= 0) {
            writer_.programChange(0, channel, uint8_t(program));
        }
        channel_ = channel;
        return *this;
    }
    // Notes in one part must come in time order.
    BandFile& note(uint32_t onTick, uint32_t offTick, uint8_t key, uint8_t velocity) {
        notes_.push_back({onTick, uint8_t(kNoteOn | channel_), key, velocity});
        notes_.push_back({offTick, uint8_t(kNoteOff | channel_), key, 0});
        return *this;
    }
    // Writes the part's notes, in time order, before the next part starts.
    BandFile& end() {
        std::stable_sort(notes_.begin(), notes_.end(),
                         [](const Message& a, const Message& b) { return a.tick < b.tick; });
        for (const Message& message : notes_) {
            writer_.channelMessage(message.tick, message.status, message.key, message.velocity);
        }
        notes_.clear();
        return *this;
    }
    std::vector<uint8_t> bytes() { return writer_.finish(); }

private:
    struct Message {
        uint32_t tick;
        uint8_t status;
        uint8_t key;
        uint8_t velocity;
    };
    MidiWriter writer_;
    uint8_t channel_ = 0;
    std::vector<Message> notes_;
};

// Interleaved stereo frames of a file imported and rendered as orvaly-render
// renders it with the General MIDI set-up, to its last tick.
struct Rendered {
    ImportedSong imported;
    std::vector<float> samples;

    double rmsDb(double fromSeconds, double toSeconds) const {
        const size_t first = 2 * size_t(fromSeconds * kFramesPerSecond);
        const size_t end = std::min(samples.size(), 2 * size_t(toSeconds * kFramesPerSecond));
        double sum = 0.0;
        for (size_t i = first; i < end; ++i) {
            sum += double(samples[i]) * double(samples[i]);
        }
        return 10.0 * std::log10(sum / double(std::max<size_t>(end - first, 1)) + 1e-30);
    }
    float peak() const {
        float peak = 0.0f;
        for (const float sample : samples) peak = std::max(peak, std::fabs(sample));
        return peak;
    }
};

class GeneralMidi : public ::testing::Test {
protected:
    // One bank for the suite: generating the pad is the slow part.
    static void SetUpTestSuite() { builder = new EngineBuilder(generalMidiSetUp()); }
    static void TearDownTestSuite() {
        delete builder;
        builder = nullptr;
    }

    // The file's first `seconds`, or all of it with its tail.
    static Rendered render(const std::vector<uint8_t>& file, ImportOptions options = {},
                           double seconds = 1e9) {
        Rendered out;
        options.midiMap = findBuiltInMidiMap(kGeneralMidiSetUpName);
        out.imported = importMidiBytes(file, options);
        Engine engine = builder->makeEngine(out.imported.song);
        while (!engine.sequencer->finished() &&
               double(out.samples.size()) < 2.0 * seconds * kFramesPerSecond) {
            const auto block = engine.sequencer->renderTick();
            out.samples.insert(out.samples.end(), block.begin(), block.end());
        }
        return out;
    }

    static EngineBuilder* builder;
};
EngineBuilder* GeneralMidi::builder = nullptr;

TEST(MidiMapOfASetUp, ProgramsWinOverFamiliesAndOthersPlayNothing) {
    const MidiMap map(parseSetUpFile(R"(
[[track]]
name = "Drums"
sample = "kick"
[track.midi]
ring_seconds = 0.5
[track.midi.keys]
36 = 57
[[track]]
name = "Keys"
sample = "saw"
[track.midi]
families = ["piano", "organ"]
[[track]]
name = "Rhodes"
sample = "sine"
[track.midi]
programs = [5]
[[track]]
sample = "pad"
)",
                                     "mine.toml", nullptr));
    ASSERT_EQ(map.roleCount(), 4);
    EXPECT_EQ(map.findRole("rhodes"), 2);
    EXPECT_EQ(map.roleName(3), "track 3");
    EXPECT_EQ(map.roleOfProgram(0), 1);   // a piano
    EXPECT_EQ(map.roleOfProgram(4), 2);   // program 5, named by a track of its own
    EXPECT_EQ(map.roleOfProgram(16), 1);  // an organ
    EXPECT_EQ(map.roleOfProgram(40), std::nullopt);
    EXPECT_TRUE(map.isDrumRole(0));
    EXPECT_EQ(map.drumRoleBits(), 1u);
    EXPECT_EQ(map.percussionKey(36)->note, 57);
    EXPECT_FALSE(map.percussionKey(38));
    // Half a second in ticks of 441 frames.
    EXPECT_EQ(map.ringTicks(0, 441), 50u);
    EXPECT_FALSE(map.isSongMap());
}

TEST_F(GeneralMidi, ForeignFilesDefaultToItAndExportedOnesToTheSong) {
    EXPECT_EQ(defaultSetUpName(readMidiFile(Testing::pianoPieceMidi())), kGeneralMidiSetUpName);
    ExportReport report;
    const std::vector<uint8_t> exported = exportMidi(decodeSong(builtInSongStream()), report);
    EXPECT_EQ(defaultSetUpName(readMidiFile(exported)), kBuiltInSetUpName);
}

TEST_F(GeneralMidi, EveryFamilyAndEveryDrumKeyReachesATrackAndSounds) {
    const MidiMap& map = *findBuiltInMidiMap(kGeneralMidiSetUpName);
    // Each family alone: a program from its middle, a four-note chord
    // around middle C, on a channel of its own.
    for (uint8_t family = 0; family < 16; ++family) {
        const auto program = uint8_t(family * 8 + 3);
        const auto channel = uint8_t(family < kDrumChannel ? family : family + 1);
        BandFile band;
        band.part(channel % 16, program);
        for (const int key : {48, 55, 60, 64}) {
            band.note(0, ticksAt(0.5), uint8_t(key), 100);
        }
        const Rendered rendered = render(band.end().bytes(), {}, 0.5);
        const Source& source = rendered.imported.report.sources.at(0);
        EXPECT_EQ(rendered.imported.report.notesNowhere(), 0u) << programFamily(program);
        EXPECT_FALSE(map.isDrumRole(source.role)) << programFamily(program);
        EXPECT_GT(rendered.rmsDb(0.0, 0.5), -50.0)
            << programFamily(program) << " on " << map.roleName(source.role);
    }
    // Each key of the percussion map alone on channel 10.
    for (uint8_t key = kFirstPercussionKey; key <= kLastPercussionKey; ++key) {
        BandFile band;
        band.part(kDrumChannel, -1).note(0, kQuarter / 4, key, 110);
        const Rendered rendered = render(band.end().bytes(), {}, 0.2);
        const auto stroke = map.percussionKey(key);
        ASSERT_TRUE(stroke) << percussionKeyName(key);
        EXPECT_TRUE(map.isDrumRole(stroke->role)) << percussionKeyName(key);
        EXPECT_EQ(rendered.imported.report.notesNowhere(), 0u) << percussionKeyName(key);
        EXPECT_GT(rendered.rmsDb(0.0, 0.2), -60.0) << percussionKeyName(key);
    }
}

TEST_F(GeneralMidi, APianoRingsWhileHeldAndItsHandsBalance) {
    // One middle C held for two seconds on the piano (no program change).
    BandFile held;
    held.part(0, -1).note(0, ticksAt(2.0), 60, 100).end();
    const Rendered note = render(held.bytes());
    EXPECT_EQ(note.imported.report.roleNames.at(5), "piano");
    EXPECT_EQ(note.imported.report.notesPerRole[5], 1u);
    const double start = note.rmsDb(0.0, 0.1);
    EXPECT_GT(note.rmsDb(1.3, 1.4), start - 20.0);
    EXPECT_LT(note.rmsDb(2.5, 2.6), start - 40.0) << "the note ends when let go";

    // The piano piece's hands, each alone: the file's tracks 1 (the right
    // hand) and 2 (the left), counted from 0 after the tempo track.
    const auto hand = [](uint32_t silencedTrack) {
        ImportOptions options;
        MapOverride silenced;
        silenced.kind = MapOverride::Kind::kTrack;
        silenced.number = silencedTrack;
        silenced.role = kNoRole;
        options.maps.push_back(silenced);
        const Rendered rendered = render(Testing::pianoPieceMidi(), options);
        return rendered.rmsDb(0.0, double(rendered.samples.size() / 2) / kFramesPerSecond);
    };
    const double rightDb = hand(2);  // the left hand silenced
    const double leftDb = hand(1);
    EXPECT_NEAR(rightDb, leftDb, 4.0);
}

TEST_F(GeneralMidi, ADenseBandStaysBelowFullScale) {
    // Four seconds of everything at once, hard: drums on every sixteenth,
    // bass in eighths, four-note chords on ten parts, a lead and both hands
    // of a piano.
    BandFile band;
    const uint32_t end = ticksAt(4.0);
    band.part(kDrumChannel, -1);
    for (uint32_t tick = 0; tick < end; tick += kQuarter / 4) {
        for (const int key : {36, 38, 42, 49, 45}) {
            if (key == 42 || tick % kQuarter == 0) {
                band.note(tick, tick + kQuarter / 8, uint8_t(key), 127);
            }
        }
    }
    band.end();
    band.part(1, 33);  // electric bass
    for (uint32_t tick = 0; tick < end; tick += kQuarter / 2) {
        band.note(tick, tick + kQuarter / 2, 36, 120);
    }
    band.end();
    uint8_t channel = 2;
    for (const int program : {0, 8, 16, 24, 40, 48, 52, 56, 64, 72, 88, 96}) {
        band.part(channel, program);
        for (uint32_t tick = 0; tick < end; tick += kQuarter * 2) {
            for (const int key : {60, 64, 67, 71}) {
                band.note(tick, tick + kQuarter * 2, uint8_t(key), 115);
            }
        }
        band.end();
        channel = uint8_t(channel + 1 == kDrumChannel ? channel + 2 : channel + 1);
        channel = uint8_t(channel % 16);
    }
    band.part(0, 81);  // a lead over it all
    for (uint32_t tick = 0; tick < end; tick += kQuarter / 2) {
        band.note(tick, tick + kQuarter / 2, uint8_t(72 + (tick / kQuarter) % 5), 120);
    }
    band.end();
    const Rendered rendered = render(band.bytes());
    EXPECT_EQ(rendered.imported.report.notesNowhere(), 0u);
    EXPECT_LT(rendered.peak(), 1.0f);
}

}  // namespace
}  // namespace Orv::Midi
