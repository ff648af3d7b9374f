// The checks of outside input: every malformed song stream or recordings
// file gives an error naming the file and the byte offset.

#include "render/render_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midi/midi_export.h"
#include "samples/embedded_samples.h"
#include "samples/recordings_data.h"
#include "samples/sample_bank.h"
#include "song/song_data.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace Orv {
namespace {

using Testing::StreamBuilder;
using Testing::TempDir;
using Bytes = std::vector<uint8_t>;

// Appends zero bytes, either to give a header the room its counts claim or to leave bytes after
// the last block.
Bytes withTail(Bytes bytes, size_t extra) {
    bytes.resize(bytes.size() + extra, 0);
    return bytes;
}

// The built-in song's stream as a byte vector, the well-formed base several cases alter.
Bytes builtInSong() {
    const auto stream = builtInSongStream();
    return {stream.begin(), stream.end()};
}

// Writes each case's bytes to its own numbered file in a temporary directory the fixture owns, so
// messages can be checked against a real path.
class InputFileTest : public testing::Test {
protected:
    std::string write(const Bytes& bytes) {
        const std::string path = (dir.path / ("input" + std::to_string(files++) + ".bin")).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    TempDir dir;
    int files = 0;
};

TEST_F(InputFileTest, EveryMalformedSongNamesTheFileAndTheOffset) {
    // Each case names the offset the error must report and a phrase of its reason. The offsets
    // trace the reader's walk: track count at byte 0, tempo at 4, then each track's event count,
    // the first at 8.
    struct Case {
        const char* what;
        Bytes bytes;
        size_t offset;
        const char* reason;
    };
    const Bytes song = builtInSong();
    // A track count is refused at byte 0 when the remaining bytes cannot hold that many blocks. It
    // is also refused above 1024 even when they can: 5000 × 4 zero bytes give the 5000 tracks
    // room. Tempo must lie in 1..27562.
    const Case cases[] = {
        {"empty file", {}, 0, "stream ends inside the track count"},
        {"header cut in the tempo", {1, 0, 0, 0, 170, 0}, 4, "stream ends inside the tempo"},
        {"negative track count", StreamBuilder(-1, 170).bytes, 0, "track count -1 does not fit"},
        {"track count beyond the bytes", withTail(StreamBuilder(1000000000, 170).bytes, 64), 0,
         "track count 1000000000 does not fit"},
        {"absurd track count that fits the bytes",
         withTail(StreamBuilder(5000, 170).bytes, 5000 * 4), 0,
         "track count 5000 is more than the 1024"},
        {"tempo 0", StreamBuilder(1, 0).track(0).bytes, 4, "tempo 0 is outside 1..27562"},
        {"tempo above 27562", StreamBuilder(1, 27563).track(0).bytes, 4, "tempo 27563 is outside"},
        {"negative tempo", StreamBuilder(1, -170).track(0).bytes, 4, "tempo -170 is outside"},
        {"missing track block", StreamBuilder(2, 170).track(1).noteOff(0, 60).bytes, 16,
         "stream ends inside the event count"},
        {"event count past the end", StreamBuilder(1, 170).track(3).noteOn(0, 60, 100).bytes, 8,
         "event count 3 does not fit"},
        {"negative event count", StreamBuilder(1, 170).track(-2).bytes, 8,
         "event count -2 does not fit"},
        {"velocity missing from the last note-on",
         [] {
             // The note-on's last byte, its velocity, is dropped, so the stream ends inside it.
             Bytes b = StreamBuilder(1, 170).track(2).noteOff(0, 60).noteOn(5, 60, 90).bytes;
             b.pop_back();
             return b;
         }(),
         20, "stream ends inside the event velocity"},
        {"bytes after the last block", withTail(song, 3), song.size(),
         "3 bytes follow the last track block"},
    };
    // Each case must throw: the message starts with the path and "not a song stream", holds the
    // reason, and shows the offset as "(at byte N)".
    for (const Case& c : cases) {
        const std::string path = write(c.bytes);
        try {
            loadSongFile(path);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const InputFileError& error) {
            const std::string message = error.what();
            EXPECT_EQ(error.offset(), c.offset) << c.what << ": " << message;
            EXPECT_EQ(message.rfind(path + ": not a song stream: ", 0), 0u)
                << c.what << ": " << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find("(at byte " + std::to_string(c.offset) + ")"), std::string::npos)
                << c.what << ": " << message;
        }
    }
}

TEST(SongFileKinds, AFileOfAnotherKindIsNamedForWhatItIs) {
    // wrongKindOfSongFile names text, WAV, MIDI or song-stream bytes that are not of the accepted
    // kind. An empty result means decoding should proceed and give its own reason.
    struct Case {
        const char* what;
        Bytes bytes;
        SongFileKinds accepted;
        const char* message;  // "" where the decoder's own reason must speak
    };
    const auto text = [](const std::string& chars) { return Bytes(chars.begin(), chars.end()); };
    // Only the opening of a RIFF/WAVE header and a MIDI MThd header chunk, enough to recognise
    // each kind.
    const Bytes wav = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Bytes midi = text("MThd");
    midi.insert(midi.end(), {0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
    Bytes song = builtInSong();
    // An accepted kind gives "". So do a broken song stream offered as MIDI, an empty file, and
    // text holding a control byte, which is not recognised as text.
    const Case cases[] = {
        {"text, either", text("C4 E4 G4\n\tchord\r\n"), SongFileKinds::kEither,
         "a text file, not a MIDI file or a song stream"},
        {"UTF-8 text, MIDI", text("Fr\xc3\xa8re Jacques\n"), SongFileKinds::kMidiFile,
         "a text file, not a MIDI file"},
        {"text, song stream", text("tempo 170\n"), SongFileKinds::kSongStream,
         "a text file, not a song stream"},
        {"WAV, either", wav, SongFileKinds::kEither,
         "a WAV file, not a MIDI file or a song stream: orvaly plays songs and writes WAV files"},
        {"MIDI, song stream", midi, SongFileKinds::kSongStream,
         "a MIDI file, not a song stream; orvaly-midi import makes a song stream of it"},
        {"song stream, MIDI", song, SongFileKinds::kMidiFile,
         "a song stream, not a MIDI file; orvaly-midi export makes a MIDI file of it"},
        {"MIDI, either", midi, SongFileKinds::kEither, ""},
        {"MIDI, MIDI", midi, SongFileKinds::kMidiFile, ""},
        {"song stream, either", song, SongFileKinds::kEither, ""},
        {"a broken song stream, MIDI", withTail(song, 3), SongFileKinds::kMidiFile, ""},
        {"empty", {}, SongFileKinds::kEither, ""},
        {"a control byte among text",
         text("abc\x01"
              "def"),
         SongFileKinds::kEither, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrongKindOfSongFile(c.bytes, c.accepted), c.message) << c.what;
    }
}

TEST_F(InputFileTest, ATextOrWavFileGivenAsASongIsNamedSo) {
    // Text given as a song is named for what it is, with the path and no byte offset.
    const std::string path = write(Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    try {
        loadSongFile(path);
        ADD_FAILURE() << "a text file was accepted";
    } catch (const InputFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  path + ": a text file, not a MIDI file or a song stream");
        EXPECT_FALSE(error.offset());
    }
}

TEST_F(InputFileTest, WellFormedSongsLoad) {
    const Song builtIn = loadSongFile(write(builtInSong()));
    // The built-in song has 11 tracks at tempo 170.
    EXPECT_EQ(builtIn.tracks.size(), 11u);
    EXPECT_EQ(builtIn.tempo, 170u);

    // The extremes that are still valid: tempo 27562, 1024 tracks, a zero-track song.
    EXPECT_EQ(loadSongFile(write(StreamBuilder(1, 27562).track(0).bytes)).tempo, 27562u);
    // The 1024 × 4 zero bytes give each of the 1024 tracks, the most allowed, a zero event count.
    EXPECT_EQ(loadSongFile(write(withTail(StreamBuilder(1024, 1).bytes, 1024 * 4))).tracks.size(),
              1024u);
    EXPECT_TRUE(loadSongFile(write(StreamBuilder(0, 170).bytes)).tracks.empty());
}

TEST_F(InputFileTest, AMidiFileIsImportedWithItsSummary) {
    Midi::ExportReport report;
    // A MIDI file exported from the built-in song imports back to identical stream bytes, and the
    // summary it fills starts with the note count.
    const Bytes midi = Midi::exportMidi(decodeSong(builtInSong()), report);
    std::string summary;
    const Song song = loadSongFile(write(midi), &summary);
    EXPECT_EQ(encodeSong(song), builtInSong());
    EXPECT_EQ(summary.rfind("3027 notes: kick 196, ", 0), 0u) << summary;

    // Thirty bytes keep the MThd chunk, whose track-count field starts at byte 10; the error
    // points there because the cut file cannot hold the 12 tracks announced.
    Bytes cut(midi.begin(), midi.begin() + 30);
    const std::string path = write(cut);
    try {
        loadSongFile(path);
        ADD_FAILURE() << "accepted";
    } catch (const InputFileError& error) {
        EXPECT_EQ(error.offset(), 10u);
        EXPECT_EQ(
            std::string(error.what())
                .rfind(path + ": not a MIDI file orvaly can play: the header announces 12 tracks",
                       0),
            0u)
            << error.what();
    }
}

TEST_F(InputFileTest, ASongFileLongerThanTheLimitIsRefusedWithoutReadingItAll) {
    // One byte over kMaxSongFileBytes is refused at offset kMaxSongFileBytes. readInputFile reads
    // at most limit + 1 bytes, just enough to tell a file is too long, so a 10-byte limit yields
    // 11.
    const std::string path = write(Bytes(kMaxSongFileBytes + 1, 0));
    try {
        loadSongFile(path);
        ADD_FAILURE() << "accepted";
    } catch (const InputFileError& error) {
        EXPECT_EQ(error.offset(), kMaxSongFileBytes);
        EXPECT_NE(std::string(error.what()).find("longer than the 4194304 bytes"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(readInputFile(path, 10).size(), 11u) << "reads one byte past the limit, no more";
}

TEST_F(InputFileTest, RecordingsMustBeExactlyTheFourBlocks) {
    struct Case {
        size_t size;
        std::optional<size_t> offset;
    };
    // Only exactly kRecordingBytes (65 536) bytes pass, whatever they hold. A short file is
    // refused at its own size, where it ends; a long one at 65 536, its first extra byte.
    const Case cases[] = {{0, 0},         {1, 1},         {65535, 65535}, {65536, std::nullopt},
                          {65537, 65536}, {200000, 65536}};
    for (const Case& c : cases) {
        const std::string path = write(Bytes(c.size, 0x7F));
        try {
            const Bytes loaded = loadRecordingsFile(path);
            EXPECT_FALSE(c.offset) << c.size << " bytes accepted";
            EXPECT_EQ(loaded.size(), kRecordingBytes);
        } catch (const InputFileError& error) {
            ASSERT_TRUE(c.offset) << c.size << " bytes refused: " << error.what();
            const std::string message = error.what();
            EXPECT_EQ(error.offset(), c.offset);
            EXPECT_EQ(message.rfind(path + ": not a recordings file: ", 0), 0u) << message;
            EXPECT_NE(message.find("(at byte " + std::to_string(*c.offset) + ")"),
                      std::string::npos)
                << message;
        }
    }
}

TEST_F(InputFileTest, AFileThatCannotBeOpenedSaysWhy) {
    const std::string missing = (dir.path / "missing.bin").string();
    // Both loaders report a missing file with the system's reason and no offset.
    for (auto load : {+[](const std::string& p) { loadSongFile(p); },
                      +[](const std::string& p) { loadRecordingsFile(p); }}) {
        try {
            load(missing);
            ADD_FAILURE() << "accepted";
        } catch (const InputFileError& error) {
            EXPECT_EQ(std::string(error.what()),
                      missing + ": cannot open: No such file or directory");
            EXPECT_FALSE(error.offset());
        }
    }
    // A directory opens on some systems but cannot be read.
    EXPECT_THROW(loadSongFile(dir.path.string()), InputFileError);
}

// checkOutputIsNoInput compares files, not path text. The song reached through ".", a hard link or
// a symbolic link is refused under the option that named it. Another file with equal content, a
// new file and "-" pass.
TEST_F(InputFileTest, TheOutputMayNotBeAnInputUnderAnyName) {
    const std::string song = write(builtInSong());
    const std::string recordings = write(Bytes(kRecordingBytes));
    const std::string setUp = write(Bytes{'#', '\n'});
    const std::string other = write(builtInSong());  // same content, another file
    const std::filesystem::path hardLink = dir.path / "hard.wav";
    const std::filesystem::path symbolicLink = dir.path / "symbolic.wav";
    std::filesystem::create_hard_link(song, hardLink);
    // Wine has no symbolic links on its file systems; that case is left out there.
    std::error_code linkError;
    std::filesystem::create_symlink(recordings, symbolicLink, linkError);
    const std::string dotted = (dir.path / "." / std::filesystem::path(song).filename()).string();

    struct Case {
        std::string output;
        const char* refusedAs;  // nullptr: accepted
    };
    const Case cases[] = {
        {song, "--song"},
        {dotted, "--song"},
        {hardLink.string(), "--song"},
        {recordings, "--recordings"},
        {symbolicLink.string(), "--recordings"},
        {setUp, "--setup"},
        {other, nullptr},
        {(dir.path / "new.wav").string(), nullptr},
        {"-", nullptr},
    };
    for (const Case& c : cases) {
        // Where the symbolic link could not be made, its case is skipped.
        if (linkError && c.output == symbolicLink.string()) {
            continue;
        }
        if (c.refusedAs == nullptr) {
            EXPECT_NO_THROW(checkOutputIsNoInput(c.output, song, recordings, setUp)) << c.output;
            continue;
        }
        try {
            checkOutputIsNoInput(c.output, song, recordings, setUp);
            ADD_FAILURE() << c.output << " accepted";
        } catch (const RenderUsageError& error) {
            EXPECT_EQ(std::string(error.what())
                          .rfind("-o " + c.output + " is the " + c.refusedAs + " file ", 0),
                      0u)
                << error.what();
        }
    }
}

// Recordings are checked by size alone. loadRecordings fills the bank with samples 100 to 103, and
// a span one byte short makes it throw std::invalid_argument.
TEST(RecordingsCheck, AnyBytesOfTheRightSizeAreRecordings) {
    Bytes bytes(kRecordingBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + 7);
    EXPECT_NO_THROW(checkRecordings(bytes));
    EXPECT_NO_THROW(checkRecordings(embeddedRecordingBytes()));

    SampleBank bank;
    EXPECT_NO_THROW(loadRecordings(bank, bytes));
    for (int32_t id = 100; id <= 103; ++id) {
        EXPECT_NE(bank.findSample(id), nullptr) << id;
    }
    // The loader itself refuses a wrong size rather than read past the end.
    EXPECT_THROW(loadRecordings(bank, std::span(bytes).first(kRecordingBytes - 1)),
                 std::invalid_argument);
}

}  // namespace
}  // namespace Orv
