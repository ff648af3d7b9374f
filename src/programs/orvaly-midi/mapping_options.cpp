/*
 * Turns the text of --map, --map-drum and --transpose into the import's override records,
 * resolving role names against the given set-up's map. Each parser splits its text at the last '='
 * and resolves the right side as a role. It then classifies or parses the left side, and throws
 * MidiUsageError naming the option and the text on any failure. The helpers in the unnamed
 * namespace supply the case folding, the bounded number parsing and the splitting they share.
 */
#include "programs/orvaly-midi/mapping_options.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "midi/midi_file.h"
#include "midi/roles.h"
#include "render/frame_time.h"

namespace Orv {

namespace {

constexpr uint32_t kMaxTracks = 65535;  // a MIDI file's header counts them in 16 bits
constexpr uint32_t kHighestKey = 127;
// Bounds the size of the shift only; parseTranspose strips the sign before parsing.
constexpr uint32_t kMaxSemitones = 127;  // either way

// "none", the "ch" and "t" of a source and the drums' names count without
// regard to case, as the role names do.
std::string lowercase(std::string_view text) {
    std::string out;
    for (char c : text) {
        out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

// A whole number of at most nine digits, up to `limit`.
std::optional<uint32_t> parseNumber(std::string_view text, uint32_t limit) {
    constexpr std::size_t kMaxDigits = 9;
    // A cap of nine digits keeps the value below a billion, well inside uint64_t, before it is
    // compared with limit.
    const std::optional<uint64_t> value = parseDigits(text, kMaxDigits);
    if (!value || *value > limit) {
        return std::nullopt;
    }
    return uint32_t(*value);
}

// "LEFT=RIGHT" split at its last '=' (a track's name may hold one); nullopt
// without one, or with nothing on either side.
std::optional<std::pair<std::string, std::string>> splitAssignment(const std::string& text) {
    // Example: "Bass = Lead=lead" splits into "Bass = Lead" and "lead".
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        return std::nullopt;
    }
    return std::pair(text.substr(0, equals), text.substr(equals + 1));
}

// A role's name, or "none" for kNoRole; nullopt for anything else.
std::optional<int> roleOrNone(const std::string& text, const Midi::MidiMap& midiMap) {
    // Checked before the map, so "none" always means no role, whatever the set-up calls its roles.
    if (lowercase(text) == "none") {
        return Midi::kNoRole;
    }
    return midiMap.findRole(text);
}

}  // namespace

Midi::MapOverride parseMapOverride(const std::string& text, const Midi::MidiMap& midiMap) {
    const auto assignment = splitAssignment(text);
    if (!assignment) {
        throw MidiUsageError("--map \"" + text + "\" is not SOURCE=ROLE");
    }
    const auto& [source, roleText] = *assignment;
    Midi::MapOverride map;
    map.name = source;
    // The role is checked before the source, so a bad role is reported even when the source is
    // also bad.
    if (const auto role = roleOrNone(roleText, midiMap)) {
        map.role = *role;
    } else {
        throw MidiUsageError("--map " + text + ": \"" + roleText + "\" is not a role (" +
                             midiMap.roleNames() + ", or none)");
    }
    const std::string lower = lowercase(source);
    // Only "ch" or "t" followed by a digit is read as a number. "chorus" and a lone "t" fall
    // through to track names, but "ch1x" or "t0" is an error, not a name.
    if (lower.starts_with("ch") && lower.size() > 2 &&
        std::isdigit(static_cast<unsigned char>(lower[2]))) {
        const auto channel = parseNumber(std::string_view(lower).substr(2), Midi::kChannelCount);
        if (!channel || *channel == 0) {
            throw MidiUsageError("--map " + text + ": channels are ch1 to ch16");
        }
        map.kind = Midi::MapOverride::Kind::kChannel;
        // Stored from zero: "ch10" becomes 9 and "t3" becomes 2.
        map.number = *channel - 1;
    } else if (lower.starts_with("t") && lower.size() > 1 &&
               std::isdigit(static_cast<unsigned char>(lower[1]))) {
        const auto track = parseNumber(std::string_view(lower).substr(1), kMaxTracks);
        if (!track || *track == 0) {
            throw MidiUsageError("--map " + text + ": tracks count from t1");
        }
        map.kind = Midi::MapOverride::Kind::kTrack;
        map.number = *track - 1;
    } else {
        map.kind = Midi::MapOverride::Kind::kTrackName;
    }
    return map;
}

Midi::DrumMapOverride parseDrumMapOverride(const std::string& text,
                                           const Midi::MidiMap& midiMap) {
    const auto assignment = splitAssignment(text);
    if (!assignment) {
        throw MidiUsageError("--map-drum \"" + text + "\" is not KEY=ROLE");
    }
    const auto& [keyText, roleText] = *assignment;
    Midi::DrumMapOverride map;
    // The whole option text is kept, not only the key.
    map.text = text;
    if (const auto role = roleOrNone(roleText, midiMap);
        role && (*role == Midi::kNoRole || midiMap.isDrumRole(*role))) {
        map.role = *role;
    } else {
        throw MidiUsageError("--map-drum " + text + ": \"" + roleText +
                             "\" is not a drum role (" + midiMap.roleNames(true) + ", or none)");
    }
    // A number is tried first. Text that is not a number from 0 to 127 is then matched against
    // percussionKeys() ignoring case, and the first match wins.
    if (const auto key = parseNumber(keyText, kHighestKey)) {
        map.key = uint8_t(*key);
        return map;
    }
    for (const Midi::PercussionKey& entry : Midi::percussionKeys()) {
        if (lowercase(entry.name) == lowercase(keyText)) {
            map.key = entry.key;
            return map;
        }
    }
    throw MidiUsageError("--map-drum " + text + ": \"" + keyText +
                         "\" is neither a key number (0 to 127) nor a General MIDI drum's "
                         "name such as \"ride cymbal 1\"");
}

std::pair<int, int> parseTranspose(const std::string& text, const Midi::MidiMap& midiMap) {
    const std::size_t equals = text.rfind('=');
    // Without an '=' there is no role part, so the text fails as a whole.
    const auto role =
        equals == std::string::npos ? std::nullopt : midiMap.findRole(text.substr(0, equals));
    if (!role) {
        throw MidiUsageError("--transpose \"" + text +
                             "\" is not ROLE=SEMITONES with a role's name");
    }
    std::string_view shift = std::string_view(text).substr(equals + 1);
    // Example: "lead=-12" gives the lead role and -12, while "lead=+5" and "lead=5" both give 5.
    const bool negative = shift.starts_with("-");
    if (negative || shift.starts_with("+")) {
        shift.remove_prefix(1);
    }
    const auto semitones = parseNumber(shift, kMaxSemitones);
    if (!semitones) {
        throw MidiUsageError("--transpose " + text + ": give semitones from -127 to 127");
    }
    return {*role, negative ? -int(*semitones) : int(*semitones)};
}

}  // namespace Orv
