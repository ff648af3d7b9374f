#include "song/song_setup.h"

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

const SetUp* findBuiltInSetUp(std::string_view name) {
    if (name == kBuiltInSetUpName) {
        return &builtInSetUp();
    }
    if (name == kGeneralMidiSetUpName) {
        return &generalMidiSetUp();
    }
    return nullptr;
}

void setUpSong(TrackTable& tracks, const SampleBank& bank) {
    setUpTracks(tracks, bank, builtInSetUp());
}

}  // namespace Orv
