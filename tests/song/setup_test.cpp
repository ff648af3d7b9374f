/*
 * Checks how setUpTracks and EngineBuilder apply a SetUp to a TrackTable, using set-ups built in
 * code and ones parsed from the embedded file text. A bad track must raise a SetUpError that names
 * the track and effect, and it must leave even the good tracks before it unset. Changing one value
 * must change only that track's output, bit for bit. To check this, every track plays one note
 * under both the built-in and the changed set-up, and the rendered blocks are compared.
 */
#include "song/setup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_builder.h"
#include "samples/sample_ids.h"
#include "song/setup_file.h"
#include "song/song_data.h"
#include "song/song_setup.h"

namespace Orv {
namespace {

// A function-local static, so the built-in engine is built once, on first use. Its bank supplies
// the samples for every setUpTracks call below.
const EngineBuilder& builder() {
    static const EngineBuilder built(builtInSetUp());
    return built;
}

// A looping saw at unit volume and centre pan, with whatever effect chain the caller gives.
TrackSetUp sawTrack(uint32_t track, std::vector<EffectSetUp> effects = {}) {
    return TrackSetUp{.track = track,
                      .volume = 1.0f,
                      .pan = 0.5f,
                      .sampleId = kSawSampleId,
                      .loop = true,
                      .sampler = {},
                      .effects = std::move(effects),
                      .name = {},
                      .midi = {}};
}

TEST(SetUpTracks, AMisfitNamesTrackAndWhatAndLeavesTheTableUntouched) {
    struct Case {
        const char* what;
        TrackSetUp bad;
        const char* message;
    };
    // The bank holds no sample 99, so this track fails only on its sample.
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
        // The builder refuses the same set-up with the same error type.
        EXPECT_THROW(EngineBuilder{setUp}, SetUpError) << c.what;
    }
}

// Each track's blocks while it plays one note, bit for bit.
std::vector<std::vector<float>> trackOutputs(const SetUp& setUp) {
    // Sixty blocks of 162 frames for each track.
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
            // Only blocks reported as rendered are kept. A track that stops early therefore gets a
            // shorter output, which sameBits counts as a difference.
            if (tracks[t].renderBlock(block.data(), kFrames).rendered) {
                outputs[t].insert(outputs[t].end(), block.begin(), block.end());
            }
        }
    }
    return outputs;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // An empty vector may hold no buffer at all, which memcmp must not be given.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Which tracks sound different under `changed` than under the built-in set-up.
std::vector<bool> differingTracks(const SetUp& changed) {
    // Both set-ups are rendered from scratch with the same note, so equal bits mean the change
    // left that track alone.
    const auto expected = trackOutputs(builtInSetUp());
    const auto actual = trackOutputs(changed);
    std::vector<bool> differing;
    for (size_t t = 0; t < expected.size(); ++t) {
        differing.push_back(!sameBits(expected[t], actual[t]));
    }
    return differing;
}

std::vector<bool> onlyTracks(std::initializer_list<size_t> tracks) {
    // tuple_size_v gives the TrackTable's track count at compile time, one flag per track.
    std::vector<bool> marked(std::tuple_size_v<TrackTable>, false);
    for (size_t t : tracks) {
        marked[t] = true;
    }
    return marked;
}

TEST(SetUpTracks, OneValueChangedChangesThatTrackAlone) {
    // The plucks' reverb feedback, and the saw bass's chorus depth.
    Orv::SetUp changed = builtInSetUp();
    // The indices follow the order of effects and settings in the built-in set-up. If that order
    // changes, these lines touch different values.
    changed.tracks[kPlucksTrack].effects[1].settings[0].value = 0.9f;
    changed.tracks[kSawBassTrack].effects[1].settings[1].value = 2.0f;
    EXPECT_EQ(differingTracks(changed), onlyTracks({kPlucksTrack, kSawBassTrack}));
}

// The embedded file with one line replaced, parsed as a file of the user's.
SetUp builtInFileWith(const std::string& line, const std::string& replacement) {
    std::string text(builtInSetUpText());
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    // A second search that starts just past the first match proves the line occurs once, so the
    // replacement edits one track.
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << line << " is not unique";
    text.replace(at, line.size(), replacement);
    // No reader is given, so the parse succeeds only while the embedded file names bank samples
    // alone.
    return parseSetUpFile(text, "changed.toml", nullptr);
}

TEST(SetUpFile, OneValueChangedInTheFileChangesThatTrackAlone) {
    struct Case {
        const char* line;
        const char* replacement;
        size_t track;
    };
    const Case cases[] = {
        {"feedback = 0.95", "feedback = 0.9", kPlucksTrack},          // an effect's setting
        {"attack_seconds = 0.075", "attack_seconds = 0.05", kHighPadTrack},  // the sampler's
        {"sample = \"triangle\"", "sample = \"sine\"", kSubBassTrack},      // the track's
    };
    const std::string unchanged(builtInSetUpText());
    // Parsed as a user's file, the unchanged embedded text must sound like builtInSetUp() on every
    // track. This anchors the three cases below.
    EXPECT_EQ(differingTracks(parseSetUpFile(unchanged, "same.toml", nullptr)), onlyTracks({}));
    for (const Case& c : cases) {
        EXPECT_EQ(differingTracks(builtInFileWith(c.line, c.replacement)), onlyTracks({c.track}))
            << c.line;
    }
}

}  // namespace
}  // namespace Orv
