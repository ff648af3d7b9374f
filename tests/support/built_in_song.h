#pragma once

#include <memory>

#include "core/track.h"
#include "engine/engine_builder.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "song/song_data.h"
#include "song/song_setup.h"

namespace Orv::Testing {

// The built-in song set up as the programs set it up: the builder of the
// built-in set-up (bank with the recordings), one table of its tracks, and
// the song's decoded events.
struct BuiltInSong {
    EngineBuilder builder{builtInSetUp()};
    std::unique_ptr<TrackTable> tracks = builder.makeTracks();
    Song song = decodeSong(builtInSongStream());
};

}  // namespace Orv::Testing
