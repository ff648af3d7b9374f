// Counts every heap allocation in this test program, to prove that sampler
// voices render, start and release notes without allocating.

#include <gtest/gtest.h>

#include <memory>

#include "core/track.h"
#include "instruments/sampler.h"
#include "samples/sample_bank.h"
#include "support/counting_new.h"

namespace Orv {
namespace {

TEST(SamplerRendering, AllocatesNothing) {
    SampleBank bank;
    Track looped;
    looped.setInstrument(
        std::make_unique<Instruments::Sampler>(bank.findSample(kPadSampleId), true));
    Track oneShot;
    oneShot.setInstrument(
        std::make_unique<Instruments::Sampler>(bank.findSample(kSawSampleId), false));

    const long before = Testing::allocationCount.load();
    for (int note = 40; note < 60; ++note) {
        looped.noteOn(note, 100);
        oneShot.noteOn(note, 100);
        for (int frame = 0; frame < 2000; ++frame) {
            float left = 0.0f;
            float right = 0.0f;
            looped.renderFrame(&left, &right);
            oneShot.renderFrame(&left, &right);
        }
        looped.noteOff(note);
        oneShot.noteOff(note);
    }
    EXPECT_EQ(Testing::allocationCount.load() - before, 0);
}

}  // namespace
}  // namespace Orv
