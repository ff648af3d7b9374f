#include "instruments/sampler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/track.h"
#include "samples/sample_bank.h"
#include "support/same_samples.h"

namespace Orv::Instruments {
namespace {

// Per-frame envelope step of the default 0.001 s attack: 1 / 44.1.
constexpr float kDefaultAttackStep = 0.022675736f;

Sample makeSample(std::vector<float> values, float rootFrequency) {
    Sample sample;
    sample.rootFrequency = rootFrequency;
    sample.length = static_cast<uint32_t>(values.size());
    auto data = std::make_unique<float[]>(values.size());
    std::copy(values.begin(), values.end(), data.get());
    sample.data = std::move(data);
    return sample;
}

// All ones, so a voice renders its envelope level times its gain.
Sample constantSample(uint32_t length) {
    return makeSample(std::vector<float>(length, 1.0f), 2.0f);
}

// Starts a note the way a track does and sets the frequency the track would
// compute for the first frame. With root 2 Hz, the frequency is the step in
// values per frame.
void start(Sampler& voice, float stepPerFrame, float gain = 1.0f) {
    voice.noteOn(69, gain);
    voice.currentFrequency = stepPerFrame * voice.sample->rootFrequency / 2.0f;
}

void release(Sampler& voice) {
    voice.gate = false;
    voice.onNoteOff();
}

// Renders frames until the state changes; returns how many frames that took.
int framesUntilStateLeaves(Sampler& voice, int32_t state, int limit = 100000) {
    int frames = 0;
    while (voice.envelopeState == state && frames < limit) {
        voice.renderSample();
        ++frames;
    }
    return frames;
}

TEST(Sampler, ConstructionSetsTheEnvelopeDefaults) {
    const Sample sample = constantSample(4);
    Sampler voice(&sample, true);
    EXPECT_EQ(voice.values[Sampler::kGlideSeconds], 0.0f);
    EXPECT_EQ(voice.values[Sampler::kTuneSemitones], 0.0f);
    EXPECT_EQ(voice.values[Sampler::kAttackSeconds], 0.001f);
    EXPECT_EQ(voice.values[Sampler::kDecaySeconds], 0.001f);
    EXPECT_EQ(voice.values[Sampler::kSustainLevel], 1.0f);
    EXPECT_EQ(voice.values[Sampler::kReleaseSeconds], 0.001f);
    EXPECT_EQ(double(voice.values[Sampler::kAttackSeconds]), 0.0010000000474974513);
    EXPECT_EQ(voice.envelopeState, Sampler::kIdle);
    EXPECT_EQ(voice.envelopeLevel, 0.0f);
    EXPECT_EQ(voice.position, 0.0f);
    EXPECT_EQ(voice.renderSample(), 0.0f);
}

TEST(Sampler, AttackReachesOneOnItsFortyFifthStepAndSustainOneSkipsTheDecay) {
    const Sample sample = constantSample(16);
    Sampler voice(&sample, true);
    start(voice, 1.0f);
    // Each frame renders at the level from before its own envelope step.
    float expectedLevel = 0.0f;
    for (int step = 1; step <= 44; ++step) {
        ASSERT_EQ(voice.renderSample(), expectedLevel) << "frame " << step;
        expectedLevel = static_cast<float>(double(expectedLevel) + double(kDefaultAttackStep));
        ASSERT_EQ(voice.envelopeLevel, expectedLevel) << "after step " << step;
        ASSERT_EQ(voice.envelopeState, Sampler::kAttack);
    }
    EXPECT_LT(voice.envelopeLevel, 1.0f);
    voice.renderSample();  // step 45
    EXPECT_EQ(voice.envelopeLevel, 1.0f);
    EXPECT_EQ(voice.envelopeState, Sampler::kDecay);
    // Decay toward a sustain level of 1 has slope 0: one step and it sustains.
    voice.renderSample();
    EXPECT_EQ(voice.envelopeLevel, 1.0f);
    EXPECT_EQ(voice.envelopeState, Sampler::kSustain);
    EXPECT_EQ(voice.renderSample(), 1.0f);
    EXPECT_EQ(voice.envelopeState, Sampler::kSustain);
}

TEST(Sampler, ReleaseTimings) {
    struct Case {
        const char* name;
        float sustainLevel;
        int attackFrames;   // frames rendered before the note-off
        int releaseFrames;  // frames from the note-off until the voice is idle
    };
    // From sustain 1 the release falls 1 / 44.1 per frame; released at the
    // attack's half-way level it falls at the same slope, so it is idle in
    // about half the time.
    const Case cases[] = {
        {"from sustain 1", 1.0f, 100, 45},
        {"from the middle of the attack", 1.0f, 22, 22},
        {"sustain 0 held through the decay", 0.0f, 100, 1},
    };
    const Sample sample = constantSample(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sampler voice(&sample, true);
        voice.setParameter(Sampler::kSustainLevel, c.sustainLevel);
        start(voice, 1.0f);
        for (int i = 0; i < c.attackFrames; ++i) voice.renderSample();
        release(voice);
        EXPECT_EQ(framesUntilStateLeaves(voice, Sampler::kRelease), c.releaseFrames);
        EXPECT_EQ(voice.envelopeState, Sampler::kIdle);
        EXPECT_EQ(voice.envelopeLevel, 0.0f);
        EXPECT_EQ(voice.renderSample(), 0.0f);
    }
}

TEST(Sampler, SustainZeroHoldsAtZeroAndAReleaseDuringTheDecayKeepsItsLevel) {
    const Sample sample = constantSample(8);
    Sampler voice(&sample, true);
    voice.setParameter(Sampler::kSustainLevel, 0.0f);
    start(voice, 1.0f);
    EXPECT_EQ(framesUntilStateLeaves(voice, Sampler::kAttack), 45);
    EXPECT_EQ(framesUntilStateLeaves(voice, Sampler::kDecay), 45);
    EXPECT_EQ(voice.envelopeState, Sampler::kSustain);
    EXPECT_EQ(voice.envelopeLevel, 0.0f);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(voice.renderSample(), 0.0f);

    // Released in the decay: the release slope is sustain / release time = 0.
    start(voice, 1.0f);
    framesUntilStateLeaves(voice, Sampler::kAttack);
    for (int i = 0; i < 10; ++i) voice.renderSample();
    const float level = voice.envelopeLevel;
    ASSERT_GT(level, 0.5f);
    release(voice);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(voice.renderSample(), level);
    }
    EXPECT_EQ(voice.envelopeState, Sampler::kRelease);
}

TEST(Sampler, GateClosedInSustainStartsTheReleaseOnTheNextFrame) {
    const Sample sample = constantSample(8);
    Sampler voice(&sample, true);
    start(voice, 1.0f);
    for (int i = 0; i < 50; ++i) voice.renderSample();
    ASSERT_EQ(voice.envelopeState, Sampler::kSustain);
    voice.gate = false;  // without the hook: the sustain step notices
    EXPECT_EQ(voice.renderSample(), 1.0f);
    EXPECT_EQ(voice.envelopeState, Sampler::kRelease);
    EXPECT_EQ(voice.envelopeLevel, 1.0f);
}

TEST(Sampler, NoteOffLeavesAnIdleVoiceIdle) {
    const Sample sample = constantSample(8);
    Sampler voice(&sample, true);
    release(voice);
    EXPECT_EQ(voice.envelopeState, Sampler::kIdle);
}

TEST(Sampler, ANewNoteAttacksFromTheCurrentLevel) {
    const Sample sample = constantSample(8);
    Sampler voice(&sample, true);
    start(voice, 1.0f);
    for (int i = 0; i < 60; ++i) voice.renderSample();
    release(voice);
    for (int i = 0; i < 10; ++i) voice.renderSample();
    const float level = voice.envelopeLevel;
    ASSERT_GT(level, 0.5f);
    ASSERT_LT(level, 1.0f);

    start(voice, 1.0f);
    EXPECT_EQ(voice.envelopeState, Sampler::kAttack);
    EXPECT_EQ(voice.renderSample(), level);  // no jump to 0
    EXPECT_EQ(voice.envelopeLevel, static_cast<float>(double(level) + double(kDefaultAttackStep)));
}

TEST(Sampler, InterpolatesLinearlyAndALoopWrapsOntoItsFirstValue) {
    // Step 0.75 over four values: the fractions are exact in float.
    const Sample sample = makeSample({0.0f, 1.0f, -1.0f, 0.5f}, 2.0f);
    Sampler voice(&sample, true);
    voice.envelopeLevel = 1.0f;  // the attack caps at 1 on its first step
    start(voice, 0.75f);
    struct Frame {
        float position;
        float value;
    };
    const Frame frames[] = {
        {0.0f, 0.0f},     {0.75f, 0.75f}, {1.5f, 0.0f},
        {2.25f, -0.625f}, {3.0f, 0.5f},   {3.75f, 0.125f},  // last value toward the first
        {0.5f, 0.5f},                                       // 4.5 wrapped by the length once
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(testing::Message() << "position " << f.position);
        ASSERT_EQ(voice.position, f.position);
        const float out = voice.renderSample();
        EXPECT_EQ(out, f.value);
    }
}

TEST(Sampler, OneShotFadesItsLastValueToZeroAndStopsAtTheEnd) {
    const Sample sample = makeSample({0.25f, 0.5f, 1.0f}, 2.0f);
    Sampler voice(&sample, false);
    voice.envelopeLevel = 1.0f;  // the attack starts from here and caps at once
    start(voice, 0.5f);
    const float expected[] = {0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 0.5f, 0.0f, 0.0f};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(voice.renderSample(), expected[i]) << "frame " << i;
    }
    // From position 3 on nothing advances: the envelope is frozen in its state.
    EXPECT_EQ(voice.position, 3.0f);
    EXPECT_EQ(voice.envelopeState, Sampler::kSustain);
    release(voice);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(voice.renderSample(), 0.0f);
    EXPECT_EQ(voice.envelopeState, Sampler::kRelease);
    EXPECT_EQ(voice.envelopeLevel, 1.0f);

