/*
 * Tests the composed song stream. The committed file must equal what composeSongStream produces,
 * and once decoded it must match fixed figures for its header, for each track's byte offset, event
 * counts, ticks and note range, and for note pairing with at most three notes held per track.
 * Other tests check that the score keeps to the key and gives every pluck enough length, that note
 * names, lines and drum bars parse as written, and that Score::encode puts releases before strikes
 * at one tick and throws on notes it cannot encode. The CommittedSong fixture reads and decodes
 * the file afresh for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "composition.h"
#include "engine/song_stream.h"
#include "notation.h"
#include "score.h"

namespace Orv::Composition {
namespace {

// Returns an empty vector when the file cannot be opened; callers turn that into an assertion
// failure that names the path.
std::vector<uint8_t> readCommittedSong() {
    std::ifstream in(ORVALY_COMMITTED_SONG, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SongComposition, RegeneratesTheCommittedStreamByteForByte) {
    const std::vector<uint8_t> committed = readCommittedSong();
    ASSERT_FALSE(committed.empty()) << "cannot read " << ORVALY_COMMITTED_SONG;
    const std::vector<uint8_t> composed = composeSongStream();
    ASSERT_EQ(composed.size(), committed.size());
    // The sizes are already equal, so mismatch never reads past committed; at equals
    // composed.end() only when every byte agrees.
    const auto [at, unused] = std::mismatch(composed.begin(), composed.end(), committed.begin());
    EXPECT_EQ(at, composed.end()) << "first difference at byte " << (at - composed.begin())
                                  << "; rerun compose_song to rewrite " << ORVALY_COMMITTED_SONG;
}

// What the player and the sound set-up rely on, checked on the committed file.
class CommittedSong : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = readCommittedSong();
        ASSERT_FALSE(bytes.empty()) << "cannot read " << ORVALY_COMMITTED_SONG;
        // Decoding runs only after the emptiness check, because a fatal assertion in SetUp stops
        // the test before its body runs.
        song = decodeSong(bytes);
    }

    std::vector<uint8_t> bytes;
    Song song;
};

TEST_F(CommittedSong, HeaderOpeningBytesAndLength) {
    EXPECT_EQ(bytes.size(), 27295u);
    EXPECT_EQ(song.byteLength, bytes.size());
    EXPECT_EQ(song.tempo, 170u);
    EXPECT_EQ(song.tracks.size(), 11u);
    // 11 tracks, tempo 170, track 0 with 392 events opening on a note-on of
    // 57 at velocity 127 at tick 2352 and its note-off 47 ticks later.
    const std::array<uint8_t, 21> opening = {0x0B, 0x00, 0x00, 0x00, 0xAA, 0x00, 0x00,
                                             0x00, 0x88, 0x01, 0x00, 0x00, 0x01, 0x30,
                                             0x09, 0x39, 0x7F, 0x00, 0x2F, 0x00, 0x39};
    ASSERT_GE(bytes.size(), opening.size());
    // The stream is little-endian. 0B 00 00 00 is the track count and AA 00 00 00 is 170; 88 01 00
    // 00 is track 0's 392 events. A note-on follows as type 01, a 16-bit gap 30 09 = 2352, note
    // 0x39 and velocity 0x7F. The note-off is type 00, gap 2F 00 = 47 and note 0x39, with no
    // velocity byte.
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), bytes.begin()));
}

// blockOffset is the byte offset where the track's block starts in the stream; events counts
// note-ons and note-offs together.
struct TrackFigures {
    std::size_t blockOffset;
    std::size_t events;
    std::size_t noteOns;
    uint32_t firstTick;
    uint32_t lastTick;
    uint8_t lowestNote;
    uint8_t highestNote;
};

// Each offset is the previous one plus 4, plus 5 per note-on and 4 per note-off. Kick: 8 + 4 + 196
// × 5 + 196 × 4 = 1776, where boom starts, and boom then ends at 1776 + 4 + 3 × 9 = 1807.
constexpr TrackFigures kTrackFigures[] = {
    {8, 392, 196, 2352, 34176, 57, 57},       // kick
    {1776, 6, 3, 9600, 34200, 57, 57},        // boom
    {1807, 360, 180, 2304, 34128, 57, 57},    // snare
    {3431, 1200, 600, 0, 34176, 57, 62},      // hats
    {8835, 14, 7, 3072, 34266, 57, 57},       // crash
    {8902, 474, 237, 9600, 40368, 50, 74},    // lead
    {11039, 572, 286, 0, 34170, 50, 74},      // plucks
    {13617, 1730, 865, 9600, 40344, 31, 79},  // pad chords
    {21406, 414, 207, 9600, 41064, 57, 94},   // high pad
    {23273, 402, 201, 0, 21887, 14, 62},      // sub-bass
    {25086, 490, 245, 15744, 34216, 14, 58},  // saw bass
};

TEST_F(CommittedSong, EveryTrackMatchesItsFigures) {
    ASSERT_EQ(song.tracks.size(), std::size(kTrackFigures));
    // The header takes 8 bytes, the track count and the tempo, before the first track's block.
    std::size_t blockOffset = 8;
    for (std::size_t t = 0; t < song.tracks.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const std::vector<NoteEvent>& events = song.tracks[t];
        const TrackFigures& expected = kTrackFigures[t];
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(blockOffset, expected.blockOffset);
        EXPECT_EQ(events.size(), expected.events);
        EXPECT_EQ(events.front().tick, expected.firstTick);
        EXPECT_EQ(events.back().tick, expected.lastTick);
        std::size_t noteOns = 0;
        uint8_t lowest = 255;
        uint8_t highest = 0;
        // Each track block opens with its 4-byte event count.
        blockOffset += 4;
        for (const NoteEvent& event : events) {
            // A note-on takes type, a two-byte gap, note and velocity; a note-off takes the same
            // without the velocity.
            blockOffset += event.type == NoteEvent::kNoteOn ? 5 : 4;
            if (event.type != NoteEvent::kNoteOn) continue;
            ++noteOns;
            lowest = std::min(lowest, event.note);
            highest = std::max(highest, event.note);
        }
        EXPECT_EQ(noteOns, expected.noteOns);
        EXPECT_EQ(lowest, expected.lowestNote);
        EXPECT_EQ(highest, expected.highestNote);
    }
    // The last block must end exactly at the end of the file: 25086 + 4 + 245 × 9 = 27295, so no
    // bytes trail after it.
    EXPECT_EQ(blockOffset, bytes.size());
}

// Held means between a note-on and the note-off of its note, in stream order:
// a note-off and a note-on at the same tick count in the order they appear.
TEST_F(CommittedSong, NotesPairUpAndNoTrackHoldsMoreThanThree) {
    for (std::size_t t = 0; t < song.tracks.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        std::array<int, 256> held{};
        int heldTotal = 0;
        int mostHeld = 0;
        for (const NoteEvent& event : song.tracks[t]) {
            if (event.type == NoteEvent::kNoteOn) {
                // A second note-on of a held note would be released by the
                // same note-off, leaving the first without its own.
                EXPECT_EQ(held[event.note], 0)
                    << "note " << int(event.note) << " struck again at " << event.tick;
                ++held[event.note];
                ++heldTotal;
            } else {
                ASSERT_EQ(event.type, NoteEvent::kNoteOff);
                EXPECT_EQ(held[event.note], 1)
                    << "note-off of unheld note " << int(event.note) << " at " << event.tick;
                // Subtracting the actual count, rather than 1, keeps heldTotal equal to the sum of
                // held even after a failed expectation.
                heldTotal -= held[event.note];
                held[event.note] = 0;
            }
            // Taken after every event, so a note-off that comes before a note-on at the same tick
            // does not count as an overlap.
            mostHeld = std::max(mostHeld, heldTotal);
        }
        EXPECT_EQ(heldTotal, 0) << "notes left sounding at the end";
        EXPECT_LE(mostHeld, 3);
        EXPECT_EQ(song.tracks[t].back().type, NoteEvent::kNoteOff);
    }
}

TEST_F(CommittedSong, SongWideCountsAndRanges) {
    std::size_t noteOns = 0;
    std::size_t noteOffs = 0;
    uint8_t lowestNote = 255, highestNote = 0, softest = 255, loudest = 0;
    uint32_t latestTick = 0;
    std::vector<std::size_t> tracksAtLatest;
    for (std::size_t t = 0; t < song.tracks.size(); ++t) {
        for (const NoteEvent& event : song.tracks[t]) {
            if (event.type == NoteEvent::kNoteOn) {
                ++noteOns;
                lowestNote = std::min(lowestNote, event.note);
                highestNote = std::max(highestNote, event.note);
                softest = std::min(softest, event.velocity);
                loudest = std::max(loudest, event.velocity);
            } else if (event.type == NoteEvent::kNoteOff) {
                ++noteOffs;
            }
        }
        // Collects the tracks that end at the latest tick. A later end clears the list, while a
        // tie adds to it, so two tracks sharing the last tick would both be listed.
        const uint32_t trackEnd = song.tracks[t].back().tick;
        if (trackEnd > latestTick) tracksAtLatest.clear();
        if (trackEnd >= latestTick) tracksAtLatest.push_back(t);
        latestTick = std::max(latestTick, trackEnd);
    }
    EXPECT_EQ(noteOns, 3027u);
    EXPECT_EQ(noteOffs, 3027u);  // together with the note-ons, every event: no other type
    EXPECT_EQ(lowestNote, 14);
    EXPECT_EQ(highestNote, 94);
    EXPECT_EQ(softest, 2);
    EXPECT_EQ(loudest, 127);
    EXPECT_EQ(latestTick, 41064u);
    EXPECT_EQ(tracksAtLatest, std::vector<std::size_t>{kHighPadTrack});
}

// Rules of the sound that the stream's format cannot express.
TEST(SongComposition, KeepsToTheKeyAndLetsEveryPluckDecay) {
    const Score score = composeSong();
    // D minor, with C sharp as the leading tone of the A major chord; by pitch
    // class from C: C C# D Eb E F F# G Ab A Bb B.
    constexpr std::array<bool, 12> kInKey = {true,  true, true,  false, true, true,
                                             false, true, false, true,  true, false};
    for (uint32_t track :
         {kLeadTrack, kPlucksTrack, kChordsTrack, kHighPadTrack, kSubBassTrack, kSawBassTrack}) {
        // note % 12 gives the pitch class counted from C, since C4 is 60. Note 61 (C sharp) maps
        // to index 1 and is in key; note 63 (E flat) maps to 3 and is not.
        for (const ScoreNote& note : score.notes(track))
            EXPECT_TRUE(kInKey[note.note % 12]) << "track " << track << ", note " << int(note.note)
                                                << " at tick " << note.startTick;
    }
    // The pluck's envelope has sustain 0, so its release slope is 0: a note
    // released before the 1 ms attack and 0.1 s decay are over would keep its
    // level and drone on. One tick is 162 frames.
    const double envelopeTicks = (0.001 + 0.1) * 44100.0 / 162.0;
    for (const ScoreNote& note : score.notes(kPlucksTrack))
        EXPECT_GT(note.lengthTicks, envelopeTicks) << "pluck at tick " << note.startTick;
}

TEST(SongNotation, NoteNamesLinesAndBars) {
    struct Name {
        const char* text;
        int number;
    };
    const Name names[] = {{"A4", 69},  {"C4", 60}, {"B3", 59}, {"Bb3", 58},
                          {"C#5", 73}, {"D0", 14}, {"Bb6", 94}};
    // A4 is 69 and C4 is 60, so octave numbers change at C: B3 is 59, D0 is 12 + 2 = 14, and Bb6
    // is 84 + 10 = 94.
    for (const Name& name : names) EXPECT_EQ(noteNumber(name.text), name.number) << name.text;
    // By the same arithmetic, Ab10 and Cb-1 would be 140 and -1, outside 0 to 127.
    for (const char* bad : {"H4", "A", "A#", "Ab10", "Cb-1"})
        EXPECT_THROW(noteNumber(bad), std::invalid_argument) << bad;

    // The rest fills steps 0 to 2 and produces no LineNote, which is why there are 5 notes. The
    // notes then start at steps 2, 4, 10 and 12; A4:4 ends on step 16, where the first bar line
    // stands, and F4 runs from 16 to 32.
    const std::vector<LineNote> line = parseLine("-:2 A4:2 D5:6! C5:2? A4:4 | F4:16 |");
    ASSERT_EQ(line.size(), 5u);
    EXPECT_EQ(line[0].startStep, 2u);
    EXPECT_EQ(line[1].note, 74);
    EXPECT_EQ(line[1].stress, Stress::kAccent);
    EXPECT_EQ(line[2].stress, Stress::kSoft);
    EXPECT_EQ(line[4].startStep, 16u);
    EXPECT_EQ(line[4].lengthSteps, 16u);
    EXPECT_EQ(lineLengthSteps("-:2 A4:2 D5:6! C5:2? A4:4 | F4:16 |"), 32u);
    EXPECT_THROW(parseLine("A4:6 | F4:10"), std::invalid_argument);  // bar line off the bar
    EXPECT_THROW(parseLine("A4:0"), std::invalid_argument);

    // Letters strike at steps 2, 6 and 11, and each note lasts until the next '-' or the bar's
    // end. K runs from 2 to the rest at 5, giving 3 steps; x runs from 6 to 10, giving 4; y runs
    // from 11 to 16, giving 5.
    const std::vector<StepOnset> bar = parseBar("..K..-x...-y....");
    ASSERT_EQ(bar.size(), 3u);
    EXPECT_EQ(bar[0].step, 2u);
    EXPECT_EQ(bar[0].lengthSteps, 3u);  // the rest at step 5 ends it
    EXPECT_EQ(bar[1].lengthSteps, 4u);
    EXPECT_EQ(bar[2].lengthSteps, 5u);
    EXPECT_THROW(parseBar("x..."), std::invalid_argument);
}

TEST(SongScore, EncodesReleasesBeforeStrikesAtOneTick) {
    Score score(2, 120);
    // Note 60 is held from tick 100 and released at 150, the same tick at which the next two notes
    // strike.
    score.add(0, {100, 50, 60, 90});
    score.add(0, {150, 10, 60, 2});  // the same note again as the first ends
    score.add(0, {150, 10, 64, 127});
    // Track 1 stays empty.
    const Song decoded = decodeSong(score.encode());
    EXPECT_EQ(decoded.tempo, 120u);
    ASSERT_EQ(decoded.tracks.size(), 2u);
    EXPECT_TRUE(decoded.tracks[1].empty());
    struct Expect {
        uint8_t type;
        uint32_t tick;
        uint8_t note;
    };
    // Type 1 is a note-on and type 0 a note-off, as in the committed header. At tick 150 the
    // release of the first 60 comes before both strikes, so a pitch can be struck again on the
    // tick where it ends.
    const Expect expected[] = {{1, 100, 60}, {0, 150, 60}, {1, 150, 60},
                               {1, 150, 64}, {0, 160, 60}, {0, 160, 64}};
    ASSERT_EQ(decoded.tracks[0].size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(decoded.tracks[0][i].type, expected[i].type) << i;
        EXPECT_EQ(decoded.tracks[0][i].tick, expected[i].tick) << i;
        EXPECT_EQ(decoded.tracks[0][i].note, expected[i].note) << i;
    }
    // Event 2 is the restrike of 60, and it keeps its own velocity of 2.
    EXPECT_EQ(decoded.tracks[0][2].velocity, 2);
}

TEST(SongScore, RejectsNotesThePlayerCouldNotPairOrReach) {
    struct Case {
        const char* name;
        ScoreNote first;
        ScoreNote second;
    };
    // The last case puts its note-on 65536 ticks after the first note's note-off at 100, one more
    // than a 16-bit gap can hold.
    const Case cases[] = {
        {"struck again while held", {0, 100, 60, 90}, {50, 100, 60, 90}},
        {"zero length", {0, 100, 60, 90}, {200, 0, 62, 90}},
        {"velocity 0", {0, 100, 60, 90}, {200, 10, 62, 0}},
        {"gap beyond 16 bits", {0, 100, 60, 90}, {100 + 65536, 10, 62, 90}},
    };
    for (const Case& c : cases) {
        Score score(1, 170);
        score.add(0, c.first);
        score.add(0, c.second);
        // add accepts both notes; the rejection comes from encode, as std::logic_error or a type
        // derived from it.
        EXPECT_THROW(score.encode(), std::logic_error) << c.name;
    }
}

}  // namespace
}  // namespace Orv::Composition
