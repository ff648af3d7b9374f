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

void writeHand(MidiWriter& writer, const char* name, const Note* notes, std::size_t count,
               uint8_t velocity) {
    writer.startTrack();
    writer.trackName(0, name);
    uint64_t tick = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const uint64_t length = notes[i].eighths * kEighth;
        // Played legato but released a little early, as a player would.
        writer.channelMessage(tick, kNoteOn, notes[i].note, velocity);
        writer.channelMessage(tick + length - 20, kNoteOff, notes[i].note, 64);
        tick += length;
    }
}

constexpr uint32_t kBar = 4 * kTicksPerQuarter;
constexpr uint32_t kPieceBars = 4;

// A track of its own on the hands' channel: pedal down just after each
// half bar starts and up just before the next, as a player changes it; the
// volume once; the expression rising through the third bar and back to
// full at the fourth.
void writeControllers(MidiWriter& writer) {
    struct Change {
        uint64_t tick;
        uint8_t controller;
        uint8_t value;
    };
    std::vector<Change> changes = {{0, kVolumeController, 90}};
    for (uint32_t half = 0; half < 2 * kPieceBars; ++half) {
        const uint64_t start = uint64_t(half) * kBar / 2;
        changes.push_back({start + 24, kSustainPedalController, 127});
        changes.push_back({start + kBar / 2 - 12, kSustainPedalController, 0});
    }
    for (uint32_t step = 0; step < 8; ++step) {
        changes.push_back({2 * kBar + step * kBar / 8 + 6, kExpressionController,
                           uint8_t(60 + 8 * step)});
    }
    changes.push_back({3 * kBar, kExpressionController, 127});
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.tick < b.tick; });
    writer.startTrack();
    writer.trackName(0, "Pedal");
    for (const Change& change : changes) {
        writer.channelMessage(change.tick, kController, change.controller, change.value);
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
    writeHand(writer, "Right hand", kRight, std::size(kRight), 88);
    writeHand(writer, "Left hand", kLeft, std::size(kLeft), 72);
    if (touch == PianoTouch::kPedalAndControllers) {
        writeControllers(writer);
    }
    return writer.finish();
}

}  // namespace Orv::Testing
