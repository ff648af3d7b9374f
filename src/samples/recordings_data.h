#pragma once

#include <cstdint>
#include <span>

namespace Orv {

// The four built-in recordings as stored, kRecordingBytes in the layout of
// samples/recordings_layout.h.
std::span<const uint8_t> embeddedRecordingBytes();

}  // namespace Orv
