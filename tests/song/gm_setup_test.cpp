// Renders hand-made songs through the General MIDI set-up, as the programs
// would, and measures what a listener would hear: the track layout the
// MIDI routing relies on, every track sounding at the right pitch, the
// piano's ring and balance, and the levels of a full arrangement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/audio_format.h"
#include "engine/engine_builder.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "song/song_setup.h"

namespace Orv {
namespace {

constexpr double kFramesPerSecondF = double(kFramesPerSecond);
constexpr uint32_t kTempo = 120;  // a beat is 96 ticks, about half a second
constexpr int kTrackCount = 16;
constexpr int kPianoTrack = 5;
// The note at which a drum recording plays at its own pitch.
constexpr uint8_t kDrumNote = 57;

uint32_t tickAt(double seconds) {
    return uint32_t(std::lround(seconds * kTempo / 60.0 * kTicksPerBeat));
}

// A song of notes given in seconds, all tracks at kTempo.
class SongSketch {
public:
    SongSketch() {
        song_.tempo = kTempo;
        song_.tracks.resize(kTrackCount);
    }

    void note(int track, int note, int velocity, double onSeconds, double offSeconds) {
        auto& events = song_.tracks[size_t(track)];
        events.push_back({NoteEvent::kNoteOn, tickAt(onSeconds), uint8_t(note), uint8_t(velocity)});
        events.push_back({NoteEvent::kNoteOff, tickAt(offSeconds), uint8_t(note), 0});
    }

    // The events of each track in tick order; a note-off and a note-on at
    // one tick keep the order they were written in.
    Song song() const {
        Song sorted = song_;
        for (auto& events : sorted.tracks) {
            std::stable_sort(events.begin(), events.end(),
                             [](const NoteEvent& a, const NoteEvent& b) {
                                 return a.tick < b.tick;
                             });
        }
        return sorted;
    }

private:
    Song song_;
};

// Rendered frames, interleaved left, right.
struct Render {
    std::vector<float> samples;

    size_t frameAt(double seconds) const {
        return std::min(samples.size() / 2, size_t(seconds * kFramesPerSecondF));
    }
    // Both channels' RMS from one time to another, in dBFS.
    double rmsDb(double fromSeconds, double toSeconds) const {
        double sum = 0.0;
        const size_t first = frameAt(fromSeconds);
        const size_t end = frameAt(toSeconds);
        for (size_t i = 2 * first; i < 2 * end; ++i) {
            sum += double(samples[i]) * double(samples[i]);
        }
        return 10.0 * std::log10(sum / double(2 * (end - first)) + 1e-30);
    }
    double peak() const {
        float peak = 0.0f;
        for (const float sample : samples) peak = std::max(peak, std::fabs(sample));
        return double(peak);
    }
    // The normalised autocorrelation of the channels' sum over a window, at
    // a lag of lagFrames (interpolated between frames): near 1 when the
    // window repeats with that period.
    double correlation(double fromSeconds, double toSeconds, double lagFrames) const {
        const size_t first = frameAt(fromSeconds);
        const size_t end = frameAt(toSeconds);
        const auto mono = [&](size_t frame) {
            return double(samples[2 * frame]) + double(samples[2 * frame + 1]);
        };
        const size_t whole = size_t(lagFrames);
        const double fraction = lagFrames - double(whole);
        double product = 0.0, energy = 0.0, laggedEnergy = 0.0;
        for (size_t i = first; i + whole + 1 < end; ++i) {
            const double lagged =
                (1.0 - fraction) * mono(i + whole) + fraction * mono(i + whole + 1);
            product += mono(i) * lagged;
            energy += mono(i) * mono(i);
            laggedEnergy += lagged * lagged;
        }
        return product / std::sqrt(energy * laggedEnergy + 1e-30);
    }
};

double dbfs(double level) {
    return 20.0 * std::log10(level);
}

class GeneralMidiSetUp : public ::testing::Test {
protected:
    // One bank for the suite: generating the pad is the slow part.
    static void SetUpTestSuite() { builder = new EngineBuilder(generalMidiSetUp()); }
    static void TearDownTestSuite() {
        delete builder;
        builder = nullptr;
    }

