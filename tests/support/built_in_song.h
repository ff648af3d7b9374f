#pragma once

#include <memory>

#include "core/track.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "samples/embedded_samples.h"
#include "samples/sample_bank.h"
#include "song/song_data.h"
#include "song/song_setup.h"

namespace Orv::Testing {

// The built-in song set up as the player sets it up: tracks, bank with the
// recordings, the song's instruments and effect chains, and its decoded events.
struct BuiltInSong {
    BuiltInSong() {
        loadEmbeddedSamples(*bank);
        setUpSong(*tracks, *bank);
    }

    std::unique_ptr<TrackTable> tracks = std::make_unique<TrackTable>();
    std::unique_ptr<SampleBank> bank = std::make_unique<SampleBank>();
    Song song = decodeSong(builtInSongStream());
};

}  // namespace Orv::Testing
