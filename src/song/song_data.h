#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace Orv {

// The built-in song event stream; it directly follows the recordings in the
// program's constant data.
std::span<const uint8_t> builtInSongStream();

// The text of the built-in song's set-up file (song_setup.toml).
std::string_view builtInSetUpText();

// The text of the General MIDI set-up file (gm_setup.toml).
std::string_view gmSetUpText();

}  // namespace Orv