    // The song's first `seconds`, as the programs render it.
    static Render render(const SongSketch& sketch, double seconds) {
        const Song song = sketch.song();
        Engine engine = builder->makeEngine(song);
        Render out;
        const size_t samples = 2 * size_t(seconds * kFramesPerSecondF);
        while (out.samples.size() < samples && !engine.sequencer->finished()) {
            const auto block = engine.sequencer->renderTick();
            out.samples.insert(out.samples.end(), block.begin(), block.end());
        }
        out.samples.resize(std::min(out.samples.size(), samples));
        return out;
    }

    static EngineBuilder* builder;
};
EngineBuilder* GeneralMidiSetUp::builder = nullptr;

struct TrackRole {
    const char* name;
    bool melodic;
};
// The layout the MIDI routing sends programs and drum keys to.
constexpr TrackRole kRoles[kTrackCount] = {
    {"kick", false},  {"snare", false}, {"hats", false},   {"cymbals", false},
    {"toms", false},  {"piano", true},  {"mallets", true}, {"organ", true},
    {"guitar", true}, {"bass", true},   {"strings", true}, {"ensemble", true},
    {"brass", true},  {"reeds", true},  {"lead", true},    {"pad", true},
};

float samplerSetting(const TrackSetUp& track, const std::string& name, float otherwise) {
    float value = otherwise;
    for (const NamedSetting& setting : track.sampler) {
        if (setting.name == name) value = setting.value;  // the last one written counts
    }
    return value;
}

// A drum key at its own pitch and A 440 on every melodic track: each track
// sounds, and a melodic note repeats every 1/440 s, not every 1/880 s (a
// one-cycle wave left an octave up) nor 1/220 s. Every melodic track
// sustains above 0: with 0, note-offs would leave notes at the level they
// had and the MIDI performer would have to hold them back.
TEST_F(GeneralMidiSetUp, EveryTrackHasItsRoleSoundsAndPlaysTheWrittenPitch) {
    // SetUp alone would name the fixture's method.
    const Orv::SetUp& gm = generalMidiSetUp();
    ASSERT_EQ(gm.tracks.size(), size_t(kTrackCount));
    const double periodFrames = kFramesPerSecondF / 440.0;
    for (int t = 0; t < kTrackCount; ++t) {
        const TrackRole& role = kRoles[t];
        const TrackSetUp& track = gm.tracks[size_t(t)];
        SCOPED_TRACE(role.name);
        EXPECT_EQ(track.track, uint32_t(t));
        EXPECT_EQ(track.name, role.name);

        SongSketch sketch;
        sketch.note(t, role.melodic ? 69 : kDrumNote, 100, 0.0, 0.7);
        const Render render = GeneralMidiSetUp::render(sketch, 0.7);
        EXPECT_GT(render.rmsDb(0.0, 0.7), -60.0);
        if (!role.melodic) {
            continue;
        }
        EXPECT_GT(samplerSetting(track, "sustain_level", 1.0f), 0.0f);
        // After the slowest attack (the pad's, 0.4 s).
        EXPECT_GT(render.correlation(0.45, 0.65, periodFrames), 0.9);
        EXPECT_LT(render.correlation(0.45, 0.65, periodFrames / 2.0), 0.5);
    }
}

// A held piano note rings on (so that the sustain pedal, which holds
// note-offs, is heard) and a let-go one stops.
TEST_F(GeneralMidiSetUp, APianoNoteRingsWhileHeldAndStopsWhenLetGo) {
    SongSketch sketch;
    sketch.note(kPianoTrack, 60, 100, 0.0, 1.5);
    const Render render = GeneralMidiSetUp::render(sketch, 1.8);
    const double startDb = render.rmsDb(0.0, 0.05);
    EXPECT_GT(render.rmsDb(1.3, 1.35), startDb - 20.0);
    EXPECT_LT(render.rmsDb(1.75, 1.8), startDb - 40.0);
}

// A left-hand part and a right-hand part at one velocity: within 4 dB, so
// that neither the low notes are thinned nor the high ones dulled.
TEST_F(GeneralMidiSetUp, ThePianosHandsAreBalanced) {
    constexpr int kNotes = 13;
    const auto handDb = [](int lowest, int span) {
        SongSketch sketch;
        for (int i = 0; i < kNotes; ++i) {
            const double on = 0.25 * i;
            sketch.note(kPianoTrack, lowest + span * i / (kNotes - 1), 90, on, on + 0.4);
        }
        const double seconds = 0.25 * kNotes + 0.3;
        return GeneralMidiSetUp::render(sketch, seconds).rmsDb(0.0, seconds);
    };
    const double leftDb = handDb(36, 19);   // 36 to 55
    const double rightDb = handDb(60, 24);  // 60 to 84
    EXPECT_NEAR(leftDb, rightDb, 4.0) << "left hand " << leftDb << " dB, right " << rightDb;
}

// Every track at once, loud: drums on every sixteenth at velocity 127 (the
// toms alternating two pitches), four-note chords held through each bar on
// the sustaining tracks, bass, lead, plucks and mallets on eighths, both
// hands of the piano on the beats. It must not clip at the renderer's
// default gain.
TEST_F(GeneralMidiSetUp, AFullArrangementPeaksBelowFullScale) {
    constexpr double kSeconds = 2.5;
    constexpr double kSixteenth = 0.125;
    constexpr double kBar = 2.0;
    SongSketch sketch;
    for (int step = 0; step * kSixteenth < kSeconds; ++step) {
        const double on = step * kSixteenth;
        for (int drum = 0; drum < 5; ++drum) {
            const int note = drum == 4 ? (step % 2 == 0 ? 64 : 69) : kDrumNote;
            sketch.note(drum, note, 127, on, on + kSixteenth / 2);
        }
    }
    const int chords[2][4] = {{48, 55, 60, 64}, {53, 57, 60, 65}};
    for (int bar = 0; bar * kBar < kSeconds; ++bar) {
        const int* chord = chords[bar % 2];
        const double start = bar * kBar;
        for (const int track : {7, 10, 11, 12, 13, 15}) {
            const int octave = (track == 12 || track == 13) ? 12 : 0;  // brass and reeds higher
            for (int i = 0; i < 4; ++i) {
                sketch.note(track, chord[i] + octave, 120, start, start + kBar - 0.02);
            }
        }
        for (int beat = 0; beat < 4; ++beat) {
            const double on = start + 0.5 * beat;
            sketch.note(kPianoTrack, chord[beat] + 12, 110, on, on + 0.4);
            sketch.note(kPianoTrack, chord[0] - 12, 110, on, on + 0.4);
        }
        for (int eighth = 0; eighth < 8; ++eighth) {
            const double on = start + 0.25 * eighth;
            sketch.note(9, chord[0] - 24, 127, on, on + 0.2);                 // bass
            sketch.note(14, chord[eighth % 4] + 24, 120, on, on + 0.2);       // lead
            sketch.note(6, chord[(eighth + 1) % 4] + 24, 110, on, on + 0.2);  // mallets
            sketch.note(8, chord[(eighth + 2) % 4] + 12, 115, on, on + 0.2);  // guitar
        }
    }
    const Render render = GeneralMidiSetUp::render(sketch, kSeconds);
    EXPECT_LT(render.peak(), 1.0) << dbfs(render.peak()) << " dBFS";
}

// An ordinary solo piano piece, left hand on half bars, right hand in
// chords with a melody between them, at moderate velocities: it must not be
// buried by the headroom a full arrangement needs.
TEST_F(GeneralMidiSetUp, ASoloPianoPieceIsNotBuried) {
    const int chords[2][3] = {{60, 64, 67}, {57, 60, 64}};
    SongSketch sketch;
    for (int bar = 0; bar < 2; ++bar) {
        const int* chord = chords[bar];
        const double start = 2.0 * bar;
        for (int half = 0; half < 2; ++half) {
            const double on = start + 1.0 * half;
            sketch.note(kPianoTrack, chord[0] - 24, 75, on, on + 0.95);
            sketch.note(kPianoTrack, chord[0] - 17, 75, on, on + 0.95);
        }
        for (int beat = 0; beat < 4; ++beat) {
            const double on = start + 0.5 * beat;
            for (int i = 0; i < 3; ++i) sketch.note(kPianoTrack, chord[i] + 12, 85, on, on + 0.45);
            sketch.note(kPianoTrack, chord[(beat + 1) % 3] + 24, 95, on + 0.25, on + 0.45);
        }
    }
    const Render render = GeneralMidiSetUp::render(sketch, 4.0);
    EXPECT_GT(render.peak(), 0.063) << dbfs(render.peak()) << " dBFS, below -24 dBFS";
}

}  // namespace
}  // namespace Orv
