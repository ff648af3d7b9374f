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

// The loudest sample of a song rendered through the built-in set-up.
float peakOf(const Song& song, const SampleBank& bank) {
    auto tracks = std::make_unique<TrackTable>();
    setUpSong(*tracks, bank);
    Sequencer sequencer(*tracks, song);
    float peak = 0.0f;
    while (!sequencer.finished()) {
        for (float sample : sequencer.renderTick()) peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}

TEST(PianoPiece, BothHandsGoToMelodicRolesAndSound) {
    const ImportedSong imported = importMidiBytes(Testing::pianoPieceMidi());
    // The hands start together: the right hand's track comes first and takes the lead.
    EXPECT_EQ(importSummary(imported.report),
              "57 notes: lead 25, plucks 32; 384 ticks per quarter note; tempo 100; notes at their "
              "times on ticks of tempo 200 (137 frames), within 1.6 ms");
    EXPECT_EQ(imported.report.notesPerRole[kLeadTrack], Testing::kPianoPieceRightNotes);
    EXPECT_EQ(imported.report.notesPerRole[kPlucksTrack], Testing::kPianoPieceLeftNotes);

    auto bank = std::make_unique<SampleBank>();
    loadEmbeddedSamples(*bank);
    for (int hand : {int(kLeadTrack), int(kPlucksTrack)}) {
        Song alone = imported.song;
        for (int role = 0; role < kRoleCount; ++role) {
            if (role != hand) alone.tracks[std::size_t(role)].clear();
        }
        // Well above the noise of the effects' tails, well below clipping.
        const float peak = peakOf(alone, *bank);
        EXPECT_GT(peak, 0.05f) << roleName(hand);
        EXPECT_LT(peak, 1.0f) << roleName(hand);
    }
}

}  // namespace
}  // namespace Orv::Midi
