// The plugin at host rates other than the engine's 44 100 Hz: the engine
// renders at 44 100 and a converter takes its frames to the host's rate,
// so a note keeps its pitch and level and comes out after the reported
// latency.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "midi/midi_file.h"
#include "midi/roles.h"
#include "plugin/lv2_host.h"
#include "song/song_setup.h"

namespace Orv::Testing {
namespace {

struct Note {
    std::vector<float> left;  // from the first frame
    uint32_t latencyFrames;
};

// The lead (a sine) struck at frame 0 after its program, with key 81, note
// 69, which it sounds an octave up: 880 Hz. Half a second, before the
// lead's echo comes back.
Note leadNoteAt(double rate) {
    Lv2Host host(rate);
    host.run(0);
    Note note{{}, uint32_t(host.latencyFrames)};
    const uint8_t channel = Midi::channelOf(kLeadTrack);
    const uint8_t program[] = {uint8_t(Midi::kProgramChange | channel),
                               Midi::programOf(kLeadTrack)};
    host.message(0, program, 2);
    const uint8_t on[] = {uint8_t(Midi::kNoteOn | channel), 81, 127};
    host.message(0, on, 3);
    const auto frames = note.latencyFrames + uint32_t(rate / 2);
    for (uint32_t done = 0; done < frames; done += 256) {
        host.run(256);
        note.left.insert(note.left.end(), host.left(), host.left() + 256);
    }
    return note;
}

// From 0.1 s to 0.4 s after the latency: the pitch by the rising zero
// crossings (interpolated between frames) and the level as RMS.
struct Measure {
    double pitchHz;
    double rms;
};
Measure measure(const Note& note, double rate) {
    const auto first = std::size_t(note.latencyFrames + rate / 10);
    const auto last = std::size_t(note.latencyFrames + rate * 4 / 10);
    double firstCrossing = -1, lastCrossing = -1, sumSquares = 0;
    int crossings = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double a = note.left[i - 1], b = note.left[i];
        sumSquares += b * b;
        if (a < 0.0 && b >= 0.0) {
            const double at = double(i - 1) + a / (a - b);
            if (firstCrossing < 0) firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    return {(crossings - 1) * rate / (lastCrossing - firstCrossing),
            std::sqrt(sumSquares / double(last - first))};
}

TEST(PluginRates, ANoteKeepsItsPitchAndLevel) {
    const Note reference = leadNoteAt(44100.0);
    const Measure atEngineRate = measure(reference, 44100.0);
    EXPECT_NEAR(atEngineRate.pitchHz, 880.0, 880.0 * 0.001);
    for (double rate : {48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        const Note note = leadNoteAt(rate);
        const Measure converted = measure(note, rate);
        EXPECT_NEAR(converted.pitchHz, atEngineRate.pitchHz, atEngineRate.pitchHz * 1e-5);
        EXPECT_NEAR(20.0 * std::log10(converted.rms / atEngineRate.rms), 0.0, 0.01);
        // Silence until the reported latency, within the converter's
        // ringing ahead of the onset; sound from then on.
        const auto onset = std::size_t(note.latencyFrames);
        for (std::size_t i = 0; i + 8 < onset; ++i) {
            ASSERT_LT(std::fabs(note.left[i]), 1e-3f) << "sound at frame " << i;
        }
        float loudest = 0.0f;
        for (std::size_t i = onset; i < onset + std::size_t(rate / 100); ++i) {
            loudest = std::max(loudest, std::fabs(note.left[i]));
        }
        EXPECT_GT(loudest, 0.01f);
    }
}

}  // namespace
}  // namespace Orv::Testing
