#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/track.h"

namespace Orv {

class SampleBank;

// What a set-up gives the tracks of a table: plain data, whether written in
// the program or read from a file, so that one builder makes an engine of
// either (setUpTracks, EngineBuilder).

// One parameter of a sampler or an effect, by the name its class gives it
// (Instruments::Sampler::kParameterNames, Effects::EffectKind::parameterNames).
struct NamedSetting {
    std::string name;
    float value;
};

// One effect of a chain: its kind's name (Effects::effectKinds) and the
// parameters set, in order; the others keep the kind's defaults.
struct EffectSetUp {
    std::string kind;
    std::vector<NamedSetting> settings;
};

// One track: a sampler playing a bank sample, the sampler's parameters set
// in order, the track's volume and pan, and its chain from slot 0 on.
struct TrackSetUp {
    uint32_t track = 0;  // index in the table
    float volume = 1.0f;
    float pan = 0.5f;  // 0 left only, 0.5 centre, 1 right only
    int32_t sampleId = 0;  // a bank sample, or one of the set-up's own
    bool loop = false;
    std::vector<NamedSetting> sampler;
    std::vector<EffectSetUp> effects;
    std::string name;  // the composer's label for the track; may be empty
};

// A wave the set-up brings with it (read from a file), which the builder
// adds to its bank under `id`, from kFirstSetUpSampleId on.
struct SetUpSample {
    int32_t id = 0;
    // A voice at frequency f advances 2 * f / rootFrequency values per frame.
    float rootFrequency = 0.0f;
    std::vector<float> values;
};

// The configured tracks; the table's others stay without an instrument.
struct SetUp {
    std::vector<TrackSetUp> tracks;
    std::vector<SetUpSample> samples;
};

// A set-up that names a track, sample, effect kind or parameter the engine
// does not have; the message says which track and what.
class SetUpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gives each configured track of the table its sampler on the bank's sample,
// the sampler's settings, volume, pan and effect chain, in the set-up's
// order. Throws SetUpError, before the table is touched, when the set-up
// does not fit the table, the bank or the effect kinds.
void setUpTracks(TrackTable& tracks, const SampleBank& bank, const SetUp& setUp);

}  // namespace Orv
