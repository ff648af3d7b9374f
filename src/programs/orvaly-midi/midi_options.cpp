/*
 * Parses orvaly-midi's command line into MidiOptions, converts its mapping options into import
 * options for a given set-up, and builds the help text. parseMidiOptions walks the arguments once.
 * The first non-option word must be the command, every later option is checked against that
 * command, and help or version returns at once. After the walk, checkRoleNames runs
 * importOptionsFor against each built-in set-up the run may use, so a bad role name is a usage
 * error before any file is read. main runs importOptionsFor again against the set-up it actually
 * loads.
 */
#include "programs/orvaly-midi/midi_options.h"

#include <array>
#include <optional>
#include <string_view>

#include "programs/orvaly-midi/mapping_options.h"
#include "programs/version/version.h"
#include "song/song_setup.h"

namespace Orv {

namespace {

using Command = MidiOptions::Command;

// Command names are matched exactly, case included.
std::optional<Command> commandNamed(std::string_view name) {
    if (name == "import") {
        return Command::kImport;
    }
    if (name == "export") {
        return Command::kExport;
    }
    if (name == "info") {
        return Command::kInfo;
    }
    return std::nullopt;
}

// Used only in error wording, and only after a command has been given, so the empty string for
// kNone is not reached.
const char* nameOf(Command command) {
    switch (command) {
        case Command::kImport: return "import";
        case Command::kExport: return "export";
        case Command::kInfo: return "info";
        case Command::kNone: break;
    }
    return "";
}

}  // namespace

namespace {

// The roles of --map, --map-drum and --transpose are the set-up's, and the
// file may decide which: names that no set-up it may take knows are usage
// errors before any file is read. A set-up file's are checked once read.
void checkRoleNames(const MidiOptions& options) {
    // With no --setup the file chooses between the General MIDI and the song set-ups, so names
    // valid under either one pass. The General MIDI map is tried first, and only when it rejects a
    // name is the song map tried; the song map's error is the one the user sees.
    if (options.setUp.empty()) {
        const Midi::MidiMap& song = *Midi::findBuiltInMidiMap(kBuiltInSetUpName);
        try {
            importOptionsFor(options, *Midi::findBuiltInMidiMap(kGeneralMidiSetUpName));
        } catch (const MidiUsageError&) {
            importOptionsFor(options, song);  // throws the song's wording when neither fits
        }
    } else if (const Midi::MidiMap* builtIn = Midi::findBuiltInMidiMap(options.setUp)) {
        importOptionsFor(options, *builtIn);
    }
}

}  // namespace

MidiOptions parseMidiOptions(std::span<const char* const> arguments) {
    MidiOptions options;
    std::size_t next = 0;
    // Takes a value attached with '=' or glued to a short option, and otherwise consumes the next
    // argument. An empty value, or no argument left, is an error. Example: "-o out.song",
    // "-oout.song" and "--output=out.song" all give "out.song", while "--output=" fails.
    auto take = [&](std::string_view option, std::optional<std::string_view> attached) {
        std::string_view value;
        if (attached) {
            value = *attached;
        } else if (next < arguments.size()) {
            value = arguments[next++];
        }
        if (value.empty()) {
            throw MidiUsageError(std::string(option) + " needs a value");
        }
        return std::string(value);
    };
    bool inputGiven = false;
    while (next < arguments.size()) {
        const std::string_view argument = arguments[next++];
        std::string_view name = argument;
        std::optional<std::string_view> attached;
        // Only long options split at '='. A short option longer than two characters carries its
        // value in the rest, so "-hx" reads as -h with the value "x" and is rejected below.
        if (argument.starts_with("--")) {
            if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
                name = argument.substr(0, equals);
                attached = argument.substr(equals + 1);
            }
        } else if (argument.size() > 2 && argument[0] == '-') {
            name = argument.substr(0, 2);
            attached = argument.substr(2);
        }
        // A lone "-" is not an option, so it can stand as the input path.
        const bool isOption = name.size() > 1 && name[0] == '-';
        // Help and version return at once, so later arguments are never looked at; earlier ones
        // have already been checked.
        if (isOption && attached && (name == "-h" || name == "--help" || name == "--version")) {
            throw MidiUsageError(std::string(name) + " takes no value");
        }
        if (name == "-h" || name == "--help") {
            options.help = true;
            return options;
        }
        if (name == "--version") {
            options.version = true;
            return options;
        }
        // The first non-option word is the command, and every non-option word after it is an input
        // path.
        if (!isOption && options.command == Command::kNone) {
            const auto command = commandNamed(argument);
            if (!command) {
                throw MidiUsageError("unknown command \"" + std::string(argument) + "\"");
            }
            options.command = *command;
            continue;
        }
        if (options.command == Command::kNone) {
            throw MidiUsageError("give a command first: import, export or info");
        }
        const std::string commandName = nameOf(options.command);
        if (name == "-o" || name == "--output") {
            if (options.command == Command::kInfo) {
                throw MidiUsageError("info writes no file; it takes no -o");
            }
            options.outputPath = take(name, attached);
        } else if (name == "--map" || name == "--map-drum" || name == "--transpose" ||
                   name == "--setup") {
            // --setup and the mapping options are refused for export, which maps nothing.
            if (options.command == Command::kExport) {
                throw MidiUsageError(std::string(name) + " is for import and info, not export");
            }
            // Repeated --map, --map-drum and --transpose values accumulate in the order given; a
            // repeated --setup keeps the last one.
            std::string value = take(name, attached);
            if (name == "--map") {
                options.maps.push_back(std::move(value));
            } else if (name == "--map-drum") {
                options.drumMaps.push_back(std::move(value));
            } else if (name == "--transpose") {
                options.transpositions.push_back(std::move(value));
            } else {
                options.setUp = std::move(value);
            }
        } else if (isOption) {
            throw MidiUsageError("unknown option " + std::string(name) + " for " + commandName);
        } else if (inputGiven) {
            throw MidiUsageError(commandName + " takes one input file; \"" + std::string(argument) +
                                 "\" is one too many");
        } else {
            options.inputPath = std::string(argument);
            inputGiven = true;
        }
    }

