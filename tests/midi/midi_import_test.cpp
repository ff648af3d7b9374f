#include "midi/midi_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "base/audio_format.h"
#include "engine/sequencer.h"
#include "midi/midi_export.h"
#include "midi/midi_file.h"
#include "midi_bytes.h"
#include "song/song_data.h"

namespace Orv::Midi {
namespace {

// A file of one tempo track and the tracks a test writes into.
class FileBuilder {
public:
    explicit FileBuilder(uint16_t ticksPerQuarter = 96, uint32_t microsecondsPerQuarter = 500000)
        : writer(ticksPerQuarter) {
        writer.startTrack();
        if (microsecondsPerQuarter != 0) writer.tempo(0, microsecondsPerQuarter);
    }
    FileBuilder& track(const char* name = nullptr) {
        writer.startTrack();
        if (name != nullptr) writer.trackName(0, name);
        return *this;
    }
    FileBuilder& program(uint8_t channel, uint8_t program) {
        writer.programChange(0, channel, program);
        return *this;
    }
    // A note from `tick` for `length` ticks on `channel`.
    FileBuilder& note(uint8_t channel, uint8_t note, uint64_t tick, uint64_t length,
                      uint8_t velocity = 100) {
        writer.channelMessage(tick, uint8_t(kNoteOn | channel), note, velocity);
        writer.channelMessage(tick + length, uint8_t(kNoteOff | channel), note, 0);
        return *this;
    }
    ImportedSong import(const ImportOptions& options = {}) {
        return importMidiBytes(writer.finish(), options);
    }

