/*
 * Checks the song stream codec. decodeSong turns bytes into per-track events with absolute ticks
 * and reports malformed input as a SongFormatError carrying a byte offset; encodeSong writes a
 * decoded song back to the same bytes. The offsets below rest on this layout: a track count at
 * byte 0 and the tempo at byte 4. Each track then has a four-byte event count, followed by
 * five-byte note-ons and four-byte events of every other type.
 */
#include "engine/song_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "song/song_data.h"
#include "support/stream_builder.h"

namespace Orv {
namespace {

using Testing::StreamBuilder;

TEST(SongStream, DecodesEventsOfBothLengthsWithRunningTicks) {
    StreamBuilder stream(3, 170);
    // Each delta adds to the track's running tick: 10, 10, 57, 60, then 60 + 65535 = 65595.
    stream.track(5)
        .noteOn(10, 60, 127)  // 5 bytes
        .noteOn(0, 64, 2)     // chord: delta 0
        .noteOff(47, 60)      // 4 bytes
        .event(7, 3, 61)      // unknown type: 4 bytes, no velocity
        .noteOff(65535, 64);
    stream.track(0);
    stream.track(1).noteOn(300, 14, 100);

    const Song song = decodeSong(stream.bytes);
    EXPECT_EQ(song.tempo, 170u);
    EXPECT_EQ(song.byteLength, stream.bytes.size());
    ASSERT_EQ(song.tracks.size(), 3u);
    const auto& t0 = song.tracks[0];
    ASSERT_EQ(t0.size(), 5u);
    struct Expect {
        uint8_t type;
        uint32_t tick;
        uint8_t note;
        uint8_t velocity;
    };
    const Expect expected[] = {
        {1, 10, 60, 127}, {1, 10, 64, 2}, {0, 57, 60, 0}, {7, 60, 61, 0}, {0, 65595, 64, 0}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(t0[i].type, expected[i].type) << i;
        EXPECT_EQ(t0[i].tick, expected[i].tick) << i;
        EXPECT_EQ(t0[i].note, expected[i].note) << i;
        EXPECT_EQ(t0[i].velocity, expected[i].velocity) << i;
    }
    EXPECT_TRUE(song.tracks[1].empty());
    EXPECT_EQ(song.tracks[2][0].tick, 300u);  // every track counts from tick 0
}

TEST(SongStream, RejectsMalformedStreamsWithTheOffset) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t offset;
    };
    // Drops the last cut bytes, so the error falls at the first missing byte.
    auto truncated = [](std::vector<uint8_t> bytes, size_t cut) {
        bytes.resize(bytes.size() - cut);
        return bytes;
    };
    const auto oneNote = StreamBuilder(1, 120).track(1).noteOn(0, 60, 100).bytes;
    const auto twoNotes = StreamBuilder(1, 120).track(2).noteOn(0, 60, 100).noteOff(10, 60).bytes;
    // oneNote is an 8-byte header, a count at 8 and a note-on at 12 to 16, so cutting one byte
    // fails at 16; twoNotes fails at 20 the same way. A count that cannot fit the bytes left is
    // refused where it sits. Two tracks need at least 16 bytes, so "missing track block" with 12
    // fails at 0. "second block cut" has 16 bytes and fails only at the second count, at 16.
    const Case cases[] = {
        {"empty", {}, 0},
        {"header cut", {1, 0, 0, 0, 120, 0}, 4},
        {"negative tracks", StreamBuilder(-1, 120).bytes, 0},
        {"absurd tracks", StreamBuilder(0x7FFFFFFF, 120).track(0).bytes, 0},
        {"tempo 0", StreamBuilder(0, 0).bytes, 4},
        {"tempo too fast", StreamBuilder(0, 27563).bytes, 4},
        {"negative tempo", StreamBuilder(0, -170).bytes, 4},
        {"missing track block", StreamBuilder(2, 120).track(0).bytes, 0},
        {"second block cut", StreamBuilder(2, 120).track(1).noteOff(0, 1).bytes, 16},
        {"event count past the end", StreamBuilder(1, 120).track(1000).noteOff(0, 1).bytes, 8},
        {"negative event count", StreamBuilder(1, 120).track(-2).bytes, 8},
        {"velocity cut", truncated(oneNote, 1), 16},
        {"note-off cut", truncated(twoNotes, 1), 20},
    };
    for (const Case& c : cases) {
        try {
            decodeSong(c.bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const SongFormatError& error) {
            EXPECT_EQ(error.offset(), c.offset) << c.name << ": " << error.what();
        }
    }
    // Tempos 1 and 27562 are the accepted bounds; 0 and 27563 fail above.
    EXPECT_NO_THROW(decodeSong(StreamBuilder(0, 27562).bytes));
    EXPECT_NO_THROW(decodeSong(StreamBuilder(0, 1).bytes));
}

TEST(SongStream, RefusesMoreTracksThanTheLimitBeforeDecodingThem) {
    struct Case {
        int32_t tracks;
        uint32_t limit;
        bool accepted;
    };
    // A count equal to the limit passes and one more is refused, even zero tracks against limit
    // zero.
    const Case cases[] = {{0, 0, true},  {1, 0, false},      {3, 3, true},
                          {4, 3, false}, {1024, 1024, true}, {1025, kMaxSongTracks, false}};
    for (const Case& c : cases) {
        StreamBuilder stream(c.tracks, 170);
        for (int32_t t = 0; t < c.tracks; ++t) stream.track(0);
        try {
            EXPECT_EQ(decodeSong(stream.bytes, c.limit).tracks.size(), size_t(c.tracks))
                << c.tracks;
            EXPECT_TRUE(c.accepted) << c.tracks << " tracks accepted with limit " << c.limit;
        } catch (const SongFormatError& error) {
            EXPECT_FALSE(c.accepted) << c.tracks << ": " << error.what();
            EXPECT_EQ(error.offset(), 0u);
            EXPECT_EQ(std::string(error.what()),
                      "track count " + std::to_string(c.tracks) + " is more than the " +
                          std::to_string(c.limit) + " a song may have (at byte 0)");
        }
    }
    // The limit comes after the checks that need no allocation: a count that
    // does not fit the bytes is reported as such.
    try {
        // Five thousand tracks in an 8-byte stream fail the size check before the limit of 1024 is
        // consulted.
        decodeSong(StreamBuilder(5000, 170).bytes, 1024);
        ADD_FAILURE() << "accepted";
    } catch (const SongFormatError& error) {
        EXPECT_NE(std::string(error.what()).find("does not fit"), std::string::npos)
            << error.what();
    }
}

TEST(SongStream, RejectsTicksBeyondThe32BitRange) {
    StreamBuilder stream(1, 120);
    // 65537 deltas of 65535 sum exactly to 4,294,967,295, the largest 32-bit value, so the 65538th
    // carries the last tick past it.
    const int32_t count = 65538;
    stream.track(count);
    for (int32_t i = 0; i < count; ++i) stream.noteOff(65535, 1);
    EXPECT_THROW(decodeSong(stream.bytes), SongFormatError);
}

TEST(SongStream, BuiltInStreamDecodesWhole) {
    const auto bytes = builtInSongStream();
    const Song song = decodeSong(bytes);
    // byteLength equal to the input size shows the decoder used every byte.
    EXPECT_EQ(song.byteLength, bytes.size());
    EXPECT_EQ(song.tracks.size(), 11u);
    EXPECT_EQ(song.tempo, 170u);
}

TEST(SongStream, EncodeWritesBackTheDecodedBytes) {
    // Tempo 27562, a zero velocity and note 255 sit at the edges of their fields.
    StreamBuilder stream(3, 27562);
    stream.track(5)
        .noteOn(10, 60, 127)
        .noteOn(0, 64, 0)
        .noteOff(47, 60)
        .event(7, 3, 255)
        .noteOff(65535, 64);
    stream.track(0);
    stream.track(1).noteOn(300, 14, 100);
    EXPECT_EQ(encodeSong(decodeSong(stream.bytes)), stream.bytes);

    const auto builtIn = builtInSongStream();
    EXPECT_TRUE(std::ranges::equal(encodeSong(decodeSong(builtIn)), builtIn));
}

TEST(SongStream, EncodeRefusesTicksTheDeltaCannotReach) {
    // A delta is at most 65535: 100 + 65535 is reachable from tick 100 and one tick more is not. A
    // tick before its predecessor is refused as well.
    const NoteEvent on{NoteEvent::kNoteOn, 100, 60, 90};
    const NoteEvent off{NoteEvent::kNoteOff, 100 + 65535, 60, 0};
    Song song;
    song.tempo = 120;
    song.tracks = {{on, off}};
    EXPECT_NO_THROW(encodeSong(song));
    song.tracks[0][1].tick += 1;  // one tick too far
    EXPECT_THROW(encodeSong(song), std::invalid_argument);
    song.tracks[0] = {on, {NoteEvent::kNoteOff, 99, 60, 0}};  // backwards
    EXPECT_THROW(encodeSong(song), std::invalid_argument);
}

}  // namespace
}  // namespace Orv