    // A new note plays from the start again, attacking from the frozen level.
    start(voice, 0.5f);
    EXPECT_EQ(voice.position, 0.0f);
    EXPECT_EQ(voice.renderSample(), 0.25f);
}

TEST(Sampler, ALoopedVoiceKeepsItsPositionAcrossNotes) {
    const Sample sample = constantSample(100);
    Sampler voice(&sample, true);
    start(voice, 1.5f);
    for (int i = 0; i < 7; ++i) voice.renderSample();
    EXPECT_EQ(voice.position, 10.5f);
    release(voice);
    start(voice, 1.5f);
    EXPECT_EQ(voice.position, 10.5f);
}

TEST(Sampler, AStepLongerThanTheLoopLeavesItSilentForGood) {
    // Step 5 on 4 values: 0, 5 - 4 = 1, 2, 3, then 8 - 4 = 4 is still past the end.
    const Sample sample = constantSample(4);
    Sampler voice(&sample, true);
    voice.envelopeLevel = 1.0f;
    start(voice, 5.0f);
    const float positions[] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (float expected : positions) {
        voice.renderSample();
        ASSERT_EQ(voice.position, expected);
    }
    const int32_t state = voice.envelopeState;
    const float level = voice.envelopeLevel;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(voice.renderSample(), 0.0f);
    EXPECT_EQ(voice.position, 4.0f);
    EXPECT_EQ(voice.envelopeState, state);
    EXPECT_EQ(voice.envelopeLevel, level);
    start(voice, 1.0f);  // a looped voice keeps its position: still silent
    EXPECT_EQ(voice.renderSample(), 0.0f);
}

