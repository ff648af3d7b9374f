#include "piano_piece.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "midi/midi_file.h"

namespace Orv::Testing {

namespace {

using namespace Midi;

constexpr uint16_t kTicksPerQuarter = 384;
constexpr uint32_t kEighth = kTicksPerQuarter / 2;

struct Note {
    uint8_t note;
    uint32_t eighths;
};

constexpr uint32_t kBar = 4 * kTicksPerQuarter;
constexpr uint32_t kPieceBars = 4;

struct Message {
    uint64_t tick;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

// What a player adds on a hand's channel: the piano's program, then the
// pedal down just after each half bar starts and up just before the next,
// as a player changes it; the volume once; the expression rising through
// the third bar and back to full at the fourth.
void addTouch(std::vector<Message>& messages, uint8_t channel, uint8_t volume) {
    const auto controller = uint8_t(kController | channel);
    messages.push_back({0, uint8_t(kProgramChange | channel), 0, 0});  // Acoustic Grand Piano
    messages.push_back({0, controller, kVolumeController, volume});
    for (uint32_t half = 0; half < 2 * kPieceBars; ++half) {
        const uint64_t start = uint64_t(half) * kBar / 2;
        messages.push_back({start + 24, controller, kSustainPedalController, 127});
        messages.push_back({start + kBar / 2 - 12, controller, kSustainPedalController, 0});
    }
    for (uint32_t step = 0; step < 8; ++step) {
        messages.push_back({2 * kBar + step * kBar / 8 + 6, controller, kExpressionController,
                            uint8_t(60 + 8 * step)});
    }
    messages.push_back({3 * kBar, controller, kExpressionController, 127});
}

void writeHand(MidiWriter& writer, const char* name, const Note* notes, std::size_t count,
               uint8_t velocity, uint8_t channel, PianoTouch touch, uint8_t volume) {
    std::vector<Message> messages;
    if (touch == PianoTouch::kPedalAndControllers) {
        addTouch(messages, channel, volume);
    }
    uint64_t tick = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const uint64_t length = notes[i].eighths * kEighth;
        // Played legato but released a little early, as a player would.
        messages.push_back({tick, uint8_t(kNoteOn | channel), notes[i].note, velocity});
        messages.push_back({tick + length - 20, uint8_t(kNoteOff | channel), notes[i].note, 64});
        tick += length;
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message& a, const Message& b) { return a.tick < b.tick; });
    writer.startTrack();
    writer.trackName(0, name);
    for (const Message& message : messages) {
        writer.channelMessage(message.tick, message.status, message.data1, message.data2);
    }
}

}  // namespace

std::vector<uint8_t> pianoPieceMidi(uint32_t microsecondsPerQuarter, PianoTouch touch) {
    // Four bars of 4/4 in G major: a tune over a broken-chord bass.
    static constexpr Note kRight[] = {
        {67, 2}, {71, 1}, {74, 1}, {72, 2}, {71, 2},                    // G B D C B
        {69, 1}, {71, 1}, {72, 1}, {74, 1}, {76, 3}, {74, 1},           // A B C D E D
        {72, 1}, {71, 1}, {69, 1}, {67, 1}, {69, 2}, {71, 1}, {69, 1},  // C B A G A B A
        {67, 1}, {66, 1}, {67, 1}, {69, 1}, {71, 1}, {69, 1}, {67, 2},  // G F# G A B A G
    };
    static constexpr Note kLeft[] = {
        {43, 1}, {50, 1}, {55, 1}, {50, 1}, {43, 1}, {50, 1}, {55, 1}, {50, 1},  // G
        {48, 1}, {52, 1}, {55, 1}, {52, 1}, {45, 1}, {52, 1}, {57, 1}, {52, 1},  // C, Am
        {50, 1}, {54, 1}, {57, 1}, {54, 1}, {50, 1}, {54, 1}, {57, 1}, {54, 1},  // D
        {43, 1}, {47, 1}, {50, 1}, {47, 1}, {43, 1}, {50, 1}, {55, 1}, {50, 1},  // G
    };
    static_assert(std::size(kRight) == kPianoPieceRightNotes &&
                  std::size(kLeft) == kPianoPieceLeftNotes);

    MidiWriter writer(kTicksPerQuarter);
    writer.startTrack();
    writer.trackName(0, "Piano piece");
    writer.tempo(0, microsecondsPerQuarter);
    // With the controllers each hand has a channel of its own, so that they
    // act on its notes alone, however a reader groups a file's notes.
    const bool touched = touch == PianoTouch::kPedalAndControllers;
    writeHand(writer, "Right hand", kRight, std::size(kRight), 88, 0, touch, 100);
    writeHand(writer, "Left hand", kLeft, std::size(kLeft), 72, touched ? 1 : 0, touch, 80);
    return writer.finish();
}

}  // namespace Orv::Testing
