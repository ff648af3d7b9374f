#include "song/setup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_builder.h"
#include "samples/sample_ids.h"
#include "song/song_setup.h"

namespace Orv {
namespace {

const EngineBuilder& builder() {
    static const EngineBuilder built(builtInSetUp());
    return built;
}

TrackSetUp sawTrack(uint32_t track, std::vector<EffectSetUp> effects = {}) {
    return TrackSetUp{.track = track,
                      .volume = 1.0f,
                      .pan = 0.5f,
                      .sampleId = kSawSampleId,
                      .loop = true,
                      .sampler = {},
                      .effects = std::move(effects),
                      .name = {}};
}

TEST(SetUpTracks, AMisfitNamesTrackAndWhatAndLeavesTheTableUntouched) {
    struct Case {
        const char* what;
        TrackSetUp bad;
        const char* message;
    };
    TrackSetUp missingSample = sawTrack(2);
    missingSample.sampleId = 99;
    const Case cases[] = {
        {"unknown kind", sawTrack(3, {{"flanger", {}}}),
         "track 3, effect 0: no effect kind is called \"flanger\""},
        {"unknown parameter", sawTrack(4, {{"gain", {}}, {"reverb", {{"size", 1.0f}}}}),
         "track 4, effect 1: a reverb has no parameter \"size\""},
        {"parameter of another kind", sawTrack(4, {{"gain", {{"feedback", 1.0f}}}}),
         "track 4, effect 0: a gain has no parameter \"feedback\""},
        {"track beyond the table", sawTrack(16), "track 16: the engine has tracks 0 to 15"},
        {"sample not in the bank", missingSample, "track 2: the bank holds no sample 99"},
        {"chain too long", sawTrack(5, std::vector<EffectSetUp>(9, {"gain", {}})),
         "track 5: a chain holds at most 8 effects"},
    };
    for (const Case& c : cases) {
        // A good track first: nothing is set up when a later one is bad.
        const Orv::SetUp setUp{.tracks = {sawTrack(0, {{"filter", {}}}), c.bad}, .samples = {}};
        TrackTable tracks;
        try {
            setUpTracks(tracks, builder().bank(), setUp);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SetUpError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
        EXPECT_FALSE(tracks[0].hasInstrument()) << c.what;
        EXPECT_EQ(tracks[0].effects[0], nullptr) << c.what;
        EXPECT_THROW(EngineBuilder{setUp}, SetUpError) << c.what;
    }
}

// Each track's blocks while it plays one note, bit for bit.
std::vector<std::vector<float>> trackOutputs(const SetUp& setUp) {
    constexpr uint32_t kFrames = 162;
    constexpr int kBlocks = 60;
    TrackTable tracks;
    setUpTracks(tracks, builder().bank(), setUp);
    std::vector<std::vector<float>> outputs(tracks.size());
    for (Track& track : tracks) {
        track.noteOn(57, 100);
    }
    std::array<float, kFrames> block{};
    for (int b = 0; b < kBlocks; ++b) {
        for (size_t t = 0; t < tracks.size(); ++t) {
            if (tracks[t].renderBlock(block.data(), kFrames).rendered) {
                outputs[t].insert(outputs[t].end(), block.begin(), block.end());
            }
        }
    }
    return outputs;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(SetUpTracks, OneValueChangedChangesThatTrackAlone) {
    // The plucks' reverb feedback, and the saw bass's chorus depth.
    Orv::SetUp changed = builtInSetUp();
    changed.tracks[kPlucksTrack].effects[1].settings[0].value = 0.9f;
    changed.tracks[kSawBassTrack].effects[1].settings[1].value = 2.0f;
    const auto expected = trackOutputs(builtInSetUp());
    const auto actual = trackOutputs(changed);
    for (size_t t = 0; t < expected.size(); ++t) {
        const bool touched = t == kPlucksTrack || t == kSawBassTrack;
        EXPECT_EQ(sameBits(expected[t], actual[t]), !touched) << "track " << t;
    }
}

}  // namespace
}  // namespace Orv