TEST(Sampler, GainScalesTheOutput) {
    const Sample sample = constantSample(8);
    for (float gain : {1.0f, 0.2539525f, 0.0f}) {
        Sampler voice(&sample, true);
        start(voice, 1.0f, gain);
        for (int i = 0; i < 50; ++i) voice.renderSample();
        EXPECT_EQ(voice.renderSample(), gain) << "gain " << gain;
    }
}

TEST(Sampler, ClonesShareParametersButStartFresh) {
    const Sample sample = constantSample(8);
    Sampler prototype(&sample, true);
    prototype.glide = true;
    start(prototype, 1.5f);
    for (int i = 0; i < 3; ++i) prototype.renderSample();

    const std::unique_ptr<Instrument> copy = prototype.clone();
    auto& clone = static_cast<Sampler&>(*copy);
    EXPECT_TRUE(clone.isShared());
    EXPECT_EQ(clone.sample, &sample);
    EXPECT_TRUE(clone.loop);
    EXPECT_TRUE(clone.glide);
    EXPECT_EQ(clone.position, 0.0f);
    EXPECT_EQ(clone.envelopeState, Sampler::kIdle);
    EXPECT_EQ(clone.envelopeLevel, 0.0f);

    prototype.setParameter(Sampler::kReleaseSeconds, 0.5f);
    EXPECT_EQ(clone.values[Sampler::kReleaseSeconds], 0.5f);
}

