/*
 * Reads and checks the render's input files: song files (song streams or MIDI files), the
 * recordings file and set-up files. Each decoder's format error is turned into an InputFileError
 * that names the path and, where known, the byte offset. loadSong tells MIDI from a song stream by
 * the first bytes. It imports MIDI through a MidiMap built on the chosen set-up or the file's
 * default one; otherwise it decodes a song stream once wrongKindOfSongFile has ruled out the other
 * file kinds it recognises. loadSetUp tries a built-in name before a path, and
 * checkOutputIsNoInput refuses an output that would overwrite an input.
 */
#include "render/render_input.h"

#include "io/output_file.h"
#include "midi/import_report.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "samples/recordings_layout.h"
#include "song/setup_file.h"
#include "song/song_setup.h"

#ifdef ORVALY_HAS_CODECS
#include <filesystem>

#include "codecs/sound_file_sample_reader.h"
#endif

namespace Orv {

RecordingsFormatError::RecordingsFormatError(size_t offset, const std::string& reason)
    : std::runtime_error(withByteOffset(reason, offset)), offset_(offset) {}

void checkOutputIsNoInput(const std::string& outputPath, const std::string& songPath,
                          const std::string& recordingsPath, const std::string& setUpPath) {
    // Each input is paired with the option name that a refusal message uses for it.
    const ProtectedInput inputs[] = {{"--song file", songPath},
                                     {"--recordings file", recordingsPath},
                                     {"--setup file", setUpPath}};
    if (std::string refusal = outputReplacingInput(outputPath, inputs, "WAV file");
        !refusal.empty()) {
        throw RenderUsageError(refusal);
    }
}

Song decodeSongFile(std::span<const uint8_t> bytes) {
    Song song = decodeSong(bytes, kMaxSongTracks);
    // decodeSong stops after the last track block, so any leftover byte is an error placed where
    // the extra bytes begin: a 100-byte file whose tracks end at byte 96 reports 4 bytes at offset
    // 96.
    if (song.byteLength != bytes.size()) {
        throw SongFormatError(song.byteLength, std::to_string(bytes.size() - song.byteLength) +
                                                   " bytes follow the last track block");
    }
    return song;
}

void checkRecordings(std::span<const uint8_t> bytes) {
    // For a file that is too short, the offset is the file's end, where the missing bytes would
    // start.
    if (bytes.size() < kRecordingBytes) {
        throw RecordingsFormatError(bytes.size(), "the file ends after " +
                                                      std::to_string(bytes.size()) +
                                                      " bytes; the four recording blocks take " +
                                                      std::to_string(kRecordingBytes));
    }
    // For a file that is too long, the offset is the first byte past the four blocks.
    if (bytes.size() > kRecordingBytes) {
        throw RecordingsFormatError(kRecordingBytes, "the file goes on past the " +
                                                         std::to_string(kRecordingBytes) +
                                                         " bytes of the four recording blocks");
    }
}

std::string wrongKindOfSongFile(std::span<const uint8_t> bytes, SongFileKinds accepted) {
    const bool midi = Midi::looksLikeMidiFile(bytes) || Midi::isRiffMidiFile(bytes);
    std::string kind = foreignFileKind(bytes);
    std::string hint;
    // A WAV file is refused whatever kinds the reader takes, with a hint that orvaly writes such
    // files.
    if (kind == "a WAV file") {
        hint = ": orvaly plays songs and writes WAV files";
    } else if (kind.empty() && midi && accepted == SongFileKinds::kSongStream) {
        kind = "a MIDI file";
        hint = "; orvaly-midi import makes a song stream of it";
    } else if (kind.empty() && !midi && accepted == SongFileKinds::kMidiFile) {
        // A song stream has no mark of its own: it is one if it decodes.
        try {
            decodeSongFile(bytes);
            kind = "a song stream";
            hint = "; orvaly-midi export makes a MIDI file of it";
        } catch (const SongFormatError&) {
        }
    }
    // With nothing recognised there is no wrong-kind message, and the caller's decoder reports the
    // fault.
    if (kind.empty()) {
        return {};
    }
    const char* expected = accepted == SongFileKinds::kMidiFile ? "a MIDI file"
                           : accepted == SongFileKinds::kSongStream
                               ? "a song stream"
                               : "a MIDI file or a song stream";
    return kind + ", not " + expected + hint;
}

namespace {

// A built-in set-up, shared without being owned.
std::shared_ptr<const SetUp> builtIn(std::string_view name) {
    // The aliasing constructor with an empty owner gives a pointer with no control block, so
    // nothing is ever deleted through it.
    return std::shared_ptr<const SetUp>(std::shared_ptr<const SetUp>(), findBuiltInSetUp(name));
}

// decodeSongFile, errors naming `path`.
Song decodeSongStream(const std::string& path, std::span<const uint8_t> bytes) {
    // With kEither, only kinds that foreignFileKind recognises, a WAV file among them, are refused
    // here, with no offset. Any other bytes go on to the decoder.
    if (const std::string wrongKind = wrongKindOfSongFile(bytes, SongFileKinds::kEither);
        !wrongKind.empty()) {
        throw InputFileError(path, std::nullopt, wrongKind);
    }
    try {
        return decodeSongFile(bytes);
    } catch (const SongFormatError& error) {
        throw InputFileError(path, error.offset(),
                             std::string("not a song stream: ") + error.what());
    }
}

}  // namespace

LoadedSong loadSong(const std::string& path, std::shared_ptr<const SetUp> setUp) {
    LoadedSong loaded;
    // What the file is decides which limit it is told of.
    const std::vector<uint8_t> bytes = readInputFile(path, kMaxSongFileBytes);
    // Either MIDI test is enough for the file to count as MIDI; every other file is taken as a
    // song stream.
    const bool midi = Midi::looksLikeMidiFile(bytes) || Midi::isRiffMidiFile(bytes);
    checkInputLength(path, bytes.size(), kMaxSongFileBytes, midi ? "a MIDI file" : "a song stream");
    if (midi) {
        try {
            const Midi::MidiFile file = Midi::readMidiFile(bytes);
            // The caller's set-up wins; without one, the set-up that the MIDI file names by
            // default is used, through a non-owning pointer.
            loaded.setUp = setUp ? std::move(setUp) : builtIn(Midi::defaultSetUpName(file));
            // options holds only midiMap's address, so midiMap must stay alive until importMidi
            // returns, which it does inside this block.
            const Midi::MidiMap midiMap(*loaded.setUp);
            Midi::ImportOptions options;
            options.midiMap = &midiMap;
            Midi::ImportedSong imported = Midi::importMidi(file, options);
            loaded.importSummary = Midi::importSummary(imported.report);
            loaded.song = std::move(imported.song);
            return loaded;
        } catch (const Midi::MidiFormatError& error) {
            throw InputFileError(path, error.offset(),
                                 std::string("not a MIDI file orvaly can play: ") + error.what());
        }
    }
    loaded.setUp = setUp ? std::move(setUp) : builtIn(kBuiltInSetUpName);
    loaded.song = decodeSongStream(path, bytes);
    return loaded;
}

Song loadSongFile(const std::string& path, std::string* importSummary) {
    // Passing the built-in set-up means that a MIDI file is routed through it, not through the
    // set-up the file would name by default.
    LoadedSong loaded = loadSong(path, builtIn(kBuiltInSetUpName));
    if (importSummary != nullptr) {
        *importSummary = loaded.importSummary;
    }
    return std::move(loaded.song);
}

std::vector<uint8_t> loadRecordingsFile(const std::string& path) {
    std::vector<uint8_t> bytes = readInputFile(path, kRecordingBytes);
    try {
        checkRecordings(bytes);
    } catch (const RecordingsFormatError& error) {
        throw InputFileError(path, error.offset(),
                             std::string("not a recordings file: ") + error.what());
    }
    return bytes;
}

namespace {

#ifndef ORVALY_HAS_CODECS
// Builds without libsndfile (Windows, WebAssembly) read no sample files.
class NoSampleFiles final : public SampleFileReader {
public:
    SampleFile read(const std::string&) const override {
        throw std::runtime_error("this build reads no sample files; the Linux build does");
    }
};
#endif

}  // namespace

SetUp loadSetUp(const std::string& nameOrPath) {
    // A built-in name is tried first, so a file whose path equals a built-in name is reached only
    // by another spelling of that path.
    if (const SetUp* builtInOne = findBuiltInSetUp(nameOrPath)) {
        return *builtInOne;
    }
    const std::vector<uint8_t> bytes =
        readBoundedInputFile(nameOrPath, kMaxSetUpFileBytes, "a set-up file");
    // Text files pass, since a set-up file is text; any other recognised kind is refused before
    // parsing.
    if (const std::string kind = foreignFileKind(bytes); !kind.empty() && kind != "a text file") {
        throw InputFileError(nameOrPath, std::nullopt, kind + ", not a set-up file");
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
#ifdef ORVALY_HAS_CODECS
    // Sample files named in the set-up resolve against the folder holding the set-up file; a bare
    // file name gives an empty parent path.
    const SoundFileSampleReader sampleFiles(
        std::filesystem::path(nameOrPath).parent_path().string());
#else
    const NoSampleFiles sampleFiles;
#endif
    return parseSetUpFile(text, nameOrPath, &sampleFiles);
}

}  // namespace Orv