    MidiWriter writer;
};

// The overrides as the command line would give them ("ch10=boom"), its
// parser aside.
MapOverride channelTo(uint32_t channelFrom1, int role) {
    return {MapOverride::Kind::kChannel, channelFrom1 - 1, "ch" + std::to_string(channelFrom1),
            role};
}
MapOverride trackTo(uint32_t trackFrom1, int role) {
    return {MapOverride::Kind::kTrack, trackFrom1 - 1, "t" + std::to_string(trackFrom1), role};
}
MapOverride namedTo(std::string trackName, int role) {
    return {MapOverride::Kind::kTrackName, 0, std::move(trackName), role};
}
DrumMapOverride keyTo(uint8_t key, int role) {
    return {key, role, std::to_string(key) + "=" + std::string(roleName(role))};
}

struct Sounding {
    int role;
    uint8_t note;
    uint32_t startTick;
    uint32_t endTick;
    bool operator==(const Sounding&) const = default;
};

// The notes of a song as role, note, start and end.
std::vector<Sounding> notesOf(const Song& song) {
    std::vector<Sounding> notes;
    for (int role = 0; role < int(song.tracks.size()); ++role) {
        std::vector<std::size_t> open(128, SIZE_MAX);
        for (const NoteEvent& event : song.tracks[std::size_t(role)]) {
            if (event.type == NoteEvent::kNoteOn) {
                open[event.note] = notes.size();
                notes.push_back({role, event.note, event.tick, 0});
            } else if (event.type == NoteEvent::kNoteOff && open[event.note] != SIZE_MAX) {
                notes[open[event.note]].endTick = event.tick;
                open[event.note] = SIZE_MAX;
            }
        }
    }
    return notes;
}

std::vector<uint8_t> exportThenImport(const Song& song) {
    ExportReport report;
    return encodeSong(importMidiBytes(exportMidi(song, report)).song);
}

// Songs as the import makes them: eleven tracks, every note ended before it
// starts again and before the track ends, velocities 1 to 127, notes that
// stay in 0..127 on their way out, and gaps beyond the 16-bit delta bridged
// with events of type 2 every 65,535 ticks.
Song randomSong(std::mt19937& random) {
    const auto uniform = [&random](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    Song song;
    song.tempo = uniform(0, 3) == 0 ? uniform(kMinTempo, kMaxTempo) : uniform(40, 300);
    song.tracks.resize(kRoleCount);
    for (int role = 0; role < kRoleCount; ++role) {
        auto& events = song.tracks[std::size_t(role)];
        const uint32_t highestNote = soundsOctaveUp(role) ? 115 : 127;
        std::vector<uint8_t> held;
        uint32_t tick = 0;
        const uint32_t steps = uniform(0, 3) == 0 ? 0 : uniform(1, 60);
        for (uint32_t step = 0; step <= steps; ++step) {
            const bool closing = step == steps;
            do {
                const bool strike = !closing && (held.empty() || uniform(0, 1) == 0);
                if (!strike && held.empty()) break;
                const uint8_t note = uint8_t(uniform(0, highestNote));
                if (strike && std::find(held.begin(), held.end(), note) != held.end()) continue;
                const uint32_t gap = uniform(0, 50) == 0  ? uniform(0, 200000)
                                     : uniform(0, 3) == 0 ? 0
                                                          : uniform(1, 400);
                for (uint32_t bridge = tick + 65535; bridge < tick + gap; bridge += 65535) {
                    events.push_back({2, bridge, 0, 0});
                }
                tick += gap;
                if (strike) {
                    held.push_back(note);
                    events.push_back({NoteEvent::kNoteOn, tick, note, uint8_t(uniform(1, 127))});
                } else {
                    const std::size_t which = uniform(0, uint32_t(held.size() - 1));
                    events.push_back({NoteEvent::kNoteOff, tick, held[which], 0});
                    held.erase(held.begin() + std::ptrdiff_t(which));
                }
            } while (closing && !held.empty());
        }
    }
    return song;
}

TEST(MidiRoundTrip, TheBuiltInSongComesBackByteForByte) {
    const auto builtIn = builtInSongStream();
    EXPECT_TRUE(std::ranges::equal(exportThenImport(decodeSong(builtIn)), builtIn));
}

TEST(MidiRoundTrip, RandomSongsComeBackByteForByte) {
    std::mt19937 random(15);
    for (int i = 0; i < 300; ++i) {
        const Song song = randomSong(random);
        const std::vector<uint8_t> bytes = encodeSong(song);
        ASSERT_EQ(exportThenImport(song), bytes) << "song " << i << ", tempo " << song.tempo;
    }

    // A note beyond the longest delta a MIDI file has (2^28 - 1 ticks).
    Song far;
    far.tempo = 120;
    far.tracks.resize(kRoleCount);
    auto& events = far.tracks[kChordsTrack];
    for (uint32_t tick = 65535; tick < 300000000; tick += 65535) events.push_back({2, tick, 0, 0});
    events.push_back({NoteEvent::kNoteOn, 300000000, 60, 100});
    events.push_back({NoteEvent::kNoteOff, 300000001, 60, 0});
    EXPECT_EQ(exportThenImport(far), encodeSong(far));
}

TEST(MidiRoundTrip, ExportSendsDrumsToChannel10AndMelodiesAnOctaveUp) {
    Song song;
    song.tempo = 170;
    song.tracks.resize(kRoleCount);
    song.tracks[kHatsTrack] = {{1, 0, 60, 90}, {0, 24, 60, 0},   {1, 24, 59, 80},
                               {0, 48, 59, 0}, {1, 48, 100, 70}, {0, 72, 100, 0}};
    song.tracks[kLeadTrack] = {{1, 0, 62, 100}, {0, 96, 62, 0}};
    song.tracks[kChordsTrack] = {{1, 0, 62, 100}, {0, 96, 62, 0}};
    ExportReport report;
    const MidiFile file = readMidiFile(exportMidi(song, report));
    ASSERT_EQ(file.tracks.size(), 12u);
    const auto notesOn = [&file](int role) {
        std::vector<std::pair<int, int>> out;  // channel, note
        for (const MidiEvent& event : file.tracks[std::size_t(role) + 1]) {
            if (event.kind() == kNoteOn) out.push_back({event.channel() + 1, event.data1});
        }
        return out;
    };
    // The closed hat as General MIDI's 42, a raised hat as the key that plays it (the
    // vibraslap's); a hat pitch no key plays on the track's own channel.
    EXPECT_EQ(notesOn(kHatsTrack),
              (std::vector<std::pair<int, int>>{{10, 42}, {10, 58}, {4, 100}}));
    EXPECT_EQ(notesOn(kLeadTrack), (std::vector<std::pair<int, int>>{{6, 74}}));
    EXPECT_EQ(notesOn(kChordsTrack), (std::vector<std::pair<int, int>>{{8, 62}}));
    EXPECT_EQ(file.payload(file.tracks[kHighPadTrack + 1][0]), "high pad");
    EXPECT_EQ(exportSummary(report, song.tempo),
              "5 notes in 11 tracks, tempo 170; 1 drum notes no General MIDI key plays written "
              "on their drum's own channel");
}

TEST(MidiMapping, EveryGeneralMidiPercussionKeyPlaysOnADrumRole) {
    // The keys the export writes for the drums' main notes.
    const std::pair<uint8_t, DrumStroke> exported[] = {
        {36, {kKickTrack, 57}},  {45, {kBoomTrack, 57}}, {38, {kSnareTrack, 57}},
        {42, {kHatsTrack, 60}},  {44, {kHatsTrack, 62}}, {46, {kHatsTrack, 57}},
        {49, {kCrashTrack, 57}},
    };
    for (const auto& [key, stroke] : exported) {
        EXPECT_EQ(drumNumberOf(stroke.role, stroke.note), key) << int(key);
    }
    // Every drum note the map plays goes out as a key that plays it again.
    for (const PercussionKey& entry : percussionKeys()) {
        const std::optional<uint8_t> key = drumNumberOf(entry.role, entry.note);
        ASSERT_TRUE(key) << entry.name;
        EXPECT_EQ(songMidiMap().percussionKey(*key)->role, entry.role) << entry.name;
        EXPECT_EQ(songMidiMap().percussionKey(*key)->note, entry.note) << entry.name;
    }
    ASSERT_EQ(percussionKeys().size(), 61u);
    ASSERT_LE(kFirstPercussionKey, kFirstGeneralMidiKey);
    ASSERT_GE(kLastPercussionKey, kLastGeneralMidiKey);
    for (uint8_t key = kFirstPercussionKey; key <= kLastPercussionKey; ++key) {
        const PercussionKey& entry = percussionKeys()[key - kFirstPercussionKey];
        EXPECT_EQ(entry.key, key);
        EXPECT_FALSE(entry.name.empty()) << int(key);
        EXPECT_TRUE(isDrumRole(entry.role)) << entry.name;
        FileBuilder file;
        // Longer than any ring: 300 ticks of the file, 1.003 song ticks each.
        file.track().note(kDrumChannel, key, 0, 300);
        const ImportedSong imported = file.import();
        EXPECT_EQ(notesOf(imported.song), (std::vector<Sounding>{{entry.role, entry.note, 0, 301}}))
            << entry.name;
    }
    EXPECT_EQ(percussionKeyName(51), "ride cymbal 1");
    // Keys beyond the map go nowhere, named on the summary line.
    FileBuilder file;
    file.track()
        .note(kDrumChannel, 26, 0, 10)
        .note(kDrumChannel, 88, 10, 10)
        .note(kDrumChannel, 88, 20, 10);
    EXPECT_NE(importSummary(file.import().report)
                  .find("3 notes go nowhere (t2 ch10 3: key 88 \u00d72, key 26 \u00d71)"),
              std::string::npos);
}

TEST(MidiMapping, OneDrumKeyCanBeRoutedOnItsOwn) {
    const auto build = [](FileBuilder& file) {
        file.track();
        for (uint64_t beat = 0; beat < 3; ++beat) {
            for (const uint8_t status : {kNoteOn, kNoteOff}) {
                for (const int key : {36, 51}) {
                    file.writer.channelMessage(beat * 96 + (status == kNoteOff ? 2 : 0),
                                               uint8_t(status | kDrumChannel), uint8_t(key), 100);
                }
            }
        }
    };
    struct Case {
        std::vector<DrumMapOverride> drumMaps;
        std::vector<MapOverride> maps;
        std::vector<Sounding> notes;
        const char* summaryPart;
    };
    // At 120 beats per minute a song tick is 229 frames: the file's tick 192
    // (1 s) sounds at 192.6 of them, 193. The kick rings 33 ticks, the hats
    // 17, the crash 64.
    const Case cases[] = {
        {{},
         {},
         {{kKickTrack, 57, 0, 33},
          {kKickTrack, 57, 96, 129},
          {kKickTrack, 57, 193, 226},
          {kCrashTrack, 64, 0, 64},
          {kCrashTrack, 64, 96, 160},
          {kCrashTrack, 64, 193, 257}},
         "6 notes: kick 3, crash 3"},
        {{keyTo(51, kHatsTrack)},
         {},
         {{kKickTrack, 57, 0, 33},
          {kKickTrack, 57, 96, 129},
          {kKickTrack, 57, 193, 226},
          {kHatsTrack, 64, 0, 17},
          {kHatsTrack, 64, 96, 113},
          {kHatsTrack, 64, 193, 210}},
         "6 notes: kick 3, hats 3"},
        {{keyTo(51, kSnareTrack), keyTo(51, kNoRole)},
         {},
         {{kKickTrack, 57, 0, 33}, {kKickTrack, 57, 96, 129}, {kKickTrack, 57, 193, 226}},
         "3 notes go nowhere (t2 ch10 3: ride cymbal 1 \u00d73)"},
        // A whole channel moved by --map still rings.
        {{},
         {channelTo(10, kHatsTrack)},
         {{kHatsTrack, 57, 0, 17},
          {kHatsTrack, 64, 0, 17},
          {kHatsTrack, 57, 96, 113},
          {kHatsTrack, 64, 96, 113},
          {kHatsTrack, 57, 193, 210},
          {kHatsTrack, 64, 193, 210}},
         "6 notes: hats 6"},
    };
    for (const Case& c : cases) {
        ImportOptions options;
        options.drumMaps = c.drumMaps;
        options.maps = c.maps;
        FileBuilder file;
        build(file);
        const ImportedSong imported = file.import(options);
        EXPECT_EQ(notesOf(imported.song), c.notes) << c.summaryPart;
        EXPECT_NE(importSummary(imported.report).find(c.summaryPart), std::string::npos)
            << importSummary(imported.report);
    }

    ImportOptions options;
    options.drumMaps.push_back(keyTo(53, kHatsTrack));  // no ride bell in the file
    FileBuilder file;
    build(file);
    EXPECT_THROW(file.import(options), ImportUsageError);
}

TEST(MidiMapping, ProgramsPickTheMatchingRole) {
    struct Case {
        uint8_t program;  // counted from 0
        int role;
    };
    const Case cases[] = {
        {0, kPlucksTrack},   {6, kPlucksTrack},   {25, kPlucksTrack},  {46, kPlucksTrack},
        {105, kPlucksTrack}, {33, kSubBassTrack}, {38, kSawBassTrack}, {39, kSawBassTrack},
        {40, kChordsTrack},  {49, kChordsTrack},  {81, kLeadTrack},    {89, kHighPadTrack},
        {56, kLeadTrack},  // a trumpet has no role of its own: the first free one
    };
    for (const Case& c : cases) {
        FileBuilder file;
        file.track().program(3, c.program).note(3, 72, 0, 96);
        const ImportedSong imported = file.import();
        ASSERT_EQ(imported.report.sources.size(), 1u);
        EXPECT_EQ(imported.report.sources[0].role, c.role) << int(c.program);
        EXPECT_EQ(imported.report.notesPerRole[std::size_t(c.role)], 1u) << int(c.program);
    }
}

TEST(MidiMapping, OverridesThenNamesThenDrumsThenPrograms) {
    const auto routes = [](const ImportedSong& imported) {
        std::vector<int> roles;
        for (const Source& source : imported.report.sources) roles.push_back(source.role);
        return roles;
    };
    const auto build = [](FileBuilder& file) {
        file.track("Melody").note(0, 80, 300, 10);  // no program: the piano, plucks
        file.track("High-Pad").program(1, 33).note(1, 70, 500, 10);  // the name beats the program
        file.track("Tune").program(2, 9).note(2, 80, 100, 10);       // a glockenspiel: a free role
        file.track().note(kDrumChannel, 36, 0, 10);
        file.track("SAW BASS").note(kDrumChannel, 36, 0, 10);  // a name beats the drum numbers too
    };
    struct Case {
        const char* name;
        std::vector<MapOverride> maps;
        std::vector<int> roles;  // per source, in file order
    };
    const Case cases[] = {
        {"defaults", {}, {kPlucksTrack, kHighPadTrack, kLeadTrack, kNoRole, kSawBassTrack}},
        {"channel",
         {channelTo(10, kBoomTrack)},
         {kPlucksTrack, kHighPadTrack, kLeadTrack, kBoomTrack, kBoomTrack}},
        {"track number",
         {trackTo(4, kChordsTrack)},
         {kPlucksTrack, kHighPadTrack, kChordsTrack, kNoRole, kSawBassTrack}},
        {"track name",
         {namedTo("tune", kSubBassTrack)},
         {kPlucksTrack, kHighPadTrack, kSubBassTrack, kNoRole, kSawBassTrack}},
        {"none",
         {namedTo("melody", kNoRole)},
         {kNoRole, kHighPadTrack, kLeadTrack, kNoRole, kSawBassTrack}},
        {"later wins",
         {channelTo(10, kBoomTrack), trackTo(6, kCrashTrack)},
         {kPlucksTrack, kHighPadTrack, kLeadTrack, kBoomTrack, kCrashTrack}},
    };
    for (const Case& c : cases) {
        ImportOptions options;
        options.maps = c.maps;
        FileBuilder file;
        build(file);
        const ImportedSong imported = file.import(options);
        std::vector<int> expected = c.roles;
        EXPECT_EQ(routes(imported), expected) << c.name;
    }

    // Overrides must name something in the file that has notes.
    for (const MapOverride& map : {trackTo(9, kLeadTrack), namedTo("Strings", kLeadTrack),
                                   channelTo(4, kLeadTrack), trackTo(1, kLeadTrack)}) {
        ImportOptions options;
        options.maps.push_back(map);
        FileBuilder file;
        build(file);
        EXPECT_THROW(file.import(options), ImportUsageError) << map.name;
    }
}

TEST(MidiMapping, SourcesBeyondTheFreeRolesGoNowhereWithTheirCount) {
    FileBuilder file;
    for (uint8_t channel = 0; channel < 8; ++channel) {
        file.track().program(channel, 16).note(channel, 60, channel, 10);  // organs
    }
    const ImportedSong imported = file.import();
    for (int role = kLeadTrack; role <= kSawBassTrack; ++role) {
        EXPECT_EQ(imported.report.notesPerRole[std::size_t(role)], 1u) << role;
    }
    EXPECT_EQ(imported.report.sources[6].reason, RouteReason::kNoFreeRole);
    EXPECT_NE(importSummary(imported.report).find("2 notes go nowhere (t8 ch7 1; t9 ch8 1)"),
              std::string::npos);
}

TEST(MidiMapping, FreeRolesGoByRegisterTheBusiestSourceFirst) {
    // Programs with no role of their own, each on a channel of its own.
    struct Part {
        uint8_t program;
        uint8_t lowest;
        uint8_t highest;
        int role;
    };
    const Part parts[] = {
        {9, 84, 96, kHighPadTrack},   // glockenspiel
        {58, 28, 40, kSubBassTrack},  // tuba
        {56, 60, 72, kPlucksTrack},   // trumpet, around G4
        {16, 48, 64, kChordsTrack},   // organ
        {64, 40, 50, kSawBassTrack},  // soprano sax played low: the bass left
    };
    FileBuilder file;
    uint8_t channel = 0;
    for (const Part& part : parts) {
        file.track().program(channel, part.program);
        // The glockenspiel plays first, the sax has the fewest notes.
        const int step = part.program == 64 ? 5 : 2;
        uint64_t tick = channel;
        for (int note = part.lowest; note <= part.highest; note += step, tick += 20) {
            file.note(channel, uint8_t(note), tick, 10);
        }
        ++channel;
    }
    const ImportedSong imported = file.import();
    ASSERT_EQ(imported.report.sources.size(), std::size(parts));
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        EXPECT_EQ(imported.report.sources[i].role, parts[i].role) << int(parts[i].program);
        EXPECT_EQ(imported.report.sources[i].reason, RouteReason::kRegister);
    }
}

TEST(MidiPitch, OneCycleRolesComeInAnOctaveDownAndTransposeAfterwards) {
    const auto importedNote = [](uint8_t program, uint8_t note, int transpose) {
        FileBuilder file;
        file.track().program(0, program).note(0, note, 0, 96);
        ImportOptions options;
        const auto role = roleOfProgram(program);
        options.transposeSemitones[std::size_t(*role)] = transpose;
        const ImportedSong imported = file.import(options);
        const auto notes = notesOf(imported.song);
        return notes.empty() ? -1 : notes[0].note + 1000 * imported.report.notesOutOfRange;
    };
    EXPECT_EQ(importedNote(81, 69, 0), 57);  // lead
    EXPECT_EQ(importedNote(0, 69, 0), 57);   // plucks
    EXPECT_EQ(importedNote(33, 40, 0), 28);  // sub-bass
    EXPECT_EQ(importedNote(38, 40, 0), 28);  // saw bass
    EXPECT_EQ(importedNote(48, 69, 0), 69);  // chords: the pad sounds where it is written
    EXPECT_EQ(importedNote(89, 69, 0), 69);  // high pad
    EXPECT_EQ(importedNote(81, 69, -5), 52);
    EXPECT_EQ(importedNote(81, 11, 0), -1);   // below note 0 after the octave: dropped
    EXPECT_EQ(importedNote(48, 120, 8), -1);  // above 127
}

// Where a song tick sounds, in seconds, as the tick loop plays it.
double secondsOfSongTick(uint32_t tick, uint32_t tempo) {
    return double(tick) * samplesPerTick(tempo) / double(kFramesPerSecond);
}

TEST(MidiTime, EveryNoteSoundsWithinHalfATickOfItsTimeInTheFile) {
    // Ten minutes at 480 ticks per quarter note, starting at 69.18 beats per
    // minute, with a new tempo that is never whole on every beat, and a note
    // on every half beat. The times in seconds are summed here beat by beat.
    FileBuilder file(480, 867302);  // 69.18
    std::mt19937 random(21);
    std::vector<double> noteSeconds;
    std::vector<uint32_t> tempos;
    double seconds = 0.0;
    uint32_t microsecondsPerQuarter = 867302;
    for (uint64_t beat = 0; seconds < 600.0; ++beat) {
        if (beat > 0) {
            do {
                microsecondsPerQuarter =
                    std::uniform_int_distribution<uint32_t>(333334, 1500000)(random);
            } while (60000000 % microsecondsPerQuarter == 0);
            file.writer.tempo(beat * 480, microsecondsPerQuarter);
        }
        tempos.push_back(microsecondsPerQuarter);
        noteSeconds.push_back(seconds);
        noteSeconds.push_back(seconds + microsecondsPerQuarter / 2e6);
        seconds += microsecondsPerQuarter / 1e6;
    }
    file.track().program(0, 48);
    for (std::size_t i = 0; i < noteSeconds.size(); ++i) {
        file.note(0, uint8_t(60 + i % 2), i * 240, 120);
    }
    const ImportedSong imported = file.import();
    const std::vector<Sounding> notes = notesOf(imported.song);
    ASSERT_EQ(notes.size(), noteSeconds.size());
    const uint32_t tempo = imported.song.tempo;
    EXPECT_EQ(imported.report.framesPerTick, samplesPerTick(tempo));
    const double halfTick = samplesPerTick(tempo) / 2.0 / kFramesPerSecond;
    double worst = 0.0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double error =
            std::fabs(secondsOfSongTick(notes[i].startTick, tempo) - noteSeconds[i]);
        worst = std::max(worst, error);
        ASSERT_LE(error, halfTick + 1e-9) << "note " << i << " at " << noteSeconds[i] << " s";
    }
    EXPECT_GT(noteSeconds.back(), 599.0);
    EXPECT_GT(worst, 0.0);
    // The song's grid is at least as fine as the file's fastest beat.
    const uint32_t fastest = *std::min_element(tempos.begin(), tempos.end());
    EXPECT_GE(double(tempo), 60e6 / fastest);
    EXPECT_NE(importSummary(imported.report)
                  .find("480 ticks per quarter note; tempo 69.18, changing between "),
              std::string::npos)
        << importSummary(imported.report);
    EXPECT_NE(importSummary(imported.report)
                  .find("; notes at their times on ticks of tempo " + std::to_string(tempo)),
              std::string::npos);
}

TEST(MidiTime, TheFileKeeps120BeatsPerMinuteUntilItsFirstTempoEvent) {
    // 60 beats per minute from beat 4 on: beat 4 sounds at 2 s, beat 6 at 4 s.
    FileBuilder file(480, 0);
    file.writer.tempo(4 * 480, 1000000);
    file.track()
        .program(0, 48)
        .note(0, 60, 0, 480)
        .note(0, 62, 4 * 480, 480)
        .note(0, 64, 6 * 480, 480);
    const ImportedSong imported = file.import();
    const std::vector<Sounding> notes = notesOf(imported.song);
    ASSERT_EQ(notes.size(), 3u);
    const double halfTick = imported.report.framesPerTick / 2.0 / kFramesPerSecond;
    const double expected[] = {0.0, 0.5, 2.0, 3.0, 4.0, 5.0};  // starts and ends
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(secondsOfSongTick(notes[i].startTick, imported.song.tempo), expected[2 * i],
                    halfTick);
        EXPECT_NEAR(secondsOfSongTick(notes[i].endTick, imported.song.tempo), expected[2 * i + 1],
                    halfTick);
    }
    EXPECT_NE(importSummary(imported.report).find("tempo 120, changing between 60 and 120"),
              std::string::npos)
        << importSummary(imported.report);
}

