#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Orv::Recordings {

// Stored block lengths in bytes, in file order: kick (id 100), snare (101),
// closed hat (102), crash (103).
inline constexpr std::array<uint32_t, 4> kBlockBytes = {8192, 8192, 16384, 32768};
inline constexpr uint32_t kRecordingsBytes = 65536;

// Designs the four drum sounds and returns their blocks back to back, as the
// program embeds them. Deterministic: no input, no state, same bytes each call.
std::vector<uint8_t> synthesizeRecordings();

}  // namespace Orv::Recordings
