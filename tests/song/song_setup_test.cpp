#include "song/song_setup.h"

#include <gtest/gtest.h>

#include <memory>

#include "effects/filter.h"
#include "samples/embedded_samples.h"
#include "samples/sample_bank.h"

namespace Orv {
namespace {

class SongSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bank = new SampleBank();
        loadEmbeddedSamples(*bank);
    }
    static void TearDownTestSuite() {
        delete bank;
        bank = nullptr;
    }
    SongSetUp() { setUpSong(*tracks, *bank); }

    static SampleBank* bank;
    std::unique_ptr<TrackTable> tracks = std::make_unique<TrackTable>();
};
SampleBank* SongSetUp::bank = nullptr;

TEST_F(SongSetUp, VolumesPansAndUnusedTracks) {
    const float volumes[kSongTrackCount] = {1.1f,  1.0f, 1.5f,  1.0f,  1.0f, 0.275f,
                                            0.25f, 0.3f, 0.25f, 0.25f, 0.3f};
    for (int t = 0; t < kSongTrackCount; ++t) {
        const Track& track = (*tracks)[t];
        EXPECT_EQ(track.values[Track::kVolume], volumes[t]) << "track " << t;
        EXPECT_EQ(track.values[Track::kPan], 0.5f) << "track " << t;
        EXPECT_TRUE(track.hasInstrument()) << "track " << t;
    }
    for (int t = kSongTrackCount; t < 16; ++t) {
        const Track& track = (*tracks)[t];
        EXPECT_FALSE(track.hasInstrument()) << "track " << t;
        EXPECT_EQ(track.values[Track::kVolume], 1.0f);
        for (const auto& effect : track.effects) EXPECT_EQ(effect, nullptr);
    }
}

TEST_F(SongSetUp, EffectSlotsFilledPerChain) {
    // Bit i set: slot i holds an effect.
    const unsigned filledSlots[kSongTrackCount] = {0b1,   0b11, 0,    0,   0b1,  0b1,
                                                   0b111, 0b11, 0b11, 0b1, 0b111};
    for (int t = 0; t < kSongTrackCount; ++t) {
        for (int slot = 0; slot < Track::kEffectSlotCount; ++slot) {
            const bool filled = (filledSlots[t] >> slot) & 1u;
            EXPECT_EQ((*tracks)[t].effects[slot] != nullptr, filled)
                << "track " << t << " slot " << slot;
        }
    }
}

TEST_F(SongSetUp, PlucksFilterIsAHighPassAndOthersLowPass) {
    for (int t :
         {kKickTrack, kBoomTrack, kPlucksTrack, kChordsTrack, kHighPadTrack, kSawBassTrack}) {
        const auto* filter = dynamic_cast<const Effects::Filter*>((*tracks)[t].effects[0].get());
        ASSERT_NE(filter, nullptr) << "track " << t;
        const bool highPass = t == kPlucksTrack;
        EXPECT_EQ(filter->values[Effects::Filter::kLowWeight], highPass ? 0.0f : 1.0f);
        EXPECT_EQ(filter->values[Effects::Filter::kHighWeight], highPass ? 1.0f : 0.0f);
    }
}

TEST_F(SongSetUp, EnvelopesReachEveryVoiceOfTheirTrack) {
    // Tracks 7 and 8 share the pad wave but not their envelopes.
    const Track& chords = (*tracks)[kChordsTrack];
    const Track& high = (*tracks)[kHighPadTrack];
    for (int v = 0; v < Track::kVoiceCount; ++v) {
        EXPECT_EQ(chords.voices[v].instrument->values[5], 0.175f);
        EXPECT_EQ(high.voices[v].instrument->values[5], 0.4f);
    }
    EXPECT_EQ((*tracks)[kPlucksTrack].voices[3].instrument->values[4], 0.0f);
}

}  // namespace
}  // namespace Orv
