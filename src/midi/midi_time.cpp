#include "midi/midi_time.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>

#include "base/audio_format.h"
#include "engine/sequencer.h"

namespace Orv::Midi {

namespace {

constexpr double kMicrosecondsPerMinute = 60000000.0;
constexpr uint64_t kWholeMicrosecondsPerMinute = 60000000;
// The longest stretch of time that is a whole number of both frames and
// microseconds (10 ms: 441 frames at 44 100 frames per second), so that the
// tick arithmetic stays exact in integers.
constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr uint64_t kRateStepsPerSecond =
    std::gcd(uint64_t(kFramesPerSecond), kMicrosecondsPerSecond);
constexpr uint64_t kFramesPerRateStep = kFramesPerSecond / kRateStepsPerSecond;
constexpr uint64_t kMicrosecondsPerRateStep = kMicrosecondsPerSecond / kRateStepsPerSecond;

// The whole tempo nearest to `microsecondsPerQuarter`.
uint64_t nearestTempo(uint32_t microsecondsPerQuarter) {
    return (kWholeMicrosecondsPerMinute + microsecondsPerQuarter / 2) / microsecondsPerQuarter;
}

}  // namespace

uint32_t gridTempoBpm(uint64_t firstBpm, uint64_t fastestBpm) {
    const uint64_t base = std::clamp<uint64_t>(firstBpm, kMinTempo, kMaxTempo);
    const uint64_t wanted = std::min<uint64_t>(std::max<uint64_t>(fastestBpm, kGridFloorTempoBpm),
                                               kGridCeilingTempoBpm);
    const uint64_t multiple = (wanted + base - 1) / base;
    return uint32_t(std::min<uint64_t>(multiple * base, kMaxTempo));
}

uint32_t microsecondsPerQuarterOf(uint32_t tempoBpm) {
    constexpr long kSlowest = 0xFFFFFF;
    return uint32_t(std::min(std::lround(kMicrosecondsPerMinute / tempoBpm), kSlowest));
}

uint32_t playedMicrosecondsPerQuarterOf(uint32_t tempoBpm) {
    constexpr double kSlowest = 0xFFFFFF;
    const double microseconds =
        double(samplesPerTick(tempoBpm)) * kTicksPerBeat * 1e6 / kFramesPerSecond;
    return uint32_t(std::clamp(std::round(microseconds), 1.0, kSlowest));
}

TimeMap::TimeMap(const MidiFile& file, bool exported) : ticksPerQuarter_(file.ticksPerQuarter) {
    struct Change {
        uint64_t tick;
        uint32_t microsecondsPerQuarter;
    };
    std::vector<Change> changes;
    std::optional<uint32_t> taggedBpm;
    for (const std::vector<MidiEvent>& track : file.tracks) {
        for (const MidiEvent& event : track) {
            if (event.isMeta(kMetaTempo)) {
                const std::string_view data = file.payload(event);
                uint32_t value = 0;
                for (char c : data) {
                    value = value << 8 | uint8_t(c);
                }
                if (data.size() != 3 || value == 0) {
                    throw MidiFormatError(event.fileOffset,
                                          "a tempo event must hold three bytes of "
                                          "microseconds per quarter note, not 0");
                }
                changes.push_back({event.tick, value});
            } else if (event.isMeta(kMetaSequencerSpecific)) {
                const std::string_view data = file.payload(event);
                if (data.size() == 6 && uint8_t(data[0]) == kTempoTagId &&
                    data.substr(1, 3) == "Orv") {
                    taggedBpm = uint32_t(uint8_t(data[4])) << 8 | uint8_t(data[5]);
                }
            }
        }
    }
    // Tracks in order, events in order: at one tick the last change wins.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.tick < b.tick; });
    tempoGiven_ = !changes.empty();

    // 120 beats per minute hold until the first tempo event, wherever it is.
    segments_.push_back({0, kDefaultMicrosecondsPerQuarter, 0});
    for (const Change& change : changes) {
        // Beyond the 32-bit range no event can follow (songTick refuses it).
        const uint64_t start = std::min<uint64_t>(change.tick, UINT32_MAX);
        if (segments_.back().startTick == start) {
            segments_.back().microsecondsPerQuarter = change.microsecondsPerQuarter;
            if (segments_.size() > 1 && segments_[segments_.size() - 2].microsecondsPerQuarter ==
                                            change.microsecondsPerQuarter) {
                segments_.pop_back();
            }
        } else if (change.microsecondsPerQuarter != segments_.back().microsecondsPerQuarter) {
            segments_.push_back({start, change.microsecondsPerQuarter, unitsAt(start)});
        }
    }
    slowest_ = 0;
    fastest_ = UINT32_MAX;
    for (const Segment& segment : segments_) {
        slowest_ = std::max(slowest_, segment.microsecondsPerQuarter);
        fastest_ = std::min(fastest_, segment.microsecondsPerQuarter);
    }

    const uint32_t first = segments_.front().microsecondsPerQuarter;
    const long nearest = std::lround(kMicrosecondsPerMinute / first);
    // The export writes the tempo its ticks play, and the whole tempo in its
    // tag; older exports wrote the whole tempo's own microseconds. A tag
    // that matches neither (the tempo edited in a sequencer) is ignored.
    const auto playsAs = [first](long tempo) {
        return tempo >= long(kMinTempo) && tempo <= long(kMaxTempo) &&
               (playedMicrosecondsPerQuarterOf(uint32_t(tempo)) == first ||
                microsecondsPerQuarterOf(uint32_t(tempo)) == first);
    };
    const long whole = taggedBpm && playsAs(long(*taggedBpm)) ? long(*taggedBpm) : nearest;
    ticksKept_ = exported && ticksPerQuarter_ == kTicksPerBeat && segments_.size() == 1 &&
                 playsAs(whole);
    if (ticksKept_) {
        songTempo_ = uint32_t(whole);
    } else {
        songTempo_ = gridTempoBpm(uint64_t(std::max(nearest, 0L)), nearestTempo(fastest_));
    }
    framesPerTick_ = samplesPerTick(songTempo_);
}

uint64_t TimeMap::unitsAt(uint64_t fileTick) const {
    const auto after =
        std::upper_bound(segments_.begin(), segments_.end(), fileTick,
                         [](uint64_t tick, const Segment& s) { return tick < s.startTick; });
    const Segment& segment = *(after - 1);
    return segment.unitsAtStart + (fileTick - segment.startTick) * segment.microsecondsPerQuarter;
}

uint32_t TimeMap::songTick(uint64_t fileTick, std::size_t offset) const {
    if (fileTick > UINT32_MAX) {
        throw MidiFormatError(offset, "the event's time of " + std::to_string(fileTick) +
                                          " ticks is beyond the 32-bit tick range");
    }
    if (ticksKept_) {
        return uint32_t(fileTick);
    }
    // frames = units * 441 / (ticks per quarter * 10 000) at 44 100 frames
    // per second, rounded to the nearest tick of framesPerTick frames.
    // units < 2^56 and the divisor < 2^44, so the quotient and the remainder
    // are scaled apart without overflow.
    const uint64_t units = unitsAt(fileTick);
    const uint64_t divisor = uint64_t(ticksPerQuarter_) * kMicrosecondsPerRateStep * framesPerTick_;
    const uint64_t quotient = units / divisor;
    const uint64_t remainder = units % divisor;
    const uint64_t tick =
        quotient * kFramesPerRateStep + (remainder * kFramesPerRateStep + divisor / 2) / divisor;
    if (tick > UINT32_MAX) {
        throw MidiFormatError(offset, "the event falls on tick " + std::to_string(tick) +
                                          " of the song, beyond the 32-bit tick range");
    }
    return uint32_t(tick);
}

double TimeMap::framesAt(uint64_t fileTick) const {
    return double(unitsAt(fileTick)) * double(kFramesPerRateStep) /
           (double(ticksPerQuarter_) * double(kMicrosecondsPerRateStep));
}

}  // namespace Orv::Midi
