#include "song/song_setup.h"

#include "instruments/sampler.h"
#include "samples/sample_ids.h"

namespace Orv {

namespace {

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

SetUp makeBuiltInSetUp() {
    // One row per track, its chain from slot 0 on.
    // clang-format off
    return SetUp{.tracks = {
        {kKickTrack,    1.1f,   kCentre, kKickRecording,  kOneShot, {},
         {{"filter", {{"cutoff_fraction", 0.03f}, {"resonance", 0.0f}, {"drive", 0.0f}}}}},
        {kBoomTrack,    1.0f,   kCentre, kKickRecording,  kOneShot, {},
         {{"filter", {{"cutoff_fraction", 0.025f}, {"resonance", 0.25f}, {"drive", 0.0f}}},
          {"reverb", {{"dry_level", 0.75f}, {"wet_level", 0.75f}, {"damping", 0.25f},
                      {"feedback", 0.975f}}}}},
        {kSnareTrack,   1.5f,   kCentre, kSnareRecording, kOneShot, {}, {}},
        {kHatsTrack,    1.0f,   kCentre, kHatRecording,   kOneShot, {}, {}},
        {kCrashTrack,   1.0f,   kCentre, kCrashRecording, kOneShot, {},
         {{"reverb", {{"dry_level", 0.75f}, {"wet_level", 0.75f}, {"damping", 0.1f},
                      {"feedback", 0.975f}}}}},
        {kLeadTrack,    0.275f, kCentre, kSine,           kLoop,    {},
         {{"delay", {{"delay_seconds", 0.529f}, {"echo_loss", 0.7f}}}}},
        // The plucks' filter passes its high-pass output only.
        {kPlucksTrack,  0.25f,  kCentre, kSaw,            kLoop,
         {{Sampler::kDecaySeconds, 0.1f}, {Sampler::kSustainLevel, 0.0f}},
         {{"filter", {{"low_weight", 0.0f}, {"high_weight", 1.0f}, {"cutoff_fraction", 0.025f},
                      {"resonance", 0.25f}, {"drive", 0.0f}}},
          {"reverb", {{"feedback", 0.95f}}},
          {"delay", {{"delay_seconds", 0.529f}, {"echo_loss", 0.7f}}}}},
        {kChordsTrack,  0.3f,   kCentre, kPad,            kLoop,
         {{Sampler::kAttackSeconds, 0.015f}, {Sampler::kDecaySeconds, 0.125f},
          {Sampler::kSustainLevel, 0.75f}, {Sampler::kReleaseSeconds, 0.175f}},
         {{"filter", {{"cutoff_fraction", 0.175f}, {"resonance", 0.25f}, {"drive", 0.0f}}},
          {"reverb", {{"dry_level", 1.0f}, {"wet_level", 0.75f}, {"damping", 0.25f},
                      {"feedback", 0.96f}}}}},
        {kHighPadTrack, 0.25f,  kCentre, kPad,            kLoop,
         {{Sampler::kAttackSeconds, 0.075f}, {Sampler::kDecaySeconds, 0.125f},
          {Sampler::kSustainLevel, 0.75f}, {Sampler::kReleaseSeconds, 0.4f}},
         {{"filter", {{"cutoff_fraction", 0.175f}, {"resonance", 0.25f}, {"drive", 0.0f}}},
          {"reverb", {{"dry_level", 1.0f}, {"wet_level", 0.75f}, {"damping", 0.25f},
                      {"feedback", 0.96f}}}}},
        // A hard-clipping booster makes the sub-bass dirty.
        {kSubBassTrack, 0.25f,  kCentre, kTriangle,       kLoop,    {},
         {{"gain", {{"factor", 3.5f}}}}},
        // The chorus: equal dry and wet weights, 1 ms of swing.
        {kSawBassTrack, 0.3f,   kCentre, kSaw,            kLoop,    {},
         {{"filter", {{"cutoff_fraction", 0.125f}, {"resonance", 0.25f}, {"drive", 0.25f}}},
          {"chorus", {{"wet_weight", 1.0f}, {"depth_ms", 1.0f}}},
          {"gain", {{"factor", 2.0f}}}}},
    }};
    // clang-format on
}

}  // namespace

const SetUp& builtInSetUp() {
    static const SetUp setUp = makeBuiltInSetUp();
    return setUp;
}

void setUpSong(TrackTable& tracks, const SampleBank& bank) {
    setUpTracks(tracks, bank, builtInSetUp());
}

double selfEndingNoteSeconds(SongTrack track) {
    for (const TrackSetUp& trackSetUp : builtInSetUp().tracks) {
        if (trackSetUp.track != uint32_t(track)) {
            continue;
        }
        Sampler sampler(nullptr, trackSetUp.loop);
        for (const Setting<Sampler>& setting : trackSetUp.sampler) {
            sampler.setParameter(setting.index, setting.value);
        }
        if (sampler.values[Sampler::kSustainLevel] != 0.0f) {
            return 0.0;
        }
        return double(sampler.values[Sampler::kAttackSeconds]) +
               double(sampler.values[Sampler::kDecaySeconds]);
    }
    return 0.0;
}

}  // namespace Orv
