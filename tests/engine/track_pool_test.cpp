// Tracks rendered in parallel, a run of ticks at a time, give the very bits
// of the one-thread tick loop, for any number of threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/sequencer.h"
#include "engine/track_pool.h"
#include "support/built_in_song.h"
#include "support/random_song.h"
#include "support/same_samples.h"

namespace Orv {
namespace {

std::vector<float> render(TrackTable& tracks, const Song& song, TrackPool* pool,
                          uint32_t maxTicks) {
    Sequencer sequencer(tracks, song, pool);
    std::vector<float> out;
    while (!sequencer.finished() && sequencer.tick() < maxTicks) {
        const auto block = sequencer.renderTick();
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

void expectSameBits(const std::vector<float>& expected, const std::vector<float>& actual,
                    const char* what, unsigned threads) {
    ASSERT_EQ(actual.size(), expected.size()) << what << ", " << threads << " threads";
    const long first = Testing::firstDifference(expected.data(), actual.data(), actual.size());
    EXPECT_EQ(first, -1) << what << ", " << threads << " threads: first at frame " << first / 2;
    EXPECT_EQ(std::memcmp(expected.data(), actual.data(), actual.size() * sizeof(float)), 0)
        << what << ", " << threads << " threads";
}

const unsigned kThreadCounts[] = {1, 2, 3, 16};

TEST(TrackPool, TheBuiltInSongHasTheSameBitsOnAnyNumberOfThreads) {
    // The opening, where the drums and the bass start, and the drop at tick
    // 9600 where every part comes in.
    // One bank for all: a second bank would draw other noise and pad.
    constexpr uint32_t kTicks = 11000;
    Testing::BuiltInSong reference;
    const std::vector<float> expected = render(*reference.tracks, reference.song, nullptr, kTicks);
    for (const unsigned threads : kThreadCounts) {
        auto tracks = reference.builder.makeTracks();
        TrackPool pool(threads);
        expectSameBits(expected, render(*tracks, reference.song, &pool, kTicks), "built-in song",
                       threads);
    }
}

TEST(TrackPool, RandomSongsHaveTheSameBitsOnAnyNumberOfThreads) {
    // Whole songs, their ends and tails included, with ticks of 162 frames,
    // of one frame, and longer than a run of ticks.
    const uint32_t tempos[] = {170, 27562, 5};
    for (uint32_t seed = 1; seed <= std::size(tempos); ++seed) {
        std::mt19937 random(seed + 100);
        const auto bank = Testing::randomBank(random);
        const uint32_t tempo = tempos[seed - 1];
        const Song song = Testing::randomSong(random, tempo, 3 * 44100 / samplesPerTick(tempo));
        const std::mt19937 setUp = random;

        auto referenceTracks = std::make_unique<TrackTable>();
        std::mt19937 referenceSetUp = setUp;
        Testing::setUpRandomTracks(*referenceTracks, *bank, referenceSetUp);
        const std::vector<float> expected = render(*referenceTracks, song, nullptr, UINT32_MAX);
        for (const unsigned threads : kThreadCounts) {
            auto tracks = std::make_unique<TrackTable>();
            std::mt19937 trackSetUp = setUp;
            Testing::setUpRandomTracks(*tracks, *bank, trackSetUp);
            TrackPool pool(threads);
            expectSameBits(expected, render(*tracks, song, &pool, UINT32_MAX), "random song",
                           threads);
        }
    }
}

TEST(TrackPool, TicksLongerThanARunHaveTheSameBits) {
    // Tempo 1: 27,562 frames a tick, more than a pool's run of ticks holds,
    // so that every run is one tick and its mix is cut inside the tick.
    std::mt19937 random(7);
    const auto bank = Testing::randomBank(random);
    const Song song = Testing::randomSong(random, 1, 12);
    const std::mt19937 setUp = random;
    auto referenceTracks = std::make_unique<TrackTable>();
    std::mt19937 referenceSetUp = setUp;
    Testing::setUpRandomTracks(*referenceTracks, *bank, referenceSetUp);
    // The events and some of their tails: the whole song is 1,037 such ticks.
    constexpr uint32_t kTicks = 24;
    const std::vector<float> expected = render(*referenceTracks, song, nullptr, kTicks);
    for (const unsigned threads : kThreadCounts) {
        auto tracks = std::make_unique<TrackTable>();
        std::mt19937 trackSetUp = setUp;
        Testing::setUpRandomTracks(*tracks, *bank, trackSetUp);
        TrackPool pool(threads);
        expectSameBits(expected, render(*tracks, song, &pool, kTicks), "tempo 1", threads);
    }
}

TEST(TrackPool, RunsEveryJobOnceAndReturnsAfterTheLast) {
    struct Counting : PoolWork {
        void runJob(uint32_t job) override { runs[job].fetch_add(1); }
        std::atomic<int> runs[40] = {};
    };
    std::vector<uint32_t> order(40);
    for (uint32_t j = 0; j < order.size(); ++j) order[j] = uint32_t(order.size()) - 1 - j;
    for (const unsigned threads : kThreadCounts) {
        TrackPool pool(threads);
        EXPECT_EQ(pool.threadCount(), threads);
        Counting work;
        for (int round = 1; round <= 50; ++round) {
            pool.run(work, order);
            for (uint32_t j = 0; j < order.size(); ++j) {
                ASSERT_EQ(work.runs[j].load(), round) << threads << " threads, job " << j;
            }
        }
    }
}

}  // namespace
}  // namespace Orv
