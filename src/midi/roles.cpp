#include "midi/roles.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "midi/midi_file.h"

namespace Orv::Midi {

namespace {

constexpr std::string_view kRoleNames[kRoleCount] = {"kick",     "boom",     "snare",   "hats",
                                                     "crash",    "lead",     "plucks",  "chords",
                                                     "high pad", "sub-bass", "saw bass"};

// The hats' recording sounds closed a little above its own pitch (60) and
// pedalled higher still (62).
constexpr uint8_t kClosedHatNote = 60;
constexpr uint8_t kPedalHatNote = 62;

// General MIDI's percussion map, keys 35 to 81, and the keys around it that
// later standards added (27 to 34, 82 to 87), each on the drum role whose
// recording comes nearest, at a note that suits it: toms on the boom (the
// kick through a long reverb) at rising notes, hand drums and wood blocks on
// the kick pitched up, side stick, claps and timbales on the snare, shakers,
// scrapers, whistles and the like on the hats, rides, bells and the open
// triangle on the crash, which rings. The export writes every drum note it
// finds here as its key, so each (role, note) pair appears once at most
// where a file must come back as it went out: the scratches and the
// vibraslap carry the built-in song's raised hats (58, 59, 61).
constexpr PercussionKey kPercussionKeys[] = {
    // The extension many files use below the map: clicks, scratches, slaps.
    {27, "high q", kSnareTrack, 76},
    {28, "slap", kSnareTrack, 67},
    {29, "scratch push", kHatsTrack, 61},
    {30, "scratch pull", kHatsTrack, 58},
    {31, "sticks", kSnareTrack, 74},
    {32, "square click", kHatsTrack, 91},
    {33, "metronome click", kHatsTrack, 93},
    {34, "metronome bell", kCrashTrack, 84},
    {35, "acoustic bass drum", kKickTrack, kRecordingNote},
    {36, "bass drum 1", kKickTrack, kRecordingNote},
    {37, "side stick", kSnareTrack, 64},
    {38, "acoustic snare", kSnareTrack, kRecordingNote},
    {39, "hand clap", kSnareTrack, 60},
    {40, "electric snare", kSnareTrack, kRecordingNote},
    {41, "low floor tom", kBoomTrack, 52},
    {42, "closed hi-hat", kHatsTrack, kClosedHatNote},
    {43, "high floor tom", kBoomTrack, 55},
    {44, "pedal hi-hat", kHatsTrack, kPedalHatNote},
    {45, "low tom", kBoomTrack, 57},
    {46, "open hi-hat", kHatsTrack, kRecordingNote},
    {47, "low-mid tom", kBoomTrack, 60},
    {48, "hi-mid tom", kBoomTrack, 62},
    {49, "crash cymbal 1", kCrashTrack, kRecordingNote},
    {50, "high tom", kBoomTrack, 64},
    {51, "ride cymbal 1", kCrashTrack, 64},
    {52, "chinese cymbal", kCrashTrack, 55},
    {53, "ride bell", kCrashTrack, 71},
    {54, "tambourine", kHatsTrack, 67},
    {55, "splash cymbal", kCrashTrack, 62},
    {56, "cowbell", kHatsTrack, 64},
    {57, "crash cymbal 2", kCrashTrack, 59},
    {58, "vibraslap", kHatsTrack, 59},
    {59, "ride cymbal 2", kCrashTrack, 66},
    {60, "hi bongo", kKickTrack, 76},
    {61, "low bongo", kKickTrack, 72},
    {62, "mute hi conga", kKickTrack, 69},
    {63, "open hi conga", kKickTrack, 67},
    {64, "low conga", kKickTrack, 64},
    {65, "high timbale", kSnareTrack, 69},
    {66, "low timbale", kSnareTrack, 66},
    {67, "high agogo", kCrashTrack, 79},
    {68, "low agogo", kCrashTrack, 76},
    {69, "cabasa", kHatsTrack, 70},
    {70, "maracas", kHatsTrack, 72},
    {71, "short whistle", kHatsTrack, 84},
    {72, "long whistle", kHatsTrack, 81},
    {73, "short guiro", kHatsTrack, 52},
    {74, "long guiro", kHatsTrack, 50},
    {75, "claves", kSnareTrack, 79},
    {76, "hi wood block", kKickTrack, 81},
    {77, "low wood block", kKickTrack, 79},
    {78, "mute cuica", kBoomTrack, 72},
    {79, "open cuica", kBoomTrack, 69},
    {80, "mute triangle", kHatsTrack, 88},
    {81, "open triangle", kCrashTrack, 88},
    // And above it.
    {82, "shaker", kHatsTrack, 74},
    {83, "jingle bell", kHatsTrack, 79},
    {84, "bell tree", kCrashTrack, 86},
    {85, "castanets", kSnareTrack, 81},
    {86, "mute surdo", kBoomTrack, 50},
    {87, "open surdo", kBoomTrack, 48},
};
static_assert(std::size(kPercussionKeys) == kLastPercussionKey - kFirstPercussionKey + 1);

struct ExportedDrum {
    int role;
    uint8_t note;
    uint8_t key;
};

// The keys the export prefers for the drums' main notes, where the map has
// more than one key for them. The boom is the kick's recording through a
// long reverb: out as the low tom, which any player of ours plays on the
// boom again.
constexpr ExportedDrum kExportedDrums[] = {
    {kKickTrack, kRecordingNote, 36},  {kBoomTrack, kRecordingNote, 45},
    {kSnareTrack, kRecordingNote, 38}, {kHatsTrack, kClosedHatNote, 42},
    {kHatsTrack, kPedalHatNote, 44},   {kHatsTrack, kRecordingNote, 46},
    {kCrashTrack, kRecordingNote, 49},
};

struct ProgramRange {
    uint8_t first;
    uint8_t last;
    int role;
};

// General MIDI programs, counted from 0. The more specific ranges come first.
constexpr ProgramRange kProgramRanges[] = {
    {0, 7, kPlucksTrack},      // pianos
    {24, 31, kPlucksTrack},    // guitars
    {45, 46, kPlucksTrack},    // pizzicato strings, harp
    {104, 108, kPlucksTrack},  // sitar, banjo, shamisen, koto, kalimba
    {32, 37, kSubBassTrack},   // acoustic, electric, fretless and slap basses
    {38, 39, kSawBassTrack},   // synth basses
    {40, 44, kChordsTrack},    // strings
    {48, 51, kChordsTrack},    // string ensembles, synth strings
    {88, 95, kHighPadTrack},   // synth pads
    {80, 87, kLeadTrack},      // synth leads
};

bool validRole(int role) {
    return role >= 0 && role < kRoleCount;
}

}  // namespace

std::string_view roleName(int role) {
    return validRole(role) ? kRoleNames[role] : "nowhere";
}

static_assert(kKickTrack == 0, "kDrumRoleBits counts the drum roles from bit 0");

bool isDrumRole(int role) {
    return role >= kKickTrack && role <= kCrashTrack;
}
bool isMelodicRole(int role) {
    return role >= kLeadTrack && role <= kSawBassTrack;
}

bool soundsOctaveUp(int role) {
    return role == kLeadTrack || role == kPlucksTrack || role == kSubBassTrack ||
           role == kSawBassTrack;
}

std::span<const PercussionKey> percussionKeys() {
    return kPercussionKeys;
}

std::string percussionKeyName(uint8_t key) {
    if (key < kFirstPercussionKey || key > kLastPercussionKey) {
        return "key " + std::to_string(int(key));
    }
    return std::string(kPercussionKeys[key - kFirstPercussionKey].name);
}

std::optional<uint8_t> drumNumberOf(int role, uint8_t note) {
    for (const ExportedDrum& entry : kExportedDrums) {
        if (entry.role == role && entry.note == note) {
            return entry.key;
        }
    }
    for (const PercussionKey& entry : kPercussionKeys) {
        if (entry.role == role && entry.note == note) {
            return entry.key;
        }
    }
    return std::nullopt;
}

uint32_t ringTicksOf(int role) {
    switch (role) {
        // The shortest stroke the built-in song gives each drum: a ring is
        // a least length, so the song's strokes, exported, end where they
        // were written in any player of ours.
        case kKickTrack: return 47;   // an eighth less a tick
        case kCrashTrack: return 90;  // 330 ms at tempo 170
        default: return 24;           // a sixteenth: snare, hats, boom
    }
}

std::optional<double> registerOf(int role) {
    switch (role) {
        case kSubBassTrack: return 36.0;  // C2
        case kSawBassTrack: return 45.0;  // A2
        case kChordsTrack: return 60.0;   // C4
        case kPlucksTrack: return 67.0;   // G4
        case kLeadTrack: return 72.0;     // C5
        case kHighPadTrack: return 79.0;  // G5
        default: return std::nullopt;
    }
}

std::optional<int> roleOfProgram(uint8_t program) {
    for (const ProgramRange& range : kProgramRanges) {
        if (program >= range.first && program <= range.last) {
            return range.role;
        }
    }
    return std::nullopt;
}

uint8_t programOf(int role) {
    switch (role) {
        case kLeadTrack: return 80;     // square lead
        case kPlucksTrack: return 6;    // harpsichord: plucked and bright
        case kChordsTrack: return 48;   // string ensemble
        case kHighPadTrack: return 89;  // warm pad
        case kSubBassTrack: return 33;  // electric bass (finger)
        default: return 38;             // synth bass
    }
}

std::string_view programFamily(uint8_t program) {
    return kProgramFamilyNames[(program & 0x7F) / 8];
}

uint8_t channelOf(int role) {
    // Channel index 9 is General MIDI's percussion channel: skipped.
    return uint8_t(role < kDrumChannel ? role : role + 1);
}

}  // namespace Orv::Midi