TEST(MidiTime, TheSongsTempoAndWhatTheSummarySaysOfIt) {
    struct Case {
        uint16_t ticksPerQuarter;
        uint32_t microsecondsPerQuarter;  // 0: no tempo event
        uint32_t tempo;                   // the song's
        bool ticksKept;
        const char* summary;  // after "1 note: chords 1; "
    };
    const Case cases[] = {
        // Placed by time even at 96 ticks per quarter note and a whole tempo:
        // the tick loop would play it up to 0.4 % fast. Grids no coarser than
        // 96 ticks per beat at 120.
        {96, 0, 120, false,
         "no tempo in the file: 120; notes at their times on ticks of tempo 120 (229 frames), "
         "within 2.6 ms"},
        {96, 352941, 170, false,
         "tempo 170; notes at their times on ticks of tempo 170 (162 frames), within 1.8 ms"},
        {96, 416666, 144, false,
         "tempo 144.0002; notes at their times on ticks of tempo 144 (191 frames), within 2.2 ms"},
        {96, 640000, 188, false,
         "tempo 93.75; notes at their times on ticks of tempo 188 (146 frames), within 1.7 ms"},
        {384, 600000, 200, false,
         "384 ticks per quarter note; tempo 100; notes at their times on ticks of tempo 200 (137 "
         "frames), within 1.6 ms"},
        {96, 1000, 27562, false,
         "tempo 60000; notes at their times on ticks of tempo 27562 (1 frame), within 0.0 ms"},
        // A moment at 60000 beats per minute asks for no grid finer than 960's.
        {480, 0, 960, false, nullptr},
        {96, 16777215, 120, false,
         "tempo 3.58; notes at their times on ticks of tempo 120 (229 frames), within 2.6 ms"},
    };
    for (const Case& c : cases) {
        FileBuilder file(c.ticksPerQuarter, c.microsecondsPerQuarter);
        if (c.summary == nullptr) {
            file.writer.tempo(480, 1000);
            file.writer.tempo(481, 500000);
        }
        file.track().program(0, 48).note(0, 60, 0, 96);
        const ImportedSong imported = file.import();
        const char* const name = c.summary ? c.summary : "a moment at 60000";
        EXPECT_EQ(imported.song.tempo, c.tempo) << name;
        EXPECT_EQ(imported.report.ticksKept, c.ticksKept) << name;
        if (c.summary) {
            EXPECT_EQ(importSummary(imported.report),
                      std::string("1 note: chords 1; ") + c.summary);
        }
    }

    // A file the export wrote keeps its ticks on the song's own grid, at its
    // tempo; above 7745 beats per minute and below 4 the file carries the
    // exact tempo.
    for (uint32_t tempo : {1u, 3u, 4u, 120u, 170u, 7745u, 7746u, 27561u, 27562u}) {
        Song song;
        song.tempo = tempo;
        song.tracks.resize(kRoleCount);
        song.tracks[kChordsTrack] = {{1, 1000, 60, 100}, {0, 1001, 60, 0}};
        ExportReport report;
        const ImportedSong imported = importMidiBytes(exportMidi(song, report));
        EXPECT_EQ(imported.song.tempo, tempo);
        EXPECT_TRUE(imported.report.ticksKept) << tempo;
        EXPECT_EQ(imported.song.tracks[kChordsTrack][0].tick, 1000u) << tempo;
        EXPECT_EQ(importSummary(imported.report),
                  "1 note: chords 1; tempo " + std::to_string(tempo));
    }
}

