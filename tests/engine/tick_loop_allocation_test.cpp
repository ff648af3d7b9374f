// Counts every heap allocation in this test program, to prove that rendering
// ticks allocates nothing once the song is set up and the sequencer built.

#include <gtest/gtest.h>

#include <memory>

#include "engine/sequencer.h"
#include "support/built_in_song.h"
#include "support/counting_new.h"

namespace Orv {
namespace {

TEST(TickLoop, RenderingTheSongAllocatesNothing) {
    // The built-in song with its real samplers and effect chains, through the
    // drop at tick 9600 where every part but the saw bass plays.
    Testing::BuiltInSong builtIn;
    Sequencer sequencer(*builtIn.tracks, builtIn.song);

    const long before = Testing::allocationCount.load();
    while (sequencer.tick() < 12000) {
        sequencer.renderTick();
    }
    EXPECT_EQ(Testing::allocationCount.load() - before, 0);
}

}  // namespace
}  // namespace Orv
