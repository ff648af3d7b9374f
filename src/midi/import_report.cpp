/*
 * Turns an ImportReport into text for the user. importSummary builds a single line of parts joined
 * by "; ". describeImport builds one line per source, or one line per track that has no notes. The
 * helpers in the anonymous namespace format tempos, counts, note names, keys that reach no role,
 * and routing reasons. describeImport walks report.sources alongside report.trackNames and relies
 * on the sources being ordered by track, as collectSources appends them.
 */
#include "midi/import_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "base/audio_format.h"
#include "engine/song_stream.h"
#include "midi/midi_file.h"

namespace Orv::Midi {

namespace {

constexpr double kMicrosecondsPerMinute = 60000000.0;
constexpr std::size_t kListedItems = 5;  // on the summary line, then "and N more"
constexpr double kFramesPerMillisecond = kFramesPerSecond / 1000.0;

// A tempo in beats per minute: a whole number when the file holds it as
// closely as a tempo event can ("110" for 545 455 microseconds), otherwise
// with as many decimals as it takes to tell it from one (up to six):
// "69.18", "144.0002".
std::string formatTempo(uint32_t microsecondsPerQuarter) {
    // A tempo event holds microseconds per quarter note, so 500 000 gives 60 000 000 / 500 000 =
    // 120.
    const double bpm = kMicrosecondsPerMinute / microsecondsPerQuarter;
    const long nearest = std::lround(bpm);
    // The tempo counts as whole when converting the rounded value back gives exactly the file's
    // microseconds; a tempo that rounds to 0 is never whole.
    const bool whole =
        nearest >= 1 && microsecondsPerQuarterOf(uint32_t(nearest)) == microsecondsPerQuarter;
    std::string out;
    // Each pass prints with more decimals, then strips trailing zeros and a bare point. A tempo
    // that is not whole keeps going until a digit survives after the point. For 144.0002, two and
    // three decimals both strip to "144", and four give "144.0002". If six decimals still strip to
    // an integer, that integer text is returned.
    for (int decimals = 2; decimals <= 6; ++decimals) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*f", decimals, bpm);
        out = text;
        while (out.back() == '0') {
            out.pop_back();
        }
        if (out.back() == '.') {
            out.pop_back();
        }
        if (whole || out.find('.') != std::string::npos) {
            break;
        }
    }
    return out;
}

// "1 note", "2 notes".
std::string counted(uint64_t count, std::string_view one, std::string_view many) {
    // counted(1, "note", "notes") gives "1 note"; every other count, zero included, takes the
    // plural.
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string noteName(uint8_t note) {
    static constexpr const char* kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
    // Octave numbers start at -1, so note 60 is C4 and note 0 is C-1.
    return kNames[note % 12] + std::to_string(int(note / 12) - 1);
}

// ": ride cymbal 1 ×679, key 27 ×3" for the drum keys of a source that go
// nowhere, the most frequent first.
std::string keysNowhere(const Source& source) {
    std::vector<std::pair<uint8_t, uint32_t>> keys(source.keysNowhere.begin(),
                                                   source.keysNowhere.end());
    // The map already comes in key order; the stable sort by count, descending, keeps that order
    // among equal counts.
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

// Where a source's notes go and why, for `info`: "lead (program)".
std::string roleText(const ImportReport& report, int role) {
    // kNoRole, or any index past the map's role names, reads as "nowhere".
    return role >= 0 && std::size_t(role) < report.roleNames.size()
               ? report.roleNames[std::size_t(role)]
               : "nowhere";
}

std::string routeText(const ImportReport& report, const Source& source) {
    const char* why = "";
    switch (source.reason) {
        case RouteReason::kMap: why = "--map"; break;
        case RouteReason::kName: why = "track name"; break;
        case RouteReason::kProgram: why = "program"; break;
        case RouteReason::kRegister: why = "free role, by register"; break;
        // These two cases return the whole text: either no role was chosen, or each drum note has
        // its own role.
        case RouteReason::kNoFreeRole: return "nowhere (no melodic role left; use --map)";
        case RouteReason::kDrumNumbers: return "drum roles by drum number";
    }
    return roleText(report, source.role) + " (" + why + ")";
}

}  // namespace

uint32_t ImportReport::notesImported() const {
    uint32_t total = 0;
    // This sum covers only notes that reached a role; notes that went nowhere are counted per
    // source instead.
    for (uint32_t count : notesPerRole) {
        total += count;
    }
    return total;
}

uint32_t ImportReport::notesNowhere() const {
    uint32_t total = 0;
    for (const Source& source : sources) {
        total += source.notesNowhere;
    }
    return total;
}

std::string trackLabel(uint32_t track) {
    std::string label = "t";
    // The user numbers tracks and channels from 1: track 2 is "t3" and channel 9 is "ch10".
    return label.append(std::to_string(track + 1));
}
std::string channelLabel(uint8_t channel) {
    std::string label = "ch";
    return label.append(std::to_string(channel + 1));
}

std::string importSummary(const ImportReport& report) {
    std::vector<std::string> parts;
    std::string notes = counted(report.notesImported(), "note", "notes");
    const char* separator = ": ";
    // Roles with no notes are left out. The first listed role follows ": " and the rest follow ",
    // ", as in "40 notes: lead 30, bass 10".
    for (int role = 0; role < kMaxRoles; ++role) {
        if (report.notesPerRole[std::size_t(role)] == 0) {
            continue;
        }
        notes += separator + roleText(report, role) + " " +
                 std::to_string(report.notesPerRole[std::size_t(role)]);
        separator = ", ";
    }
    parts.push_back(notes);
    if (const uint32_t nowhere = report.notesNowhere(); nowhere > 0) {
        // The largest first, a few of them: a file of thousands of tracks
        // keeps to one line.
        std::vector<const Source*> lost;
        for (const Source& source : report.sources) {
            if (source.notesNowhere > 0) {
                lost.push_back(&source);
            }
        }
        // These are pointers into report.sources, sorted by lost notes in descending order with
        // ties kept in track order; only the first kListedItems are named.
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
    // The file's resolution is mentioned only when it differs from the song's ticks per beat.
    if (report.ticksPerQuarter != kTicksPerBeat) {
        parts.push_back(std::to_string(report.ticksPerQuarter) + " ticks per quarter note");
    }
    // On the song's own grid the file's tempo is the song's whole one.
    std::string tempo = !report.tempoGiven ? std::string("no tempo in the file: 120")
                        : report.ticksKept ? "tempo " + std::to_string(report.tempoBpm)
                                           : "tempo " + formatTempo(report.firstMicroseconds);
    // The slowest tempo has the most microseconds per quarter, and it is printed first in the
    // range.
    if (report.tempoChanges) {
        tempo += ", changing between " + formatTempo(report.slowestMicroseconds) + " and " +
                 formatTempo(report.fastestMicroseconds);
    }
    parts.push_back(tempo);
    if (!report.ticksKept) {
        char within[32];
        // This is half a tick in milliseconds: 229 frames at 44 100 per second give 229 / 2 /
        // 44.1, printed as 2.6.
        std::snprintf(within, sizeof within, "%.1f",
                      report.framesPerTick / 2.0 / kFramesPerMillisecond);
        parts.push_back(
            "notes at their times on ticks of tempo " + std::to_string(report.tempoBpm) + " (" +
            counted(report.framesPerTick, "frame", "frames") + "), within " + within + " ms");
    }
    // Adds a part only for a nonzero count, so an import with nothing to adjust prints none of
    // these parts.
    const auto count = [&parts](uint32_t value, std::string_view one, std::string_view many) {
        if (value > 0) {
            parts.push_back(counted(value, one, many));
        }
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
    count(report.noteOffsHeldToSilence, "note-off held until its note fell silent",
          "note-offs held until their notes fell silent");
    count(report.velocitiesScaled, "velocity scaled by the channel's volume and expression",
          "velocities scaled by their channel's volume and expression");
    // The bridged-gap message gives kMaxDeltaTicks as its limit; the text is built once and used
    // in both forms.
    const std::string longestDelta = std::to_string(kMaxDeltaTicks);
    count(report.gapsBridged, "gap over " + longestDelta + " ticks bridged",
          "gaps over " + longestDelta + " ticks bridged");
    std::string skipped;
    // Gathers every skipped kind into one part, such as "skipped 3 controllers, 1 pitch bend".
    const auto skip = [&skipped](uint32_t value, const char* one, const char* many) {
        if (value == 0) {
            return;
        }
        skipped += (skipped.empty() ? "skipped " : ", ") + counted(value, one, many);
    };
    skip(report.controllers, "controller", "controllers");
    skip(report.pitchBends, "pitch bend", "pitch bends");
    skip(report.pressures, "pressure message", "pressure messages");
    skip(report.systemExclusives, "system exclusive", "system exclusive");
    skip(report.otherMetaEvents, "other meta event", "other meta events");
    skip(report.unknownChunks, "unknown chunk", "unknown chunks");
    if (!skipped.empty()) {
        parts.push_back(skipped);
    }

    std::string line;
    for (const std::string& part : parts) {
        // The parts are joined by "; ", with nothing before the first.
        line += (line.empty() ? "" : "; ") + part;
    }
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
            // The drum channel is called drums whatever its program. Program numbers print from 1,
            // so program 0 shows as "program 1".
            text += source.channel == kDrumChannel ? std::string("drums")
                    : source.program ? "program " + std::to_string(*source.program + 1) + " (" +
                                           std::string(programFamily(*source.program)) + ")"
                                     : std::string("no program: piano");
            text += " -> " + routeText(report, source);
            if (source.notesNowhere > 0) {
                text += ", " + counted(source.notesNowhere, "note", "notes") + " nowhere";
            }
            text += "\n";
        }
        if (!any) {
            text += head + ": no notes\n";
        }
    }
    return text;
}

}  // namespace Orv::Midi
