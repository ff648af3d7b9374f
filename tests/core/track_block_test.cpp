// A track's block render skips the frames it would only add zeros to: once
// its voices are silent and its effects' state has decayed to exact zeros.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "core/track.h"
#include "effects/delay.h"
#include "effects/filter.h"
#include "effects/gain.h"
#include "effects/reverb.h"
#include "instruments/sampler.h"
#include "samples/sample_bank.h"
#include "support/same_samples.h"

namespace Orv {
namespace {

constexpr uint32_t kFrames = 162;

struct Twins {
    Twins() {
        auto data = std::make_unique<float[]>(500);
        for (int i = 0; i < 500; ++i) data[i] = static_cast<float>(i % 7) / 7.0f - 0.4f;
        bank.addSample(1, 440.0f, 500, std::move(data));
        for (Track* track : {&reference, &blocks}) {
            track->setInstrument(std::make_unique<Instruments::Sampler>(bank.findSample(1), false));
            track->setEffect(0, std::make_unique<Effects::Filter>());
            track->setEffect(2, std::make_unique<Effects::Reverb>());
            track->setEffect(5, std::make_unique<Effects::Delay>());
            track->setParameter(Track::kPan, 0.2f);
        }
    }

    // One block of both, into frames that start at start (+0, as the tick
    // loop clears them, or -0, as an earlier track may leave them); true
    // when the block track was skipped.
    bool renderBlock(float start = 0.0f) {
        std::vector<float> expected(2 * kFrames, start);
        for (uint32_t f = 0; f < kFrames; ++f) {
            reference.renderFrame(&expected[2 * f], &expected[2 * f + 1]);
        }
        std::vector<float> actual(2 * kFrames, start);
        std::vector<float> mono(kFrames);
        const BlockResult result = blocks.renderBlock(mono.data(), kFrames);
        const float* block = mono.data();
        mixTrackBlocks(&blocks, &result, &block, 1, actual.data(), kFrames);
        EXPECT_EQ(Testing::firstDifference(expected.data(), actual.data(), actual.size()), -1)
            << "frames from " << start;
        return !result.rendered;
    }

    template <typename Change>
    void setUpBoth(Change change) {
        change(reference);
        change(blocks);
    }

    void noteOn(int note) {
        reference.noteOn(note, 100);
        blocks.noteOn(note, 100);
    }

    SampleBank bank{SampleBank::EmptyTag{}};
    Track reference;
    Track blocks;
};

TEST(TrackBlocks, AQuietTrackIsSkippedUntilItsNextNote) {
    Twins twins;
    EXPECT_TRUE(twins.renderBlock()) << "a fresh track is quiet";
    twins.noteOn(60);
    EXPECT_FALSE(twins.renderBlock());
    // The one-shot ends within a block; the reverb and the echoes ring on
    // for a few seconds, until every line has flushed to zeros.
    int blocksToQuiet = 1;
    while (!twins.renderBlock()) {
        ASSERT_LT(++blocksToQuiet, 44100 * 20 / int(kFrames)) << "never quiet";
    }
    EXPECT_GT(blocksToQuiet, 44100 / int(kFrames));
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(twins.renderBlock());
    }
    twins.noteOn(64);  // after the skipped stretch the two render alike again
    for (int i = 0; i < 200; ++i) {
        twins.renderBlock();
    }
}

TEST(TrackBlocks, TracksThatCannotBeShownQuietAlwaysRender) {
    std::vector<float> mono(kFrames);
    Track empty;
    EXPECT_FALSE(empty.renderBlock(mono.data(), kFrames).rendered);  // no instrument

    // An effect of another kind may turn silence into sound.
    struct Hum : Effect {
        Hum() : Effect(0) {}
        float process(float input) override { return input + 0.5f; }
    };
    Twins humming;
    humming.blocks.setEffect(7, std::make_unique<Hum>());
    EXPECT_TRUE(humming.blocks.renderBlock(mono.data(), kFrames).rendered);
    EXPECT_EQ(mono[kFrames - 1], 0.5f);

    // Silence times an infinite volume is not silence.
    Twins loud;
    loud.blocks.setParameter(Track::kVolume, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(loud.blocks.renderBlock(mono.data(), kFrames).rendered);
}

TEST(TrackBlocks, ASkippedTrackAddsTheZerosTheFullComputationWould) {
    // A skipped track adds a zero to each side: +0 where the pan factor, the
    // volume and the chain's zero have signs that multiply to +0, which
    // turns a frame's -0 into +0; -0 elsewhere, which leaves it. Pans at
    // the ends (a hard right leaves a tiny negative left factor), negative
    // volumes and negative gains and levels.
    struct Case {
        float pan;
        float volume;
        float gain;      // a gain in slot 7, after the filter, reverb and delay
        float dryLevel;  // the reverb's
    };
    const Case cases[] = {
        {0.2f, 1.0f, 1.0f, 1.0f},  {1.0f, 1.0f, 1.0f, 1.0f},    {0.0f, 1.0f, 1.0f, 1.0f},
        {0.5f, -1.0f, 1.0f, 1.0f}, {0.5f, 1.0f, -2.0f, 1.0f},   {1.0f, -0.5f, -2.0f, 1.0f},
        {0.5f, 1.0f, 1.0f, -0.5f}, {0.0f, -1.0f, -1.0f, -1.0f}, {0.5f, 0.0f, 1.0f, 1.0f},
        {0.5f, -0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan << ", volume " << c.volume << ", gain "
                                        << c.gain << ", dry level " << c.dryLevel);
        Twins twins;
        twins.setUpBoth([&](Track& track) {
            track.setParameter(Track::kPan, c.pan);
            track.setParameter(Track::kVolume, c.volume);
            auto gain = std::make_unique<Effects::Gain>();
            gain->setParameter(Effects::Gain::kFactor, c.gain);
            track.setEffect(7, std::move(gain));
            track.effects[2]->setParameter(Effects::Reverb::kDryLevel, c.dryLevel);
        });
        for (const float start : {-0.0f, 0.0f}) {
            EXPECT_TRUE(twins.renderBlock(start));
        }
        twins.noteOn(60);
        while (!twins.renderBlock(-0.0f)) {
        }
        EXPECT_TRUE(twins.renderBlock(-0.0f));
    }
}

}  // namespace
}  // namespace Orv
