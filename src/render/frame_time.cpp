#include "render/frame_time.h"

#include <cstddef>

#include "base/audio_format.h"
#include "base/minutes_seconds.h"

namespace Orv {

namespace {

// Bounds that keep the arithmetic exact and far from overflow.
// Nine digits of seconds are up to 16,666,667 minutes: eight digits of minutes
// cover every time either form can express, so formatFrameTime parses back.
constexpr size_t kMaxMinuteDigits = 8;
constexpr size_t kMaxSecondDigits = 9;
constexpr size_t kMaxFractionDigits = 9;

// The nearest millisecond of a frame count, and the nearest frame of a
// millisecond count; halves round up. Exact in 64 bits for every count a
// song can reach (under 2^47 frames: 2^32 ticks of at most 27 562 frames).
uint64_t nearestMillisecond(uint64_t frames) {
    return (frames * 1000 + kFramesPerSecond / 2) / kFramesPerSecond;
}
uint64_t nearestFrame(uint64_t milliseconds) {
    return (milliseconds * kFramesPerSecond + 500) / 1000;
}

}  // namespace

std::optional<uint64_t> parseDigits(std::string_view text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

std::optional<uint64_t> parseTimeFrames(std::string_view text) {
    uint64_t minutes = 0;
    std::string_view secondsText = text;
    const size_t colon = text.find(':');
    const bool hasMinutes = colon != std::string_view::npos;
    if (hasMinutes) {
        const auto parsed = parseDigits(text.substr(0, colon), kMaxMinuteDigits);
        if (!parsed) {
            return std::nullopt;
        }
        minutes = *parsed;
        secondsText = text.substr(colon + 1);
    }

    const size_t point = secondsText.find('.');
    const std::string_view wholeText = secondsText.substr(0, point);
    if (hasMinutes && wholeText.size() != 2) {
        return std::nullopt;  // m:ss takes two second digits
    }
    const auto whole = parseDigits(wholeText, kMaxSecondDigits);
    if (!whole || (hasMinutes && *whole >= 60)) {
        return std::nullopt;
    }

    uint64_t fractionFrames = 0;
    if (point != std::string_view::npos) {
        const std::string_view fractionText = secondsText.substr(point + 1);
        const auto fraction = parseDigits(fractionText, kMaxFractionDigits);
        if (!fraction) {
            return std::nullopt;
        }
        uint64_t scale = 1;
        for (size_t i = 0; i < fractionText.size(); ++i) {
            scale *= 10;
        }
        // Exact in integers: the nearest frame, halves rounding up.
        fractionFrames = (*fraction * kFramesPerSecond + scale / 2) / scale;
    }
    return (minutes * 60 + *whole) * kFramesPerSecond + fractionFrames;
}

std::string formatFrameTime(uint64_t frames) {
    return formatMinutesSeconds(nearestMillisecond(frames), 3).c_str();
}

uint64_t frameAtShownTime(uint64_t frames) {
    return nearestFrame(nearestMillisecond(frames));
}

}  // namespace Orv
