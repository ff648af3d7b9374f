#include "midi/midi_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace Orv::Midi {

namespace {

constexpr uint32_t kMaxDelta = 0xFFFF;   // of the song stream
constexpr uint8_t kBridgeEventType = 2;  // decoded, but no action
constexpr double kMicrosecondsPerMinute = 60000000.0;
constexpr int kOctave = 12;

std::string lowercase(std::string_view text) {
    std::string out;
    for (char c : text) out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

std::optional<uint32_t> parseNumber(std::string_view text, uint32_t limit) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint32_t(c - '0');
    }
    if (value > limit) return std::nullopt;
    return value;
}

double bpmOf(uint32_t microsecondsPerQuarter) {
    return kMicrosecondsPerMinute / microsecondsPerQuarter;
}

std::string formatBpm(double bpm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", bpm);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

std::string noteName(uint8_t note) {
    static constexpr const char* kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
    return kNames[note % 12] + std::to_string(int(note / 12) - 1);
}

// Tick times in the file's ticks become stream ticks at 96 per beat of the
// song's first tempo: every tempo segment is weighted by its microseconds
// per quarter note, so a note keeps the time at which it sounds.
class TimeMap {
public:
    TimeMap(const MidiFile& file, ImportReport& report) {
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
                    for (char c : data) value = value << 8 | uint8_t(c);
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
        std::vector<Change> collapsed;
        for (const Change& change : changes) {
            if (!collapsed.empty() && collapsed.back().tick == change.tick) {
                collapsed.back() = change;
            } else {
                collapsed.push_back(change);
            }
        }

        // The first tempo holds from tick 0, wherever the file puts it.
        report.tempoGiven = !collapsed.empty();
        const uint32_t first = collapsed.empty() ? kDefaultMicrosecondsPerQuarter
                                                 : collapsed[0].microsecondsPerQuarter;
        segments.push_back({0, first, 0});
        for (std::size_t i = 1; i < collapsed.size(); ++i) {
            if (collapsed[i].microsecondsPerQuarter == segments.back().microsecondsPerQuarter)
                continue;
            // Beyond the 32-bit range no event can follow (streamTick refuses it).
            const uint64_t start = std::min<uint64_t>(collapsed[i].tick, UINT32_MAX);
            segments.push_back(
                {start, collapsed[i].microsecondsPerQuarter, weighted(segments.back(), start)});
        }
        denominator = uint64_t(file.ticksPerQuarter) * first;

        report.firstTempoBpm = bpmOf(first);
        report.slowestBpm = report.fastestBpm = report.firstTempoBpm;
        for (const Segment& segment : segments) {
            report.slowestBpm = std::min(report.slowestBpm, bpmOf(segment.microsecondsPerQuarter));
            report.fastestBpm = std::max(report.fastestBpm, bpmOf(segment.microsecondsPerQuarter));
        }
        report.tempoChanges = segments.size() > 1;

        // A tag that no longer matches the tempo (edited in a sequencer) is ignored.
        if (taggedBpm && *taggedBpm >= kMinTempo && *taggedBpm <= kMaxTempo &&
            microsecondsPerQuarterOf(*taggedBpm) == first) {
            report.tempoBpm = *taggedBpm;
        } else {
            const long rounded = std::lround(report.firstTempoBpm);
            report.tempoBpm = uint32_t(std::clamp<long>(rounded, kMinTempo, kMaxTempo));
            report.tempoLimited = long(report.tempoBpm) != rounded;
            report.tempoRounded =
                !report.tempoLimited && microsecondsPerQuarterOf(report.tempoBpm) != first;
        }
    }

    uint32_t streamTick(uint64_t fileTick, std::size_t offset) const {
        if (fileTick > UINT32_MAX) {
            throw MidiFormatError(offset, "the event's time of " + std::to_string(fileTick) +
                                              " ticks is beyond the 32-bit tick range");
        }
        auto after =
            std::upper_bound(segments.begin(), segments.end(), fileTick,
                             [](uint64_t tick, const Segment& s) { return tick < s.startTick; });
        const uint64_t units = weighted(*(after - 1), fileTick);
        // units < 2^57 and denominator < 2^39: no overflow.
        const uint64_t tick = (units * kStreamTicksPerBeat + denominator / 2) / denominator;
        if (tick > UINT32_MAX) {
            throw MidiFormatError(offset, "the event falls on tick " + std::to_string(tick) +
                                              " of the song, beyond the 32-bit tick range");
        }
        return uint32_t(tick);
    }

private:
    struct Segment {
        uint64_t startTick;
        uint32_t microsecondsPerQuarter;
        uint64_t unitsAtStart;  // sum of ticks times microseconds per quarter before the segment
    };

    static uint64_t weighted(const Segment& segment, uint64_t tick) {
        return segment.unitsAtStart + (tick - segment.startTick) * segment.microsecondsPerQuarter;
    }

    std::vector<Segment> segments;
    uint64_t denominator = 1;
};

bool isNoteOn(const MidiEvent& event) {
    return event.kind() == kNoteOn && event.data2 > 0;
}
bool isNoteOff(const MidiEvent& event) {
    return event.kind() == kNoteOff || (event.kind() == kNoteOn && event.data2 == 0);
}

// Scans the file once: track names, sources with their notes and
// programs, and the events the song has no use for.
void collectSources(const MidiFile& file, ImportReport& report) {
    report.unknownChunks = file.unknownChunks;
    for (uint32_t track = 0; track < file.tracks.size(); ++track) {
        std::string name;
        bool named = false;
        std::array<Source, 16> channels{};
        for (const MidiEvent& event : file.tracks[track]) {
            if (event.isMeta(kMetaTrackName)) {
                if (!named) name = std::string(file.payload(event));
                named = true;
            } else if (event.status == kMeta) {
                if (event.data1 != kMetaEndOfTrack && event.data1 != kMetaTempo &&
                    event.data1 != kMetaSequencerSpecific) {
                    ++report.otherMetaEvents;
                }
            } else if (!event.isChannelMessage()) {
                ++report.systemExclusives;
            } else {
                Source& source = channels[event.channel()];
                switch (event.kind()) {
                    case kController: ++report.controllers; break;
                    case kPitchBend: ++report.pitchBends; break;
                    case kPolyPressure:
                    case kChannelPressure: ++report.pressures; break;
                    case kProgramChange:
                        if (!source.program) source.program = event.data1;
                        break;
                    default:
                        if (isNoteOn(event)) {
                            if (source.noteCount == 0) source.firstNoteTick = event.tick;
                            ++source.noteCount;
                            source.lowestNote = std::min(source.lowestNote, event.data1);
                            source.highestNote = std::max(source.highestNote, event.data1);
                        }
                        break;
                }
            }
        }
        report.trackNames.push_back(name);
        for (uint8_t channel = 0; channel < 16; ++channel) {
            if (channels[channel].noteCount > 0) {
                Source source = channels[channel];
                source.track = track;
                source.channel = channel;
                report.sources.push_back(source);
            }
        }
    }
}

bool matches(const MapOverride& map, const Source& source, const ImportReport& report) {
    switch (map.kind) {
        case MapOverride::Kind::kChannel: return source.channel == map.number;
        case MapOverride::Kind::kTrack: return source.track == map.number;
        case MapOverride::Kind::kTrackName:
            return lowercase(report.trackNames[source.track]) == lowercase(map.name);
    }
    return false;
}

void checkOverrides(const ImportOptions& options, const ImportReport& report) {
    for (const MapOverride& map : options.maps) {
        bool found = false;
        for (const Source& source : report.sources) found = found || matches(map, source, report);
        if (found) continue;
        if (map.kind == MapOverride::Kind::kTrack && map.number < report.trackNames.size())
            continue;
        if (map.kind == MapOverride::Kind::kTrackName &&
            std::any_of(report.trackNames.begin(), report.trackNames.end(),
                        [&](const std::string& name) {
                            return lowercase(name) == lowercase(map.name);
                        })) {
            continue;
        }
        const std::string what =
            map.kind == MapOverride::Kind::kTrack
                ? "the file has " + std::to_string(report.trackNames.size()) + " tracks"
            : map.kind == MapOverride::Kind::kChannel ? "the file has no notes on that channel"
                                                      : "no track has that name";
        throw ImportUsageError("--map " + map.name + ": " + what);
    }
}

// The default mapping in its order (overrides, track names, drum numbers on
// channel 10, programs), then the melodic roles still free, in order of the
// sources' first notes.
void route(const ImportOptions& options, ImportReport& report) {
    std::array<bool, kRoleCount> taken{};
    std::vector<Source*> left;
    for (Source& source : report.sources) {
        bool routed = false;
        for (const MapOverride& map : options.maps) {
            if (matches(map, source, report)) {
                source.reason = RouteReason::kMap;
                source.role = map.role;
                routed = true;
            }
        }
        if (!routed) {
            if (const auto role = findRole(report.trackNames[source.track])) {
                source.reason = RouteReason::kName;
                source.role = *role;
            } else if (source.channel == kDrumChannel) {
                source.reason = RouteReason::kDrumNumbers;
            } else if (const auto programRole =
                           source.program ? roleOfProgram(*source.program) : std::nullopt) {
                source.reason = RouteReason::kProgram;
                source.role = *programRole;
            } else {
                left.push_back(&source);
                continue;
            }
        }
        if (source.role != kNoRole) taken[std::size_t(source.role)] = true;
    }
    std::stable_sort(left.begin(), left.end(), [](const Source* a, const Source* b) {
        return a->firstNoteTick < b->firstNoteTick;
    });
    int nextRole = kLeadTrack;
    for (Source* source : left) {
        while (nextRole < kRoleCount && (taken[std::size_t(nextRole)] || !isMelodicRole(nextRole)))
            ++nextRole;
        if (nextRole < kRoleCount) {
            source->reason = RouteReason::kFirstNote;
            source->role = nextRole++;
        } else {
            source->reason = RouteReason::kNoFreeRole;
            source->role = kNoRole;
        }
    }
}

// A note event on its way to a role, sortable into the role's order: by
// tick, then track, then place in the track.
struct RoutedEvent {
    uint32_t tick;
    uint32_t track;
    int64_t order;  // the event's index in its track; -1 for a note-off moved later
    bool on;
    uint8_t note;
    uint8_t velocity;
    int role;
};

// Strokes from channel 10 often last a tick or two; the recordings need
// their ring. A note-off is moved to the stroke's ring length, but never
// past the next stroke of the same drum.
void holdStrokesToRing(std::vector<RoutedEvent>& strokes, ImportReport& report) {
    std::map<int, std::vector<std::size_t>> byDrum;
    for (std::size_t i = 0; i < strokes.size(); ++i)
        byDrum[strokes[i].role * 128 + strokes[i].note].push_back(i);
    for (const auto& [drum, indices] : byDrum) {
        for (std::size_t k = 1; k < indices.size(); ++k) {
            const RoutedEvent& start = strokes[indices[k - 1]];
            RoutedEvent& end = strokes[indices[k]];
            if (!start.on || end.on) continue;
            uint64_t ringEnd = uint64_t(start.tick) + ringTicksOf(start.role);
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

// Appends an event to a stream track, bridging a gap the 16-bit delta
// cannot span with events that do nothing.
void append(std::vector<NoteEvent>& events, const NoteEvent& event, ImportReport& report) {
    uint32_t previous = events.empty() ? 0 : events.back().tick;
    if (event.tick - previous > kMaxDelta) ++report.gapsBridged;
    while (event.tick - previous > kMaxDelta) {
        previous += kMaxDelta;
        events.push_back({kBridgeEventType, previous, 0, 0});
    }
    events.push_back(event);
}

std::vector<NoteEvent> buildTrack(std::vector<RoutedEvent>& routed, uint32_t endTick,
                                  ImportReport& report) {
    std::stable_sort(routed.begin(), routed.end(), [](const RoutedEvent& a, const RoutedEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.track != b.track) return a.track < b.track;
        return a.order < b.order;
    });
    std::vector<NoteEvent> events;
    std::array<bool, 128> held{};
    for (const RoutedEvent& event : routed) {
        if (event.on) {
            if (held[event.note]) {
                // One note-off ends every voice of a note: end the sounding one first.
                ++report.repeatedNoteOns;
                append(events, {NoteEvent::kNoteOff, event.tick, event.note, 0}, report);
            }
            append(events, {NoteEvent::kNoteOn, event.tick, event.note, event.velocity}, report);
            held[event.note] = true;
        } else if (held[event.note]) {
            append(events, {NoteEvent::kNoteOff, event.tick, event.note, 0}, report);
            held[event.note] = false;
        } else {
            ++report.orphanNoteOffs;
        }
    }
    for (uint8_t note = 0; note < 128; ++note) {
        if (held[note]) {
            ++report.notesHeldAtEnd;
            append(events, {NoteEvent::kNoteOff, endTick, note, 0}, report);
        }
    }
    return events;
}

}  // namespace

uint32_t microsecondsPerQuarterOf(uint32_t tempoBpm) {
    constexpr long kSlowest = 0xFFFFFF;
    return uint32_t(std::min(std::lround(kMicrosecondsPerMinute / tempoBpm), kSlowest));
}

uint32_t ImportReport::notesImported() const {
    uint32_t total = 0;
    for (uint32_t count : notesPerRole) total += count;
    return total;
}

uint32_t ImportReport::notesNowhere() const {
    uint32_t total = 0;
    for (const Source& source : sources) total += source.notesNowhere;
    return total;
}

std::string trackLabel(uint32_t track) {
    std::string label = "t";
    return label.append(std::to_string(track + 1));
}
std::string channelLabel(uint8_t channel) {
    std::string label = "ch";
    return label.append(std::to_string(channel + 1));
}

MapOverride parseMapOverride(const std::string& text) {
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        throw ImportUsageError("--map \"" + text + "\" is not SOURCE=ROLE");
    }
    MapOverride map;
    const std::string source = text.substr(0, equals);
    const std::string roleText = text.substr(equals + 1);
    map.name = source;
    if (lowercase(roleText) == "none") {
        map.role = kNoRole;
    } else if (const auto role = findRole(roleText)) {
        map.role = *role;
    } else {
        throw ImportUsageError(
            "--map " + text + ": \"" + roleText +
            "\" is not a role (kick, boom, snare, hats, crash, lead, plucks, chords, "
            "high pad, sub-bass, saw bass, or none)");
    }
    const std::string lower = lowercase(source);
    if (lower.starts_with("ch") && lower.size() > 2 &&
        std::isdigit(static_cast<unsigned char>(lower[2]))) {
        const auto channel = parseNumber(std::string_view(lower).substr(2), 16);
        if (!channel || *channel == 0) {
            throw ImportUsageError("--map " + text + ": channels are ch1 to ch16");
        }
        map.kind = MapOverride::Kind::kChannel;
        map.number = *channel - 1;
    } else if (lower.starts_with("t") && lower.size() > 1 &&
               std::isdigit(static_cast<unsigned char>(lower[1]))) {
        const auto track = parseNumber(std::string_view(lower).substr(1), 65535);
        if (!track || *track == 0) {
            throw ImportUsageError("--map " + text + ": tracks count from t1");
        }
        map.kind = MapOverride::Kind::kTrack;
        map.number = *track - 1;
    } else {
        map.kind = MapOverride::Kind::kTrackName;
    }
    return map;
}

std::pair<int, int> parseTranspose(const std::string& text) {
    const std::size_t equals = text.rfind('=');
    const auto role = equals == std::string::npos ? std::nullopt : findRole(text.substr(0, equals));
    if (!role) {
        throw ImportUsageError("--transpose \"" + text +
                               "\" is not ROLE=SEMITONES with a role's name");
    }
    std::string_view shift = std::string_view(text).substr(equals + 1);
    const bool negative = shift.starts_with("-");
    if (negative || shift.starts_with("+")) shift.remove_prefix(1);
    const auto semitones = parseNumber(shift, 127);
    if (!semitones) {
        throw ImportUsageError("--transpose " + text + ": give semitones from -127 to 127");
    }
    return {*role, negative ? -int(*semitones) : int(*semitones)};
}

ImportedSong importMidi(const MidiFile& file, const ImportOptions& options) {
    ImportedSong result;
    ImportReport& report = result.report;
    report.format = file.format;
    report.ticksPerQuarter = file.ticksPerQuarter;
    collectSources(file, report);
    checkOverrides(options, report);
    route(options, report);
    const TimeMap time(file, report);

    std::map<std::pair<uint32_t, uint8_t>, Source*> sourceOf;
    for (Source& source : report.sources) sourceOf[{source.track, source.channel}] = &source;

    std::array<std::vector<RoutedEvent>, kRoleCount> roles;
    uint32_t endTick = 0;
    for (uint32_t track = 0; track < file.tracks.size(); ++track) {
        const std::vector<MidiEvent>& events = file.tracks[track];
        std::array<std::vector<RoutedEvent>, 16> strokes;  // per channel, routed by drum numbers
        for (std::size_t index = 0; index < events.size(); ++index) {
            const MidiEvent& event = events[index];
            const bool on = isNoteOn(event);
            if (!on && !isNoteOff(event)) continue;
            const auto found = sourceOf.find({track, event.channel()});
            if (found == sourceOf.end()) {
                ++report.orphanNoteOffs;  // a channel without a single note-on
                continue;
            }
            Source& source = *found->second;
            int role = source.role;
            int note = event.data1;
            const auto stroke =
                event.channel() == kDrumChannel ? drumStrokeOf(event.data1) : std::nullopt;
            if (source.reason == RouteReason::kDrumNumbers) {
                role = stroke ? stroke->role : kNoRole;
            }
            if (role == kNoRole) {
                if (on) ++source.notesNowhere;
                continue;
            }
            if (stroke && isDrumRole(role)) note = stroke->note;
            if (soundsOctaveUp(role)) note -= kOctave;
            note += options.transposeSemitones[std::size_t(role)];
            if (note < 0 || note > 127) {
                if (on) ++report.notesOutOfRange;
                continue;
            }
            if (on) ++report.notesPerRole[std::size_t(role)];
            const RoutedEvent routed{time.streamTick(event.tick, event.fileOffset),
                                     track,
                                     int64_t(index),
                                     on,
                                     uint8_t(note),
                                     event.data2,
                                     role};
            if (source.reason == RouteReason::kDrumNumbers) {
                strokes[event.channel()].push_back(routed);
            } else {
                roles[std::size_t(role)].push_back(routed);
            }
        }
        if (!events.empty()) {
            endTick =
                std::max(endTick, time.streamTick(events.back().tick, events.back().fileOffset));
        }
        for (std::vector<RoutedEvent>& channelStrokes : strokes) {
            holdStrokesToRing(channelStrokes, report);
            for (const RoutedEvent& stroke : channelStrokes) {
                endTick = std::max(endTick, stroke.tick);
                roles[std::size_t(stroke.role)].push_back(stroke);
            }
        }
    }

    result.song.tempo = report.tempoBpm;
    result.song.tracks.resize(kRoleCount);
    for (int role = 0; role < kRoleCount; ++role) {
        result.song.tracks[std::size_t(role)] =
            buildTrack(roles[std::size_t(role)], endTick, report);
    }
    return result;
}

ImportedSong importMidiBytes(std::span<const uint8_t> bytes, const ImportOptions& options) {
    return importMidi(readMidiFile(bytes), options);
}

std::string importSummary(const ImportReport& report) {
    std::vector<std::string> parts;
    std::string notes = std::to_string(report.notesImported()) + " notes";
    const char* separator = ": ";
    for (int role = 0; role < kRoleCount; ++role) {
        if (report.notesPerRole[std::size_t(role)] == 0) continue;
        notes += separator + std::string(roleName(role)) + " " +
                 std::to_string(report.notesPerRole[std::size_t(role)]);
        separator = ", ";
    }
    parts.push_back(notes);
    if (const uint32_t nowhere = report.notesNowhere(); nowhere > 0) {
        std::string text = std::to_string(nowhere) + " notes go nowhere (";
        separator = "";
        for (const Source& source : report.sources) {
            if (source.notesNowhere == 0) continue;
            text += separator + trackLabel(source.track) + " " + channelLabel(source.channel) +
                    " " + std::to_string(source.notesNowhere);
            separator = ", ";
        }
        parts.push_back(text + ")");
    }
    if (report.ticksPerQuarter != kStreamTicksPerBeat) {
        parts.push_back(std::to_string(report.ticksPerQuarter) +
                        " ticks per quarter note as 96 per beat");
    }
    if (!report.tempoGiven) {
        parts.push_back("no tempo in the file: 120");
    } else if (report.tempoLimited) {
        parts.push_back("tempo " + formatBpm(report.firstTempoBpm) + " limited to " +
                        std::to_string(report.tempoBpm));
    } else if (report.tempoRounded) {
        parts.push_back("tempo " + formatBpm(report.firstTempoBpm) + " rounded to " +
                        std::to_string(report.tempoBpm));
    } else {
        parts.push_back("tempo " + std::to_string(report.tempoBpm));
    }
    if (report.tempoChanges) {
        parts.push_back("tempo changes between " + formatBpm(report.slowestBpm) + " and " +
                        formatBpm(report.fastestBpm) + ": note times kept at " +
                        std::to_string(report.tempoBpm));
    }
    const auto count = [&parts](uint32_t value, const std::string& what) {
        if (value > 0) parts.push_back(std::to_string(value) + " " + what);
    };
    count(report.notesOutOfRange, "notes outside 0..127 dropped");
    count(report.repeatedNoteOns, "repeated note-ons ended the sounding note");
    count(report.orphanNoteOffs, "note-offs without a note-on dropped");
    count(report.notesHeldAtEnd, "notes still held closed at the end");
    count(report.strokesHeldToRing, "drum strokes held to ring");
    count(report.gapsBridged, "gaps over 65535 ticks bridged");
    std::string skipped;
    const auto skip = [&skipped](uint32_t value, const char* what) {
        if (value == 0) return;
        skipped += (skipped.empty() ? "skipped " : ", ") + std::to_string(value) + " " + what;
    };
    skip(report.controllers, "controllers");
    skip(report.pitchBends, "pitch bends");
    skip(report.pressures, "pressure messages");
    skip(report.systemExclusives, "system exclusive");
    skip(report.otherMetaEvents, "other meta events");
    skip(report.unknownChunks, "unknown chunks");
    if (!skipped.empty()) parts.push_back(skipped);

    std::string line;
    for (const std::string& part : parts) line += (line.empty() ? "" : "; ") + part;
    return line;
}

std::string describeImport(const ImportReport& report) {
    std::string text = "format " + std::to_string(report.format) + ", " +
                       std::to_string(report.trackNames.size()) + " tracks, " +
                       std::to_string(report.ticksPerQuarter) + " ticks per quarter note, tempo " +
                       (report.tempoGiven ? formatBpm(report.firstTempoBpm) : "120 (none given)");
    if (report.tempoChanges) {
        text += " (changes between " + formatBpm(report.slowestBpm) + " and " +
                formatBpm(report.fastestBpm) + ")";
    }
    text += "\n";
    for (uint32_t track = 0; track < report.trackNames.size(); ++track) {
        const std::string head = trackLabel(track) + " \"" + report.trackNames[track] + "\"";
        bool any = false;
        for (const Source& source : report.sources) {
            if (source.track != track) continue;
            any = true;
            text += head + " " + channelLabel(source.channel) + ": " +
                    std::to_string(source.noteCount) + " notes " +
                    std::to_string(source.lowestNote) + ".." + std::to_string(source.highestNote) +
                    " (" + noteName(source.lowestNote) + ".." + noteName(source.highestNote) +
                    "), ";
            text += source.channel == kDrumChannel ? std::string("drums")
                    : source.program ? "program " + std::to_string(*source.program + 1) + " (" +
                                           std::string(programFamily(*source.program)) + ")"
                                     : std::string("no program");
            text += " -> ";
            switch (source.reason) {
                case RouteReason::kMap:
                    text += std::string(roleName(source.role)) + " (--map)";
                    break;
                case RouteReason::kName:
                    text += std::string(roleName(source.role)) + " (track name)";
                    break;
                case RouteReason::kProgram:
                    text += std::string(roleName(source.role)) + " (program)";
                    break;
                case RouteReason::kFirstNote:
                    text += std::string(roleName(source.role)) + " (free role, by first note)";
                    break;
                case RouteReason::kNoFreeRole:
                    text += "nowhere (no melodic role left; use --map)";
                    break;
                case RouteReason::kDrumNumbers: text += "drum roles by drum number"; break;
            }
            if (source.notesNowhere > 0) {
                text += ", " + std::to_string(source.notesNowhere) + " notes nowhere";
            }
            text += "\n";
        }
        if (!any) text += head + ": no notes\n";
    }
    return text;
}

}  // namespace Orv::Midi