TEST(MidiTime, RefusesTemposAndTimesTheSongCannotHold) {
    using Testing::MidiBytes;
    const auto tempoOfZero =
        MidiBytes().header(0, 1, 96).track({0, 0xFF, 0x51, 3, 0, 0, 0, 0, 0xFF, 0x2F, 0}).bytes;
    const auto shortTempo =
        MidiBytes().header(0, 1, 96).track({0, 0xFF, 0x51, 2, 1, 0, 0, 0xFF, 0x2F, 0}).bytes;
    // Four deltas of 2^28 - 1 ticks pass the 32-bit range at division 1.
    const auto longSong =
        MidiBytes()
            .header(0, 1, 1)
            .track({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60,  100,  0xFF, 0xFF, 0xFF, 0x7F, 60, 0,
                    0xFF, 0xFF, 0xFF, 0x7F, 60,   100, 0xFF, 0xFF, 0xFF, 0x7F, 60,   0})
            .bytes;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::size_t offset;
    };
    const Case cases[] = {{"tempo 0", tempoOfZero, 23},
                          {"two-byte tempo", shortTempo, 23},
                          {"long song", longSong, 26}};
    for (const Case& c : cases) {
        try {
            importMidiBytes(c.bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const MidiFormatError& error) {
            EXPECT_EQ(error.offset(), c.offset) << c.name << ": " << error.what();
        }
    }
}

