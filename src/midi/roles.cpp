#include "midi/roles.h"

#include <cctype>
#include <string>

#include "midi/midi_file.h"

namespace Orv::Midi {

namespace {

constexpr std::string_view kRoleNames[kRoleCount] = {"kick",     "boom",     "snare",   "hats",
                                                     "crash",    "lead",     "plucks",  "chords",
                                                     "high pad", "sub-bass", "saw bass"};

// The recordings play at their own pitch on note 57; the hats' recording
// sounds closed a little higher (60) and pedalled higher still (62).
constexpr uint8_t kRecordingNote = 57;
constexpr uint8_t kClosedHatNote = 60;
constexpr uint8_t kPedalHatNote = 62;

struct DrumNumber {
    uint8_t number;
    int role;
    uint8_t note;
};

// General MIDI percussion key numbers. The first entry of each role and
// note is the one written on export.
constexpr DrumNumber kDrumNumbers[] = {
    {36, kKickTrack, kRecordingNote},   // bass drum 1
    {35, kKickTrack, kRecordingNote},   // acoustic bass drum
    {38, kSnareTrack, kRecordingNote},  // acoustic snare
    {40, kSnareTrack, kRecordingNote},  // electric snare
    {39, kSnareTrack, kRecordingNote},  // hand clap
    {42, kHatsTrack, kClosedHatNote},   // closed hi-hat
    {44, kHatsTrack, kPedalHatNote},    // pedal hi-hat
    {46, kHatsTrack, kRecordingNote},   // open hi-hat
    {49, kCrashTrack, kRecordingNote},  // crash cymbal 1
    {57, kCrashTrack, kRecordingNote},  // crash cymbal 2
    {55, kCrashTrack, kRecordingNote},  // splash cymbal
    {52, kCrashTrack, kRecordingNote},  // chinese cymbal
};
// The boom is the kick's recording through a long reverb: out as the
// acoustic bass drum, which comes back as a kick unless the track's name
// says boom.
constexpr uint8_t kBoomDrumNumber = 35;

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

constexpr std::string_view kProgramFamilies[16] = {"piano",         "chromatic percussion",
                                                   "organ",         "guitar",
                                                   "bass",          "strings",
                                                   "ensemble",      "brass",
                                                   "reed",          "pipe",
                                                   "synth lead",    "synth pad",
                                                   "synth effects", "ethnic",
                                                   "percussive",    "sound effects"};

bool validRole(int role) {
    return role >= 0 && role < kRoleCount;
}

std::string normalised(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '-' && c != '_') {
            out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

}  // namespace

std::string_view roleName(int role) {
    return validRole(role) ? kRoleNames[role] : "nowhere";
}

std::optional<int> findRole(std::string_view text) {
    const std::string wanted = normalised(text);
    for (int role = 0; role < kRoleCount; ++role) {
        if (normalised(kRoleNames[role]) == wanted) {
            return role;
        }
    }
    return std::nullopt;
}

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

std::optional<DrumStroke> drumStrokeOf(uint8_t drumNumber) {
    for (const DrumNumber& entry : kDrumNumbers) {
        if (entry.number == drumNumber) {
            return DrumStroke{entry.role, entry.note};
        }
    }
    return std::nullopt;
}

std::optional<uint8_t> drumNumberOf(int role, uint8_t note) {
    if (role == kBoomTrack) {
        return note == kRecordingNote ? std::optional<uint8_t>(kBoomDrumNumber) : std::nullopt;
    }
    for (const DrumNumber& entry : kDrumNumbers) {
        if (entry.role == role && entry.note == note) {
            return entry.number;
        }
    }
    return std::nullopt;
}

uint32_t ringTicksOf(int role) {
    switch (role) {
        case kKickTrack: return 47;    // an eighth less a tick, as the song's kicks
        case kSnareTrack: return 48;   // an eighth
        case kCrashTrack: return 240;  // the whole recording
        default: return 24;            // a sixteenth: hats, boom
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
    return kProgramFamilies[(program & 0x7F) / 8];
}

uint8_t channelOf(int role) {
    // Channel index 9 is General MIDI's percussion channel: skipped.
    return uint8_t(role < kDrumChannel ? role : role + 1);
}

}  // namespace Orv::Midi
