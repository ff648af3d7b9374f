/*
 * Checks the MIDI file reader against files made by MidiWriter and against hand-built bytes from
 * MidiBytes. Round trips write tracks, read them back with readMidiFile and compare each event's
 * absolute tick, status, data bytes and payload. Malformed input must throw MidiFormatError, whose
 * offset points at the byte at fault and whose message names the problem. Every expected offset
 * follows from the layout: a 14-byte header, then chunks of a 4-byte type and a 4-byte big-endian
 * length.
 */
#include "midi/midi_file.h"

#include <gtest/gtest.h>

#include "midi_bytes.h"

namespace Orv::Midi {
namespace {

using Testing::MidiBytes;

// Track 0 reads back as the tempo plus one closing event. Track 1 reads back as five events: the
// name, the program change, two notes and the end-of-track that finish appends.
TEST(MidiFile, WriterOutputReadsBackEventForEvent) {
    MidiWriter writer(480);
    writer.startTrack();
    writer.tempo(0, 500000);
    writer.startTrack();
    writer.trackName(0, "Piano");
    writer.programChange(0, 2, 5);
    writer.channelMessage(10, kNoteOn | 2, 60, 100);
    // 0x0FFFFFFF is the largest value a four-byte variable-length number holds, so this delta
    // still fits one event and lands on tick 10 + 0x0FFFFFFF.
    writer.channelMessage(0x0FFFFFFF + 10, kNoteOff | 2, 60, 64);  // the longest delta there is
    const MidiFile file = readMidiFile(writer.finish());

    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.ticksPerQuarter, 480);
    ASSERT_EQ(file.tracks.size(), 2u);
    ASSERT_EQ(file.tracks[0].size(), 2u);
    EXPECT_TRUE(file.tracks[0][0].isMeta(kMetaTempo));
    // 500000 microseconds per quarter note is 0x07A120, kept as three big-endian bytes.
    EXPECT_EQ(file.payload(file.tracks[0][0]), std::string_view("\x07\xA1\x20", 3));
    const auto& events = file.tracks[1];
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(file.payload(events[0]), "Piano");
    EXPECT_EQ(events[1].kind(), kProgramChange);
    EXPECT_EQ(events[1].data1, 5);
    EXPECT_EQ(events[2].status, kNoteOn | 2);
    EXPECT_EQ(events[2].tick, 10u);
    EXPECT_EQ(events[3].kind(), kNoteOff);
    EXPECT_EQ(events[3].channel(), 2);
    EXPECT_EQ(events[3].tick, 0x0FFFFFFFu + 10);
    EXPECT_TRUE(events[4].isMeta(kMetaEndOfTrack));
    // End-of-track is written with delta 0, so it shares the last note's tick.
    EXPECT_EQ(events[4].tick, events[3].tick);
}

TEST(MidiFile, WriterBridgesGapsBeyondTheLongestDelta) {
    MidiWriter writer(96);
    writer.startTrack();
    // This gap of 3 × 0x0FFFFFFF + 5 exceeds one delta. The track therefore reads back as three
    // events before the note (the first a text meta event, the third at 3 × 0x0FFFFFFF), then the
    // note and end-of-track.
    writer.channelMessage(3 * 0x0FFFFFFFull + 5, kNoteOn, 60, 100);
    const MidiFile file = readMidiFile(writer.finish());
    const auto& events = file.tracks[0];
    ASSERT_EQ(events.size(), 5u);
    EXPECT_TRUE(events[0].isMeta(kMetaText));
    EXPECT_EQ(events[2].tick, 3 * 0x0FFFFFFFull);
    EXPECT_EQ(events[3].tick, 3 * 0x0FFFFFFFull + 5);
    EXPECT_EQ(events[3].status, kNoteOn);
}

TEST(MidiFile, ReadsRunningStatusAndSkipsWhatIsNotATrack) {
    const auto bytes = MidiBytes()
                           .header(0, 1, 96)
                           .text("XFIH")
                           .u32(3)
                           .raw({1, 2, 3})                        // an unknown chunk
                           .track({0x00, 0x90, 60,   100,         // note-on
                                   0x10, 64,   90,                // running status: another note-on
                                   0x00, 0xF0, 0x02, 0x43, 0xF7,  // system exclusive
                                   0x08, 60,   0,                 // running status survives it
                                   0x81, 0x00, 0xC0, 7,           // two-byte delta, program change
                                   0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90})  // after the end: not read
                           .raw({0xDE, 0xAD})  // after the last track: ignored
                           .bytes;
    const MidiFile file = readMidiFile(bytes);
    EXPECT_EQ(file.unknownChunks, 1u);
    ASSERT_EQ(file.tracks.size(), 1u);
    const auto& events = file.tracks[0];
    // The six events are two note-ons, the system exclusive, the velocity-0 note-on, the program
    // change and end-of-track. The note-on placed after end-of-track is never parsed.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[1].status, 0x90);
    EXPECT_EQ(events[1].data1, 64);
    EXPECT_EQ(events[1].tick, 16u);
    EXPECT_EQ(events[2].status, kSystemExclusive);
    EXPECT_EQ(events[2].payloadLength, 2u);
    EXPECT_EQ(events[3].status, 0x90);
    // A note-on with velocity 0 keeps status 0x90; the reader does not turn it into a note-off.
    EXPECT_EQ(events[3].data2, 0);
    EXPECT_EQ(events[4].kind(), kProgramChange);
    // The deltas 0x10 and 0x08, plus the two-byte 0x81 0x00 (1 × 128 + 0), sum to 152.
    EXPECT_EQ(events[4].tick, 16u + 8 + 128);
}

TEST(MidiFile, RefusesMalformedFilesWithTheOffset) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::size_t offset;
    };
    const auto oneTrack = [](std::initializer_list<uint8_t> events) {
        return MidiBytes().header(1, 1, 96).track(events).bytes;
    };
    // Header fields sit at 8 (format), 10 (track count) and 12 (division). oneTrack's events begin
    // at byte 22. So "event cut" runs out at 25, the chunk's end, and "meta data past the chunk"
    // points at 26, where its data would start.
    const Case cases[] = {
        {"not a MIDI file", MidiBytes().text("RIFF").u32(6).bytes, 0},
        {"header cut", MidiBytes().text("MThd").u32(6).u16(1).bytes, 4},
        {"header length 2", MidiBytes().text("MThd").u32(2).u16(1).u16(1).u16(96).bytes, 4},
        {"format 2", MidiBytes().header(2, 1, 96).track({0, 0xFF, 0x2F, 0}).bytes, 8},
        {"format 7", MidiBytes().header(7, 1, 96).bytes, 8},
        {"format 0 with two tracks", MidiBytes().header(0, 2, 96).bytes, 10},
        {"SMPTE division", MidiBytes().header(1, 0, 0xE728).bytes, 12},
        {"division 0", MidiBytes().header(1, 0, 0).bytes, 12},
        {"absurd track count", MidiBytes().header(1, 65535, 96).track({}).bytes, 10},
        {"missing track", MidiBytes().header(1, 2, 96).track({}).text("XFIH").u32(0).bytes, 30},
        {"chunk claims 4 GB",
         MidiBytes().header(1, 1, 96).text("MTrk").u32(0xFFFFFFF0).raw({0, 0x90}).bytes, 18},
        {"number of five bytes", oneTrack({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1}), 22},
        {"number cut by the chunk", oneTrack({0x00, 0x90, 60, 100, 0x81}), 26},
        {"running status first", oneTrack({0x00, 60, 100}), 23},
        {"running status after a meta only", oneTrack({0x00, 0xFF, 0x01, 0x00, 0x00, 60, 100}), 27},
        {"status where data belongs", oneTrack({0x00, 0x90, 60, 0x80}), 25},
        {"system common status", oneTrack({0x00, 0xF4}), 23},
        {"event cut", oneTrack({0x00, 0x90, 60}), 25},
        {"meta data past the chunk", oneTrack({0x00, 0xFF, 0x03, 0x10, 'a'}), 26},
        {"system exclusive past the chunk", oneTrack({0x00, 0xF0, 0x7F, 0x01}), 25},
    };
    for (const Case& c : cases) {
        try {
            readMidiFile(c.bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const MidiFormatError& error) {
            EXPECT_EQ(error.offset(), c.offset) << c.name << ": " << error.what();
            // An offset may equal the input size, as for "missing track" at 30, but never pass it.
            EXPECT_LE(error.offset(), c.bytes.size()) << c.name;
        }
    }
}