TEST(MidiEvents, EveryAdjustmentIsCountedOnTheSummaryLine) {
    using Testing::MidiBytes;
    const auto bytes =
        MidiBytes()
            .header(0, 1, 96)
            .track({
                0x00, 0xC0, 48,                       // strings: chords
                0x00, 0x90, 60,   100,                // C4 on
                0x10, 64,   90,                       // running status: E4 on
                0x10, 60,   0,                        // velocity 0: C4 off
                0x00, 0xB0, 1,    100,                // a controller: modulation
                0x00, 0xE0, 0,    64,                 // a pitch bend
                0x00, 0xF0, 1,    0xF7,               // system exclusive
                0x00, 0xFF, 0x58, 4,    4, 2, 24, 8,  // time signature: another meta event
                0x10, 0x90, 64,   80,                 // E4 again while it sounds
                0x00, 0x80, 67,   0,                  // G4 off, never on
                0x10, 0xA0, 64,   10,                 // aftertouch
                0x20, 0xFF, 0x2F, 0,                  // the end, with E4 still held
            })
            .bytes;
    const ImportedSong imported = importMidiBytes(bytes);
    EXPECT_EQ(notesOf(imported.song), (std::vector<Sounding>{{kChordsTrack, 60, 0, 32},
                                                             {kChordsTrack, 64, 16, 48},
                                                             {kChordsTrack, 64, 48, 96}}));
    EXPECT_EQ(importSummary(imported.report),
              "3 notes: chords 3; no tempo in the file: 120; notes at their times on ticks of "
              "tempo 120 (229 frames), within 2.6 ms; 1 repeated note-on ended the "
              "sounding note; 1 note-off without a note-on dropped; 2 notes still held closed at "
              "the end; skipped 1 controller, 1 pitch bend, 1 pressure message, 1 system "
              "exclusive, 1 other meta event");
}

