/*
 * Listens to the performer and appends each on or off event to the track of its role, ignoring
 * silence events. When the gap since the role's previous event exceeds kMaxDeltaTicks, filler
 * events are inserted every kMaxDeltaTicks, and the report counts the bridged gap once.
 */
#include "midi/role_tracks.h"

#include <algorithm>

#include "midi/roles.h"

namespace Orv::Midi {

namespace {

constexpr uint8_t kBridgeEventType = 2;  // decoded, but no action

}  // namespace

RoleTrackWriter::RoleTrackWriter(ImportReport& report, int roleCount)
    : tracks(std::size_t(roleCount)), report_(report) {}

void RoleTrackWriter::perform(const PerformedEvent& event) {
    if (event.kind == PerformedEvent::kSilence) {
        return;
    }
    std::vector<NoteEvent>& events = tracks[std::size_t(event.role)];
    // Ticks are clamped to 32 bits.
    const uint32_t tick = uint32_t(std::min<uint64_t>(event.tick, UINT32_MAX));
    uint32_t previous = events.empty() ? 0 : events.back().tick;
    if (tick - previous > kMaxDeltaTicks) {
        ++report_.gapsBridged;
    }
    // Example: a gap of 2.5 × kMaxDeltaTicks gets fillers at previous + max and previous + 2 ×
    // max, leaving half a span for the real event.
    while (tick - previous > kMaxDeltaTicks) {
        previous += kMaxDeltaTicks;
        events.push_back({kBridgeEventType, previous, 0, 0});
    }
    const bool on = event.kind == PerformedEvent::kOn;
    events.push_back({on ? NoteEvent::kNoteOn : NoteEvent::kNoteOff, tick, event.note,
                      on ? event.velocity : uint8_t(0)});
}

}  // namespace Orv::Midi
