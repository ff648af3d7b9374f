#include "midi/midi_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "base/audio_format.h"
#include "midi/midi_export.h"

namespace Orv::Midi {

namespace {

constexpr uint8_t kBridgeEventType = 2;  // decoded, but no action
constexpr double kMicrosecondsPerMinute = 60000000.0;
constexpr int kOctave = 12;
constexpr std::size_t kListedItems = 5;  // on the summary line, then "and N more"
constexpr uint8_t kVolumeController = 7;
constexpr uint8_t kExpressionController = 11;
constexpr uint8_t kSustainPedalController = 64;
constexpr uint8_t kPedalDownFrom = 64;   // values 64..127 hold the pedal down
constexpr uint8_t kDefaultVolume = 100;  // General MIDI's, until a channel sets one
constexpr uint8_t kDefaultExpression = 127;
constexpr double kFramesPerMillisecond = kFramesPerSecond / 1000.0;

std::string lowercase(std::string_view text) {
    std::string out;
    for (char c : text) out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// A tempo in beats per minute: a whole number when the file holds it as
// closely as a tempo event can ("110" for 545 455 microseconds), otherwise
// with as many decimals as it takes to tell it from one (up to six):
// "69.18", "144.0002".
std::string formatTempo(uint32_t microsecondsPerQuarter) {
    const double bpm = kMicrosecondsPerMinute / microsecondsPerQuarter;
    const long nearest = std::lround(bpm);
    const bool whole =
        nearest >= 1 && microsecondsPerQuarterOf(uint32_t(nearest)) == microsecondsPerQuarter;
    std::string out;
    for (int decimals = 2; decimals <= 6; ++decimals) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*f", decimals, bpm);
        out = text;
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
        if (whole || out.find('.') != std::string::npos) break;
    }
    return out;
}

// Appends the UTF-8 bytes of a code point below U+10000.
void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(char(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(char(0xC0 | codePoint >> 6));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(char(0xE0 | codePoint >> 12));
        out.push_back(char(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    }
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = uint8_t(text[i]);
        const std::size_t length = byte < 0x80                             ? 1
                                   : (byte & 0xE0) == 0xC0 && byte >= 0xC2 ? 2
                                   : (byte & 0xF0) == 0xE0                 ? 3
                                   : (byte & 0xF8) == 0xF0 && byte <= 0xF4 ? 4
                                                                           : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// A name from a file as text for the terminal: UTF-8 as it is; anything else
// is read as the Windows code page most sequencers wrote (Latin-1 with
// typographic marks from 0x80 to 0x9F). Control characters become spaces,
// so a name keeps to its line.
std::string displayText(std::string_view bytes) {
    // Windows-1252 from 0x80 to 0x9F; U+FFFD where it defines nothing.
    static constexpr uint16_t kWindows1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026,
                                                  0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
                                                  0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018,
                                                  0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD,
                                                  0x017E, 0x0178};
    const bool utf8 = isUtf8(bytes);
    std::string out;
    for (const char c : bytes) {
        const auto byte = uint8_t(c);
        if (byte < 0x20 || byte == 0x7F) {
            out.push_back(' ');
        } else if (byte < 0x80 || utf8) {
            out.push_back(c);
        } else if (byte < 0xA0) {
            appendUtf8(out, kWindows1252[byte - 0x80]);
        } else {
            appendUtf8(out, byte);
        }
    }
    return out;
}

// "1 note", "2 notes".
std::string counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string noteName(uint8_t note) {
    static constexpr const char* kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
    return kNames[note % 12] + std::to_string(int(note / 12) - 1);
}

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
                if (!named) name = displayText(file.payload(event));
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
                    case kController:
                        if (event.data1 == kVolumeController) {
                            source.loudestVolume =
                                std::max<uint8_t>(source.loudestVolume.value_or(0), event.data2);
                        } else if (event.data1 != kExpressionController &&
                                   event.data1 != kSustainPedalController) {
                            ++report.controllers;
                        }
                        break;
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
                            source.keysStruck.set(event.data1);
                            source.noteSum += event.data1;
                        }
                        break;
                }
            }
        }
        report.trackNames.push_back(name);
        for (uint8_t channel = 0; channel < 16; ++channel) {
            if (channels[channel].noteCount > 0) {
                Source source = channels[channel];
                // A channel that never sets its volume plays at General MIDI's
                // 100; channels without notes have no say.
                report.loudestVolume =
                    std::max(report.loudestVolume,
                             source.loudestVolume ? *source.loudestVolume : kDefaultVolume);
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
        std::string what;
        switch (map.kind) {
            case MapOverride::Kind::kTrack:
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
    for (const DrumMapOverride& map : options.drumMaps) {
        const bool struck =
            std::any_of(report.sources.begin(), report.sources.end(), [&](const Source& source) {
                return source.channel == kDrumChannel && source.keysStruck.test(map.key);
            });
        if (!struck) {
            throw ImportUsageError("--map-drum " + map.text + ": channel 10 never strikes key " +
                                   std::to_string(map.key) + " (" + percussionKeyName(map.key) +
                                   ")");
        }
    }
}

// The note around which a melodic role plays, as written in a file: the
// basses low, the chords in the middle, the lead and the high pad above.
double registerOf(int role) {
    switch (role) {
        case kSubBassTrack: return 36.0;  // C2
        case kSawBassTrack: return 45.0;  // A2
        case kChordsTrack: return 60.0;   // C4
        case kPlucksTrack: return 67.0;   // G4
        case kLeadTrack: return 72.0;     // C5
        default: return 79.0;             // high pad: G5
    }
}

// A velocity at a channel's volume and expression, as General MIDI hears
// them: each scales the amplitude by its square, (value / 127)^2, the volume
// against the loudest in the file, so that the loudest channel keeps its
// velocities and the others fall back by as much as the file asks.
uint8_t scaledVelocity(uint8_t velocity, uint8_t volume, uint8_t expression,
                       uint8_t loudestVolume) {
    const double volumeGain = double(volume) / loudestVolume;
    const double expressionGain = double(expression) / kDefaultExpression;
    const long scaled =
        std::lround(velocity * volumeGain * volumeGain * expressionGain * expressionGain);
    return uint8_t(std::clamp<long>(scaled, 1, 127));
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
            } else if (const auto programRole = roleOfProgram(source.program.value_or(0))) {
                source.reason = RouteReason::kProgram;
                source.role = *programRole;
            } else {
                left.push_back(&source);
                continue;
            }
        }
        if (source.role != kNoRole) taken[std::size_t(source.role)] = true;
    }
    // The sources with the most notes choose first, each the free role whose
    // register lies nearest to its average note.
    std::stable_sort(left.begin(), left.end(),
                     [](const Source* a, const Source* b) { return a->noteCount > b->noteCount; });
    for (Source* source : left) {
        const double averageNote = double(source->noteSum) / source->noteCount;
        int best = kNoRole;
        for (int role = kLeadTrack; role <= kSawBassTrack; ++role) {
            if (taken[std::size_t(role)]) continue;
            if (best == kNoRole || std::fabs(averageNote - registerOf(role)) <
                                       std::fabs(averageNote - registerOf(best))) {
                best = role;
            }
        }
        source->reason = best == kNoRole ? RouteReason::kNoFreeRole : RouteReason::kRegister;
        source->role = best;
        if (best != kNoRole) taken[std::size_t(best)] = true;
    }
}