TEST(MidiFile, MessagesSayWhatIsWrong) {
    const auto messageOf = [](const std::vector<uint8_t>& bytes) {
        try {
            readMidiFile(bytes);
        } catch (const MidiFormatError& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(messageOf(MidiBytes().header(2, 1, 96).bytes),
              "format 2 (independent patterns) is not supported; save the song as format 0 or 1 "
              "(at byte 8)");
    // 0xE728's high byte is -25 in two's complement, the frames per second; its low byte 0x28 is
    // 40 ticks per frame.
    EXPECT_EQ(messageOf(MidiBytes().header(1, 0, 0xE728).bytes),
              "the file counts time in SMPTE frames (25 per second, 40 ticks each); "
              "save it with ticks per quarter note (at byte 12)");
    // Byte 18 is the track chunk's length field, and nothing follows it.
    EXPECT_EQ(messageOf(MidiBytes().header(1, 1, 96).text("MTrk").u32(0xFFFFFFFF).bytes),
              "chunk length 4294967295 runs past the end: 0 bytes follow (at byte 18)");
    // A Standard MIDI File wrapped in a RIFF form (little-endian lengths),
    // after a chunk of another type.
    const std::vector<uint8_t> riff =
        MidiBytes()
            .text("RIFF")
            .raw({46, 0, 0, 0})
            .text("RMIDLIST")
            .raw({1, 0, 0, 0, 'x', 0})  // odd length: a pad byte follows
            .text("data")
            .raw({22, 0, 0, 0})
            .header(0, 1, 96)
            .track({})
            .bytes;
    // The RIFF header takes 12 bytes, and the LIST chunk takes 8 plus one data byte plus a pad
    // byte. The data chunk's header adds 8 more, so the Standard MIDI File starts at 12 + 10 + 8 =
    // 30.
    EXPECT_TRUE(isRiffMidiFile(riff));
    EXPECT_EQ(messageOf(riff),
              "a RIFF MIDI file (RMID), not a Standard MIDI File: save it as a .mid file, or "
              "keep only the Standard MIDI File in its \"data\" chunk, which starts at byte 30 "
              "(at byte 0)");
}

}  // namespace
}  // namespace Orv::Midi