    // Runs before the per-command checks, so a bad role name is reported ahead of a missing input
    // or -o. For export the lists are empty, because those options were refused.
    checkRoleNames(options);
    switch (options.command) {
        case Command::kNone: throw MidiUsageError("give a command: import, export or info");
        case Command::kImport:
            if (!inputGiven) {
                throw MidiUsageError("import needs a MIDI file to read");
            }
            // outputPath starts empty, and take rejects an empty value, so an empty path here
            // means -o was never given.
            if (options.outputPath.empty()) {
                throw MidiUsageError("import needs -o OUT.song");
            }
            break;
        case Command::kExport:
            // Export needs no input, since an empty inputPath means the built-in song.
            if (options.outputPath.empty()) {
                throw MidiUsageError("export needs -o OUT.mid");
            }
            break;
        case Command::kInfo:
            if (!inputGiven) {
                throw MidiUsageError("info needs a MIDI file to read");
            }
            break;
    }
    return options;
}

// Parses every mapping string against midiMap and records a pointer to it, so the map must outlive
// the returned options. --map and --map-drum entries are kept in the order given, while each role
// may be transposed only once.
Midi::ImportOptions importOptionsFor(const MidiOptions& options, const Midi::MidiMap& midiMap) {
    Midi::ImportOptions import;
    import.midiMap = &midiMap;
    for (const std::string& text : options.maps) {
        import.maps.push_back(parseMapOverride(text, midiMap));
    }
    for (const std::string& text : options.drumMaps) {
        import.drumMaps.push_back(parseDrumMapOverride(text, midiMap));
    }
    // Indexed by role number, so findRole's results must lie below kMaxRoles. Two spellings that
    // findRole resolves to the same role count as the same role, and the second one throws.
    std::array<bool, Midi::kMaxRoles> transposed{};
    for (const std::string& text : options.transpositions) {
        const auto [role, semitones] = parseTranspose(text, midiMap);
        if (transposed[std::size_t(role)]) {
            throw MidiUsageError("--transpose " + std::string(midiMap.roleName(role)) +
                                 " is given twice; give each role once");
        }
        transposed[std::size_t(role)] = true;
        import.transposeSemitones[std::size_t(role)] = semitones;
    }
    return import;
}

// Builds the help for one command, or the general usage for kNone, from shared raw-string pieces.
// Import and info both use kMappingOptions and kMapping, and every text ends with kExitStatus.
std::string midiHelpText(Command command) {
    // The options import and info share.
    static const char* const kMappingOptions =
        R"(      --setup NAME|FILE       the set-up whose tracks are the roles: "gm" (General
                              MIDI's sixteen tracks), "song" (the built-in song's
                              eleven) or a set-up FILE; by default "song" for a
                              file orvaly-midi export wrote and "gm" for others
      --map SOURCE=ROLE       send a source's notes to ROLE (or "none"): SOURCE is
                              a channel (ch10), a track (t3, counted from 1) or a
                              track's name; a later --map wins
      --map-drum KEY=ROLE     send one drum key of channel 10 (51, or its name:
                              "ride cymbal 1") to a drum role (or "none")
      --transpose ROLE=SEMITONES
                              shift a role's notes, after the octave above
  -h, --help                  show this help and exit
)";
    static const char* const kMapping = R"(
Roles are the set-up's tracks, named as it names them: under "gm" kick,
snare, hats, cymbals, toms, piano, mallets, organ, guitar, bass, strings,
ensemble, brass, reeds, lead and pad, and every program and drum key has a
track (docs/midi.md has the tables); under "song" as follows.