// A note event on its way to a role, sortable into the role's order: by
// tick, then track, then place in the track.
struct RoutedEvent {
    uint32_t tick;
    uint32_t track;
    // Twice the event's index in its track; one less for a note-off the
    // pedal held up to a note-on, -1 for a note-off moved later to ring.
    int64_t order;
    bool on;
    uint8_t note;
    uint8_t velocity;
    int role;
    uint32_t source;   // index in the report's sources
    uint8_t fileNote;  // the note or drum key as the file has it
};

// Strokes from channel 10 often last a tick or two; the recordings need
// their ring. A note-off is moved to the stroke's ring length, but never
// past the next stroke of the same drum.
void holdStrokesToRing(std::vector<RoutedEvent>& strokes, uint32_t framesPerTick,
                       ImportReport& report) {
    std::map<int, std::vector<std::size_t>> byDrum;
    for (std::size_t i = 0; i < strokes.size(); ++i)
        byDrum[strokes[i].role * 128 + strokes[i].note].push_back(i);
    for (const auto& [drum, indices] : byDrum) {
        for (std::size_t k = 1; k < indices.size(); ++k) {
            const RoutedEvent& start = strokes[indices[k - 1]];
            RoutedEvent& end = strokes[indices[k]];
            if (!start.on || end.on) continue;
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

// Appends an event to a stream track, bridging a gap the 16-bit delta
// cannot span with events that do nothing.
void append(std::vector<NoteEvent>& events, const NoteEvent& event, ImportReport& report) {
    uint32_t previous = events.empty() ? 0 : events.back().tick;
    if (event.tick - previous > kMaxDeltaTicks) ++report.gapsBridged;
    while (event.tick - previous > kMaxDeltaTicks) {
        previous += kMaxDeltaTicks;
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
                if (count > 0) ++report.repeatedNoteOns;
                append(events, {NoteEvent::kNoteOff, event.tick, event.note, 0}, report);
            }
            append(events, {NoteEvent::kNoteOn, event.tick, event.note, event.velocity}, report);
            ++count;
            ++holders[event.note];
        } else if (const auto found = held.find(holder); found != held.end()) {
            if (--found->second == 0) held.erase(found);
            if (--holders[event.note] == 0) {
                append(events, {NoteEvent::kNoteOff, event.tick, event.note, 0}, report);
            }
        } else {
            ++report.orphanNoteOffs;
        }
    }
    for (const auto& [holder, count] : held) report.notesHeldAtEnd += count;
    for (uint8_t note = 0; note < 128; ++note) {
        if (holders[note] > 0) append(events, {NoteEvent::kNoteOff, endTick, note, 0}, report);
    }
    return events;
}

// ": ride cymbal 1 ×679, key 27 ×3" for the drum keys of a source that go
// nowhere, the most frequent first.
std::string keysNowhere(const Source& source) {
    std::vector<std::pair<uint8_t, uint32_t>> keys(source.keysNowhere.begin(),
                                                   source.keysNowhere.end());
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (std::size_t i = 0; i < std::min(keys.size(), kListedItems); ++i) {
        text += (i == 0 ? ": " : ", ") + percussionKeyName(keys[i].first) + " \u00d7" +
                std::to_string(keys[i].second);
    }
    if (keys.size() > kListedItems) {
        text += ", and " + std::to_string(keys.size() - kListedItems) + " more keys";
    }
    return text;
}

}  // namespace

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