TEST(MidiEvents, DrumStrokesRingUntilTheirLengthOrTheNextStroke) {
    FileBuilder file(480);
    file.track();
    const auto stroke = [&file](uint64_t tick, uint8_t status, uint8_t drum) {
        file.writer.channelMessage(tick, uint8_t(status | kDrumChannel), drum,
                                   status == kNoteOn ? 100 : 0);
    };
    // At 120 beats per minute a song tick is 229 frames; the built-in song's
    // rings are 47 ticks of 162 frames for the kick, 24 for the hats.
    stroke(0, kNoteOn, 36);  // a kick of 2 ticks: held to 7614 frames, 33 ticks
    stroke(0, kNoteOn, 42);  // a closed hat: held up to the next one at tick 10 (50 of 480)
    stroke(2, kNoteOff, 36);
    stroke(2, kNoteOff, 42);
    stroke(50, kNoteOn, 42);  // ... which rings for 3888 frames, 17 ticks
    stroke(52, kNoteOff, 42);
    file.note(kDrumChannel, 49, 960, 4800);  // a crash longer than its ring keeps its length
    const ImportedSong imported = file.import();
    EXPECT_EQ(notesOf(imported.song), (std::vector<Sounding>{{kKickTrack, 57, 0, 33},
                                                             {kHatsTrack, 60, 0, 10},
                                                             {kHatsTrack, 60, 10, 27},
                                                             {kCrashTrack, 57, 193, 1155}}));
    EXPECT_EQ(imported.report.strokesHeldToRing, 3u);
}

