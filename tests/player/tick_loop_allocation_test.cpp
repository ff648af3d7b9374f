// Counts every heap allocation in this test program, to prove that rendering
// ticks allocates nothing once the song is set up and the sequencer built.

#include <gtest/gtest.h>

#include <memory>

#include "player/sequencer.h"
#include "samples/embedded_samples.h"
#include "samples/sample_bank.h"
#include "song/song_data.h"
#include "song/song_setup.h"
#include "support/counting_new.h"

namespace Orv {
namespace {

TEST(TickLoop, RenderingTheSongAllocatesNothing) {
    // The built-in song with its real samplers and effect chains, through the
    // drop at tick 9600 where every part but the saw bass plays.
    auto tracks = std::make_unique<TrackTable>();
    auto bank = std::make_unique<SampleBank>();
    loadEmbeddedSamples(*bank);
    setUpSong(*tracks, *bank);
    const Song song = decodeSong(builtInSongStream());
    Sequencer sequencer(*tracks, song);

    const long before = Testing::allocationCount.load();
    while (sequencer.tick() < 12000) {
        sequencer.renderTick();
    }
    EXPECT_EQ(Testing::allocationCount.load() - before, 0);
}

}  // namespace
}  // namespace Orv
