// orvaly-midi: Standard MIDI Files to song streams and back. See
// midiHelpText() for the command line and the exit codes.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>

#include <csignal>
#endif

#include "midi/midi_export.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "programs/orvaly-midi/midi_options.h"
#include "render/render_input.h"
#include "song/song_data.h"

namespace {

using namespace Orv;

constexpr const char* kProgramName = "orvaly-midi";
// The same bound as a song stream's: far above any song a person writes.
constexpr size_t kMaxMidiFileBytes = size_t(4) << 20;

int report(int exitCode, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
    if (exitCode == kMidiExitUsage) {
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgramName);
    }
    return exitCode;
}

void note(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
}

bool isStandardStream(const std::string& path) {
    return path == MidiOptions::kStandardStream;
}

bool stdoutIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

// Writes the whole output or nothing: a file that fails half-way is removed.
int writeOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
    const bool toStdout = isStandardStream(path);
    const std::string name = toStdout ? "standard output" : path;
    std::FILE* file = stdout;
    if (toStdout) {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);
#endif
    } else {
        errno = 0;
        file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return report(kMidiExitOutput, "cannot create " + name + ": " + std::strerror(errno));
        }
    }
    errno = 0;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = (toStdout ? std::fflush(file) == 0 : std::fclose(file) == 0) && written;
    if (!written) {
        const int errorNumber = errno != 0 ? errno : EIO;
        std::error_code error;
        if (!toStdout && std::filesystem::is_regular_file(path, error)) {
            std::filesystem::remove(path, error);
        }
        return report(kMidiExitOutput, "cannot write " + name + ": " + std::strerror(errorNumber));
    }
    return kMidiExitSuccess;
}

std::vector<uint8_t> readInput(const std::string& path, size_t limit, const char* what) {
    std::vector<uint8_t> bytes = readInputFile(path, limit);
    if (bytes.size() > limit) {
        throw InputFileError(path, limit,
                             "the file is longer than the " + std::to_string(limit) + " bytes " +
                                 what + " may have (at byte " + std::to_string(limit) + ")");
    }
    return bytes;
}

int importOrInfo(const MidiOptions& options) {
    const bool info = options.command == MidiOptions::Command::kInfo;
    if (!info && isStandardStream(options.outputPath) && stdoutIsTerminal()) {
        return report(kMidiExitUsage, "standard output is a terminal; redirect it or name a file");
    }
    Midi::ImportedSong imported;
    try {
        const std::vector<uint8_t> bytes =
            readInput(options.inputPath, kMaxMidiFileBytes, "a MIDI file");
        imported = Midi::importMidi(Midi::readMidiFile(bytes), options.import);
    } catch (const InputFileError& error) {
        return report(kMidiExitInputFile, error.what());
    } catch (const Midi::MidiFormatError& error) {
        return report(kMidiExitInputFile, options.inputPath + ": " + error.what());
    } catch (const Midi::ImportUsageError& error) {
        return report(kMidiExitUsage, error.what());
    }
    if (info) {
        std::fputs((options.inputPath + ": " + Midi::describeImport(imported.report)).c_str(),
                   stdout);
        std::printf("import: %s\n", Midi::importSummary(imported.report).c_str());
        return kMidiExitSuccess;
    }
    const int status = writeOutput(options.outputPath, encodeSong(imported.song));
    if (status == kMidiExitSuccess) {
        note(options.inputPath + ": " + Midi::importSummary(imported.report));
    }
    return status;
}

int exportSong(const MidiOptions& options) {
    if (isStandardStream(options.outputPath) && stdoutIsTerminal()) {
        return report(kMidiExitUsage, "standard output is a terminal; redirect it or name a file");
    }
    Song song;
    try {
        if (options.inputPath.empty()) {
            song = decodeSong(builtInSongStream());
        } else {
            const std::vector<uint8_t> bytes =
                readInput(options.inputPath, kMaxSongFileBytes, "a song stream");
            try {
                song = decodeSongFile(bytes);
            } catch (const SongFormatError& error) {
                throw InputFileError(options.inputPath, error.offset(),
                                     std::string("not a song stream: ") + error.what());
            }
        }
    } catch (const InputFileError& error) {
        return report(kMidiExitInputFile, error.what());
    }
    Midi::ExportReport exportReport;
    const int status = writeOutput(options.outputPath, Midi::exportMidi(song, exportReport));
    if (status == kMidiExitSuccess) {
        const std::string name =
            options.inputPath.empty() ? "the built-in song" : options.inputPath;
        note(name + ": " + Midi::exportSummary(exportReport, song.tempo));
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // A reader that goes away shows as a failed write, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    MidiOptions options;
    try {
        options = parseMidiOptions(
            std::span<const char* const>(argv + 1, size_t(argc > 0 ? argc - 1 : 0)));
    } catch (const MidiUsageError& error) {
        return report(kMidiExitUsage, error.what());
    }
    try {
        if (options.help) {
            std::fputs(midiHelpText(options.command).c_str(), stdout);
            return kMidiExitSuccess;
        }
        if (options.version) {
            std::fputs(midiVersionText().c_str(), stdout);
            return kMidiExitSuccess;
        }
        switch (options.command) {
            case MidiOptions::Command::kImport:
            case MidiOptions::Command::kInfo: return importOrInfo(options);
            case MidiOptions::Command::kExport: return exportSong(options);
            case MidiOptions::Command::kNone: break;
        }
    } catch (const std::bad_alloc&) {
        return report(kMidiExitOutput, "out of memory");
    } catch (const std::invalid_argument& error) {
        return report(kMidiExitInputFile, error.what());  // a song the stream cannot hold
    }
    return kMidiExitUsage;
}
