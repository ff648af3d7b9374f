// A track's block render skips the frames it would only add zeros to: once
// its voices are silent and its effects' state has decayed to exact zeros.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "core/track.h"
#include "effects/delay.h"
#include "effects/filter.h"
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

    // One block of both; true when the block track was skipped.
    bool renderBlock() {
        std::vector<float> expected(2 * kFrames, 0.0f);
        for (uint32_t f = 0; f < kFrames; ++f) {
            reference.renderFrame(&expected[2 * f], &expected[2 * f + 1]);
        }
        std::vector<float> actual(2 * kFrames, 0.0f);
        std::vector<float> mono(kFrames);
        const bool rendered = blocks.renderBlock(mono.data(), kFrames);
        if (rendered) {
            blocks.mixBlock(mono.data(), actual.data(), kFrames);
        }
        EXPECT_EQ(Testing::firstDifference(expected.data(), actual.data(), actual.size()), -1);
        return !rendered;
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
    EXPECT_FALSE(empty.renderBlock(mono.data(), kFrames));  // no instrument: nothing to add

    // An effect of another kind may turn silence into sound.
    struct Hum : Effect {
        Hum() : Effect(0) {}
        float process(float input) override { return input + 0.5f; }
    };
    Twins humming;
    humming.blocks.setEffect(7, std::make_unique<Hum>());
    EXPECT_TRUE(humming.blocks.renderBlock(mono.data(), kFrames));
    EXPECT_EQ(mono[kFrames - 1], 0.5f);

    // Silence times an infinite volume is not silence.
    Twins loud;
    loud.blocks.setParameter(Track::kVolume, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(loud.blocks.renderBlock(mono.data(), kFrames));
}

}  // namespace
}  // namespace Orv
