#include "piano_piece.h"

#include <iterator>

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

}  // namespace

std::vector<uint8_t> pianoPieceMidi() {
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
    writer.tempo(0, 600000);  // 100 beats per minute
    writeHand(writer, "Right hand", kRight, std::size(kRight), 88);
    writeHand(writer, "Left hand", kLeft, std::size(kLeft), 72);
    return writer.finish();
}

}  // namespace Orv::Testing
