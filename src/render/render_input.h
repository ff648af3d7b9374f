#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/song_stream.h"
#include "io/input_file.h"
#include "render/render_plan.h"
#include "song/setup.h"

namespace Orv {

// Outside input cannot make the program take more than this (and the
// decoder's kMaxSongTracks). A song stream of 4 MiB holds about a million
// events, 150 times the built-in song; its decoded lists take at most a few
// times its size.
constexpr size_t kMaxSongFileBytes = size_t(4) << 20;

// A set-up file holds a few kilobytes; a megabyte is far beyond any.
constexpr size_t kMaxSetUpFileBytes = size_t(1) << 20;

// A recordings file's content that does not fit: where and why.
class RecordingsFormatError : public std::runtime_error {
public:
    RecordingsFormatError(size_t offset, const std::string& reason);
    size_t offset() const { return offset_; }

private:
    size_t offset_;
};

// Decodes a song stream from outside: decodeSong's checks, with at most
// kMaxSongTracks tracks, and no bytes after the last track block. Throws
// SongFormatError.
Song decodeSongFile(std::span<const uint8_t> bytes);

// The recordings file must be exactly the four blocks; any byte values are
// valid differences. Throws RecordingsFormatError.
void checkRecordings(std::span<const uint8_t> bytes);

// Throws RenderUsageError when `outputPath` is the --song, --recordings or
// --setup file, under any name (a hard link, a symbolic link, another
// path): writing the WAV file would destroy the input it is made from.
// Empty input paths stand for the built-in data; "-" for output is
// standard output.
void checkOutputIsNoInput(const std::string& outputPath, const std::string& songPath,
                          const std::string& recordingsPath, const std::string& setUpPath);

// The song files a reader takes.
enum class SongFileKinds { kMidiFile, kSongStream, kEither };

// For a file of another kind than the reader takes, what it is instead, by
// its first bytes, in the one wording every program and the page use: "a
// text file, not a MIDI file or a song stream". Empty when the bytes tell
// nothing, and the decoder's own reason then says what is wrong.
std::string wrongKindOfSongFile(std::span<const uint8_t> bytes, SongFileKinds accepted);

// A song file and the set-up it plays through.
struct LoadedSong {
    Song song;
    std::shared_ptr<const SetUp> setUp;
    std::string importSummary;  // of a MIDI file
};

// readInputFile and decodeSongFile, errors naming `path`. A file that
// starts like a Standard MIDI File ("MThd") is imported instead, routed by
// the set-up's map. `setUp`: the one the user chose; null for the one the
// file calls for (defaultSetUpName for a MIDI file, the song's for a song
// stream).
LoadedSong loadSong(const std::string& path, std::shared_ptr<const SetUp> setUp);

// loadSong under the song's set-up, the import's summary line going to
// `importSummary`.
Song loadSongFile(const std::string& path, std::string* importSummary = nullptr);
// readInputFile and checkRecordings, errors naming `path`.
std::vector<uint8_t> loadRecordingsFile(const std::string& path);

// The set-up `nameOrPath` gives: a built-in one by its name ("song", "gm"), or
// a set-up file, whose sample files are read from its folder where the
// build has libsndfile (elsewhere they are refused). Throws InputFileError
// when the file cannot be read, SetUpError ("<path>:<line>: ...") when what
// it says is wrong.
SetUp loadSetUp(const std::string& nameOrPath);

}  // namespace Orv
