/*
 * Applies a SetUp to a track table in two passes. check walks every track and throws SetUpError at
 * the first track index, sample id, sampler parameter name, chain length, effect kind or effect
 * setting the engine lacks. Only after it passes does setUpTracks touch the table, which is why
 * its lookups dereference the optional indices and pointers without testing them.
 * selfEndingNoteSeconds builds a sampler with no sample just to read back the envelope values a
 * track's settings leave.
 */
#include "song/setup.h"

#include <memory>

#include "effects/effect_registry.h"
#include "instruments/sampler.h"
#include "parameters/parameter_names.h"
#include "samples/sample_bank.h"

namespace Orv {

namespace {

constexpr size_t kTrackCount = std::tuple_size_v<TrackTable>;

std::string trackName(const TrackSetUp& track) {
    return "track " + std::to_string(track.track);
}

// The effect kind a chain entry names, with every setting's name checked.
const Effects::EffectKind& checkedKind(const TrackSetUp& track, size_t slot,
                                       const EffectSetUp& effect) {
    // For track 2, slot 1 this gives "track 2, effect 1", the prefix of both messages below.
    const std::string where = trackName(track) + ", effect " + std::to_string(slot);
    const Effects::EffectKind* kind = Effects::findEffectKind(effect.kind);
    if (kind == nullptr) {
        throw SetUpError(where + ": no effect kind is called \"" + effect.kind + "\"");
    }
    for (const NamedSetting& setting : effect.settings) {
        if (!kind->parameterIndex(setting.name)) {
            throw SetUpError(where + ": a " + effect.kind + " has no parameter \"" + setting.name +
                             "\"");
        }
    }
    return *kind;
}

using Instruments::Sampler;

// The sampler's index of a setting, which check() has found to exist.
uint32_t samplerIndex(const NamedSetting& setting) {
    return *parameterIndex(Sampler::kParameterNames, setting.name);
}

void check(const SampleBank& bank, const SetUp& setUp) {
    for (const TrackSetUp& track : setUp.tracks) {
        if (track.track >= kTrackCount) {
            throw SetUpError(trackName(track) + ": the engine has tracks 0 to " +
                             std::to_string(kTrackCount - 1));
        }
        if (bank.findSample(track.sampleId) == nullptr) {
            throw SetUpError(trackName(track) + ": the bank holds no sample " +
                             std::to_string(track.sampleId));
        }
        for (const NamedSetting& setting : track.sampler) {
            if (!parameterIndex(Sampler::kParameterNames, setting.name)) {
                throw SetUpError(trackName(track) + ": a sampler has no parameter \"" +
                                 setting.name + "\"");
            }
        }
        if (track.effects.size() > Track::kEffectSlotCount) {
            throw SetUpError(trackName(track) + ": a chain holds at most " +
                             std::to_string(Track::kEffectSlotCount) + " effects");
        }
        for (size_t slot = 0; slot < track.effects.size(); ++slot) {
            // Called only for its throws; the kind it returns is looked up again in setUpTracks.
            checkedKind(track, slot, track.effects[slot]);
        }
    }
}

}  // namespace

double selfEndingNoteSeconds(const TrackSetUp& track) {
    Sampler sampler(nullptr, track.loop);
    for (const NamedSetting& setting : track.sampler) {
        // Unknown names are skipped here, since this function does not run check first.
        if (const auto index = parameterIndex(Sampler::kParameterNames, setting.name)) {
            sampler.setParameter(*index, setting.value);
        }
    }
    if (sampler.values[Sampler::kSustainLevel] != 0.0f) {
        return 0.0;
    }
    // With attack 0.01 and decay 0.5 the result is 0.51 seconds; the sum is taken in double from
    // the stored floats.
    return double(sampler.values[Sampler::kAttackSeconds]) +
           double(sampler.values[Sampler::kDecaySeconds]);
}

void setUpTracks(TrackTable& tracks, const SampleBank& bank, const SetUp& setUp) {
    check(bank, setUp);
    for (const TrackSetUp& trackSetUp : setUp.tracks) {
        // check has bounded trackSetUp.track below the table's size.
        Track& track = tracks[trackSetUp.track];
        track.setParameter(Track::kVolume, trackSetUp.volume);
        track.setParameter(Track::kPan, trackSetUp.pan);

        auto sampler =
            std::make_unique<Sampler>(bank.findSample(trackSetUp.sampleId), trackSetUp.loop);
        for (const NamedSetting& setting : trackSetUp.sampler) {
            sampler->setParameter(samplerIndex(setting), setting.value);
        }
        track.setInstrument(std::move(sampler));

        for (size_t slot = 0; slot < trackSetUp.effects.size(); ++slot) {
            const EffectSetUp& effectSetUp = trackSetUp.effects[slot];
            // Repeats the lookup that check already passed, so it does not throw here; each effect
            // is made fresh from its kind, then given its settings in the set-up's order.
            const Effects::EffectKind& kind = checkedKind(trackSetUp, slot, effectSetUp);
            std::unique_ptr<Effect> effect = kind.make();
            for (const NamedSetting& setting : effectSetUp.settings) {
                effect->setParameter(*kind.parameterIndex(setting.name), setting.value);
            }
            // slot is below Track::kEffectSlotCount, as check required, so the cast keeps its
            // value.
            track.setEffect(uint32_t(slot), std::move(effect));
        }
    }
}

}  // namespace Orv
