#pragma once

#include <cstdint>
#include <vector>

namespace Orv::Recordings {

// Designs the four drum sounds (kick, snare, closed hat, crash) and returns
// their blocks back to back, in the layout of samples/recordings_layout.h, as
// the program embeds them. Deterministic: no input, no state, same bytes each call.
std::vector<uint8_t> synthesizeRecordings();

}  // namespace Orv::Recordings
