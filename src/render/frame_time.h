#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Orv {

// Times as people write and read them, against frames at 44 100 Hz.

// "SECONDS" or "M:SS", each with an optional decimal fraction ("90", "1:30",
// "1:30.25"), as the nearest frame at 44 100 Hz; nullopt for anything else,
// negative values included.
std::optional<uint64_t> parseTimeFrames(std::string_view text);

// Frames as "m:ss.mmm", for messages.
std::string formatFrameTime(uint64_t frames);

// The frame that the time formatFrameTime shows for `frames` stands for:
// `frames` rounded to the nearest millisecond, then to the nearest frame, as
// parseTimeFrames reads that text back.
uint64_t frameAtShownTime(uint64_t frames);

}  // namespace Orv
