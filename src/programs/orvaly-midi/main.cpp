// orvaly-midi: Standard MIDI Files to song streams and back. See
// midiHelpText() for the command line and the exit codes.

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "io/input_file.h"
#include "io/output_file.h"
#include "io/program_report.h"
#include "midi/import_report.h"
#include "midi/midi_export.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "midi/midi_map.h"
#include "programs/orvaly-midi/midi_options.h"
#include "render/render_input.h"
#include "song/song_data.h"
#include "song/song_setup.h"

namespace {

using namespace Orv;

// The same bound as a song stream's: far above any song a person writes.
constexpr size_t kMaxMidiFileBytes = size_t(4) << 20;

// True when the path is the options' name for a standard stream rather than a file.
bool isStandardStream(const std::string& path) {
    return path == MidiOptions::kStandardStream;
}

// An empty failure text from writeWholeFile means the whole output was written. Any other text
// becomes the output exit status with that text as the message.
int writeOutput(const ProgramReport& report, const std::string& path,
                const std::vector<uint8_t>& bytes) {
    const std::string failure = writeWholeFile(path, bytes, report.closedStreams().output);
    return failure.empty() ? kExitSuccess : report.fail(kExitOutput, failure);
}

// The output may not replace the file it is made from, under any name.
std::string outputReplacingInput(const MidiOptions& options, const char* written) {
    // Only the input path is protected. An empty result means nothing is refused; otherwise the
    // result is the message to fail with.
    const ProtectedInput inputs[] = {{"input file", options.inputPath}};
    return Orv::outputReplacingInput(options.outputPath, inputs, written);
}

// Serves both import and info. info reads and maps the file in the same way but prints a
// description instead of writing, so the output checks are skipped for it.
int importOrInfo(const ProgramReport& report, const MidiOptions& options) {
    const bool info = options.command == MidiOptions::Command::kInfo;
    // Refuses to send a binary song stream to a terminal, before any input is read.
    if (!info && isStandardStream(options.outputPath) && isTerminal(stdout)) {
        return report.fail(kExitUsage, "standard output is a terminal; redirect it or name a file");
    }
    if (const std::string refusal = outputReplacingInput(options, "song stream");
        !info && !refusal.empty()) {
        return report.fail(kExitUsage, refusal);
    }
    Midi::ImportedSong imported;
    std::string setUpName;  // as the user gives it, or the file calls for
    try {
        const std::vector<uint8_t> bytes =
            readBoundedInputFile(options.inputPath, kMaxMidiFileBytes, "a MIDI file");
        // A file that is recognisably another kind is rejected with that kind named, before the
        // MIDI parser can report a less telling parse error.
        if (const std::string wrongKind = wrongKindOfSongFile(bytes, SongFileKinds::kMidiFile);
            !wrongKind.empty()) {
            return report.fail(kExitInputFile, options.inputPath + ": " + wrongKind);
        }
        const Midi::MidiFile file = Midi::readMidiFile(bytes);
        // Without --setup the file itself picks the set-up. The name is kept for the info output
        // and for the closing note.
        setUpName =
            options.setUp.empty() ? std::string(Midi::defaultSetUpName(file)) : options.setUp;
        // importOptionsFor stores a pointer to this map in the options it returns, so the map must
        // still be alive when importMidi runs.
        const Midi::MidiMap midiMap(loadSetUp(setUpName));
        imported = Midi::importMidi(file, importOptionsFor(options, midiMap));
    } catch (const InputFileError& error) {
        return report.fail(kExitInputFile, error.what());
    } catch (const SetUpError& error) {
        return report.fail(kExitInputFile, error.what());
    } catch (const Midi::MidiFormatError& error) {
        return report.fail(kExitInputFile, options.inputPath + ": " + error.what());
    } catch (const MidiUsageError& error) {
        return report.fail(kExitUsage, error.what());
    } catch (const Midi::ImportUsageError& error) {
        return report.fail(kExitUsage, error.what());
    }
    // info prints the description, the set-up and the summary, and writes no file.
    if (info) {
        return report.printText(options.inputPath + ": " + Midi::describeImport(imported.report) +
                                "set-up: " + setUpName + "\n" +
                                "import: " + Midi::importSummary(imported.report) + "\n");
    }
    // The summary notes go out only after the stream is fully written, so a failed write reports
    // nothing but its failure.
    const int status = writeOutput(report, options.outputPath, encodeSong(imported.song));
    if (status == kExitSuccess) {
        report.note(options.inputPath + ": " + Midi::importSummary(imported.report));
        // Under the built-in set-up there is nothing more to tell.
        if (setUpName != kBuiltInSetUpName) {
            // A song stream does not say which sounds it was made for.
            report.note("its tracks are those of the set-up " + setUpName +
                        ": play it with orvaly-render --setup " + setUpName);
        }
    }
    return status;
}

// Writes a MIDI file from the named song stream or, with no input path, from the built-in song.
// Unlike import it needs no set-up.
int exportSong(const ProgramReport& report, const MidiOptions& options) {
    if (isStandardStream(options.outputPath) && isTerminal(stdout)) {
        return report.fail(kExitUsage, "standard output is a terminal; redirect it or name a file");
    }
    if (const std::string refusal = outputReplacingInput(options, "MIDI file"); !refusal.empty()) {
        return report.fail(kExitUsage, refusal);
    }
    Song song;
    try {
        if (options.inputPath.empty()) {
            // An empty input path is how parseMidiOptions leaves an export given no IN.song.
            song = decodeSong(builtInSongStream());
        } else {
            const std::vector<uint8_t> bytes =
                readBoundedInputFile(options.inputPath, kMaxSongFileBytes, "a song stream");
            if (const std::string wrongKind =
                    wrongKindOfSongFile(bytes, SongFileKinds::kSongStream);
                !wrongKind.empty()) {
                // A wrong kind and a decode failure are both rethrown as InputFileError, so the
                // one catch gives them the same exit status; a decode failure keeps its byte
                // offset.
                throw InputFileError(options.inputPath, std::nullopt, wrongKind);
            }
            try {
                song = decodeSongFile(bytes);
            } catch (const SongFormatError& error) {
                throw InputFileError(options.inputPath, error.offset(),
                                     std::string("not a song stream: ") + error.what());
            }
        }
    } catch (const InputFileError& error) {
        return report.fail(kExitInputFile, error.what());
    }
    Midi::ExportReport exportReport;
    // exportMidi fills exportReport as it encodes. The report is read only after a successful
    // write.
    const int status =
        writeOutput(report, options.outputPath, Midi::exportMidi(song, exportReport));
    if (status == kExitSuccess) {
        const std::string name =
            options.inputPath.empty() ? "the built-in song" : options.inputPath;
        report.note(name + ": " + Midi::exportSummary(exportReport, song.tempo));
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return runProgram<MidiUsageError>("orvaly-midi", argc, argv, parseMidiOptions,
                                      [](const ProgramReport& report, const MidiOptions& options) {
                                          // Help and version take precedence over any command.
                                          // parseMidiOptions returns as soon as it sees either
                                          // one, so the other fields may be incomplete.
                                          if (options.help) {
                                              return report.printText(
                                                  midiHelpText(options.command));
                                          }
                                          if (options.version) {
                                              return report.printText(midiVersionText());
                                          }
                                          // std::invalid_argument from either command is an input
                                          // failure, not a usage error.
                                          try {
                                              switch (options.command) {
                                                  case MidiOptions::Command::kImport:
                                                  case MidiOptions::Command::kInfo:
                                                      return importOrInfo(report, options);
                                                  case MidiOptions::Command::kExport:
                                                      return exportSong(report, options);
                                                  // parseMidiOptions throws on kNone unless help or
                                                  // version made it return early, and those are
                                                  // handled above. Falling out of the switch gives the
                                                  // usage status.
                                                  case MidiOptions::Command::kNone: break;
                                              }
                                          } catch (const std::invalid_argument& error) {
                                              // A song the stream cannot hold.
                                              return report.fail(kExitInputFile, error.what());
                                          }
                                          return int(kExitUsage);
                                      });
}
