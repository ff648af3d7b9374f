// The sequencer renders track by track over each tick, with every exact
// shortcut (silent voices left out, glide arithmetic only while a glide
// runs, quiet tracks skipped). Random songs and set-ups must come out with
// the very bits of the plain frame-by-frame render.

#include <gtest/gtest.h>

#include <cstring>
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
    // 162 frames a tick as in the built-in song, one frame, and ticks longer
    // than the reverb's shortest line.
    const uint32_t tempos[] = {170, 27562, 60, 1000, 100, 170};
    for (uint32_t seed = 1; seed <= std::size(tempos); ++seed) {
        std::mt19937 random(seed);
        const auto bank = Testing::randomBank(random);
        const uint32_t tempo = tempos[seed - 1];
        const uint32_t ticks = 5 * 44100 / samplesPerTick(tempo);  // about 5 s
        const Song song = Testing::randomSong(random, tempo, ticks);

        auto reference = std::make_unique<TrackTable>();
        auto blocks = std::make_unique<TrackTable>();
        std::mt19937 setUp = random;
        Testing::setUpRandomTracks(*reference, *bank, setUp);
        setUp = random;
        Testing::setUpRandomTracks(*blocks, *bank, setUp);

        const std::vector<float> expected = Testing::renderFrameByFrame(*reference, song);
        const std::vector<float> actual = renderBlocks(*blocks, song);
        ASSERT_EQ(actual.size(), expected.size()) << "seed " << seed;
        const long first = Testing::firstDifference(expected.data(), actual.data(), actual.size());
        EXPECT_EQ(first, -1) << "seed " << seed << ", tempo " << tempo << ": frame " << first / 2
                             << " is " << actual[size_t(first)] << " instead of "
                             << expected[size_t(first)];
        EXPECT_EQ(std::memcmp(expected.data(), actual.data(), actual.size() * sizeof(float)), 0)
            << "seed " << seed << ": the same values, but not the same bits";
    }
}

}  // namespace
}  // namespace Orv