ImportedSong importMidi(const MidiFile& file, const ImportOptions& options) {
    ImportedSong result;
    ImportReport& report = result.report;
    report.format = file.format;
    report.ticksPerQuarter = file.ticksPerQuarter;
    collectSources(file, report);
    checkOverrides(options, report);
    route(options, report);
    const TimeMap time(file, looksExported(file));
    report.tempoGiven = time.tempoGiven();
    report.firstMicroseconds = time.firstMicroseconds();
    report.slowestMicroseconds = time.slowestMicroseconds();
    report.fastestMicroseconds = time.fastestMicroseconds();
    report.tempoChanges = time.tempoChanges();
    report.tempoBpm = time.songTempoBpm();
    report.framesPerTick = time.framesPerTick();
    report.ticksKept = time.ticksKept();

    std::array<std::optional<int>, 128> drumRoles;  // --map-drum, by key
    for (const DrumMapOverride& map : options.drumMaps) drumRoles[map.key] = map.role;
    const uint8_t loudestVolume = std::max<uint8_t>(report.loudestVolume, 1);

    std::array<std::vector<RoutedEvent>, kRoleCount> roles;
    uint32_t endTick = 0;
    std::size_t firstSource = 0;  // the sources are in track order, channels ascending
    for (uint32_t track = 0; track < file.tracks.size(); ++track) {
        const std::vector<MidiEvent>& events = file.tracks[track];
        // A channel's controllers within its track, and the note-offs its
        // sustain pedal holds.
        struct Channel {
            int32_t source = -1;
            bool pedalDown = false;
            uint8_t volume = kDefaultVolume;
            uint8_t expression = kDefaultExpression;
            std::vector<std::pair<RoutedEvent, bool>> heldOffs;  // and whether a stroke
        };
        std::array<Channel, 16> channels{};
        while (firstSource < report.sources.size() && report.sources[firstSource].track == track) {
            channels[report.sources[firstSource].channel].source = int32_t(firstSource);
            ++firstSource;
        }
        std::array<std::vector<RoutedEvent>, 16> strokes;  // per channel, to ring as drums
        const auto deliver = [&](const RoutedEvent& routed, bool stroke, uint8_t channel) {
            if (stroke) {
                strokes[channel].push_back(routed);
            } else {
                roles[std::size_t(routed.role)].push_back(routed);
            }
        };
        for (std::size_t index = 0; index < events.size(); ++index) {
            const MidiEvent& event = events[index];
            const int64_t order = int64_t(index) * 2;
            if (event.kind() == kController) {
                Channel& channel = channels[event.channel()];
                if (event.data1 == kVolumeController) channel.volume = event.data2;
                if (event.data1 == kExpressionController) channel.expression = event.data2;
                if (event.data1 == kSustainPedalController) {
                    const bool down = event.data2 >= kPedalDownFrom;
                    if (channel.pedalDown && !down) {
                        const uint32_t tick = time.songTick(event.tick, event.fileOffset);
                        for (auto& [routed, stroke] : channel.heldOffs) {
                            routed.tick = tick;
                            routed.order = order;
                            deliver(routed, stroke, event.channel());
                        }
                        channel.heldOffs.clear();
                    }
                    channel.pedalDown = down;
                }
                continue;
            }
            const bool on = isNoteOn(event);
            if (!on && !isNoteOff(event)) continue;
            Channel& channel = channels[event.channel()];
            if (channel.source < 0) {
                ++report.orphanNoteOffs;  // a channel without a single note-on
                continue;
            }
            Source& source = report.sources[std::size_t(channel.source)];
            int role = source.role;
            int note = event.data1;
            std::optional<DrumStroke> stroke;
            if (event.channel() == kDrumChannel) {
                stroke = gmPercussionKey(event.data1);
                if (source.reason == RouteReason::kDrumNumbers) {
                    if (const std::optional<int> keyRole = drumRoles[event.data1]) {
                        stroke = DrumStroke{*keyRole, stroke ? stroke->note : kRecordingNote};
                    }
                    role = stroke ? stroke->role : kNoRole;
                }
            }
            if (role == kNoRole) {
                if (on) {
                    ++source.notesNowhere;
                    if (event.channel() == kDrumChannel) ++source.keysNowhere[event.data1];
                }
                continue;
            }
            if (stroke && isDrumRole(role)) note = stroke->note;
            if (soundsOctaveUp(role)) note -= kOctave;
            note += options.transposeSemitones[std::size_t(role)];
            if (note < 0 || note > 127) {
                if (on) ++report.notesOutOfRange;
                continue;
            }
            uint8_t velocity = event.data2;
            if (on) {
                ++report.notesPerRole[std::size_t(role)];
                velocity =
                    scaledVelocity(velocity, channel.volume, channel.expression, loudestVolume);
                if (velocity != event.data2) ++report.velocitiesScaled;
            }
            const RoutedEvent routed{time.songTick(event.tick, event.fileOffset),
                                     track,
                                     order,
                                     on,
                                     uint8_t(note),
                                     velocity,
                                     role,
                                     uint32_t(channel.source),
                                     event.data1};
            // Strokes routed by key or by --map ring as drums; a track named
            // after a role keeps the lengths it was written with.
            const bool ringing =
                stroke && isDrumRole(role) &&
                (source.reason == RouteReason::kDrumNumbers || source.reason == RouteReason::kMap);
            if (on) {
                // Struck again under the pedal: the held note ends first.
                auto& held = channel.heldOffs;
                for (auto it = held.begin(); it != held.end(); ++it) {
                    if (it->first.fileNote == event.data1) {
                        it->first.tick = routed.tick;
                        it->first.order = order - 1;
                        deliver(it->first, it->second, event.channel());
                        held.erase(it);
                        break;
                    }
                }
            } else if (channel.pedalDown) {
                ++report.noteOffsHeldByPedal;
                channel.heldOffs.emplace_back(routed, ringing);
                continue;
            }
            deliver(routed, ringing, event.channel());
        }
        if (!events.empty()) {
            const uint32_t lastTick = time.songTick(events.back().tick, events.back().fileOffset);
            endTick = std::max(endTick, lastTick);
            // A pedal still down when the track ends lets go there.
            for (uint8_t channel = 0; channel < 16; ++channel) {
                for (auto& [routed, stroke] : channels[channel].heldOffs) {
                    routed.tick = lastTick;
                    routed.order = int64_t(events.size()) * 2;
                    deliver(routed, stroke, channel);
                }
            }
        }
        for (std::vector<RoutedEvent>& channelStrokes : strokes) {
            holdStrokesToRing(channelStrokes, report.framesPerTick, report);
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
    std::string notes = counted(report.notesImported(), "note", "notes");
    const char* separator = ": ";
    for (int role = 0; role < kRoleCount; ++role) {
        if (report.notesPerRole[std::size_t(role)] == 0) continue;
        notes += separator + std::string(roleName(role)) + " " +
                 std::to_string(report.notesPerRole[std::size_t(role)]);
        separator = ", ";
    }
    parts.push_back(notes);
    if (const uint32_t nowhere = report.notesNowhere(); nowhere > 0) {
        // The largest first, a few of them: a file of thousands of tracks
        // keeps to one line.
        std::vector<const Source*> lost;
        for (const Source& source : report.sources) {
            if (source.notesNowhere > 0) lost.push_back(&source);
        }
        std::stable_sort(lost.begin(), lost.end(), [](const Source* a, const Source* b) {
            return a->notesNowhere > b->notesNowhere;
        });
        std::string text = counted(nowhere, "note goes", "notes go") + " nowhere (";
        for (std::size_t i = 0; i < std::min(lost.size(), kListedItems); ++i) {
            text += (i == 0 ? "" : "; ") + trackLabel(lost[i]->track) + " " +
                    channelLabel(lost[i]->channel) + " " + std::to_string(lost[i]->notesNowhere) +
                    keysNowhere(*lost[i]);
        }
        if (lost.size() > kListedItems) {
            text += "; and " + std::to_string(lost.size() - kListedItems) + " more";
        }
        parts.push_back(text + ")");
    }
    if (report.ticksPerQuarter != kTicksPerBeat) {
        parts.push_back(std::to_string(report.ticksPerQuarter) + " ticks per quarter note");
    }
    // On the song's own grid the file's tempo is the song's whole one.
    std::string tempo = !report.tempoGiven ? std::string("no tempo in the file: 120")
                        : report.ticksKept ? "tempo " + std::to_string(report.tempoBpm)
                                           : "tempo " + formatTempo(report.firstMicroseconds);
    if (report.tempoChanges) {
        tempo += ", changing between " + formatTempo(report.slowestMicroseconds) + " and " +
                 formatTempo(report.fastestMicroseconds);
    }
    parts.push_back(tempo);
    if (!report.ticksKept) {
        char within[32];
        std::snprintf(within, sizeof within, "%.1f",
                      report.framesPerTick / 2.0 / kFramesPerMillisecond);
        parts.push_back(
            "notes at their times on ticks of tempo " + std::to_string(report.tempoBpm) + " (" +
            counted(report.framesPerTick, "frame", "frames") + "), within " + within + " ms");
    }
    const auto count = [&parts](uint32_t value, const char* one, const char* many) {
        if (value > 0) parts.push_back(counted(value, one, many));
    };
    count(report.notesOutOfRange, "note outside 0..127 dropped", "notes outside 0..127 dropped");
    count(report.repeatedNoteOns, "repeated note-on ended the sounding note",
          "repeated note-ons ended the sounding note");
    count(report.orphanNoteOffs, "note-off without a note-on dropped",
          "note-offs without a note-on dropped");
    count(report.notesHeldAtEnd, "note still held closed at the end",
          "notes still held closed at the end");
    count(report.strokesHeldToRing, "drum stroke held to ring", "drum strokes held to ring");
    count(report.noteOffsHeldByPedal, "note-off held by the sustain pedal",
          "note-offs held by the sustain pedal");
    count(report.velocitiesScaled, "velocity scaled by the channel's volume and expression",
          "velocities scaled by their channel's volume and expression");
    count(report.gapsBridged, "gap over 65535 ticks bridged", "gaps over 65535 ticks bridged");
    std::string skipped;
    const auto skip = [&skipped](uint32_t value, const char* one, const char* many) {
        if (value == 0) return;
        skipped += (skipped.empty() ? "skipped " : ", ") + counted(value, one, many);
    };
    skip(report.controllers, "controller", "controllers");
    skip(report.pitchBends, "pitch bend", "pitch bends");
    skip(report.pressures, "pressure message", "pressure messages");
    skip(report.systemExclusives, "system exclusive", "system exclusive");
    skip(report.otherMetaEvents, "other meta event", "other meta events");
    skip(report.unknownChunks, "unknown chunk", "unknown chunks");
    if (!skipped.empty()) parts.push_back(skipped);

    std::string line;
    for (const std::string& part : parts) line += (line.empty() ? "" : "; ") + part;
    return line;
}

std::string describeImport(const ImportReport& report) {
    std::string text =
        "format " + std::to_string(report.format) + ", " +
        std::to_string(report.trackNames.size()) + " tracks, " +
        std::to_string(report.ticksPerQuarter) + " ticks per quarter note, tempo " +
        (report.tempoGiven ? formatTempo(report.firstMicroseconds) : "120 (none given)");
    if (report.tempoChanges) {
        text += " (changes between " + formatTempo(report.slowestMicroseconds) + " and " +
                formatTempo(report.fastestMicroseconds) + ")";
    }
    text += "\n";
    // The sources are in track order: one walk through both lists.
    std::size_t next = 0;
    for (uint32_t track = 0; track < report.trackNames.size(); ++track) {
        const std::string head = trackLabel(track) + " \"" + report.trackNames[track] + "\"";
        bool any = false;
        for (; next < report.sources.size() && report.sources[next].track == track; ++next) {
            const Source& source = report.sources[next];
            any = true;
            text += head + " " + channelLabel(source.channel) + ": " +
                    counted(source.noteCount, "note", "notes") + " " +
                    std::to_string(source.lowestNote) + ".." + std::to_string(source.highestNote) +
                    " (" + noteName(source.lowestNote) + ".." + noteName(source.highestNote) +
                    "), ";
            text += source.channel == kDrumChannel ? std::string("drums")
                    : source.program ? "program " + std::to_string(*source.program + 1) + " (" +
                                           std::string(programFamily(*source.program)) + ")"
                                     : std::string("no program: piano");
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
                case RouteReason::kRegister:
                    text += std::string(roleName(source.role)) + " (free role, by register)";
                    break;
                case RouteReason::kNoFreeRole:
                    text += "nowhere (no melodic role left; use --map)";
                    break;
                case RouteReason::kDrumNumbers: text += "drum roles by drum number"; break;
            }
            if (source.notesNowhere > 0) {
                text += ", " + counted(source.notesNowhere, "note", "notes") + " nowhere";
            }
            text += "\n";
        }
        if (!any) text += head + ": no notes\n";
    }
    return text;
}

}  // namespace Orv::Midi
