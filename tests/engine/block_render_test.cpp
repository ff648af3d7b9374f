// The sequencer renders track by track over each tick, with every exact
// shortcut (silent voices left out, glide arithmetic only while a glide
// runs, quiet tracks skipped). Random songs and set-ups must come out with
// the very bits of the plain frame-by-frame render.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/sequencer.h"
#include "support/random_song.h"
#include "support/same_samples.h"

namespace Orv {
namespace {

std::vector<float> renderBlocks(TrackTable& tracks, const Song& song) {
    Sequencer sequencer(tracks, song);
    std::vector<float> out;
    while (!sequencer.finished()) {
        const auto block = sequencer.renderTick();
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

TEST(BlockRender, RandomSongsMatchTheFrameByFrameRender) {
    struct Case {
        uint32_t tempo;
        uint32_t seconds;
        bool longDecays;  // tails of seconds between phrases far apart
    };
    // 162 frames a tick as in the built-in song, one frame, and ticks longer
    // than the reverb's shortest line; then long tails that die away through
    // denormals at many moments, where a skipped track must still add the
    // zero the full computation would (a +0 turns a frame's -0 into +0).
    const Case cases[] = {{170, 5, false}, {27562, 5, false}, {60, 5, false}, {1000, 5, false},
                          {100, 5, false}, {170, 5, false},   {97, 20, true}, {41, 20, true}};
    for (uint32_t seed = 1; seed <= std::size(cases); ++seed) {
        const Case& c = cases[seed - 1];
        std::mt19937 random(seed);
        const auto bank = Testing::randomBank(random);
        const uint32_t ticks = c.seconds * 44100 / samplesPerTick(c.tempo);
        const uint32_t maxGapTicks = c.longDecays ? 4 * 44100 / samplesPerTick(c.tempo) : 300;
        const Song song = Testing::randomSong(random, c.tempo, ticks, maxGapTicks);

        auto reference = std::make_unique<TrackTable>();
        auto blocks = std::make_unique<TrackTable>();
        std::mt19937 setUp = random;
        Testing::setUpRandomTracks(*reference, *bank, setUp, c.longDecays);
        setUp = random;
        Testing::setUpRandomTracks(*blocks, *bank, setUp, c.longDecays);

        const std::vector<float> expected = Testing::renderFrameByFrame(*reference, song);
        const std::vector<float> actual = renderBlocks(*blocks, song);
        ASSERT_EQ(actual.size(), expected.size()) << "seed " << seed;
        const long first = Testing::firstDifference(expected.data(), actual.data(), actual.size());
        EXPECT_EQ(first, -1) << "seed " << seed << ", tempo " << c.tempo << ": frame " << first / 2
                             << " is " << actual[size_t(first)] << " instead of "
                             << expected[size_t(first)];
    }
}

}  // namespace
}  // namespace Orv
