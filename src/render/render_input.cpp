#include "render/render_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "midi/midi_import.h"
#include "samples/recordings_layout.h"

namespace Orv {

namespace {

std::string withOffset(const std::string& reason, std::optional<size_t> offset) {
    return offset ? reason + " (at byte " + std::to_string(*offset) + ")" : reason;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

InputFileError::InputFileError(const std::string& path, std::optional<size_t> offset,
                               const std::string& detail)
    : std::runtime_error(path + ": " + detail), offset_(offset) {}

RecordingsFormatError::RecordingsFormatError(size_t offset, const std::string& reason)
    : std::runtime_error(withOffset(reason, offset)), offset_(offset) {}

void checkOutputIsNoInput(const std::string& outputPath, const std::string& songPath,
                          const std::string& recordingsPath) {
    if (outputPath == "-") {
        return;
    }
    const std::pair<const char*, const std::string*> inputs[] = {{"--song", &songPath},
                                                                 {"--recordings", &recordingsPath}};
    for (const auto& [option, path] : inputs) {
        // Same device and file number, not same name; an output that does
        // not exist yet is no input.
        std::error_code error;
        if (!path->empty() && std::filesystem::equivalent(outputPath, *path, error)) {
            throw RenderUsageError("-o " + outputPath + " is the " + option + " file " + *path +
                                   "; the WAV file would replace it: name another output");
        }
    }
}

std::vector<uint8_t> readInputFile(const std::string& path, size_t limit) {
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw InputFileError(path, std::nullopt,
                             std::string("cannot open: ") + std::strerror(errno));
    }
    // Read in pieces rather than trusting a size the file system reports: a
    // pipe or a device has none, and a growing file could lie.
    std::vector<uint8_t> bytes;
    uint8_t piece[16384];
    while (bytes.size() <= limit) {
        const size_t wanted = std::min(sizeof piece, limit + 1 - bytes.size());
        const size_t got = std::fread(piece, 1, wanted, file.get());
        bytes.insert(bytes.end(), piece, piece + got);
        if (got < wanted) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        throw InputFileError(path, bytes.size(),
                             withOffset(std::string("cannot read: ") + std::strerror(errno),
                                        bytes.size()));
    }
    return bytes;
}

Song decodeSongFile(std::span<const uint8_t> bytes) {
    Song song = decodeSong(bytes, kMaxSongTracks);
    if (song.byteLength != bytes.size()) {
        throw SongFormatError(song.byteLength, std::to_string(bytes.size() - song.byteLength) +
                                                   " bytes follow the last track block");
    }
    return song;
}

void checkRecordings(std::span<const uint8_t> bytes) {
    if (bytes.size() < kRecordingBytes) {
        throw RecordingsFormatError(bytes.size(), "the file ends after " +
                                                      std::to_string(bytes.size()) +
                                                      " bytes; the four recording blocks take " +
                                                      std::to_string(kRecordingBytes));
    }
    if (bytes.size() > kRecordingBytes) {
        throw RecordingsFormatError(kRecordingBytes, "the file goes on past the " +
                                                         std::to_string(kRecordingBytes) +
                                                         " bytes of the four recording blocks");
    }
}

Song loadSongFile(const std::string& path, std::string* importSummary) {
    const std::vector<uint8_t> bytes = readInputFile(path, kMaxSongFileBytes);
    const bool midi = Midi::looksLikeMidiFile(bytes) || Midi::isRiffMidiFile(bytes);
    if (bytes.size() > kMaxSongFileBytes) {
        throw InputFileError(path, kMaxSongFileBytes,
                             withOffset("the file is longer than the " +
                                            std::to_string(kMaxSongFileBytes) + " bytes " +
                                            (midi ? "a MIDI file" : "a song stream") + " may have",
                                        kMaxSongFileBytes));
    }
    if (midi) {
        try {
            Midi::ImportedSong imported = Midi::importMidiBytes(bytes);
            if (importSummary != nullptr) *importSummary = Midi::importSummary(imported.report);
            return std::move(imported.song);
        } catch (const Midi::MidiFormatError& error) {
            throw InputFileError(path, error.offset(),
                                 std::string("not a MIDI file orvaly can play: ") + error.what());
        }
    }
    try {
        return decodeSongFile(bytes);
    } catch (const SongFormatError& error) {
        throw InputFileError(path, error.offset(),
                             std::string("not a song stream: ") + error.what());
    }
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

}  // namespace Orv
