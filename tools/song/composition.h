#pragma once

#include <cstdint>
#include <vector>

#include "score.h"
#include "song/song_setup.h"  // SongTrack: the role of each track

namespace Orv::Composition {

constexpr uint32_t kSongTempoBpm = 170;

// The whole piece: D minor, about two and a half minutes.
Score composeSong();

// composeSong() encoded as the player's event stream.
std::vector<uint8_t> composeSongStream();

}  // namespace Orv::Composition
