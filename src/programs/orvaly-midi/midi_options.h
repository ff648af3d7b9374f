#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi/midi_import.h"

namespace Orv {

struct MidiOptions {
    enum class Command { kNone, kImport, kExport, kInfo };

    static constexpr const char* kStandardStream = "-";

    Command command = Command::kNone;
    bool help = false;  // for the command, or for the program when there is none
    bool version = false;
    std::string inputPath;   // export: empty for the built-in song
    std::string outputPath;  // "-": standard output
    // import and info: --setup, a built-in set-up's name or a file; empty
    // for the one the file calls for (Midi::defaultSetUpName).
    std::string setUp;
    // --map, --map-drum and --transpose as given: their roles are the
    // set-up's, known once the file is read (importOptionsFor).
    std::vector<std::string> maps;
    std::vector<std::string> drumMaps;
    std::vector<std::string> transpositions;
};

class MidiUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name: a command, then its options
// and input. Options take their value as the next argument, after "=" (long
// options) or attached ("-oFILE"). Throws MidiUsageError.
MidiOptions parseMidiOptions(std::span<const char* const> arguments);

// The import's options with the roles named under `midiMap`. Throws
// MidiUsageError for a name that is no role of it.
Midi::ImportOptions importOptionsFor(const MidiOptions& options, const Midi::MidiMap& midiMap);

// The --help text for a command, or for the program with kNone.
std::string midiHelpText(MidiOptions::Command command);
std::string midiVersionText();

}  // namespace Orv