TEST(MidiEvents, SourcesSharingARoleHoldANoteUntilTheLastLetsGo) {
    // Two bass tracks on the sub-bass (96 ticks per quarter note at 120, the
    // file's tick k on the song's tick k * 1.003): a note of ten seconds, and
    // the same pitch struck briefly by the other track while it sounds.
    FileBuilder file;
    file.track().program(0, 33).note(0, 40, 0, 1920);
    file.track().program(1, 33).note(1, 40, 96, 12);
    file.writer.channelMessage(200, kNoteOff | 1, 45, 0);  // the file's own stray note-off
    const ImportedSong imported = file.import();
    // Struck again at 96 (one note-off ends every voice of a note), then held
    // until the long note ends.
    EXPECT_EQ(notesOf(imported.song),
              (std::vector<Sounding>{{kSubBassTrack, 28, 0, 96}, {kSubBassTrack, 28, 96, 1926}}));
    EXPECT_EQ(imported.report.repeatedNoteOns, 0u);
    EXPECT_EQ(imported.report.orphanNoteOffs, 1u);
    EXPECT_EQ(imported.report.notesHeldAtEnd, 0u);
}

TEST(MidiEvents, TheSustainPedalHoldsNoteOffsAndVolumeScalesVelocities) {
    FileBuilder file;  // 96 ticks per quarter note at 120: the song's ticks
    file.track().program(0, 48).program(1, 48);
    MidiWriter& w = file.writer;
    const auto pedal = [&w](uint64_t tick, uint8_t value) {
        w.channelMessage(tick, kController, 64, value);
    };
    w.channelMessage(0, kNoteOn, 60, 100);
    w.channelMessage(0, kController | 1, 7, 64);  // channel 2 at volume 64
    w.channelMessage(0, kNoteOn | 1, 72, 100);
    pedal(10, 127);
    w.channelMessage(20, kNoteOff, 60, 0);  // held by the pedal ...
    w.channelMessage(20, kNoteOff | 1, 72, 0);
    w.channelMessage(30, kNoteOn, 64, 100);
    w.channelMessage(40, kNoteOff, 64, 0);          // ... as this one
    w.channelMessage(40, kController | 1, 11, 90);  // and expression 90
    w.channelMessage(40, kNoteOn | 1, 74, 100);
    w.channelMessage(50, kNoteOn, 60, 100);  // struck again: the held one ends here
    w.channelMessage(60, kNoteOff | 1, 74, 0);
    pedal(80, 0);                           // up: 64 ends
    w.channelMessage(90, kNoteOff, 60, 0);  // after the pedal: as written
    const ImportedSong imported = file.import();
    EXPECT_EQ(notesOf(imported.song), (std::vector<Sounding>{{kChordsTrack, 60, 0, 50},
                                                             {kChordsTrack, 72, 0, 20},
                                                             {kChordsTrack, 64, 30, 80},
                                                             {kChordsTrack, 74, 40, 60},
                                                             {kChordsTrack, 60, 50, 90}}));
    // Volume 64 against the 100 of channel 1: (64/100)^2, 41; with expression
    // 90 of 127 as well, 21.
    std::vector<int> velocities;
    for (const NoteEvent& event : imported.song.tracks[kChordsTrack]) {
        if (event.type == NoteEvent::kNoteOn) velocities.push_back(event.velocity);
    }
    EXPECT_EQ(velocities, (std::vector<int>{100, 41, 100, 21, 100}));
    const std::string summary = importSummary(imported.report);
    EXPECT_NE(summary.find("; 2 note-offs held by the sustain pedal; 2 velocities scaled by their "
                           "channel's volume and expression"),
              std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("repeated"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("controller"), std::string::npos) << summary;
}

// A channel's controllers on a track of their own act on the channel's
// notes on every other track, as in a player of the merged stream.
TEST(MidiEvents, ControllersOnATrackOfTheirOwnActOnTheirChannel) {
    FileBuilder file;
    file.track().program(0, 48).note(0, 60, 20, 40).note(0, 64, 100, 10);
    file.track();
    file.writer.channelMessage(0, kController, 7, 64);     // volume 64: velocity 100 to 41
    file.writer.channelMessage(10, kController, 64, 127);  // the pedal holds 60 ...
    file.writer.channelMessage(90, kController, 64, 0);    // ... to here
    const ImportedSong imported = file.import();
    EXPECT_EQ(notesOf(imported.song),
              (std::vector<Sounding>{{kChordsTrack, 60, 20, 90}, {kChordsTrack, 64, 100, 110}}));
    for (const NoteEvent& event : imported.song.tracks[kChordsTrack]) {
        if (event.type == NoteEvent::kNoteOn) {
            EXPECT_EQ(event.velocity, 41);
        }
    }
}

TEST(MidiEvents, LongGapsAreBridgedWithEventsWithoutAction) {
    FileBuilder file;
    file.track().program(0, 48).note(0, 60, 0, 200000);  // song tick 200600: 1.003 each
    const ImportedSong imported = file.import();
    const auto& events = imported.song.tracks[kChordsTrack];
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[1].type, 2);
    EXPECT_EQ(events[1].tick, 65535u);
    EXPECT_EQ(events[3].tick, 3 * 65535u);
    EXPECT_EQ(events[4].tick, 200600u);
    EXPECT_EQ(decodeSong(encodeSong(imported.song)).tracks[kChordsTrack].size(), 5u);
    EXPECT_NE(importSummary(imported.report).find("1 gap over 65535 ticks bridged"),
              std::string::npos);
}

