#pragma once

#include <cstdint>
#include <span>

namespace Orv {

// The built-in song event stream; it directly follows the recordings in the
// program's constant data.
std::span<const uint8_t> builtInSongStream();

}  // namespace Orv
