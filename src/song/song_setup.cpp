#include "song/song_setup.h"

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "effects/chorus.h"
#include "effects/delay.h"
#include "effects/filter.h"
#include "effects/gain.h"
#include "effects/reverb.h"
#include "instruments/sampler.h"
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

struct Setting {
    uint32_t index;
    float value;
};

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
    std::initializer_list<Setting> sampler;  // set in this order
};

const TrackVoice kVoices[] = {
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

enum class EffectKind { kFilter, kChorus, kReverb, kGain, kDelay };

struct EffectSlot {
    SongTrack track;
    uint32_t slot;
    EffectKind kind;
    std::initializer_list<Setting> settings;  // set in this order
};

const EffectSlot kEffectChains[] = {
    {kKickTrack, 0, EffectKind::kFilter,
     {{Filter::kCutoffFraction, 0.03f}, {Filter::kResonance, 0.0f}, {Filter::kDrive, 0.0f}}},
    {kBoomTrack, 0, EffectKind::kFilter,
     {{Filter::kCutoffFraction, 0.025f}, {Filter::kResonance, 0.25f}, {Filter::kDrive, 0.0f}}},
    {kBoomTrack, 1, EffectKind::kReverb,
     {{Reverb::kDryLevel, 0.75f}, {Reverb::kWetLevel, 0.75f}, {Reverb::kDamping, 0.25f},
      {Reverb::kFeedback, 0.975f}}},
    {kCrashTrack, 0, EffectKind::kReverb,
     {{Reverb::kDryLevel, 0.75f}, {Reverb::kWetLevel, 0.75f}, {Reverb::kDamping, 0.1f},
      {Reverb::kFeedback, 0.975f}}},
    {kLeadTrack, 0, EffectKind::kDelay,
     {{Delay::kDelaySeconds, 0.529f}, {Delay::kEchoLoss, 0.7f}}},
    // The plucks' filter passes its high-pass output only.
    {kPlucksTrack, 0, EffectKind::kFilter,
     {{Filter::kLowWeight, 0.0f}, {Filter::kHighWeight, 1.0f}, {Filter::kCutoffFraction, 0.025f},
      {Filter::kResonance, 0.25f}, {Filter::kDrive, 0.0f}}},
    {kPlucksTrack, 1, EffectKind::kReverb, {{Reverb::kFeedback, 0.95f}}},
    {kPlucksTrack, 2, EffectKind::kDelay,
     {{Delay::kDelaySeconds, 0.529f}, {Delay::kEchoLoss, 0.7f}}},
    {kChordsTrack, 0, EffectKind::kFilter,
     {{Filter::kCutoffFraction, 0.175f}, {Filter::kResonance, 0.25f}, {Filter::kDrive, 0.0f}}},
    {kChordsTrack, 1, EffectKind::kReverb,
     {{Reverb::kDryLevel, 1.0f}, {Reverb::kWetLevel, 0.75f}, {Reverb::kDamping, 0.25f},
      {Reverb::kFeedback, 0.96f}}},
    {kHighPadTrack, 0, EffectKind::kFilter,
     {{Filter::kCutoffFraction, 0.175f}, {Filter::kResonance, 0.25f}, {Filter::kDrive, 0.0f}}},
    {kHighPadTrack, 1, EffectKind::kReverb,
     {{Reverb::kDryLevel, 1.0f}, {Reverb::kWetLevel, 0.75f}, {Reverb::kDamping, 0.25f},
      {Reverb::kFeedback, 0.96f}}},
    // A hard-clipping booster makes the sub-bass dirty.
    {kSubBassTrack, 0, EffectKind::kGain, {{Gain::kFactor, 3.5f}}},
    {kSawBassTrack, 0, EffectKind::kFilter,
     {{Filter::kCutoffFraction, 0.125f}, {Filter::kResonance, 0.25f}, {Filter::kDrive, 0.25f}}},
    // Equal dry and wet weights, 1 ms of swing.
    {kSawBassTrack, 1, EffectKind::kChorus,
     {{Chorus::kWetWeight, 1.0f}, {Chorus::kDepthMilliseconds, 1.0f}}},
    {kSawBassTrack, 2, EffectKind::kGain, {{Gain::kFactor, 2.0f}}},
};

std::unique_ptr<Effect> makeEffect(EffectKind kind) {
    switch (kind) {
        case EffectKind::kFilter: return std::make_unique<Filter>();
        case EffectKind::kChorus: return std::make_unique<Chorus>();
        case EffectKind::kReverb: return std::make_unique<Reverb>();
        case EffectKind::kGain: return std::make_unique<Gain>();
        case EffectKind::kDelay: return std::make_unique<Delay>();
    }
    return nullptr;
}

void applySettings(Parametrable& object, std::initializer_list<Setting> settings) {
    for (const Setting& setting : settings) {
        object.setParameter(setting.index, setting.value);
    }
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
                auto effect = makeEffect(slot.kind);
                applySettings(*effect, slot.settings);
                track.setEffect(slot.slot, std::move(effect));
            }
        }
    }
}

}  // namespace Orv