TEST(MidiInfo, TrackNamesInLatin1OrWithControlsShowAsText) {
    FileBuilder file;
    file.track(
            "Caf\xE9 \x93"
            "Bar\x94")
        .program(0, 48)
        .note(0, 60, 0, 10);                                             // Windows-1252
    file.track("Caf\xC3\xA9\tUTF-8").program(1, 48).note(1, 62, 0, 10);  // UTF-8, a tab
    ImportOptions options;
    options.maps.push_back(
        namedTo("caf\xC3\xA9 \xE2\x80\x9C"
                "bar\xE2\x80\x9D",
                kLeadTrack));
    const ImportedSong imported = file.import(options);
    EXPECT_EQ(imported.report.trackNames[1],
              "Caf\xC3\xA9 \xE2\x80\x9C"
              "Bar\xE2\x80\x9D");
    EXPECT_EQ(imported.report.trackNames[2], "Caf\xC3\xA9 UTF-8");
    EXPECT_EQ(imported.report.sources[0].role, kLeadTrack) << "--map names it as shown";
}

TEST(MidiInfo, ManyTracksKeepTheSummaryToOneShortLine) {
    // 3000 tracks of an organ each, six of them placed by register, the rest
    // nowhere; a few with more notes.
    FileBuilder file;
    for (uint32_t track = 0; track < 3000; ++track) {
        file.track().program(0, 16);
        const uint32_t notes = track % 500 == 7 ? 3 : 1;
        for (uint32_t i = 0; i < notes; ++i) file.note(0, 60, i * 20, 10);
    }
    const ImportedSong imported = file.import();
    const std::string summary = importSummary(imported.report);
    EXPECT_LT(summary.size(), 300u) << summary;
    EXPECT_NE(summary.find("notes go nowhere (t"), std::string::npos) << summary;
    EXPECT_NE(summary.find("; and 2989 more)"), std::string::npos) << summary;
    const std::string info = describeImport(imported.report);
    EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 3002);  // the head, the tracks
}

TEST(MidiInfo, ListsTracksChannelsAndWhereTheirNotesGo) {
    FileBuilder file(96, 600000);
    file.track("Piano").program(0, 0).note(0, 60, 0, 10).note(0, 72, 10, 10);
    file.track().note(kDrumChannel, 36, 0, 10).note(kDrumChannel, 88, 10, 10);
    const ImportedSong imported = file.import();
    EXPECT_EQ(describeImport(imported.report),
              "format 1, 3 tracks, 96 ticks per quarter note, tempo 100\n"
              "t1 \"\": no notes\n"
              "t2 \"Piano\" ch1: 2 notes 60..72 (C4..C5), program 1 (piano) -> plucks (program)\n"
              "t3 \"\" ch10: 2 notes 36..88 (C2..E6), drums -> drum roles by drum number, 1 note "
              "nowhere\n");
}

}  // namespace
}  // namespace Orv::Midi