Default mapping, in this order: a track named after a role goes to it;
channel 10 goes to the drum roles by General MIDI drum number, every key
from 27 to 87 (kicks and hand drums: kick; toms, cuicas, surdos: boom;
snares, side stick, claps, timbales, claves: snare; hi-hats, shakers,
scrapers, whistles, cowbell: hats; crashes, rides, bells, agogos: crash; see
the README's table); a program picks a role (1-8 pianos, 25-32 guitars, 46-47
pizzicato and harp, 105-109 plucked: plucks; 33-38 basses: sub-bass; 39-40
synth basses: saw bass; 41-45 strings, 49-52 ensembles: chords; 81-88 leads:
lead; 89-96 pads: high pad), and a channel without a program change is
program 1, the piano; other programs take the free melodic roles by
register, the busiest source first. Lead, plucks, sub-bass and saw bass
sound an octave above their note: their notes come in an octave down, so a
melody sounds at the pitch it is written.
)";
    // Describes the statuses main returns through kExitSuccess, kExitOutput, kExitUsage and
    // kExitInputFile; a change on either side must keep the two in step.
    static const char* const kExitStatus = R"(
Exit status:
  0  done
  1  the output could not be created or written
  2  usage error: unknown command or option, bad value
  3  the input cannot be read or is malformed
)";
    switch (command) {
        case Command::kImport:
            // Wrapping the first piece in std::string is what lets the following + join the char
            // pointers.
            return std::string(
                       R"(Usage: orvaly-midi import IN.mid -o OUT.song [--setup NAME|FILE]
                         [--map SOURCE=ROLE]... [--map-drum KEY=ROLE]...
                         [--transpose ROLE=SEMITONES]...
Turn a Standard MIDI File (format 0 or 1) into a song stream for
"orvaly-render --song", one track per track of the set-up; render a stream
made under another set-up than "song" with that set-up's --setup.

  -o, --output FILE           write the song stream to FILE ("-": standard output)
)") + kMappingOptions +
                   R"(
Roles under "song": kick, boom, snare, hats, crash, lead, plucks, chords,
"high pad", sub-bass, "saw bass" (case, spaces and hyphens do not matter).
)" + kMapping + R"(
Every note is placed at the time it sounds in the file (120 beats per minute
until the first tempo event), within half a tick of the song's grid; a file
at 96 ticks per quarter note and one whole tempo keeps its ticks.
The sustain pedal holds note-offs until it comes up; volume and expression
scale the velocities. One summary line on standard error tells where the
notes went and every adjustment made: notes that go nowhere (drum keys by
name), the grid the notes were placed on, repeated note-ons, note-offs
without a note-on, notes held at the end, drum strokes held to ring,
note-offs held by the pedal, scaled velocities, skipped controllers, pitch
bends, system exclusive and meta events.
)" + kExitStatus;
        case Command::kExport:
            return std::string(R"(Usage: orvaly-midi export [IN.song] -o OUT.mid
Write a song stream (the built-in song when IN.song is not given) as a
Standard MIDI File, format 1, 96 ticks per quarter note: a tempo track and
one track per role, named after it. Drums go out on channel 10 as General
MIDI drums, the melodic roles with a matching program and an octave up where
the role sounds an octave up, so a General MIDI synth plays what orvaly
plays. "orvaly-midi import" reads the file back into the same stream.

  -o, --output FILE    write the MIDI file to FILE ("-": standard output)
  -h, --help           show this help and exit
)") + kExitStatus;
        case Command::kInfo:
            return std::string(
                       R"(Usage: orvaly-midi info IN.mid [--setup NAME|FILE] [--map SOURCE=ROLE]...
                       [--map-drum KEY=ROLE]... [--transpose ROLE=SEMITONES]...
List a MIDI file's tracks and channels (name, program, note count and range)
and the track of the set-up each one's notes go to, with the same mapping
as import, then the set-up and the import's summary line.

)") + kMappingOptions +
                   kMapping + kExitStatus;
        case Command::kNone: break;
    }
    // kNone gives the overall usage, listing every command.
    return std::string(
               R"(Usage: orvaly-midi import IN.mid -o OUT.song [--setup NAME|FILE] [--map SOURCE=ROLE]... [--map-drum KEY=ROLE]... [--transpose ROLE=SEMITONES]...
  or:  orvaly-midi export [IN.song] -o OUT.mid
  or:  orvaly-midi info IN.mid [--setup NAME|FILE] [--map SOURCE=ROLE]... [--map-drum KEY=ROLE]... [--transpose ROLE=SEMITONES]...
  or:  orvaly-midi --help | --version
Bring songs from any sequencer to the orvaly synthesizer and back: Standard
MIDI Files in, song streams out, and the other way round.

  import     write a song stream from a MIDI file
  export     write a MIDI file from a song stream or the built-in song
  info       show a MIDI file's tracks and channels and where their notes go

"orvaly-midi COMMAND --help" tells more about each. "orvaly-render --song"
also plays a MIDI file directly, with the default set-up and mapping.
)") + kExitStatus;
}

std::string midiVersionText() {
    return versionText("orvaly-midi");
}

}  // namespace Orv