// Voices in assorted states for a block: looped and one-shot (which runs out
// within the block), attacking, decaying, sustaining and releasing (to idle
// within the block), each at its own step and gain.
std::vector<std::unique_ptr<Sampler>> assortedVoices(const Sample& sample, int count) {
    std::vector<std::unique_ptr<Sampler>> voices;
    for (int v = 0; v < count; ++v) {
        auto voice = std::make_unique<Sampler>(&sample, v % 3 != 2);
        voice->setParameter(Sampler::kAttackSeconds, 0.0005f);
        voice->setParameter(Sampler::kDecaySeconds, 0.0003f);
        voice->setParameter(Sampler::kSustainLevel, 0.6f);
        voice->setParameter(Sampler::kReleaseSeconds, 0.0002f);
        start(*voice, 0.37f + 0.61f * float(v), 1.0f / float(v + 1));
        for (int frame = 0; frame < 7 * v; ++frame) voice->renderSample();
        if (v % 2 == 0) release(*voice);
        voices.push_back(std::move(voice));
    }
    return voices;
}

TEST(Sampler, VoicesSideBySideAddWhatEachFrameOfEachVoiceInTurnAdds) {
    std::vector<float> values(50);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = float(int((i * 37) % 23) - 11) / 16.0f;
    }
    const Sample sample = makeSample(values, 2.0f);
    constexpr uint32_t kFrames = 64;
    // Up to nine voices: one group to three; two sums, the voices taking
    // them in pairs, so that each group holds voices of both.
    for (int count = 1; count <= 9; ++count) {
        SCOPED_TRACE(testing::Message() << count << " voices");
        const auto expectedVoices = assortedVoices(sample, count);
        const auto voices = assortedVoices(sample, count);
        std::vector<float> expected(2 * kFrames, 0.0f);
        for (uint32_t n = 0; n < kFrames; ++n) {
            for (int v = 0; v < count; ++v) {
                float& sum = expected[size_t((v / 2) % 2) * kFrames + n];
                sum = static_cast<float>(double(sum) +
                                         double(expectedVoices[size_t(v)]->renderSample()));
            }
        }
        std::vector<float> actual(2 * kFrames, 0.0f);
        std::vector<Instrument*> pointers;
        std::vector<float*> sums;
        for (int v = 0; v < count; ++v) {
            pointers.push_back(voices[size_t(v)].get());
            sums.push_back(actual.data() + size_t((v / 2) % 2) * kFrames);
        }
        voices[0]->addBlocks(pointers.data(), sums.data(), count, kFrames);
        EXPECT_EQ(Testing::firstDifference(actual.data(), expected.data(), actual.size()), -1);
        for (int v = 0; v < count; ++v) {
            const Sampler& voice = *voices[size_t(v)];
            const Sampler& reference = *expectedVoices[size_t(v)];
            EXPECT_TRUE(Testing::sameSample(voice.position, reference.position)) << "voice " << v;
            EXPECT_EQ(voice.envelopeState, reference.envelopeState) << "voice " << v;
            EXPECT_TRUE(Testing::sameSample(voice.envelopeLevel, reference.envelopeLevel))
                << "voice " << v;
        }
    }
}

TEST(Sampler, PlaysThroughATrackAtTheNotesPitch) {
    // Note 69 is 440 Hz: on a 440 Hz-rooted recording it advances 2 values a frame.
    std::vector<float> ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 64.0f;
    const Sample sample = makeSample(ramp, 440.0f);
    Track track;
    track.setInstrument(std::make_unique<Sampler>(&sample, false));
    track.setParameter(Track::kPan, 0.0f);  // left factor exactly 1
    track.noteOn(69, 127);
    auto& voice = static_cast<Sampler&>(*track.voices[0].instrument);
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_EQ(voice.position, float(2 * frame));
        float left = 0.0f;
        float right = 0.0f;
        track.renderFrame(&left, &right);
    }
    EXPECT_EQ(voice.currentFrequency, 440.0f);
}

}  // namespace
}  // namespace Orv::Instruments
