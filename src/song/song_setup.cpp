#include "song/song_setup.h"

#include "instruments/sampler.h"
#include "parameters/parameter_names.h"
#include "song/setup_file.h"
#include "song/song_data.h"

namespace Orv {

const SetUp& builtInSetUp() {
    // The embedded file names no sample file, so it needs no reader.
    static const SetUp setUp =
        parseSetUpFile(builtInSetUpText(), std::string(kBuiltInSetUpName), nullptr);
    return setUp;
}

const SetUp& generalMidiSetUp() {
    // Like the song's, the file names no sample file and needs no reader.
    static const SetUp setUp =
        parseSetUpFile(gmSetUpText(), std::string(kGeneralMidiSetUpName), nullptr);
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
        Instruments::Sampler sampler(nullptr, trackSetUp.loop);
        for (const NamedSetting& setting : trackSetUp.sampler) {
            sampler.setParameter(*parameterIndex(Instruments::Sampler::kParameterNames,
                                                 setting.name),
                                 setting.value);
        }
        using Instruments::Sampler;
        if (sampler.values[Sampler::kSustainLevel] != 0.0f) {
            return 0.0;
        }
        return double(sampler.values[Sampler::kAttackSeconds]) +
               double(sampler.values[Sampler::kDecaySeconds]);
    }
    return 0.0;
}

}  // namespace Orv
