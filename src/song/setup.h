#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// General MIDI's families of programs, eight programs each, by their names
// in lower case.
inline constexpr std::array<std::string_view, 16> kProgramFamilyNames = {
    "piano",      "chromatic percussion", "organ",         "guitar",
    "bass",       "strings",              "ensemble",      "brass",
    "reed",       "pipe",                 "synth lead",    "synth pad",
    "synth effects", "ethnic",            "percussive",    "sound effects"};

// A channel-10 key a track strikes, and the note it plays the stroke at.
struct PercussionNote {
    uint8_t key = 0;
    uint8_t note = 0;
};

// What a track plays of General MIDI: whole families of programs (0 to 15,
// eight programs each), single programs (0 to 127; they win over a family
// another track plays) and channel-10 keys. A track with keys is a drum:
// each stroke rings at least ringSeconds, however short its note.
struct TrackMidiSetUp {
    std::vector<uint8_t> families;
    std::vector<uint8_t> programs;
    std::vector<PercussionNote> keys;
    double ringSeconds = 0.0;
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
    // How MIDI reaches the track; a set-up in which no track says plays
    // MIDI as the built-in song's set-up does.
    std::optional<TrackMidiSetUp> midi;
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

// For a track whose notes fall silent by themselves (a sustain level of 0):
// the seconds from a note-on to the end of its attack and decay, where the
// note is silent. A note-off before then would leave it sounding at the
// level it had, since the release's slope comes from the sustain level; a
// MIDI performer holds such a note-off until then. 0 for tracks whose
// notes sustain.
double selfEndingNoteSeconds(const TrackSetUp& track);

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
