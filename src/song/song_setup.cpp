#include "song/song_setup.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "effects/chorus.h"
#include "effects/delay.h"
#include "effects/filter.h"
#include "effects/gain.h"
#include "effects/reverb.h"
#include "instruments/sampler.h"
#include "parameters/settings.h"
#include "samples/sample_bank.h"
#include "samples/sample_ids.h"

namespace Orv {

namespace {

using Effects::Chorus;
using Effects::Delay;
using Effects::Filter;
using Effects::Gain;
using Effects::Reverb;
using Instruments::Sampler;

constexpr float kCentre = 0.5f;
constexpr bool kLoop = true;
constexpr bool kOneShot = false;

// The bank's sample ids, by the short names the table below uses.
constexpr int32_t kSine = kSineSampleId;
constexpr int32_t kSaw = kSawSampleId;
constexpr int32_t kTriangle = kTriangleSampleId;
constexpr int32_t kPad = kPadSampleId;
constexpr int32_t kKickRecording = kKickRecordingId;
constexpr int32_t kSnareRecording = kSnareRecordingId;
constexpr int32_t kHatRecording = kHatRecordingId;
constexpr int32_t kCrashRecording = kCrashRecordingId;

struct TrackVoice {
    SongTrack track;
    float volume;
    int32_t sampleId;
    bool loop;
    Settings<Sampler> sampler;
};

// One column per field, aligned by hand.
// clang-format off
constexpr TrackVoice kVoices[] = {
    // track        volume  wave             loop      sampler settings
    {kKickTrack,    1.1f,   kKickRecording,  kOneShot, {}},
    {kBoomTrack,    1.0f,   kKickRecording,  kOneShot, {}},
    {kSnareTrack,   1.5f,   kSnareRecording, kOneShot, {}},
    {kHatsTrack,    1.0f,   kHatRecording,   kOneShot, {}},
    {kCrashTrack,   1.0f,   kCrashRecording, kOneShot, {}},
    {kLeadTrack,    0.275f, kSine,           kLoop,    {}},
    {kPlucksTrack,  0.25f,  kSaw,            kLoop,    {{Sampler::kDecaySeconds, 0.1f},
                                                        {Sampler::kSustainLevel, 0.0f}}},
    {kChordsTrack,  0.3f,   kPad,            kLoop,    {{Sampler::kAttackSeconds, 0.015f},
                                                        {Sampler::kDecaySeconds, 0.125f},
                                                        {Sampler::kSustainLevel, 0.75f},
                                                        {Sampler::kReleaseSeconds, 0.175f}}},
    {kHighPadTrack, 0.25f,  kPad,            kLoop,    {{Sampler::kAttackSeconds, 0.075f},
                                                        {Sampler::kDecaySeconds, 0.125f},
                                                        {Sampler::kSustainLevel, 0.75f},
                                                        {Sampler::kReleaseSeconds, 0.4f}}},
    {kSubBassTrack, 0.25f,  kTriangle,       kLoop,    {}},
    {kSawBassTrack, 0.3f,   kSaw,            kLoop,    {}},
};
// clang-format on

// The type of the settings names the effect the slot gets.
using EffectSettings = std::variant<Settings<Filter>, Settings<Chorus>, Settings<Reverb>,
                                    Settings<Gain>, Settings<Delay>>;

struct EffectSlot {
    SongTrack track;
    uint32_t slot;
    EffectSettings effect;
};

constexpr EffectSlot kEffectChains[] = {
    {kKickTrack, 0,
     Settings<Filter>{{Filter::kCutoffFraction, 0.03f},
                      {Filter::kResonance, 0.0f},
                      {Filter::kDrive, 0.0f}}},
    {kBoomTrack, 0,
     Settings<Filter>{{Filter::kCutoffFraction, 0.025f},
                      {Filter::kResonance, 0.25f},
                      {Filter::kDrive, 0.0f}}},
    {kBoomTrack, 1,
     Settings<Reverb>{{Reverb::kDryLevel, 0.75f},
                      {Reverb::kWetLevel, 0.75f},
                      {Reverb::kDamping, 0.25f},
                      {Reverb::kFeedback, 0.975f}}},
    {kCrashTrack, 0,
     Settings<Reverb>{{Reverb::kDryLevel, 0.75f},
                      {Reverb::kWetLevel, 0.75f},
                      {Reverb::kDamping, 0.1f},
                      {Reverb::kFeedback, 0.975f}}},
    {kLeadTrack, 0, Settings<Delay>{{Delay::kDelaySeconds, 0.529f}, {Delay::kEchoLoss, 0.7f}}},
    // The plucks' filter passes its high-pass output only.
    {kPlucksTrack, 0,
     Settings<Filter>{{Filter::kLowWeight, 0.0f},
                      {Filter::kHighWeight, 1.0f},
                      {Filter::kCutoffFraction, 0.025f},
                      {Filter::kResonance, 0.25f},
                      {Filter::kDrive, 0.0f}}},
    {kPlucksTrack, 1, Settings<Reverb>{{Reverb::kFeedback, 0.95f}}},
    {kPlucksTrack, 2, Settings<Delay>{{Delay::kDelaySeconds, 0.529f}, {Delay::kEchoLoss, 0.7f}}},
    {kChordsTrack, 0,
     Settings<Filter>{{Filter::kCutoffFraction, 0.175f},
                      {Filter::kResonance, 0.25f},
                      {Filter::kDrive, 0.0f}}},
    {kChordsTrack, 1,
     Settings<Reverb>{{Reverb::kDryLevel, 1.0f},
                      {Reverb::kWetLevel, 0.75f},
                      {Reverb::kDamping, 0.25f},
                      {Reverb::kFeedback, 0.96f}}},
    {kHighPadTrack, 0,
     Settings<Filter>{{Filter::kCutoffFraction, 0.175f},
                      {Filter::kResonance, 0.25f},
                      {Filter::kDrive, 0.0f}}},
    {kHighPadTrack, 1,
     Settings<Reverb>{{Reverb::kDryLevel, 1.0f},
                      {Reverb::kWetLevel, 0.75f},
                      {Reverb::kDamping, 0.25f},
                      {Reverb::kFeedback, 0.96f}}},
    // A hard-clipping booster makes the sub-bass dirty.
    {kSubBassTrack, 0, Settings<Gain>{{Gain::kFactor, 3.5f}}},
    {kSawBassTrack, 0,
     Settings<Filter>{{Filter::kCutoffFraction, 0.125f},
                      {Filter::kResonance, 0.25f},
                      {Filter::kDrive, 0.25f}}},
    // Equal dry and wet weights, 1 ms of swing.
    {kSawBassTrack, 1,
     Settings<Chorus>{{Chorus::kWetWeight, 1.0f}, {Chorus::kDepthMilliseconds, 1.0f}}},
    {kSawBassTrack, 2, Settings<Gain>{{Gain::kFactor, 2.0f}}},
};

// Constructs the effect with its defaults, then applies the slot's settings.
std::unique_ptr<Effect> makeEffect(const EffectSettings& effectSettings) {
    return std::visit(
        [](const auto& settings) -> std::unique_ptr<Effect> {
            using Kind = typename std::decay_t<decltype(settings)>::Target;
            auto effect = std::make_unique<Kind>();
            applySettings(*effect, settings);
            return effect;
        },
        effectSettings);
}

}  // namespace

void setUpSong(TrackTable& tracks, const SampleBank& bank) {
    for (const TrackVoice& voice : kVoices) {
        Track& track = tracks[voice.track];
        track.setParameter(Track::kVolume, voice.volume);
        track.setParameter(Track::kPan, kCentre);

        const Sample* sample = bank.findSample(voice.sampleId);
        if (sample == nullptr) {
            throw std::logic_error("the song needs sample " + std::to_string(voice.sampleId) +
                                   ", which the bank does not hold");
        }
        auto sampler = std::make_unique<Sampler>(sample, voice.loop);
        applySettings(*sampler, voice.sampler);
        track.setInstrument(std::move(sampler));

        for (const EffectSlot& slot : kEffectChains) {
            if (slot.track == voice.track) {
                track.setEffect(slot.slot, makeEffect(slot.effect));
            }
        }
    }
}

double selfEndingNoteSeconds(SongTrack track) {
    for (const TrackVoice& voice : kVoices) {
        if (voice.track != track) {
            continue;
        }
        Sampler sampler(nullptr, voice.loop);
        applySettings(sampler, voice.sampler);
        if (sampler.values[Sampler::kSustainLevel] != 0.0f) {
            return 0.0;
        }
        return double(sampler.values[Sampler::kAttackSeconds]) +
               double(sampler.values[Sampler::kDecaySeconds]);
    }
    return 0.0;
}

}  // namespace Orv
