#pragma once

#include <cstdint>
#include <span>

namespace Orv {

// The four built-in recordings as stored: 8-bit difference blocks of 8192,
// 8192, 16384 and 32768 bytes, back to back.
std::span<const uint8_t> embeddedRecordingBytes();

}  // namespace Orv
