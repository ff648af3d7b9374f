#include "midi/role_tracks.h"

#include <algorithm>
#include <array>
#include <map>

#include "midi/roles.h"

namespace Orv::Midi {

namespace {

constexpr uint8_t kBridgeEventType = 2;  // decoded, but no action

// Appends an event to a stream track, bridging a gap the 16-bit delta
// cannot span with events that do nothing.
void append(std::vector<NoteEvent>& events, const NoteEvent& event, ImportReport& report) {
    uint32_t previous = events.empty() ? 0 : events.back().tick;
    if (event.tick - previous > kMaxDeltaTicks) {
        ++report.gapsBridged;
    }
    while (event.tick - previous > kMaxDeltaTicks) {
        previous += kMaxDeltaTicks;
        events.push_back({kBridgeEventType, previous, 0, 0});
    }
    events.push_back(event);
}

}  // namespace

void holdStrokesToRing(std::vector<RoutedEvent>& strokes, uint32_t framesPerTick,
                       ImportReport& report) {
    std::map<int, std::vector<std::size_t>> byDrum;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        byDrum[strokes[i].role * 128 + strokes[i].note].push_back(i);
    }
    for (const auto& [drum, indices] : byDrum) {
        for (std::size_t k = 1; k < indices.size(); ++k) {
            const RoutedEvent& start = strokes[indices[k - 1]];
            RoutedEvent& end = strokes[indices[k]];
            if (!start.on || end.on) {
                continue;
            }
            uint64_t ringEnd = uint64_t(start.tick) + ringTicks(start.role, framesPerTick);
            for (std::size_t j = k + 1; j < indices.size(); ++j) {
                if (strokes[indices[j]].on) {
                    ringEnd = std::min<uint64_t>(ringEnd, strokes[indices[j]].tick);
                    break;
                }
            }
            if (ringEnd > end.tick) {
                end.tick = uint32_t(std::min<uint64_t>(ringEnd, UINT32_MAX));
                end.order = -1;
                ++report.strokesHeldToRing;
            }
        }
    }
}

std::vector<NoteEvent> buildRoleTrack(std::vector<RoutedEvent>& routed, uint32_t endTick,
                                      ImportReport& report) {
    std::stable_sort(routed.begin(), routed.end(), [](const RoutedEvent& a, const RoutedEvent& b) {
        if (a.tick != b.tick) {
            return a.tick < b.tick;
        }
        if (a.track != b.track) {
            return a.track < b.track;
        }
        return a.order < b.order;
    });
    // Several sources (tracks, channels, drum keys) can play one note of a
    // role. One note-off ends every voice of a note, so the note sounds until
    // the last source that holds it lets go; a new stroke restarts it.
    std::vector<NoteEvent> events;
    std::array<uint32_t, 128> holders{};  // note-ons held, per note
    std::map<uint64_t, uint32_t> held;    // note-ons held, per source and file note
    for (const RoutedEvent& event : routed) {
        const uint64_t holder = uint64_t(event.source) << 8 | event.fileNote;
        if (event.on) {
            uint32_t& count = held[holder];
            if (holders[event.note] > 0) {
                // A source striking a note it still holds is the file's own
                // overlap: it takes as many note-offs to end.
                if (count > 0) {
                    ++report.repeatedNoteOns;
                }
                append(events, {NoteEvent::kNoteOff, event.tick, event.note, 0}, report);
            }
            append(events, {NoteEvent::kNoteOn, event.tick, event.note, event.velocity}, report);
            ++count;
            ++holders[event.note];
        } else if (const auto found = held.find(holder); found != held.end()) {
            if (--found->second == 0) {
                held.erase(found);
            }
            if (--holders[event.note] == 0) {
                append(events, {NoteEvent::kNoteOff, event.tick, event.note, 0}, report);
            }
        } else {
            ++report.orphanNoteOffs;
        }
    }
    for (const auto& [holder, count] : held) {
        report.notesHeldAtEnd += count;
    }
    for (uint8_t note = 0; note < 128; ++note) {
        if (holders[note] > 0) {
            append(events, {NoteEvent::kNoteOff, endTick, note, 0}, report);
        }
    }
    return events;
}

}  // namespace Orv::Midi
