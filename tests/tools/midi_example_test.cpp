/*
 * Checks that the committed example MIDI file equals the bytes smallHoursMidi generates, then
 * imports those bytes and compares the import summary with a fixed string. A change to the piece,
 * or to how the importer maps its parts, makes one of the two tests fail.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "example_piece.h"
#include "midi/midi_import.h"

namespace Orv::Example {
namespace {

TEST(MidiExample, TheCommittedFileIsWhatTheGeneratorWrites) {
    std::ifstream in(ORVALY_EXAMPLE_MIDI, std::ios::binary);
    ASSERT_TRUE(in) << ORVALY_EXAMPLE_MIDI;
    const std::vector<uint8_t> committed{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    // The whole vectors are compared, so a difference in length fails as well as a changed byte.
    EXPECT_EQ(committed, smallHoursMidi())
        << "regenerate it: make_example_midi examples/small_hours.mid";
}

TEST(MidiExample, TheDefaultMappingPlacesEveryPart) {
    const Midi::ImportedSong imported = Midi::importMidiBytes(smallHoursMidi());
    EXPECT_EQ(Midi::importSummary(imported.report),
              "209 notes: kick 16, snare 16, hats 64, crash 2, lead 19, chords 24, high pad 4, saw "
              "bass 64; "
              "480 ticks per quarter note; tempo 110; notes at their times on ticks of tempo 220 "
              "(125 frames), within 1.4 ms; 80 drum strokes held to ring; skipped 1 other meta "
              "event");
}

}  // namespace
}  // namespace Orv::Example
