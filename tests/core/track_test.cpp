/*
 * Tests of Track's mixing and voice handling, driven through a ProbeInstrument that records what
 * the track does to each voice. The fixture installs the probe before any note, and the tests'
 * assertions show slot 0 holding it while the other slots hold shared clones. voice() casts a slot
 * back to the probe to read its fields, and renderFrames() advances frame time, so that later
 * note-ons count as younger and voices pick up their frequency. Output values are checked exactly,
 * so expected numbers follow the track's float arithmetic step by step.
 */
#include "core/track.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/probe_instrument.h"

namespace Orv {
namespace {

using Testing::ProbeInstrument;

// The static_cast is unchecked, so this is only meaningful for tracks whose instrument was a
// ProbeInstrument.
ProbeInstrument& voice(Track& track, int slot) {
    return static_cast<ProbeInstrument&>(*track.voices[slot].instrument);
}

// Each frame mixes into fresh zeros and the output is discarded; only the track's advanced state
// matters to the callers.
void renderFrames(Track& track, int count) {
    for (int i = 0; i < count; ++i) {
        float left = 0.0f;
        float right = 0.0f;
        track.renderFrame(&left, &right);
    }
}

// Multiplies its input and counts its calls.
class ProbeEffect : public Effect {
public:
    ProbeEffect() : Effect(1) {}
    // Doubling makes the chain readable from the output: two probes in a row scale the voice sum
    // by 4.
    float process(float input) override {
        ++calls;
        return input * 2.0f;
    }
    int calls = 0;
};

struct TrackWithProbe : ::testing::Test {
    TrackWithProbe() { track.setInstrument(std::make_unique<ProbeInstrument>()); }
    Track track;
};

TEST(Track, DefaultsAndIndependentVolumeAndPan) {
    Track track;
    EXPECT_EQ(track.values[Track::kVolume], 1.0f);
    EXPECT_EQ(track.values[Track::kPan], 0.5f);
    track.setParameter(Track::kVolume, 0.3f);
    EXPECT_EQ(track.values[Track::kPan], 0.5f);
    track.setParameter(Track::kPan, 0.0f);
    EXPECT_EQ(track.values[Track::kVolume], 0.3f);
}

TEST(Track, WithoutInstrumentAddsNothingAndSkipsItsEffects) {
    Track track;
    auto effect = std::make_unique<ProbeEffect>();
    ProbeEffect* probe = effect.get();
    track.setEffect(0, std::move(effect));
    track.noteOn(60, 100);
    track.noteOff(60);
    float left = 0.25f;
    float right = -0.5f;
    track.renderFrame(&left, &right);
    EXPECT_EQ(left, 0.25f);
    EXPECT_EQ(right, -0.5f);
    EXPECT_EQ(probe->calls, 0);
}

// Two note-ons put the second note in slot 1, so 57 plus slot 0's 12 semitones giving 440 Hz
// proves the clone reads the prototype's tune.
TEST_F(TrackWithProbe, ClonesShareThePrototypesParameters) {
    ASSERT_FALSE(voice(track, 0).isShared());
    for (int i = 1; i < Track::kVoiceCount; ++i) {
        EXPECT_TRUE(voice(track, i).isShared());
    }
    voice(track, 0).setParameter(Instrument::kTuneSemitones, 12.0f);
    track.noteOn(57, 127);
    track.noteOn(57, 127);
    EXPECT_EQ(voice(track, 1).targetFrequency, 440.0f);
}

// Notes 60 to 62 get one timestamp; 63 to 67 fill slots 3 to 7 one frame apart. Note 70 steals
// slot 0, the lowest of the oldest three, which makes slot 0 the youngest, so note 71 takes slot
// 1.
TEST_F(TrackWithProbe, ChordTakesSlotsInOrderAndTheNinthNoteStealsTheOldest) {
    for (int note = 60; note < 63; ++note) {
        track.noteOn(note, 100);
    }
    EXPECT_EQ(track.voices[0].note, 60);
    EXPECT_EQ(track.voices[1].note, 61);
    EXPECT_EQ(track.voices[2].note, 62);

    renderFrames(track, 1);
    for (int note = 63; note < 68; ++note) {
        track.noteOn(note, 100);
        renderFrames(track, 1);
    }
    // All eight slots play; slot 0, 1 and 2 share the oldest note-on, so the
    // lowest of them goes first.
    track.noteOn(70, 100);
    EXPECT_EQ(track.voices[0].note, 70);
    track.noteOn(71, 100);
    EXPECT_EQ(track.voices[1].note, 71);
}

// Age alone picks the victim: slot 5 was released, and its note reset to 0, yet slot 0 is still
// taken.
TEST_F(TrackWithProbe, ReleasedVoiceIsNotPreferredOverAnOlderSoundingOne) {
    for (int note = 60; note < 68; ++note) {
        track.noteOn(note, 100);
        renderFrames(track, 1);
    }
    track.noteOff(65);  // released, but younger than slot 0
    track.noteOn(72, 100);
    EXPECT_EQ(track.voices[0].note, 72);
    EXPECT_EQ(track.voices[5].note, 0);
}

// A note held by nobody sends no note-off at all, as slot 2's unchanged count shows.
TEST_F(TrackWithProbe, NoteOffReleasesEveryMatchingSlot) {
    track.noteOn(60, 100);
    track.noteOn(60, 100);
    track.noteOn(64, 100);
    track.noteOff(60);
    EXPECT_FALSE(voice(track, 0).gate);
    EXPECT_FALSE(voice(track, 1).gate);
    EXPECT_TRUE(voice(track, 2).gate);
    EXPECT_EQ(track.voices[0].note, 0);
    EXPECT_EQ(track.voices[1].note, 0);

    track.noteOff(50);  // held by nobody
    EXPECT_TRUE(voice(track, 2).gate);
    EXPECT_EQ(voice(track, 2).noteOffCount, 0);
}

// Idle slots carry note 0, so this reaches slots 1 to 7 but not the sounding slot 0.
TEST_F(TrackWithProbe, NoteOffForNoteZeroReleasesIdleSlotsAgain) {
    track.noteOn(64, 100);
    track.noteOff(0);
    EXPECT_TRUE(voice(track, 0).gate);
    EXPECT_EQ(voice(track, 0).noteOffCount, 0);
    for (int i = 1; i < Track::kVoiceCount; ++i) {
        EXPECT_EQ(voice(track, i).noteOffCount, 1) << "slot " << i;
    }
}

// Gain is (velocity/127)^2 with no clamp: 100 gives 0.7874^2 = 0.62, and 255 gives 2.0079^2 =
// 4.0316.
TEST_F(TrackWithProbe, VelocityBecomesASquaredGain) {
    struct Case {
        int velocity;
        float gain;
    };
    const Case cases[] = {
        {127, 1.0f}, {100, 0.6200012f}, {64, 0.2539525f}, {255, 4.031558f}, {0, 0.0f}};
    for (const Case& c : cases) {
        track.noteOn(60, c.velocity);
        // The voice just started is the one with the highest countdown.
        int slot = 0;
        for (int i = 0; i < Track::kVoiceCount; ++i) {
            if (track.voices[i].countdown == Track::kNoteOnCountdown) slot = i;
        }
        EXPECT_FLOAT_EQ(voice(track, slot).gain, c.gain) << "velocity " << c.velocity;
        renderFrames(track, 1);
    }
}

// Frequency is 440 * 2^((note + tune - 69) / 12), so note 60 gives 261.626 Hz and 57 + 12 gives
// 440 Hz.
TEST(Instrument, NoteNumbersBecomeFrequencies) {
    struct Case {
        int note;
        float tune;
        float hz;
    };
    const Case cases[] = {{69, 0.0f, 440.0f},
                          {81, 0.0f, 880.0f},
                          {60, 0.0f, 261.62555f},
                          {57, 12.0f, 440.0f}};
    for (const Case& c : cases) {
        ProbeInstrument instrument;
        instrument.setParameter(Instrument::kTuneSemitones, c.tune);
        instrument.noteOn(c.note, 1.0f);
        EXPECT_EQ(instrument.targetFrequency, c.hz) << "note " << c.note;
        EXPECT_EQ(instrument.currentFrequency, 0.0f);  // set by the track's next frame
        EXPECT_TRUE(instrument.gate);
        EXPECT_EQ(instrument.noteOnCount, 1);
    }
}

// Left is cos(pan*pi/2) and right is sin(pan*pi/2) in float. Because float pi lies above the true
// pi, a hard right leaves left at -4.37e-8 rather than 0. Level 1 and velocity 127 make the voice
// output 1.
TEST(Track, PanLawUsesTheFloatPi) {
    struct Case {
        float pan;
        float left;
        float right;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.0f},
                          {0.5f, 0.70710677f, 0.70710677f},
                          {1.0f, -4.371139e-8f, 1.0f}};
    for (const Case& c : cases) {
        Track track;
        auto probe = std::make_unique<ProbeInstrument>();
        probe->level = 1.0f;
        track.setInstrument(std::move(probe));
        track.setParameter(Track::kPan, c.pan);
        track.noteOn(69, 127);
        float left = 0.0f;
        float right = 0.0f;
        track.renderFrame(&left, &right);
        EXPECT_EQ(left, c.left) << "pan " << c.pan;
        EXPECT_EQ(right, c.right) << "pan " << c.pan;
    }
}

TEST_F(TrackWithProbe, EffectsRunInSlotOrderOnTheVoiceSum) {
    auto first = std::make_unique<ProbeEffect>();
    auto second = std::make_unique<ProbeEffect>();
    ProbeEffect* secondProbe = second.get();
    track.setEffect(0, std::move(first));
    track.setEffect(5, std::move(second));
    track.setParameter(Track::kPan, 0.0f);
    track.noteOn(69, 127);
    track.noteOn(70, 127);
    float left = 0.0f;
    float right = 0.0f;
    track.renderFrame(&left, &right);
    // With pan 0 the left factor is 1: two voices of 0.25 each give 0.5, and two probes turn that
    // into 2.
    EXPECT_EQ(left, 2 * 0.25f * 4);  // two voices, doubled twice
    EXPECT_EQ(secondProbe->calls, 1);
    track.setEffect(5, nullptr);
    track.renderFrame(&left, &right);
    // renderFrame adds into left instead of overwriting it, so the 2.0 from the previous frame
    // stays, and the one remaining probe adds 0.5 * 2.
    EXPECT_EQ(left, 2.0f + 1.0f);
}

// At 44100 Hz the glide lasts four frames: the first frame still sounds 440, then the pitch rises
// 110 Hz per frame and holds exactly at 880 with progress 1.
TEST_F(TrackWithProbe, GlideMovesLinearlyInHzAndLandsExactly) {
    ProbeInstrument& v = voice(track, 0);
    v.glide = true;
    v.setParameter(Instrument::kGlideSeconds, 4.0f / 44100.0f);
    v.noteOn(69, 1.0f);  // from 0 Hz
    renderFrames(track, 8);
    ASSERT_EQ(v.currentFrequency, 440.0f);
    v.noteOn(81, 1.0f);
    EXPECT_EQ(v.previousFrequency, 440.0f);
    const float expected[] = {440.0f, 550.0f, 660.0f, 770.0f, 880.0f, 880.0f};
    for (float hz : expected) {
        float left = 0.0f;
        float right = 0.0f;
        track.renderFrame(&left, &right);
        EXPECT_FLOAT_EQ(v.currentFrequency, hz);
    }
    EXPECT_EQ(v.glideProgress, 1.0f);
}

// Each slot's first rendered frame already reads the target, and progress is 1 without any glide.
TEST_F(TrackWithProbe, WithoutGlideTheTargetSoundsFromTheFirstFrame) {
    track.noteOn(69, 127);
    renderFrames(track, 1);
    EXPECT_EQ(voice(track, 0).currentFrequency, 440.0f);
    track.noteOn(81, 127);
    renderFrames(track, 1);
    EXPECT_EQ(voice(track, 1).currentFrequency, 880.0f);
    EXPECT_EQ(voice(track, 1).glideProgress, 1.0f);
}

}  // namespace
}  // namespace Orv
