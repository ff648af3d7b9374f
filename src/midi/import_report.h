#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_time.h"
#include "midi/midi_map.h"
#include "midi/roles.h"

// What the import of a MIDI file found and did, and its text for the user.
namespace Orv::Midi {

// How a source was routed.
enum class RouteReason { kMap, kName, kDrumNumbers, kProgram, kRegister, kNoFreeRole };

// One channel of one track that holds notes, and where its notes go.
struct Source {
    uint32_t track = 0;              // from 0
    uint8_t channel = 0;             // from 0
    std::optional<uint8_t> program;  // the channel's first program change in the track
    uint32_t noteCount = 0;
    uint8_t lowestNote = 127;
    uint8_t highestNote = 0;
    uint64_t firstNoteTick = 0;  // in the file's ticks
    RouteReason reason = RouteReason::kNoFreeRole;
    int role = kNoRole;                       // with kDrumNumbers: each note's own drum role
    uint32_t notesNowhere = 0;                // notes of this source that reach no role
    std::map<uint8_t, uint32_t> keysNowhere;  // of them, per key on channel 10
    std::bitset<128> keysStruck;              // the keys of its note-ons
    uint64_t noteSum = 0;                     // of its note-ons, for the average
};

// Everything the import did that the user should know about.
struct ImportReport {
    uint16_t format = 0;
    uint16_t ticksPerQuarter = 0;
    std::vector<std::string> trackNames;  // one per track, "" when unnamed
    std::vector<Source> sources;

    bool tempoGiven = false;
    // Microseconds per quarter note at the start (120 beats per minute until
    // the first tempo event), the slowest and the fastest.
    uint32_t firstMicroseconds = kDefaultMicrosecondsPerQuarter;
    uint32_t slowestMicroseconds = kDefaultMicrosecondsPerQuarter;
    uint32_t fastestMicroseconds = kDefaultMicrosecondsPerQuarter;
    bool tempoChanges = false;
    uint32_t tempoBpm = 120;       // the song's
    uint32_t framesPerTick = 229;  // of the song's ticks as the tick loop plays them
    bool ticksKept = false;        // the file's ticks are the song's (see TimeMap)

    std::vector<std::string> roleNames;  // of the map the import routed by
    std::array<uint32_t, kMaxRoles> notesPerRole{};
    uint32_t notesOutOfRange = 0;
    uint32_t repeatedNoteOns = 0;  // of a sounding note: ended it and struck again
    uint32_t orphanNoteOffs = 0;
    uint32_t notesHeldAtEnd = 0;
    uint32_t strokesHeldToRing = 0;
    uint32_t gapsBridged = 0;

    uint32_t velocitiesScaled = 0;     // by the channel's volume and expression
    uint32_t noteOffsHeldByPedal = 0;  // until the sustain pedal came up
    uint32_t noteOffsHeldToSilence = 0;  // of self-ending notes, until they fell silent
    uint32_t controllers = 0;          // other than volume, expression and the pedal
    uint32_t pitchBends = 0;
    uint32_t pressures = 0;
    uint32_t systemExclusives = 0;
    uint32_t otherMetaEvents = 0;
    uint32_t unknownChunks = 0;

    uint32_t notesImported() const;
    uint32_t notesNowhere() const;
};

// One line, no newline: the notes per role, then every adjustment with its
// count ("...; 12 notes go nowhere (t3 ch2 12); 384 ticks per quarter note
// as 96 per beat; tempo 100; ...").
std::string importSummary(const ImportReport& report);

// The tracks and channels of a file and where the mapping sends each, as
// lines of text for `orvaly-midi info`.
std::string describeImport(const ImportReport& report);

// "t3" / "ch10" as the user writes them.
std::string trackLabel(uint32_t track);
std::string channelLabel(uint8_t channel);

}  // namespace Orv::Midi
