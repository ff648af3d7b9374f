// The plugin's path and the import's give the same note events for the
// same messages: generated General MIDI files with and without program
// changes, channel 10 striking every key, the pedal, volume and
// expression, notes two channels hold, and piano notes shorter than their
// decay, each message placed on the tick the import gives it.

#include "plugin/message_performer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "midi/import_report.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "midi/midi_time.h"
#include "midi/role_tracks.h"
#include "midi/roles.h"

namespace Orv::Live {
namespace {

struct Message {
    uint64_t tick;  // of the file, 96 per quarter note
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

// One track; two piano channels (no program) that strike the same keys,
// two channels with a program of a family that has a role or none at all,
// and the drums.
std::vector<uint8_t> generatedFile(uint32_t seed) {
    std::mt19937 random(seed);
    const auto draw = [&random](uint32_t below) { return uint32_t(random() % below); };
    std::vector<Message> messages;
    constexpr uint8_t kRoledPrograms[] = {0, 5, 25, 33, 38, 41, 48, 81, 89};
    constexpr uint8_t kMelodic[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
    std::vector<uint8_t> channels;
    while (channels.size() < 4) {
        const uint8_t channel = kMelodic[draw(std::size(kMelodic))];
        if (std::find(channels.begin(), channels.end(), channel) == channels.end()) {
            channels.push_back(channel);
        }
    }
    for (std::size_t i = 2; i < channels.size(); ++i) {
        if (draw(3) != 0) {
            messages.push_back({0, uint8_t(Midi::kProgramChange | channels[i]),
                                kRoledPrograms[draw(std::size(kRoledPrograms))], 0});
        }
    }
    constexpr uint32_t kLengthTicks = 96 * 32;
    for (const uint8_t channel : channels) {
        for (uint32_t i = 0; i < 60; ++i) {
            const uint64_t on = 1 + draw(kLengthTicks);
            // The two piano channels share a few keys; a third of the notes
            // last 1 to 3 ticks, shorter than the plucks' decay.
            const uint8_t key = uint8_t(
                channel == channels[0] || channel == channels[1] ? 60 + draw(6) : 24 + draw(80));
            const uint64_t length = draw(3) == 0 ? 1 + draw(3) : 1 + draw(200);
            messages.push_back({on, uint8_t(Midi::kNoteOn | channel), key, uint8_t(1 + draw(127))});
            const bool offAsNoteOn = draw(2) == 0;
            messages.push_back({on + length,
                                uint8_t((offAsNoteOn ? Midi::kNoteOn : Midi::kNoteOff) | channel),
                                key, 0});
        }
        // Pedal, volume and expression; the pedal is up at the end.
        for (uint32_t i = 0; i < 12; ++i) {
            constexpr uint8_t kControllers[] = {64, 7, 11};  // pedal, volume, expression
            const uint8_t number = kControllers[draw(3)];
            messages.push_back({draw(kLengthTicks), uint8_t(Midi::kController | channel), number,
                                uint8_t(draw(128))});
        }
        messages.push_back({kLengthTicks + 300, uint8_t(Midi::kController | channel), 64, 0});
    }
    // Every key of the drum map, and keys on either side that go nowhere.
    for (uint8_t key = Midi::kFirstPercussionKey - 2; key <= Midi::kLastPercussionKey + 2; ++key) {
        for (int stroke = 0; stroke < 3; ++stroke) {
            const uint64_t on = draw(kLengthTicks);
            messages.push_back(
                {on, uint8_t(Midi::kNoteOn | Midi::kDrumChannel), key, uint8_t(1 + draw(127))});
            messages.push_back(
                {on + draw(120), uint8_t(Midi::kNoteOff | Midi::kDrumChannel), key, 64});
        }
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message& a, const Message& b) { return a.tick < b.tick; });
    Midi::MidiWriter writer(96);
    writer.startTrack();
    writer.tempo(0, Midi::microsecondsPerQuarterOf(70 + draw(150)));
    for (const Message& message : messages) {
        if ((message.status & 0xF0) == Midi::kProgramChange) {
            writer.programChange(message.tick, message.status & 0x0F, message.data1);
        } else {
            writer.channelMessage(message.tick, message.status, message.data1, message.data2);
        }
    }
    return writer.finish();
}

// The file's messages through the plugin's path, on the import's ticks.
std::vector<std::vector<NoteEvent>> performedLive(const Midi::MidiFile& file) {
    const Midi::TimeMap time(file, false);
    Midi::ImportReport report;
    Midi::RoleTrackWriter writer(report, Midi::kRoleCount);
    MessagePerformer performer(time.framesPerTick(), writer, 4096);
    for (const Midi::MidiEvent& event : file.tracks[0]) {
        if (event.isChannelMessage()) {
            const uint8_t bytes[] = {event.status, event.data1, event.data2};
            const bool twoBytes =
                event.kind() == Midi::kProgramChange || event.kind() == Midi::kChannelPressure;
            performer.message(time.songTick(event.tick, event.fileOffset), bytes, twoBytes ? 2 : 3);
        }
    }
    performer.advanceTo(UINT64_MAX);
    return std::move(writer.tracks);
}

// The index of the first event where two tracks differ, or -1.
long firstDifferentEvent(const std::vector<NoteEvent>& a, const std::vector<NoteEvent>& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i].type != b[i].type || a[i].tick != b[i].tick || a[i].note != b[i].note ||
            a[i].velocity != b[i].velocity) {
            return long(i);
        }
    }
    return a.size() == b.size() ? -1 : long(common);
}

TEST(MessagePerformer, PlaysAFileAsTheImportDoes) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const Midi::MidiFile file = Midi::readMidiFile(generatedFile(seed));
        const Midi::ImportedSong imported = Midi::importMidi(file, {});
        ASSERT_GT(imported.report.noteOffsHeldToSilence, 0u);
        ASSERT_GT(imported.report.strokesHeldToRing, 0u);
        const std::vector<std::vector<NoteEvent>> live = performedLive(file);
        ASSERT_EQ(live.size(), imported.song.tracks.size());
        for (std::size_t role = 0; role < live.size(); ++role) {
            EXPECT_EQ(firstDifferentEvent(live[role], imported.song.tracks[role]), -1)
                << Midi::roleName(int(role)) << ": " << live[role].size() << " events live, "
                << imported.song.tracks[role].size() << " imported";
        }
    }
}

}  // namespace
}  // namespace Orv::Live
