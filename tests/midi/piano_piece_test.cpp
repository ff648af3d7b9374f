// The piano piece a sequencer would save (two hands, 384 ticks per quarter
// note, no programs) through the default mapping and the engine.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/sequencer.h"
#include "midi/midi_import.h"
#include "piano_piece.h"
#include "samples/embedded_samples.h"
#include "samples/sample_bank.h"
#include "song/song_setup.h"

namespace Orv::Midi {
namespace {

// The root-mean-square level of a song rendered through the built-in set-up,
// in dB against full scale.
double levelDbOf(const Song& song, const SampleBank& bank) {
    auto tracks = std::make_unique<TrackTable>();
    setUpSong(*tracks, bank);
    Sequencer sequencer(*tracks, song);
    double sumOfSquares = 0.0;
    uint64_t samples = 0;
    while (!sequencer.finished()) {
        for (float sample : sequencer.renderTick()) {
            sumOfSquares += double(sample) * sample;
            ++samples;
        }
    }
    return 10.0 * std::log10(sumOfSquares / double(samples));
}

TEST(PianoPiece, BothHandsPlayAsAPianoAtBalancedLevels) {
    // No program change: General MIDI's piano, the plucks, for both hands.
    const ImportedSong imported = importMidiBytes(Testing::pianoPieceMidi());
    EXPECT_EQ(importSummary(imported.report),
              "57 notes: plucks 57; 384 ticks per quarter note; tempo 100; notes at their "
              "times on ticks of tempo 200 (137 frames), within 1.6 ms");

    auto bank = std::make_unique<SampleBank>();
    loadEmbeddedSamples(*bank);
    double levelDb[2];
    const char* const silenced[2] = {"Left hand", "Right hand"};
    for (int hand = 0; hand < 2; ++hand) {
        ImportOptions options;
        options.maps.push_back({MapOverride::Kind::kTrackName, 0, silenced[hand], kNoRole});
        levelDb[hand] = levelDbOf(importMidiBytes(Testing::pianoPieceMidi(), options).song, *bank);
        // Well above the noise of the effects' tails.
        EXPECT_GT(levelDb[hand], -50.0) << silenced[hand];
    }
    // One instrument for both hands: 7.3 dB apart (the right hand is played
    // harder, and the plucks' high-pass thins the left hand's low notes),
    // where a hand on the lead and one on the plucks were 21.6 dB apart.
    EXPECT_LT(std::fabs(levelDb[0] - levelDb[1]), 8.0) << levelDb[0] << " " << levelDb[1];
}

}  // namespace
}  // namespace Orv::Midi
