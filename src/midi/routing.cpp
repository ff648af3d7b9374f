/*
 * Checks the user's map overrides against an import report, then gives each of the report's
 * sources a role and the reason for it. checkOverrides throws ImportUsageError at the first
 * override or drum key that fits nothing. routeSources tries each source against the overrides,
 * the map's track names, channel 10 and its program, and sets the rest aside. Those take free
 * roles by register, the largest first, and a shared taken array keeps any role from going to two
 * of them.
 */
#include "midi/routing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "midi/midi_file.h"

namespace Orv::Midi {

namespace {

// The cast to unsigned char keeps tolower defined for bytes above 127; names compare without case,
// so "Bass" matches "bass".
std::string lowercase(std::string_view text) {
    std::string out;
    for (char c : text) {
        out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

bool matches(const MapOverride& map, const Source& source, const ImportReport& report) {
    switch (map.kind) {
        case MapOverride::Kind::kChannel: return source.channel == map.number;
        case MapOverride::Kind::kTrack: return source.track == map.number;
        case MapOverride::Kind::kTrackName:
            // Expects source.track to index report.trackNames.
            return lowercase(report.trackNames[source.track]) == lowercase(map.name);
    }
    return false;
}

}  // namespace

void checkOverrides(const std::vector<MapOverride>& maps,
                    const std::vector<DrumMapOverride>& drumMaps, const ImportReport& report) {
    for (const MapOverride& map : maps) {
        bool found = false;
        for (const Source& source : report.sources) {
            found = found || matches(map, source, report);
        }
        if (found) {
            continue;
        }
        std::string what;
        switch (map.kind) {
            case MapOverride::Kind::kTrack:
                // Example: number 4 (given as t5) in a file of 3 tracks gives "the file has 3
                // tracks"; number 1 gives "track 2 has no notes", counted from 1 again.
                what = map.number < report.trackNames.size()
                           ? "track " + std::to_string(map.number + 1) + " has no notes"
                           : "the file has " + std::to_string(report.trackNames.size()) + " tracks";
                break;
            case MapOverride::Kind::kChannel: what = "the file has no notes on that channel"; break;
            case MapOverride::Kind::kTrackName:
                what = std::any_of(report.trackNames.begin(), report.trackNames.end(),
                                   [&](const std::string& name) {
                                       return lowercase(name) == lowercase(map.name);
                                   })
                           ? "the track of that name has no notes"
                           : "no track has that name";
                break;
        }
        throw ImportUsageError("--map " + map.name + ": " + what);
    }
    for (const DrumMapOverride& map : drumMaps) {
        const bool struck =
            std::any_of(report.sources.begin(), report.sources.end(), [&](const Source& source) {
                // Only strokes on channel 10 count; a key struck on another channel does not
                // satisfy the override.
                return source.channel == kDrumChannel && source.keysStruck.test(map.key);
            });
        if (!struck) {
            throw ImportUsageError("--map-drum " + map.text + ": channel 10 never strikes key " +
                                   std::to_string(map.key) + " (" + percussionKeyName(map.key) +
                                   ")");
        }
    }
}

void routeSources(const MidiMap& midiMap, const std::vector<MapOverride>& maps,
                  ImportReport& report) {
    // Roles already given out, so the register step below never hands one out twice; overrides,
    // names and programs may still share a role.
    std::array<bool, kMaxRoles> taken{};
    std::vector<Source*> left;
    for (Source& source : report.sources) {
        bool routed = false;
        for (const MapOverride& map : maps) {
            // Every override is tried, so the last one that matches wins.
            if (matches(map, source, report)) {
                source.reason = RouteReason::kMap;
                source.role = map.role;
                routed = true;
            }
        }
        if (!routed) {
            // Names come before the channel, so a named track on channel 10 routes by name, not by
            // drum numbers.
            if (const auto role = midiMap.findRole(report.trackNames[source.track])) {
                source.reason = RouteReason::kName;
                source.role = *role;
            } else if (source.channel == kDrumChannel) {
                // The role is left as it stands; the source's notes are sent by drum number
                // instead.
                source.reason = RouteReason::kDrumNumbers;
            } else if (const auto programRole = midiMap.roleOfProgram(source.program.value_or(0))) {
                source.reason = RouteReason::kProgram;
                source.role = *programRole;
            } else {
                left.push_back(&source);
                continue;
            }
        }
        // An override to kNoRole marks nothing taken.
        if (source.role != kNoRole) {
            taken[std::size_t(source.role)] = true;
        }
    }
    // The sources with the most notes choose first, each the free role whose
    // register lies nearest to its average note.
    std::stable_sort(left.begin(), left.end(),
                     [](const Source* a, const Source* b) { return a->noteCount > b->noteCount; });
    for (Source* source : left) {
        // Example: a note sum of 600 over 10 notes gives an average of 60.
        const double averageNote = double(source->noteSum) / source->noteCount;
        int best = kNoRole;
        for (int role = 0; role < midiMap.roleCount(); ++role) {
            const std::optional<double> note = midiMap.registerNote(role);
            if (taken[std::size_t(role)] || !note) {
                continue;
            }
            // Strict less-than: on a tie, such as 40 and 60 both 10 from 50, the lower-numbered
            // role stays.
            if (best == kNoRole || std::fabs(averageNote - *note) <
                                       std::fabs(averageNote - *midiMap.registerNote(best))) {
                best = role;
            }
        }
        // With every role that has a register taken, the source gets kNoRole and kNoFreeRole.
        source->reason = best == kNoRole ? RouteReason::kNoFreeRole : RouteReason::kRegister;
        source->role = best;
        if (best != kNoRole) {
            taken[std::size_t(best)] = true;
        }
    }
}

}  // namespace Orv::Midi
