#include "parameters/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/track.h"
#include "effects/filter.h"
#include "effects/reverb.h"
#include "instruments/sampler.h"
#include "parameters/parametrable.h"

namespace Orv {
namespace {

// True when a setting for Object can be written with an index of type Index.
template <class Object, class Index>
concept AcceptsIndex = requires(Index index) {
    Setting<Object>{index, 0.0f};
};

// Each class's own indices are accepted; another class's, or a bare number,
// do not compile.
static_assert(AcceptsIndex<Effects::Reverb, Effects::Reverb::Parameter>);
static_assert(AcceptsIndex<Effects::Filter, Effects::Filter::Parameter>);
static_assert(!AcceptsIndex<Effects::Reverb, Effects::Filter::Parameter>);
static_assert(!AcceptsIndex<Effects::Filter, Effects::Reverb::Parameter>);
static_assert(!AcceptsIndex<Instruments::Sampler, Track::Parameter>);
static_assert(!AcceptsIndex<Effects::Reverb, uint32_t>);
static_assert(!AcceptsIndex<Effects::Reverb, int>);

// Records the values it holds each time its hook runs.
class Recorder : public Parametrable {
public:
    enum Parameter : uint32_t { kFirst, kSecond, kThird, kParameterCount };

    Recorder() : Parametrable(kParameterCount) {}
    void onParametersChanged() override {
        seen.push_back({values[kFirst], values[kSecond], values[kThird]});
    }

    std::vector<std::vector<float>> seen;
};

TEST(Settings, AppliedInTheWrittenOrderWithOneHookCallEach) {
    constexpr Settings<Recorder> settings = {
        {Recorder::kThird, 3.0f},
        {Recorder::kFirst, 1.0f},
        {Recorder::kThird, -3.0f},
    };
    Recorder recorder;
    applySettings(recorder, settings);
    const std::vector<std::vector<float>> expected = {
        {0.0f, 0.0f, 3.0f},
        {1.0f, 0.0f, 3.0f},
        {1.0f, 0.0f, -3.0f},
    };
    EXPECT_EQ(recorder.seen, expected);
}

TEST(Settings, EmptySettingsLeaveTheObjectAlone) {
    constexpr Settings<Recorder> none;
    Recorder recorder;
    applySettings(recorder, none);
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(recorder.values[Recorder::kFirst], 0.0f);
}

}  // namespace
}  // namespace Orv
